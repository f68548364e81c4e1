#include "cli/Bundle.h"

namespace session
{
juce::File defaultBundle()
{
    const auto here = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const juce::File candidates[] { here.getChildFile ("../lib/vst3/ZelvoraFree.vst3"), here.getChildFile (ZELVORA_BUILT_BUNDLE),
                                    home.getChildFile (".vst3/ZelvoraFree.vst3"), juce::File ("/usr/lib/vst3/ZelvoraFree.vst3"),
                                    juce::File ("/usr/local/lib/vst3/ZelvoraFree.vst3") };
    for (const auto& candidate : candidates)
        if (candidate.isDirectory())
            return candidate;
    return candidates[0];
}
} // namespace session

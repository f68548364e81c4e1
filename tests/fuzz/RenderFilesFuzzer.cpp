// libFuzzer target: the files a user hands the render command, through the readers that check them
// before anything else sees them: a state file (--load-state), then, if it passes, the framework's
// own XML and base64 readers that the host uses next; a VST3 preset file (--load-preset); a session
// file (--session). A damaged or crafted file may only give the command's own failure.
#include "FuzzInput.h"
#include "cli/Options.h"
#include "hosting/PresetFile.h"
#include "hosting/StateFile.h"

#include <juce_audio_processors_headless/juce_audio_processors_headless.h>
#include <juce_events/juce_events.h>

#include <unistd.h>

namespace
{
void readState (const std::vector<uint8_t>& bytes)
{
    const juce::MemoryBlock data (bytes.data(), bytes.size());
    session::checkStateFile (data, "state");

    // What the framework's host does with a file that passed.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
    fuzz::check (xml != nullptr, "render files fuzzer", "a state file passed that the framework cannot read");
    for (auto* child : xml->getChildIterator())
    {
        juce::MemoryBlock block;
        block.fromBase64Encoding (child->getAllSubText());
    }
}

void readSession (const std::vector<uint8_t>& bytes)
{
    static const auto file
        = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zelvora-fuzz-" + juce::String (getpid()) + ".session");
    file.replaceWithData (bytes.data(), bytes.size());
    session::parseArguments ({ "--session", file.getFullPathName(), "out.wav" }, file.getParentDirectory());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    fuzz::Input in (data, size);
    const auto which = in.read<uint8_t>() % 3;
    const auto bytes = in.rest();

    try
    {
        if (which == 0)
            readState (bytes);
        else if (which == 1)
            session::readPresetFile (juce::MemoryBlock (bytes.data(), bytes.size()), "preset");
        else
            readSession (bytes);
    }
    catch (const session::Failure&)
    {}
    return 0;
}

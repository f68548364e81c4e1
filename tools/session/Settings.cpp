#include "Settings.h"

namespace session
{
namespace
{
juce::MemoryBlock readSettingsFile (const juce::File& file, const juce::String& what)
{
    juce::MemoryBlock data;
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        fail (stateFileError, "cannot read " + what + " file " + file.getFullPathName());
    return data;
}
} // namespace

StartingSettings readStartingSettings (const Options& o)
{
    StartingSettings settings;
    if (o.loadState != juce::File())
        settings.state = readSettingsFile (o.loadState, "state");
    if (o.loadPreset != juce::File())
        settings.preset = readSettingsFile (o.loadPreset, "preset");
    return settings;
}

void applyStartingSettings (OfflineHost& host, const Options& o, const StartingSettings& settings)
{
    if (settings.state)
        host.loadState (*settings.state, o.loadState.getFullPathName());
    if (settings.preset)
        host.loadPreset (*settings.preset, o.loadPreset.getFullPathName());
    if (o.preset.isNotEmpty())
        host.pickPreset (o.preset, o.presetOrigin);
    for (const auto& setting : o.settings)
        host.set (setting);
}
} // namespace session

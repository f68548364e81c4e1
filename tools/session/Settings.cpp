/*
 * Brings a session's starting settings to the layers in two stages. First the state and preset
 * files are read whole into memory, then those bytes go to the first voice, followed by the named
 * preset and the single settings. A later step can override an earlier one, so the order in
 * applyStartingSettings is part of the result.
 */
#include "session/Settings.h"
#include "core/BoundedRead.h"
#include "hosting/StateFile.h"
#include "session/Automation.h"

namespace session
{
namespace
{
// Bounded as it is read: no state or preset file is anywhere near the bound.
juce::MemoryBlock readSettingsFile (const juce::File& file, const juce::String& what)
{
    auto read = readWholeFile (file, (size_t) maxStateFileBytes);
    if (read.missing)
        fail (stateFileError, "cannot read " + what + " file " + file.getFullPathName() + ": not found");
    if (! read.data)
        fail (stateFileError, file.getFullPathName() + " is no " + what + " file: it " + read.problem);
    return std::move (*read.data);
}
} // namespace

StartingSettings readStartingSettings (const Score& o)
{
    StartingSettings settings;
    // A default File means that no file was asked for: the optional stays empty, and
    // applyStartingSettings then leaves that step out.
    if (o.loadState != juce::File())
    {
        settings.state = readSettingsFile (o.loadState, "state");
        // Checked while it is still plain bytes, before a voice is given them.
        checkStateFile (*settings.state, o.loadState.getFullPathName());
    }
    if (o.loadPreset != juce::File())
        settings.preset = readSettingsFile (o.loadPreset, "preset");
    return settings;
}

void applyStartingSettings (Layers& layers, const Score& o, const StartingSettings& settings)
{
    auto& host = layers.first();
    if (settings.state)
        host.loadState (*settings.state, o.loadState.getFullPathName());
    if (settings.preset)
        host.loadPreset (*settings.preset, o.loadPreset.getFullPathName());
    if (o.preset.isNotEmpty())
        pickPreset (layers, host, o.preset, o.presetOrigin);
    for (const auto& setting : o.settings)
        layers.set (setting);
}
} // namespace session

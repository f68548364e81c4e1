// The settings a session starts with: the state and preset files it loads, its preset and its
// values, brought to the plug-in in that order.
#pragma once

#include "session/Layers.h"
#include "session/Score.h"

#include <optional>

namespace session
{
struct StartingSettings
{
    std::optional<juce::MemoryBlock> state, preset;
};

// Reads the files first, so that a missing one fails before the plug-in is loaded.
StartingSettings readStartingSettings (const Score&);
// The files and --preset set the first voice; each --set the voice or layer it names.
void applyStartingSettings (Layers&, const Score&, const StartingSettings&);
} // namespace session

// The plug-in's state as a VST3 host stores it (--save-state, --load-state): checked within fixed
// bounds before the framework's host reads it. That reader recurses once per level of nesting and
// allocates whatever byte count the file states, so a damaged or crafted file could take the command
// down before the plug-in sees a byte.
#pragma once

#include "core/Failure.h"

namespace session
{
// Far above what a host writes for any plug-in's state (a few kilobytes here), far below what could hurt.
inline constexpr juce::int64 maxStateFileBytes = 16 * 1024 * 1024;

// Fails with stateFileError, naming the file, unless the data is the host's container holding one
// "VST3PluginState" element with at most the component's and the controller's states, each a
// base64 block whose stated size fits the bound.
void checkStateFile (const juce::MemoryBlock&, const juce::String& shownName);
} // namespace session

// Which plug-in the commands play when not told.
#pragma once

#include "core/Failure.h"

#include <optional>

namespace session
{
// Where the default bundle is looked for, in order: beside the command as the package installs it
// (../lib/vst3) and where the build tree puts it, both from the program's real location, never from
// the current folder; then the folders where VST3 hosts on Linux look.
juce::Array<juce::File> defaultBundlePlaces();

// The first of those places that holds a bundle, if any.
std::optional<juce::File> defaultBundle();

// For --help: the default bundle, or where the package would have put it.
juce::String describeDefaultBundle();

// `given` (--plugin), or else the default bundle; fails naming every place searched when there is none.
juce::File bundleToLoad (const juce::File& given);
} // namespace session

// Which plug-in the commands play when not told.
#pragma once

#include <juce_core/juce_core.h>

namespace session
{
// Beside the command as the package installs it, the build tree the command was built in, then the
// folders where VST3 hosts on Linux look; the first of them if none is there, so that the failure
// names where the package would have put it.
juce::File defaultBundle();
} // namespace session

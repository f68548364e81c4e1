// VST3's preset file (.vstpreset): checked here before a plug-in sees it, so that a file that is none,
// a damaged one and one of another plug-in each get their own message.
#pragma once

#include "core/Failure.h"

namespace session
{
struct PresetFileInfo
{
    juce::String classId; // the component's class ID, 32 hexadecimal digits
    juce::StringArray chunks;
};

// Reads the header and the chunk list; fails with stateFileError naming the file when it is no
// preset file, or a damaged one, or holds no component state.
PresetFileInfo readPresetFile (const juce::MemoryBlock&, const juce::String& shownName);
} // namespace session

// A folder of a test's own in the temporary folder: made by mkdtemp, so that no other test process,
// started at the same moment, can hold the same name; removed with all it holds at the end.
#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <stdlib.h>
#include <string>

struct ScratchFolder
{
    ScratchFolder() : file (make()) {}
    ~ScratchFolder() { file.deleteRecursively(); }
    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    juce::File operator/ (const juce::String& name) const { return file.getChildFile (name); }

    const juce::File file;

private:
    static juce::File make()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("zelvora-test-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("cannot make a scratch folder in " + pattern);
        return juce::File (pattern);
    }
};

// Writes the factory presets as VST3 preset files (NAME.vstpreset in DIR), for hosts that look for
// them beside the plug-in. Each is saved from the built plug-in by the commands' own host once the
// preset is picked as in the plug-in's window, exactly as `zelvora-render --preset NAME
// --save-preset FILE` saves it.
//   zelvora-vst3-presets BUNDLE DIR
#include "session/Automation.h"
#include "session/Score.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: zelvora-vst3-presets BUNDLE DIR\n";
        return 2;
    }

    try
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        const auto bundle = cwd.getChildFile (juce::String::fromUTF8 (argv[1]));
        const auto folder = cwd.getChildFile (juce::String::fromUTF8 (argv[2]));
        if (! folder.createDirectory())
            session::fail (session::stateFileError, "cannot make " + folder.getFullPathName());
        // A preset renamed or gone must not live on in the folder hosts are given.
        for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
            old.deleteFile();

        const session::Score defaults;
        for (const auto& preset : instrument::presets)
        {
            session::OfflineHost host (bundle, defaults.rate, defaults.block);
            session::pickPreset (host, host, preset.name, {});
            host.deliverChanges();
            const auto data = host.preset();
            const auto file = folder.getChildFile (juce::String (preset.name) + ".vstpreset");
            if (! file.replaceWithData (data.getData(), data.getSize()))
                session::fail (session::stateFileError, "cannot write " + file.getFullPathName());
        }
        return 0;
    }
    catch (const session::Failure& failure)
    {
        std::cerr << "zelvora-vst3-presets: " << failure.message << "\n";
        return failure.code;
    }
}

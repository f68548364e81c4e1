// Renders the plug-in's window, as a new instance shows it, into a PNG file. Needs no display.
//   zelvora-snapshot docs/window.png [scale]
#include "../Source/PluginEditor.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: zelvora-snapshot OUTPUT.png [SCALE]\n";
        return 2;
    }

    // Declared first so that it is destroyed last, after the processor and the image, which need
    // JUCE running.
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // Text that is no number reads as 0, so a scale of "abc" is refused by the range check below.
    const auto scale = argc == 3 ? juce::String (argv[2]).getFloatValue() : 1.0f;
    if (scale <= 0.0f || scale > 8.0f)
    {
        std::cerr << "zelvora-snapshot: the scale must lie between 0 and 8\n";
        return 2;
    }

    ZelvoraAudioProcessor processor;
    juce::Image image;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorAndMakeActive());
        image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        // The processor keeps a pointer to its active editor and must let go of it before the
        // closing brace deletes the editor.
        processor.editorBeingDeleted (editor.get());
    }

    // FileOutputStream opens an existing file at its end, so an old picture's bytes would
    // otherwise stay ahead of the new one.
    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "zelvora-snapshot: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "wrote " << output.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}

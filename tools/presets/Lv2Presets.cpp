// Writes the factory presets for LV2 hosts (presets.ttl in the LV2 bundle, which the manifest names).
// Each preset is the state the plug-in saves once the preset is picked as in its window (the preset,
// and the beat it names; tone and level as a new instance has them), so hosts apply it through the
// plug-in's state interface, exactly as they restore a project.
//   zelvora-lv2-presets OUTPUT.ttl
#include "../../Source/PluginProcessor.h"

#include <iostream>

namespace
{
void set (juce::AudioProcessorValueTreeState& parameters, const char* id, float value)
{
    auto* parameter = parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::String quoted (const juce::String& text) { return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\""; }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: zelvora-lv2-presets OUTPUT.ttl\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String plugin (JucePlugin_LV2URI);
    // The framework's LV2 client stores and restores the whole state under this key, as text.
    const auto stateKey = plugin + ":StateString";

    juce::String ttl;
    ttl << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n"
           "\n"
           "<"
        << stateKey
        << ">\n"
           "\ta rdf:Property ;\n"
           "\trdfs:label \"state\" ;\n"
           "\trdfs:range xsd:string .\n";

    for (size_t index = 0; index < instrument::presets.size(); ++index)
    {
        const auto& preset = instrument::presets[index];
        ZelvoraAudioProcessor processor;
        set (processor.parameters, instrument::presetId, static_cast<float> (index));
        set (processor.parameters, instrument::beat.id, preset.binauralHz);
        juce::MemoryBlock state;
        processor.getStateInformation (state);

        // Hosts keep a preset's URI in their sessions: it must never change.
        const auto name = juce::String (preset.name);
        const auto uri = plugin + ":preset:" + name.upToFirstOccurrenceOf (" ", false, false).toLowerCase();
        ttl << "\n"
               "<"
            << uri
            << ">\n"
               "\ta pset:Preset ;\n"
               "\tlv2:appliesTo <"
            << plugin
            << "> ;\n"
               "\trdfs:label "
            << quoted (name)
            << " ;\n"
               "\tstate:state [\n"
               "\t\t<"
            << stateKey << "> " << quoted (state.toBase64Encoding())
            << "\n"
               "\t] .\n";
    }

    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! output.replaceWithText (ttl, false, false, "\n"))
    {
        std::cerr << "zelvora-lv2-presets: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}

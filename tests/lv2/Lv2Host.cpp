// A minimal LV2 host built on lilv, the library behind jalv, Carla and Ardour's LV2 support: it loads
// the plug-in from LV2_PATH, sets parameters as hosts do (patch:Set), applies a preset as those hosts
// do (lilv's state from the preset's description, restored through the plug-in's state interface),
// rolls the transport and writes what the plug-in plays to a 32-bit float WAV file. The parameter
// values the plug-in reports back are printed, one "ID VALUE" line each.
//   zelvora_lv2_host URI OUTPUT.wav SECONDS [--set ID=VALUE]... [--preset PRESET_URI]
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Both constants hold for the whole run: one block lasts 512 / 48000 s, about 10.7 ms, and the
// output has a whole number of blocks.
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 512;
constexpr size_t sequenceBytes = 65536;

struct Uris
{
    // A URID is an index into this list plus one, so the first URI gets 1 and 0 stays free, which
    // LV2 reserves for "no URID". Entries are not removed, so a number handed out keeps its
    // meaning until the host exits.
    std::vector<std::string> names;

    // A URI seen before gets its old number, which host and plug-in rely on when they compare
    // URIDs from separate calls. The search is linear.
    LV2_URID map (const char* uri)
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == uri)
                return static_cast<LV2_URID> (i + 1);
        names.emplace_back (uri);
        return static_cast<LV2_URID> (names.size());
    }

    // Null comes back for 0 and for numbers not handed out yet; the subtraction undoes the +1 of
    // map.
    const char* unmap (LV2_URID urid) const { return urid >= 1 && urid <= names.size() ? names[urid - 1].c_str() : nullptr; }
};

// Returns 1, so that main can print the reason and leave with a failure status in one statement.
int fail (const std::string& message)
{
    std::fprintf (stderr, "zelvora_lv2_host: %s\n", message.c_str());
    return 1;
}

// The number of samples is known beforehand, so the sizes go into the header at once and need no
// seeking back. The samples are expected as left, right pairs.
bool writeWav (const char* path, const std::vector<float>& interleaved)
{
    auto* file = std::fopen (path, "wb");
    if (file == nullptr)
        return false;
    const auto put32 = [file] (uint32_t v) { std::fwrite (&v, 4, 1, file); };
    const auto put16 = [file] (uint16_t v) { std::fwrite (&v, 2, 1, file); };
    const auto dataBytes = static_cast<uint32_t> (interleaved.size() * sizeof (float));
    std::fwrite ("RIFF", 1, 4, file);
    // The RIFF size leaves out its own 8-byte head: 4 bytes of "WAVE", 24 of format chunk and 8 of
    // data head make 36, plus the samples.
    put32 (36 + dataBytes);
    std::fwrite ("WAVEfmt ", 1, 8, file);
    put32 (16);
    put16 (3); // IEEE float
    put16 (2);
    put32 (static_cast<uint32_t> (sampleRate));
    // Bytes per second: 48000 * 2 channels * 4 bytes = 384000. The next field is one frame of both
    // channels, 8 bytes.
    put32 (static_cast<uint32_t> (sampleRate) * 2 * sizeof (float));
    put16 (2 * sizeof (float));
    put16 (32);
    std::fwrite ("data", 1, 4, file);
    put32 (dataBytes);
    const auto written = std::fwrite (interleaved.data(), sizeof (float), interleaved.size(), file);
    // fclose stands first so that the file is closed even after a short write, and its result
    // counts because buffered data may fail to reach the disk only then.
    return std::fclose (file) == 0 && written == interleaved.size();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
        return fail ("usage: zelvora_lv2_host URI OUTPUT.wav SECONDS [--set ID=VALUE]... [--preset PRESET_URI]");
    const std::string pluginUri = argv[1];
    const char* output = argv[2];
    const auto seconds = std::atof (argv[3]);
    std::vector<std::pair<std::string, float>> settings;
    std::string presetUri;
    // Options come in pairs of name and value, hence the step of two.
    for (int i = 4; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i], value = argv[i + 1];
        // The text is split at its first '=', so "x=-6" becomes "x" and -6. A --set without '='
        // falls through to the error below.
        if (option == "--set" && value.find ('=') != std::string::npos)
            settings.emplace_back (value.substr (0, value.find ('=')), std::strtof (value.c_str() + value.find ('=') + 1, nullptr));
        else if (option == "--preset")
            presetUri = value;
        else
            return fail ("unknown option " + option);
    }

    // Both features below point to this one table, so it has to outlive the plug-in instance.
    Uris uris;
    // A lambda without captures converts to the plain C function pointer LV2 wants; the handle
    // carries the table instead.
    LV2_URID_Map map { &uris, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Uris*> (h)->map (uri); } };
    LV2_URID_Unmap unmap { &uris, [] (LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<Uris*> (h)->unmap (urid); } };

    auto* world = lilv_world_new();
    lilv_world_load_all (world);
    auto* uriNode = lilv_new_uri (world, pluginUri.c_str());
    // The world owns the plug-in description, so it can be used until lilv_world_free and is not
    // freed itself.
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    if (plugin == nullptr)
        return fail ("no plug-in " + pluginUri + " in LV2_PATH");

    // An int32_t of its own, because the option is declared as an atom:Int of that size and passes
    // the address, not the value.
    const int32_t maxBlock = blockSize;
    // The zeroed second entry ends the list; without it the plug-in would read past the array.
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, map.map (&uris, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map.map (&uris, LV2_ATOM__Int),
          &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    // boundedBlockLength carries no data: it is the host's promise to keep to maxBlockLength,
    // which holds because every run below passes blockSize.
    const LV2_Feature mapFeature { LV2_URID__map, &map }, unmapFeature { LV2_URID__unmap, &unmap },
        optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) },
        boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // Ends with a null pointer, as LV2 requires. The same list goes to the preset's restore later.
    const LV2_Feature* features[] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    auto* instance = lilv_plugin_instantiate (plugin, sampleRate, features);
    if (instance == nullptr)
        return fail ("the plug-in cannot be instantiated");

    // Every port connected: audio outputs to blocks, atom ports to sequences, controls to their defaults.
    auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    // Sized once for all ports and not resized afterwards, since the plug-in keeps the addresses
    // of its elements.
    std::vector<float> controls (numPorts, 0.0f);
    // This outer vector may grow while ports are being connected: the inner vectors are moved
    // then, and their sample storage stays where the plug-in was told.
    std::vector<std::vector<float>> audio;
    std::vector<std::unique_ptr<uint64_t[]>> sequences;
    LV2_Atom_Sequence* in = nullptr;
    LV2_Atom_Sequence* out = nullptr;
    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            audio.emplace_back (blockSize, 0.0f);
            lilv_instance_connect_port (instance, index, audio.back().data());
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            // 65536 / 8 = 8192 words of 64 bits rather than bytes, because atoms must start at
            // 8-byte boundaries.
            sequences.emplace_back (new uint64_t[sequenceBytes / 8]);
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (sequences.back().get());
            (lilv_port_is_a (plugin, port, inputClass) ? in : out) = sequence;
            lilv_instance_connect_port (instance, index, sequence);
        }
        else
        {
            // Stays null when the port states no default; the control is then 0.
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
            controls[index] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);
            lilv_instance_connect_port (instance, index, &controls[index]);
        }
    }
    // The run lambda uses in, out, audio[0] and audio[1] without further checks, so this has to
    // come before its first call.
    if (audio.size() != 2 || in == nullptr || out == nullptr)
        return fail ("expected two audio outputs and an atom input and output");

    LV2_Atom_Forge forge;
    // The forge takes its type numbers from the same table as the plug-in, so forge.Object or
    // forge.Float can be compared with what comes back.
    lv2_atom_forge_init (&forge, &map);
    const auto Sequence = map.map (&uris, LV2_ATOM__Sequence), Chunk = map.map (&uris, LV2_ATOM__Chunk);
    const auto Set = map.map (&uris, LV2_PATCH__Set), property = map.map (&uris, LV2_PATCH__property),
               value = map.map (&uris, LV2_PATCH__value);
    // Keyed by ID, so a later report replaces an earlier one and the output is sorted.
    std::map<std::string, float> reported;

    // One block: the events from `write` at its start, then whatever the plug-in sends back noted.
    const auto run = [&] (auto&& write, std::vector<float>* recording) {
        // Starting the buffer over drops the last block's events, so none is delivered twice.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (in), sequenceBytes);
        LV2_Atom_Forge_Frame frame;
        // Unit 0 means that event times count frames. The head is written before the events, and
        // its size grows with them until the pop closes it.
        lv2_atom_forge_sequence_head (&forge, &frame, 0);
        write();
        lv2_atom_forge_pop (&forge, &frame);
        // An output port tells the plug-in its capacity this way before each run: 65536 - 8 =
        // 65528 bytes, typed as a Chunk. The plug-in overwrites both, so this must be repeated for
        // every block.
        out->atom = { static_cast<uint32_t> (sequenceBytes - sizeof (LV2_Atom)), Chunk };

        lilv_instance_run (instance, blockSize);

        if (recording != nullptr)
            for (uint32_t i = 0; i < blockSize; ++i)
                recording->insert (recording->end(), { audio[0][i], audio[1][i] });

        // Still a Chunk means that the plug-in wrote no sequence, and there is nothing to walk
        // through.
        if (out->atom.type != Sequence)
            return;
        LV2_ATOM_SEQUENCE_FOREACH (out, event)
        {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (event->body.type != forge.Object || object->body.otype != Set)
                continue;
            const LV2_Atom* key = nullptr;
            const LV2_Atom* number = nullptr;
            // The list of wanted keys ends with 0. A key that the object lacks leaves its pointer
            // null, which the next check relies on.
            lv2_atom_object_get (object, property, &key, value, &number, 0);
            if (key != nullptr && number != nullptr && key->type == forge.URID && number->type == forge.Float)
                if (const auto* name = uris.unmap (reinterpret_cast<const LV2_Atom_URID*> (key)->body))
                    reported[std::string (name).substr (pluginUri.size() + 1)] = reinterpret_cast<const LV2_Atom_Float*> (number)->body;
        }
    };
    const auto nothing = [] {};

    lilv_instance_activate (instance);

    // Settings first, so that a preset applied after them has to replace them.
    run (
        [&] {
            for (const auto& [id, number] : settings)
            {
                LV2_Atom_Forge_Frame object;
                // Each event in a sequence needs its time first; all settings share frame 0 of
                // this block.
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &object, 0, Set);
                lv2_atom_forge_key (&forge, property);
                lv2_atom_forge_urid (&forge, map.map (&uris, (pluginUri + ":" + id).c_str()));
                lv2_atom_forge_key (&forge, value);
                lv2_atom_forge_float (&forge, number);
                lv2_atom_forge_pop (&forge, &object);
            }
        },
        nullptr);

    if (! presetUri.empty())
    {
        auto* preset = lilv_new_uri (world, presetUri.c_str());
        // Brings the preset's own data into the world, from which the next call builds the state.
        lilv_world_load_resource (world, preset);
        auto* state = lilv_state_new_from_world (world, &map, preset);
        if (state == nullptr)
            return fail ("no preset " + presetUri);
        // The label belongs to the state, so it is printed before the state is freed.
        std::printf ("preset %s: %s\n", presetUri.c_str(), lilv_state_get_label (state));
        // No callback for port values is given, so the values reach the plug-in through its state
        // interface alone. The call sits between two blocks, not during one.
        lilv_state_restore (state, instance, nullptr, nullptr, 0, features);
        lilv_state_free (state);
        lilv_node_free (preset);
    }

    // The transport rolls from the first recorded block on, as a host's time position says.
    std::vector<float> recording;
    run (
        [&] {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, map.map (&uris, LV2_TIME__Position));
            lv2_atom_forge_key (&forge, map.map (&uris, LV2_TIME__frame));
            lv2_atom_forge_long (&forge, 0);
            lv2_atom_forge_key (&forge, map.map (&uris, LV2_TIME__speed));
            lv2_atom_forge_float (&forge, 1.0f);
            lv2_atom_forge_pop (&forge, &object);
        },
        &recording);
    // The fraction of a block is dropped and the block above counts as the first: 2 s give 187.5,
    // so 187 blocks, 186 of them here. Shorter times than two blocks still record one.
    for (auto blocks = static_cast<long> (seconds * sampleRate / blockSize); blocks > 1; --blocks)
        run (nothing, &recording);

    // The order matters: deactivate before free, and the world last, since the instance and the
    // nodes came from it.
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    for (auto* node : { uriNode, audioClass, atomClass, inputClass })
        lilv_node_free (node);
    lilv_world_free (world);

    // Reported values are printed only once the file is written, so a failed write leaves just the
    // preset line, if any, on standard output.
    if (! writeWav (output, recording))
        return fail (std::string ("cannot write ") + output);
    for (const auto& [id, number] : reported)
        std::printf ("%s %g\n", id.c_str(), number);
    return 0;
}

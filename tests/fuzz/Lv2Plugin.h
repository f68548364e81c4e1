#pragma once

// The LV2 fuzzers' host: the plug-in built from the same patched client as the bundle, instantiated
// once as an LV2 host does it. The URIs the plug-in reads are mapped first, in this order, so that
// small numbers in a fuzzer's input name them.
#include "../support/Lv2Features.h"
#include "FuzzInput.h"

#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <cmath>

extern "C" const LV2_Descriptor* lv2_descriptor (uint32_t index);

namespace fuzz
{
// Full scale, and the little more that the level's linear ramp can reach from rounding in its last
// steps towards 0 dB (6.6e-5 at most, found by this fuzzer).
constexpr float fullScale = 1.0001f;

inline const char* const knownUris[] = {
    LV2_ATOM__Sequence,
    LV2_ATOM__Object,
    LV2_ATOM__Blank,
    LV2_MIDI__MidiEvent,
    LV2_ATOM__Float,
    LV2_ATOM__Double,
    LV2_ATOM__Int,
    LV2_ATOM__Long,
    LV2_ATOM__Bool,
    LV2_ATOM__URID,
    LV2_ATOM__String,
    LV2_PATCH__Set,
    LV2_PATCH__property,
    LV2_PATCH__value,
    LV2_PATCH__subject,
    LV2_TIME__Position,
    LV2_TIME__speed,
    LV2_TIME__frame,
    LV2_TIME__bar,
    LV2_TIME__barBeat,
    LV2_TIME__beatUnit,
    LV2_TIME__beatsPerBar,
    LV2_TIME__beatsPerMinute,
    LV2_TIME__beat,
    JucePlugin_LV2URI ":preset",
    JucePlugin_LV2URI ":baseFreq",
    JucePlugin_LV2URI ":binauralFreq",
    JucePlugin_LV2URI ":levelDb",
    JucePlugin_LV2URI,
};

struct Lv2Plugin
{
    explicit Lv2Plugin (int32_t maxBlockIn) : maxBlock (maxBlockIn), features ((premap(), map), maxBlock)
    {
        descriptor = lv2_descriptor (0);
        handle = descriptor->instantiate (descriptor, 48000.0, "/nonexistent/", features.list);
        check (handle != nullptr, "LV2 fuzzer", "no instance");
        descriptor->connect_port (handle, 4, &latency);
        descriptor->connect_port (handle, 5, &off);
        descriptor->connect_port (handle, 6, &on);
        descriptor->activate (handle);
        state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
    }

    // Runs n frames with these input events; every buffer ends at a protected page. Gives the
    // number of parameter changes the plug-in reports in its output.
    int run (uint32_t n, const std::vector<uint8_t>& sequence, const char* who)
    {
        // Hosts align every buffer to 8 bytes; the sequence ends within 7 bytes of the protected page.
        lv2host::GuardedBuffer in ((sequence.size() + 7) & ~(size_t) 7), out (8480);
        if (! sequence.empty())
            std::memcpy (in.data, sequence.data(), sequence.size());
        auto* outAtom = reinterpret_cast<LV2_Atom*> (out.data);
        outAtom->size = (uint32_t) (out.size - sizeof (LV2_Atom));
        outAtom->type = 0;
        lv2host::GuardedBuffer l (n * sizeof (float)), r (n * sizeof (float));

        descriptor->connect_port (handle, 2, sequence.empty() ? nullptr : in.data);
        descriptor->connect_port (handle, 3, out.data);
        descriptor->connect_port (handle, 0, l.data);
        descriptor->connect_port (handle, 1, r.data);
        descriptor->run (handle, n);

        const auto* left = reinterpret_cast<const float*> (l.data);
        const auto* right = reinterpret_cast<const float*> (r.data);
        for (uint32_t i = 0; i < n; ++i)
            check (std::isfinite (left[i]) && std::isfinite (right[i]) && std::abs (left[i]) <= fullScale
                       && std::abs (right[i]) <= fullScale,
                   who, "a sample is not finite or beyond full scale");

        check (outAtom->size <= out.size - sizeof (LV2_Atom), who, "the output sequence overran its buffer");
        int changes = 0;
        const auto* body = out.data + sizeof (LV2_Atom_Sequence);
        const auto* end = out.data + sizeof (LV2_Atom) + outAtom->size;
        while (body + sizeof (LV2_Atom_Event) <= end)
        {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*> (body);
            if (event->body.type == map.map (LV2_ATOM__Object)
                && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == map.map (LV2_PATCH__Set))
                ++changes;
            body += (sizeof (LV2_Atom_Event) + event->body.size + 7) & ~(size_t) 7;
        }
        return changes;
    }

    int32_t maxBlock;
    lv2host::UridMap map;
    lv2host::Features features;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    const LV2_State_Interface* state = nullptr;
    float latency = 0.0f, off = 0.0f, on = 1.0f;

private:
    int premap()
    {
        for (const auto* uri : knownUris)
            map.map (uri);
        return 0;
    }
};
} // namespace fuzz

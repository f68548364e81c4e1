// The built bundle, loaded and driven through the VST3 SDK's own interfaces, as hosts meet it.
#include "Vst3Host.h"
#include "../support/ReferenceTones.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/vst/utility/stringconvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace host;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
const std::string bundle = ZELVORA_BUNDLE;

// Hosts store automation under parameter ids, so a changed number would cut saved projects off
// from the parameter.
constexpr ParamID presetId = 1167385311, baseFreqId = 425574633, binauralFreqId = 1565833306, levelDbId = 69784354;
// The MIDI controller parameters take 2080 consecutive ids from firstMidiCcId on: 16 channels with
// 130 controllers each.
constexpr ParamID bypassId = 0x62797073, firstMidiCcId = 0x6D636D00;

std::string text (const String128 s) { return VST3::StringConvert::convert (s); }

// A TUID parameter arrives as a bare pointer, so its length of 16 is spelt out. As unsigned char,
// 0xAB compares as 171, not as a negative number where char is signed.
std::vector<unsigned char> bytesOf (const TUID id) { return { id, id + 16 }; }
std::vector<unsigned char> bytesOf (const VST3::UID& id) { return { id.data(), id.data() + 16 }; }

// The two class ids differ only in bytes 4 to 7, so a mix-up of component and controller shows
// there.
const std::vector<unsigned char> componentId { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB,
                                               0x5A, 0x76, 0x6B, 0x6F, 0x5A, 0x70, 0x6D, 0x71 };
const std::vector<unsigned char> controllerId { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD,
                                                0x5A, 0x76, 0x6B, 0x6F, 0x5A, 0x70, 0x6D, 0x71 };

// first is the number of the block's first sample, counted from the start of the tone, so a wrong
// phase fails just as a wrong pitch does. The right channel is beat Hz higher: 200 and 20 mean 200
// Hz left and 220 Hz right. An ASSERT here ends only this helper, and the calling test goes on.
void expectTones (const Block& b, long first, double tone, double beat, const std::function<double (long)>& gain)
{
    for (size_t i = 0; i < b.left.size(); ++i)
    {
        const auto n = first + (long) i;
        const auto g = gain (n);
        ASSERT_NEAR (b.left[i], reference::tone (tone, 48000.0, n) * g, 2e-6) << "left " << n;
        ASSERT_NEAR (b.right[i], reference::tone (tone + beat, 48000.0, n) * g, 2e-6) << "right " << n;
    }
}

// Exact, with no tolerance: even the faintest sample counts as sound.
bool silent (const Block& b)
{
    for (size_t i = 0; i < b.left.size(); ++i)
        if (std::abs (b.left[i]) > 0.0f || std::abs (b.right[i]) > 0.0f)
            return false;
    return true;
}

// Computed in float before it is widened, so the expected gain carries single-precision rounding.
// -24 dB gives about 0.063 and -6 dB about 0.501.
double gainOf (double db) { return (double) std::pow (10.0f, (float) db * 0.05f); }
} // namespace

TEST (Vst3Host, FactoryAndBothClasses)
{
    std::string error;
    auto module = VST3::Hosting::Module::create (bundle, error);
    ASSERT_NE (module, nullptr) << error;
    const auto& factory = module->getFactory();

    auto info = factory.info();
    EXPECT_EQ (info.vendor(), "Zelvora");
    EXPECT_FALSE (info.url().empty());
    EXPECT_FALSE (info.email().empty());
    EXPECT_EQ (info.flags(), 0x10);

    const auto classes = factory.classInfos();
    // Must hold before the loop, which indexes both classes. The comparison goes by position, so
    // the order, component before controller, is checked too.
    ASSERT_EQ (classes.size(), 2u);
    const std::pair<const char*, std::vector<unsigned char>> expected[] = {
        { "Audio Module Class", componentId },
        { "Component Controller Class", controllerId },
    };
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (expected[i].first);
        const auto& c = classes[i];
        EXPECT_EQ (c.category(), expected[i].first);
        EXPECT_EQ (bytesOf (c.ID()), expected[i].second);
        EXPECT_EQ (c.name(), "ZelvoraFree");
        EXPECT_EQ (c.vendor(), "Zelvora");
        EXPECT_EQ (c.version(), "1.0.0");
        EXPECT_EQ (c.sdkVersion(), "VST 3.8.0");
        EXPECT_EQ (c.classFlags(), 2u);
        EXPECT_EQ (c.subCategoriesString(), "Instrument|Synth");
        EXPECT_EQ (c.cardinality(), 0x7FFFFFFF);
    }

    // Plugin's constructor finds its controller through the class id that the component names, so
    // that id must be the one the factory lists.
    Plugin plugin (bundle);
    TUID named;
    ASSERT_EQ (plugin.component->getControllerClassId (named), kResultOk);
    EXPECT_EQ (bytesOf (named), controllerId);
}

// Checks the layout that Plugin::activate() and Block count on: no audio input, one stereo output,
// 32-bit samples, and buses active by default, which activate() switches on.
TEST (Vst3Host, BusesSampleSizesLatencyAndTail)
{
    Plugin plugin (bundle);
    auto& c = *plugin.component;
    EXPECT_EQ (c.getBusCount (kAudio, kInput), 0);
    ASSERT_EQ (c.getBusCount (kAudio, kOutput), 1);

    BusInfo bus {};
    ASSERT_EQ (c.getBusInfo (kAudio, kOutput, 0, bus), kResultOk);
    EXPECT_EQ (text (bus.name), "Output");
    EXPECT_EQ (bus.channelCount, 2);
    EXPECT_EQ (bus.busType, kMain);
    EXPECT_TRUE (bus.flags & BusInfo::kDefaultActive);

    for (auto direction : { kInput, kOutput })
    {
        ASSERT_EQ (c.getBusCount (kEvent, direction), 1);
        ASSERT_EQ (c.getBusInfo (kEvent, direction, 0, bus), kResultOk);
        EXPECT_EQ (text (bus.name), direction == kInput ? "MIDI Input" : "MIDI Output");
        EXPECT_EQ (bus.channelCount, 16);
        EXPECT_EQ (bus.busType, kMain);
        EXPECT_TRUE (bus.flags & BusInfo::kDefaultActive);
    }

    auto& p = *plugin.processor;
    EXPECT_EQ (p.canProcessSampleSize (kSample32), kResultTrue);
    EXPECT_NE (p.canProcessSampleSize (kSample64), kResultTrue);

    SpeakerArrangement stereo = SpeakerArr::kStereo, mono = SpeakerArr::kMono, surround = SpeakerArr::k51;
    // Mono, 5.1 and an added stereo input must be refused, with whatever code; the lone stereo
    // output is accepted last, and the read-back then has to show it.
    EXPECT_NE (p.setBusArrangements (nullptr, 0, &mono, 1), kResultTrue);
    EXPECT_NE (p.setBusArrangements (nullptr, 0, &surround, 1), kResultTrue);
    EXPECT_NE (p.setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);
    EXPECT_EQ (p.setBusArrangements (nullptr, 0, &stereo, 1), kResultTrue);
    SpeakerArrangement now = 0;
    ASSERT_EQ (p.getBusArrangement (kOutput, 0, now), kResultOk);
    EXPECT_EQ (now, SpeakerArr::kStereo);

    EXPECT_EQ (p.getLatencySamples(), 0u);
    EXPECT_EQ (p.getTailSamples(), kNoTail);
}

TEST (Vst3Host, The2085ParametersInOrder)
{
    Plugin plugin (bundle);
    auto& c = *plugin.controller;
    // 5 named parameters and 16 * 130 for MIDI controllers: 5 + 2080 = 2085. It is an ASSERT
    // because the loops below index up to 2084.
    ASSERT_EQ (c.getParameterCount(), 2085);

    struct Row
    {
        ParamID id;
        const char* title;
        int32 steps;
        double defaultNormalised;
        int32 flags;
    };
    // Defaults are normalised. Binaural 19.5 / 39.5 fits 20 Hz in a range of 0.5 to 40 Hz, and
    // level 0.6 fits -24 dB in a range of -60 to 0 dB. The tone's scale is curved: 0.25 to the
    // power 0.6, about 0.435, stands for 200 Hz.
    const Row rows[] = {
        { presetId, "Preset", 2, 0.0, ParameterInfo::kCanAutomate },
        { baseFreqId, "Tone (Hz)", 0, std::pow (0.25, 0.6), ParameterInfo::kCanAutomate },
        { binauralFreqId, "Binaural (Hz)", 0, 19.5 / 39.5, ParameterInfo::kCanAutomate },
        { levelDbId, "Level (dB)", 0, 0.6, ParameterInfo::kCanAutomate },
        { bypassId, "Bypass", 1, 0.0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass },
    };
    for (int32 i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (rows[i].title);
        ParameterInfo info {};
        ASSERT_EQ (c.getParameterInfo (i, info), kResultOk);
        EXPECT_EQ (info.id, rows[i].id);
        EXPECT_EQ (text (info.title), rows[i].title);
        EXPECT_EQ (info.stepCount, rows[i].steps);
        EXPECT_NEAR (info.defaultNormalizedValue, rows[i].defaultNormalised, 1e-6);
        EXPECT_EQ (info.flags, rows[i].flags);
        EXPECT_EQ (info.unitId, kRootUnitId);
    }

    // The 130 per channel are the 128 MIDI controllers plus the SDK's own numbers for aftertouch,
    // 128, and pitch bend, 129.
    for (int32 channel = 0; channel < 16; ++channel)
        for (int32 controller = 0; controller < 130; ++controller)
        {
            ParameterInfo info {};
            // Channel 1, controller 7 gives index 5 + 130 + 7 = 142, id firstMidiCcId + 137 and
            // the title "MIDI CC 1|7".
            const auto index = 5 + channel * 130 + controller;
            ASSERT_EQ (c.getParameterInfo (index, info), kResultOk);
            ASSERT_EQ (info.id, firstMidiCcId + (ParamID) index - 5);
            ASSERT_EQ (text (info.title), "MIDI CC " + std::to_string (channel) + "|" + std::to_string (controller));
            ASSERT_FALSE (info.flags & ParameterInfo::kCanAutomate);
        }

    // Binaural 0.25 is 0.5 + 0.25 * 39.5 = 10.375, shown as 10.4. Tone 0.5 undoes the curve with
    // the power 1 / 0.6, about 0.315, which fits 100 + 0.315 * 400 = 226. Preset has two steps,
    // hence three choices, and 0.5 is the middle one.
    const std::tuple<ParamID, double, const char*> texts[] = {
        { baseFreqId, 0.5, "226" },
        { binauralFreqId, 0.25, "10.4" },
        { levelDbId, 0.6, "-24.0" },
        { presetId, 0.5, "Relaxation (Alpha 10 Hz)" },
    };
    for (const auto& [id, value, expected] : texts)
    {
        String128 s {};
        ASSERT_EQ (c.getParamStringByValue (id, value, s), kResultOk);
        EXPECT_EQ (text (s), expected);
    }
}

TEST (Vst3Host, UnitsProgramListAndMidiMapping)
{
    Plugin plugin (bundle);
    auto units = U::cast<IUnitInfo> (plugin.controller);
    ASSERT_NE (units, nullptr);
    ASSERT_EQ (units->getUnitCount(), 1);
    UnitInfo unit {};
    ASSERT_EQ (units->getUnitInfo (0, unit), kResultOk);
    EXPECT_EQ (unit.id, kRootUnitId);
    EXPECT_EQ (text (unit.name), "Root Unit");

    ASSERT_EQ (units->getProgramListCount(), 1);
    ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.id, 0x70727374);
    EXPECT_EQ (text (list.name), "Factory Presets");
    // The program list holds one entry although the Preset parameter has three choices, so the two
    // must not be taken for one another.
    EXPECT_EQ (list.programCount, 1);
    String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
    EXPECT_EQ (text (name), "Default");

    // VST3 hands MIDI controllers to a plug-in as parameter changes; through this interface a host
    // asks which parameter stands for which controller.
    auto mapping = U::cast<IMidiMapping> (plugin.controller);
    ASSERT_NE (mapping, nullptr);
    for (int16 channel = 0; channel < 16; ++channel)
        for (CtrlNumber n = 0; n < 130; ++n)
        {
            // Reset for each query, so an id left over from the previous one cannot pass.
            ParamID id = 0;
            ASSERT_EQ (mapping->getMidiControllerAssignment (0, channel, n, id), kResultTrue);
            // The last pair, channel 15 with controller 129, gives 130 * 15 + 129 = 2079, the end
            // of the id range.
            ASSERT_EQ (id, firstMidiCcId + (ParamID) (130 * channel + n));
        }
}

TEST (Vst3Host, PlaysTheTonePairOnlyWhileTheTransportPlays)
{
    Plugin plugin (bundle);
    plugin.activate (48000.0, 512);
    auto playing = transport (true), stopped = transport (false);
    const auto level = [] (long) { return gainOf (-24.0); };

    // Counts the samples of tone played so far, because the phase must run on without a jump from
    // block to block.
    long n = 0;
    for (int i = 0; i < 4; ++i, n += 512)
        expectTones (Block (plugin, 512, &playing), n, 200, 20, level);

    // n stays at 2048 over these 812 frames: the tone must pause, not run on unheard. 200 Hz
    // repeats every 240 samples, and 812 is 92 more than three periods, so a tone that ran on
    // would come back out of phase.
    EXPECT_TRUE (silent (Block (plugin, 512, &stopped)));
    // A host may pass no context at all, and that has to count as not playing.
    EXPECT_TRUE (silent (Block (plugin, 300, nullptr)));

    // The sound returns at full level from its first sample; a fade-in would fail here.
    for (int i = 0; i < 4; ++i, n += 512)
        expectTones (Block (plugin, 512, &playing), n, 200, 20, level);
}

TEST (Vst3Host, ALevelChangeRampsOverExactly2400Samples)
{
    Plugin plugin (bundle);
    plugin.activate (48000.0, 512);
    auto playing = transport (true);
    // One block at the default level first, so the change below starts from a steady gain at
    // sample 512.
    expectTones (Block (plugin, 512, &playing), 0, 200, 20, [] (long) { return gainOf (-24.0); });

    ParameterChanges changes;
    changes.set (levelDbId, 54.0 / 60.0); // -6 dB
    const auto from = (float) gainOf (-24.0), to = (float) gainOf (-6.0);
    std::vector<float> ramp (2400);
    // The step is added in float, sample by sample, since multiplying it out would round
    // differently. The first value already includes one step: about 0.0631 + 0.00018.
    auto g = from;
    for (auto& v : ramp)
        v = (g += (to - from) / 2400.0f);
    // The running sum can miss the target by rounding, so the last value is set to it exactly.
    ramp.back() = to;
    // Sample 512 maps to ramp[0] and sample 2911 to ramp[2399]; from 2912 on the gain is the
    // target.
    const auto gain = [&] (long n) { return n - 512 < 2400 ? (double) ramp[(size_t) (n - 512)] : (double) to; };

    expectTones (Block (plugin, 512, &playing, &changes), 512, 200, 20, gain);
    // Ten more blocks, up to sample 6143, take in the end of the ramp, inside the block from 2560,
    // and the steady level after it.
    for (long n = 1024; n < 6000; n += 512)
        expectTones (Block (plugin, 512, &playing), n, 200, 20, gain);
}

TEST (Vst3Host, MidiComesOutOnlyWhileBypassed)
{
    Plugin plugin (bundle);
    plugin.activate (48000.0, 256);
    auto playing = transport (true);

    // The offset must lie inside the 256-frame block, and noteId -1 means that the host gives no
    // note id.
    const auto noteOn = [] {
        Event e {};
        e.type = Event::kNoteOnEvent;
        e.sampleOffset = 10;
        e.noteOn.channel = 0;
        e.noteOn.pitch = 60;
        e.noteOn.velocity = 1.0f;
        e.noteOn.noteId = -1;
        return e;
    }();

    EventList in;
    in.events.push_back (noteOn);
    ParameterChanges controller;
    controller.set (firstMidiCcId + 7, 0.5); // channel 0, controller 7
    // First without bypass: a note and a controller go in, sound comes out and no event does.
    // Reading the events does not remove them, so the next block can use the same list.
    Block processed (plugin, 256, &playing, &controller, &in);
    EXPECT_EQ (processed.eventsOut.getEventCount(), 0);
    EXPECT_FALSE (silent (processed));

    ParameterChanges bypass;
    bypass.set (bypassId, 1.0);
    Block bypassed (plugin, 256, &playing, &bypass, &in);
    EXPECT_TRUE (silent (bypassed));
    // At least one, not exactly one: other events may follow, but the note must come first. The
    // ASSERT guards the access to events[0].
    ASSERT_GE (bypassed.eventsOut.getEventCount(), 1);
    EXPECT_EQ (bypassed.eventsOut.events[0].type, Event::kNoteOnEvent);
    EXPECT_EQ (bypassed.eventsOut.events[0].noteOn.pitch, 60);
}

TEST (Vst3Host, TheHostsCopyOfTheState)
{
    Plugin plugin (bundle);
    const auto state = stateOf (*plugin.component);
    // The 275 bytes are 4 of magic, 4 of size, 206 of XML at 8 to 213, a zero at 214, and 60 of
    // trailer at 215 to 274, which ends in its 15-letter name.
    ASSERT_EQ (state.size(), 275u);
    EXPECT_EQ (std::string (state.data(), 4), "VC2!");
    EXPECT_EQ (state[214], 0);
    EXPECT_EQ (std::string (state.end() - 15, state.end()), "JUCEPrivateData");
    const std::string document (state.data() + 8, state.data() + 214);
    EXPECT_NE (document.find (R"(<PARAM id="baseFreq" value="200.0"/>)"), std::string::npos);

    // The same container with another tone, with and without the client's trailer.
    for (const bool withTrailer : { true, false })
    {
        auto modified = state;
        // Keeps bytes 0 to 214: the container with its closing zero.
        if (! withTrailer)
            modified.resize (215);
        const auto at = std::search (modified.begin(), modified.end(), std::begin ("200.0"), std::end ("200.0") - 1);
        // The new value also has five characters, so the document keeps its length and the size
        // field before it stays right.
        std::memcpy (&*at, "432.0", 5);
        ASSERT_EQ (setState (*plugin.component, modified), kResultOk);
        const auto restored = stateOf (*plugin.component);
        EXPECT_NE (std::string (restored.begin(), restored.end()).find (R"(<PARAM id="baseFreq" value="432.0"/>)"), std::string::npos);
        // Puts the first state back, because the next round and the comparison at the end of the
        // test start from it.
        ASSERT_EQ (setState (*plugin.component, state), kResultOk);
    }

    const std::vector<char> garbage { 'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e', '!' };
    // The return value is ignored: what counts is that the state stays the same to the byte.
    setState (*plugin.component, garbage);
    EXPECT_EQ (stateOf (*plugin.component), state);
}

// What a damaged or hostile project can hand the component, and automation a buggy controller can
// send, through the calls hosts make: nothing may take the host down, and the sound and the next
// state stay finite.
TEST (Vst3Host, HostileStateAndAutomationLeaveTheSoundAndTheStateFinite)
{
    // Builds the layout checked in the test above. The size is four bytes, lowest first, and
    // leaves out the closing zero: 300 characters, 0x12C, would give 2C 01 00 00.
    const auto container = [] (const std::string& text) {
        std::vector<char> out { 'V', 'C', '2', '!' };
        for (int i = 0; i < 4; ++i)
            out.push_back ((char) ((text.size() >> (8 * i)) & 0xff));
        out.insert (out.end(), text.begin(), text.end());
        out.push_back (0);
        return out;
    };
    const auto document
        = [] (const std::string& body) { return R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS>)" + body + "</PARAMETERS>"; };
    // The client's trailer around a private block, with the size field it claims.
    const auto withTrailer = [] (std::vector<char> data, const std::string& privateData, unsigned long long claimedSize) {
        // claimedSize is written as given, so it can disagree with the real length. With an empty
        // privateData this appends 8 + 8 + 15 = 31 bytes.
        data.insert (data.end(), 8, 0);
        data.insert (data.end(), privateData.begin(), privateData.end());
        for (int i = 0; i < 8; ++i)
            data.push_back ((char) ((claimedSize >> (8 * i)) & 0xff));
        const std::string magic = "JUCEPrivateData";
        data.insert (data.end(), magic.begin(), magic.end());
        return data;
    };
    // The client's private tree: its type, then what follows it in the framework's binary format.
    const auto privateTree = [] (const std::string& rest) { return std::string ("JUCEPrivateData", 16) + rest; };
    // Each opening tag gets its closing tag, 420 000 characters in all, so the case is about depth
    // and not about broken syntax.
    std::string deep;
    for (int i = 0; i < 60000; ++i)
        deep += "<a>";
    for (int i = 0; i < 60000; ++i)
        deep += "</a>";
    // 300 Hz is not the default, so finding it in the saved state shows that the container was
    // read.
    const auto plain = container (document (R"(<PARAM id="baseFreq" value="300.0"/>)"));

    const struct
    {
        const char* what;
        std::vector<char> data;
        bool restoresTheTone; // the container inside survives whatever is around it
    } states[] = {
        { "a base64 attribute", container (document (R"(<PARAM id="baseFreq" value="300.0" base64:x="-1."/>)")), true },
        { "nan values", container (document (R"(<PARAM id="baseFreq" value="nan"/><PARAM id="levelDb" value="-nan"/>)")), false },
        { "60 000 nested elements", container (document (deep)), false },
        { "a trailer that claims more than the block", withTrailer (plain, "", 1ull << 40), true },
        { "a trailer that claims the whole block", withTrailer (plain, "", (unsigned long long) plain.size() + 9), true },
        { "a trailer that claims two gigabytes", withTrailer (plain, "", 0x7fff0000ull), true },
        { "a bare trailer that claims more than the block",
          [&] {
              // Of the 31 bytes the first 8 go, which leaves the size field and the name: 23 bytes
              // that claim 29.
              auto bare = withTrailer ({}, "", 29);
              bare.erase (bare.begin(), bare.begin() + 8);
              return bare;
          }(),
          false },
        { "a private block with two billion children", withTrailer (plain, privateTree (std::string ("\0\x04\xff\xff\xff\x7f", 6)), 22),
          true },
        { "a private block nested 60 000 deep",
          [&] {
              // The literals contain zeros, at which a plain conversion to std::string would stop,
              // hence the explicit lengths. Five bytes per level make 300 000, and four more close
              // the chain.
              std::string nestedTrees;
              for (int i = 0; i < 60000; ++i)
                  nestedTrees += std::string ("a\0\0\x01\x01", 5);
              nestedTrees += std::string ("a\0\0\0", 4);
              const auto blob = privateTree (std::string ("\0\x01\x01", 3) + nestedTrees);
              // Here the claimed size is the real one, so the depth is what gets tried.
              return withTrailer (plain, blob, blob.size());
          }(),
          true },
    };

    for (const auto& s : states)
    {
        SCOPED_TRACE (s.what);
        // A new instance for each case, so nothing carries over from the one before.
        Plugin plugin (bundle);
        // The state goes in before activation, as when a host opens a project. The result is
        // ignored, since refusing and accepting are both allowed.
        setState (*plugin.component, s.data);
        plugin.activate (48000.0, 512);
        auto playing = transport (true);
        Block block (plugin, 512, &playing);
        for (size_t i = 0; i < block.left.size(); ++i)
            ASSERT_TRUE (std::isfinite (block.left[i]) && std::isfinite (block.right[i])) << i;
        const auto state = stateOf (*plugin.component);
        const std::string text (state.begin(), state.end());
        EXPECT_EQ (text.find ("nan"), std::string::npos);
        // Checked both ways: the cases marked false must not end up with 300.0. The search text
        // stops after the value, so what follows it in the element does not matter.
        EXPECT_EQ (text.find ("<PARAM id=\"baseFreq\" value=\"300.0\"") != std::string::npos, s.restoresTheTone);
    }

    // The trailer the client writes still brings the bypass back.
    {
        Plugin bypassed (bundle);
        ParameterChanges bypass;
        bypass.set (bypassId, 1.0);
        bypassed.activate (48000.0, 512);
        auto playing = transport (true);
        // Made just for its process() call, which brings the bypass change to the processor before
        // the state is read.
        Block (bypassed, 512, &playing, &bypass);
        const auto state = stateOf (*bypassed.component);

        Plugin restored (bundle);
        ASSERT_EQ (setState (*restored.component, state), kResultOk);
        restored.activate (48000.0, 512);
        // The transport plays, so an instance that had not taken up the bypass would sound here.
        EXPECT_TRUE (silent (Block (restored, 512, &playing)));
    }

    // Automation: a NaN through the processor's parameter changes and the controller's own call.
    Plugin plugin (bundle);
    plugin.activate (48000.0, 512);
    auto playing = transport (true);
    for (const auto id : { presetId, baseFreqId, binauralFreqId, levelDbId })
    {
        ParameterChanges changes;
        changes.set (id, std::numeric_limits<double>::quiet_NaN());
        // The controller and the processor are reached by separate calls, so the NaN goes to both
        // before the block is judged.
        plugin.controller->setParamNormalized (id, std::numeric_limits<double>::quiet_NaN());
        Block block (plugin, 512, &playing, &changes);
        for (size_t i = 0; i < block.left.size(); ++i)
            ASSERT_TRUE (std::isfinite (block.left[i]) && std::isfinite (block.right[i])) << id << " " << i;
    }
    // The four blocks in the loop, one per id, have moved the tone on to sample 2048. The default
    // pitch, beat and level must still hold, so a NaN is dropped and not turned into some other
    // value.
    expectTones (Block (plugin, 512, &playing), 512 * 4, 200, 20, [] (long) { return gainOf (-24.0); });
    const auto state = stateOf (*plugin.component);
    EXPECT_EQ (std::string (state.begin(), state.end()).find ("nan"), std::string::npos);
}

// Every call a VST3 host makes, as careless and hostile hosts make it, through the bundle's raw
// interfaces. Each row is a test of its own, and CTest runs each test in a process of its own: a
// row that crashes fails alone. The same calls run under the sanitizers in the VST3 fuzzer.
#include "Vst3Host.h"
#include "../support/ReferenceTones.h"
#include "../support/ScriptedStream.h"
#include "../support/TableRows.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace host;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// The build hands in the bundle's path as a macro. Each test makes its own Plugin from it, so no
// row starts with what another row left behind.
const std::string bundle = ZELVORA_BUNDLE;

// Raw numbers, as a host keeps them with its automation: a parameter whose ID moves no longer
// answers here.
constexpr ParamID presetId = 1167385311, baseFreqId = 425574633, levelDbId = 69784354;
// The MIDI controller parameters are counted on from firstMidiCcId, 130 to a channel: channel *
// 130 + controller. The last one, channel 15 and controller 129, is therefore at 15 * 130 + 129 =
// 2079.
constexpr ParamID bypassId = 0x62797073, firstMidiCcId = 0x6D636D00;
// Every ordered comparison with it is false, so a range check written as "below 0 or above 1" lets
// it through. The tests also pass it negated, which flips the sign bit but leaves it no number.
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<double>::infinity();

// The container's text length: a little-endian int after "VC2!".
uint32 containerLength (const char* p)
{
    // Read as unsigned, because plain char may be signed: a byte from 0x80 up would then widen to
    // a negative int and set all the higher bits of the result. The bytes 2C 01 00 00 give 0x12C =
    // 300. At least four bytes must be readable at p.
    const auto* b = reinterpret_cast<const unsigned char*> (p);
    return (uint32) b[0] | ((uint32) b[1] << 8) | ((uint32) b[2] << 16) | ((uint32) b[3] << 24);
}

// Compares a block with computed tones, 200 Hz left and 220 Hz right at 48 kHz, so it only fits
// blocks played at that rate with the tone settings of a new instance. `first` is the number of
// samples the tones have already played; the default level is the one a new instance plays at.
void expectPlays (const Block& b, long first, double level = -24.0)
{
    EXPECT_EQ (b.result, kResultOk);
    EXPECT_TRUE (b.guardsUntouched()) << "the plug-in wrote past the end of the host's buffers";
    const auto g = reference::gain ((float) level);
    for (size_t i = 0; i < b.left.size(); ++i)
    {
        // The position counts on from the blocks before, so a plug-in that restarts its tones, or
        // skips or repeats a sample between two blocks, is out of phase here even though each
        // block sounds right alone.
        const auto n = first + (long) i;
        // The tolerance is absolute: at -24 dB the gain is about 0.063, so 2e-6 lies some 90 dB
        // below the tone. ASSERT leaves this helper at the first bad sample, which gives one
        // message instead of thousands, and the calling test goes on.
        ASSERT_NEAR (b.left[i], reference::tone (200.0, 48000.0, n) * g, 2e-6) << "left " << n;
        ASSERT_NEAR (b.right[i], reference::tone (220.0, 48000.0, n) * g, 2e-6) << "right " << n;
    }
}

// The weaker check, for rows where the rate or the state of the plug-in leaves no known tone to
// compare with. It expects nothing of the block's result or guards; the callers look at those
// themselves.
void expectFiniteAndWithinFullScale (const Block& b)
{
    for (size_t i = 0; i < b.left.size(); ++i)
        ASSERT_TRUE (std::isfinite (b.left[i]) && std::isfinite (b.right[i]) && std::abs (b.left[i]) <= 1.0f
                     && std::abs (b.right[i]) <= 1.0f)
            << "sample " << i << ": " << b.left[i] << ", " << b.right[i];
}
} // namespace

// --- Blocks longer than the host announced -------------------------------------------------------
struct LongBlock
{
    const char* name;
    // `announced` goes into the set-up as the largest block, `actual` is the length that process
    // is then given.
    int32 announced, actual;
};

// GoogleTest finds this by the argument's type and prints a failing row by its name; without it
// the row would appear as a dump of its bytes. It has to stay in the same namespace as the struct.
void PrintTo (const LongBlock& row, std::ostream* os) { *os << row.name; }

class LongerBlocks : public testing::TestWithParam<LongBlock>
{};

// Announces one block length, sends longer ones and compares every sample with the reference, so a
// tail left silent, a repeated piece and a write past the end all fail.
TEST_P (LongerBlocks, GoThroughWholeWithTheTonesAndNothingBeyond)
{
    const auto& row = GetParam();
    Plugin plugin (bundle);
    plugin.activate (48000.0, row.announced);
    auto playing = transport (true);

    // Twice, so that what a first long block damaged would show in the second.
    expectPlays (Block (plugin, row.actual, &playing), 0);
    // Starts where the first block ended: with 512 announced and 513 sent, the tones must stand at
    // sample 513, not 512.
    expectPlays (Block (plugin, row.actual, &playing), row.actual);
    // A block of the announced length closes the row, at sample 1026 in the same example. It shows
    // that ordinary blocks still join on after the long ones.
    expectPlays (Block (plugin, row.announced, &playing), 2L * row.actual);
}

// The lengths matter to a plug-in that works through a long block in pieces of the announced size:
// 513 leaves a last piece of one sample, 1037 is ten pieces of 100 and one of 37, and 4096 divides
// evenly into eight. An announced length of 1 makes every piece a single sample.
INSTANTIATE_TEST_SUITE_P (Vst3Doors, LongerBlocks,
                          testing::Values (LongBlock { "one sample more", 512, 513 }, LongBlock { "a hundred more", 512, 600 },
                                           LongBlock { "twice", 512, 1024 }, LongBlock { "eight times", 512, 4096 },
                                           LongBlock { "two seconds of 64", 64, 96000 }, LongBlock { "a thousand of one", 1, 1000 },
                                           LongBlock { "not a multiple", 100, 1037 }),
                          rowName<LongBlock>);

// --- Set-ups with no usable rate or block size ---------------------------------------------------
struct SetUp
{
    const char* name;
    double rate;
    int32 maxBlock;
    // Whether setupProcessing answers kResultOk; any other answer counts as a refusal.
    bool accepted;
};

void PrintTo (const SetUp& row, std::ostream* os) { *os << row.name; }

class SetUps : public testing::TestWithParam<SetUp>
{};

// Sends one set-up, checks the answer, then activates and plays regardless, as a host that ignores
// the answer would. The accepted rows go the same way, so a plug-in that refused everything would
// fail too.
TEST_P (SetUps, AreRefusedAndThePlugInPlaysOnFinitely)
{
    const auto& row = GetParam();
    Plugin plugin (bundle);
    ProcessSetup setup { kRealtime, kSample32, row.maxBlock, row.rate };
    EXPECT_EQ (plugin.processor->setupProcessing (setup) == kResultOk, row.accepted);
    // Activation has to succeed even after a refused set-up, since the blocks below are sent in
    // either case.
    ASSERT_EQ (plugin.component->setActive (true), kResultOk);
    // setActive was called directly so that the set-up's answer could be checked, so the harness's
    // own flag has to be set by hand.
    plugin.active = true;
    plugin.processor->setProcessing (true);

    auto playing = transport (true);
    // The lengths run from a single sample to far beyond the 512 that most rows announce. After a
    // refused set-up no length was validly announced at all, and the plug-in must still stay
    // inside the buffers.
    for (const int32 n : { 1, 512, 1024, 3000 })
    {
        Block b (plugin, n, &playing);
        EXPECT_EQ (b.result, kResultOk);
        EXPECT_TRUE (b.guardsUntouched());
        expectFiniteAndWithinFullScale (b);
    }
}

// The bound on the block size is pinned from both sides: 1 << 20 = 1048576 is accepted and one
// more is refused. A rate only has to be finite and above 0, so 1.0e300 passes, although even a
// millisecond at that rate is a number of samples far beyond any integer type; the blocks that
// follow show whether the plug-in copes.
INSTANTIATE_TEST_SUITE_P (Vst3Doors, SetUps,
                          testing::Values (SetUp { "usual", 48000.0, 512, true }, SetUp { "largest block", 48000.0, 1 << 20, true },
                                           SetUp { "block of 0", 48000.0, 0, false }, SetUp { "block of -1", 48000.0, -1, false },
                                           SetUp { "block beyond the bound", 48000.0, (1 << 20) + 1, false },
                                           SetUp { "block of 2 gigasamples", 48000.0, std::numeric_limits<int32>::max(), false },
                                           SetUp { "rate NaN", notANumber, 512, false }, SetUp { "rate infinite", infinity, 512, false },
                                           SetUp { "rate -infinite", -infinity, 512, false }, SetUp { "rate 0", 0.0, 512, false },
                                           SetUp { "rate negative", -48000.0, 512, false },
                                           SetUp { "rate beyond any ramp", 1.0e300, 512, true }),
                          rowName<SetUp>);

// --- Process data that cannot be ------------------------------------------------------------------
struct Malformed
{
    const char* name;
    // Gets the finished, valid process data and its only output bus, and spoils one thing.
    // data.outputs points at that same bus, so a change through either argument reaches the
    // plug-in.
    std::function<void (ProcessData&, AudioBusBuffers&)> damage;
    // Also decides where the tones must stand afterwards: an accepted block has moved them on, a
    // refused one has not.
    tresult expected;
};

void PrintTo (const Malformed& row, std::ostream* os) { *os << row.name; }

class MalformedBlocks : public testing::TestWithParam<Malformed>
{};

// Builds the process data by hand rather than through Block, because the damage needs access to
// the raw structures. Some rows are odd but possible and must be accepted; what they share with
// the refused ones is that nothing past the block is written and the next block plays.
TEST_P (MalformedBlocks, AreRefusedUntouched)
{
    const auto& row = GetParam();
    Plugin plugin (bundle);
    plugin.activate (48000.0, 512);

    // Each channel holds 88 samples more than the 512 announced and processed, filled with a
    // marker that shows any write past the block. The third channel gives the row with three
    // channels a valid pointer to hand over.
    std::vector<float> left (600, Block::untouched), right (600, Block::untouched), third (600, Block::untouched);
    float* channels[] = { left.data(), right.data(), third.data() };
    AudioBusBuffers out {};
    out.numChannels = 2;
    out.channelBuffers32 = channels;
    auto playing = transport (true);

    ProcessData data {};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = 512;
    data.numOutputs = 1;
    data.outputs = &out;
    data.processContext = &playing;
    // Has to come after every field is filled in, or the assignments above would repair the
    // damage.
    row.damage (data, out);

    // An accepted block counts as 512 samples played even where it had no channels to write to, so
    // the closing check expects the tones at 512. After a refusal they must still stand at 0.
    EXPECT_EQ (plugin.processor->process (data), row.expected);
    for (const auto* channel : { &left, &right, &third })
        EXPECT_TRUE (std::all_of (channel->begin() + 512, channel->end(), [] (float s) { return s == Block::untouched; }));

    // And the next well-formed block plays.
    expectPlays (Block (plugin, 512, &playing), row.expected == kResultOk ? 512 : 0);
}

// Negative counts, and arrays that are counted but null, are refused. A channel or bus count that
// merely differs from the plug-in's own is accepted, and so is a null channel array on a bus. The
// row with missing inputs only has to raise the count, as the inputs pointer is null from the
// start.
INSTANTIATE_TEST_SUITE_P (
    Vst3Doors, MalformedBlocks,
    testing::Values (
        Malformed { "negative sample count", [] (ProcessData& d, AudioBusBuffers&) { d.numSamples = -1; }, kResultFalse },
        Malformed { "most negative sample count",
                    [] (ProcessData& d, AudioBusBuffers&) { d.numSamples = std::numeric_limits<int32>::min(); }, kResultFalse },
        Malformed { "negative output count", [] (ProcessData& d, AudioBusBuffers&) { d.numOutputs = -1; }, kResultFalse },
        Malformed { "outputs counted but missing", [] (ProcessData& d, AudioBusBuffers&) { d.outputs = nullptr; }, kResultFalse },
        Malformed { "inputs counted but missing", [] (ProcessData& d, AudioBusBuffers&) { d.numInputs = 1; }, kResultFalse },
        Malformed { "negative channel count", [] (ProcessData&, AudioBusBuffers& b) { b.numChannels = -1; }, kResultFalse },
        Malformed { "channels counted but missing", [] (ProcessData&, AudioBusBuffers& b) { b.channelBuffers32 = nullptr; }, kResultOk },
        Malformed { "three channels on a stereo bus", [] (ProcessData&, AudioBusBuffers& b) { b.numChannels = 3; }, kResultOk },
        Malformed { "one channel on a stereo bus", [] (ProcessData&, AudioBusBuffers& b) { b.numChannels = 1; }, kResultOk },
        Malformed { "a bus the plug-in does not have", [] (ProcessData& d, AudioBusBuffers&) { d.numOutputs = 0; }, kResultOk }),
    rowName<Malformed>);

// The arguments are inputs, their count, outputs, their count. Each refused call has a negative
// count, or a count of 1 with no array behind it.
TEST (Vst3Doors, BusArrangementsWithImpossibleCountsAreRefused)
{
    Plugin plugin (bundle);
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    EXPECT_EQ (plugin.processor->setBusArrangements (nullptr, -1, &stereo, 1), kResultFalse);
    EXPECT_EQ (plugin.processor->setBusArrangements (nullptr, 0, &stereo, -1), kResultFalse);
    EXPECT_EQ (plugin.processor->setBusArrangements (nullptr, 0, nullptr, 1), kResultFalse);
    EXPECT_EQ (plugin.processor->setBusArrangements (nullptr, std::numeric_limits<int32>::min(), nullptr, 0), kResultFalse);
    // The same stereo output with possible counts is accepted, so the refusals above come from the
    // counts and not from the arrangement.
    EXPECT_EQ (plugin.processor->setBusArrangements (nullptr, 0, &stereo, 1), kResultTrue);
}

// Sends all the bad values within one block. The tones are then compared at the default level and
// frequency, so a single value that got through to the level or the base frequency shows in the
// samples.
TEST (Vst3Doors, AutomationThatIsNoNumberChangesNothingAndMidiControllersStayInRange)
{
    Plugin plugin (bundle);
    plugin.activate (48000.0, 512);
    auto playing = transport (true);

    ParameterChanges changes;
    changes.set (levelDbId, notANumber);
    changes.set (baseFreqId, -notANumber);
    for (const auto value : { notANumber, -notANumber, infinity, -infinity, 1.0e300, -1.0e300 })
    {
        // Controller 7 of the first channel. The values are not numbers, infinite, or far outside
        // the 0 to 1 of a normalised value, so a plug-in that turns them into MIDI data has to
        // bring them into range first.
        changes.set (firstMidiCcId + 7, value);
        changes.set (firstMidiCcId + 128, value); // aftertouch
        changes.set (firstMidiCcId + 129, value); // pitch bend
    }

    Block b (plugin, 512, &playing, &changes);
    expectPlays (b, 0);
    // Not one event may come out: controller values are input, and a bad one must not go back to
    // the host as an event.
    for (const auto& e : b.eventsOut.events)
        ADD_FAILURE() << "the plug-in sent event type " << e.type;
}

// --- The controller's value and text calls -------------------------------------------------------
struct TextEntry
{
    const char* name;
    ParamID id;
    // UTF-16, as the interface takes it. The rows with a high surrogate followed by a 5 are built
    // from single characters, because a hex escape in a literal has no fixed length and would
    // swallow the 5 as one more digit.
    std::u16string text;
    bool accepted;
    double normalised = 0.0; // when accepted
};

void PrintTo (const TextEntry& row, std::ostream* os) { *os << row.name; }

class TextEntries : public testing::TestWithParam<TextEntry>
{};

// Reading a text is a pure conversion: it gives the normalised value or refuses, and in neither
// case sets the parameter. Each row checks the result, the output value and the parameter itself.
TEST_P (TextEntries, AreReadOnlyWhenTheyAreNumbersInRange)
{
    const auto& row = GetParam();
    Plugin plugin (bundle);
    auto& c = *plugin.controller;
    const auto before = c.getParamNormalized (row.id);

    // A copy, because the call takes a pointer to characters it could change and the row is const.
    // data() ends with a null character, which is the only mark of the text's end that the call
    // gets.
    std::u16string text = row.text;
    // Lies outside 0 to 1, so it cannot be mistaken for an answer; if it is still there after a
    // refusal, nothing was written.
    ParamValue value = -7.0;
    const auto result = c.getParamValueByString (row.id, reinterpret_cast<TChar*> (text.data()), value);

    if (row.accepted)
    {
        ASSERT_EQ (result, kResultTrue);
        EXPECT_NEAR (value, row.normalised, 1.0e-6);
    }
    else
    {
        EXPECT_EQ (result, kResultFalse);
        EXPECT_EQ (value, -7.0) << "a refused text wrote a value";
    }
    EXPECT_EQ (c.getParamNormalized (row.id), before);
}

// As a number this is about 1e1000000, while a double ends near 1.8e308, so a conversion overflows
// to infinity. The length also tests any buffer of fixed size on the way.
const std::u16string millionNines (1000000, u'9');

// The two kinds of parameter treat a number outside their range differently: the level takes -1e30
// as its lowest value, 0.0, while a MIDI controller refuses 5. Texts that overflow a double, such
// as 1e999, are refused by both. A preset is only read from its full name, not from a part of it
// or from its number.
INSTANTIATE_TEST_SUITE_P (
    Vst3Doors, TextEntries,
    testing::Values (
        TextEntry { "level as a number", levelDbId, u"-18", true, 0.7 },
        TextEntry { "level with its unit", levelDbId, u"-18 dB", true, 0.7 },
        TextEntry { "level beyond its range", levelDbId, u"-1e30", true, 0.0 }, TextEntry { "level as words", levelDbId, u"abc", false },
        TextEntry { "level empty", levelDbId, u"", false }, TextEntry { "level blank", levelDbId, u"   ", false },
        TextEntry { "level sign alone", levelDbId, u"-", false }, TextEntry { "level nan", levelDbId, u"nan", false },
        TextEntry { "level infinity", levelDbId, u"inf", false }, TextEntry { "level beyond a double", levelDbId, u"1e999", false },
        TextEntry { "level a million nines", levelDbId, millionNines, false },
        TextEntry { "level lone low surrogate", levelDbId, u"\xDC00", false },
        TextEntry { "level lone high surrogate then 5", levelDbId, std::u16string { char16_t (0xD800), u'5' }, false },
        TextEntry { "tone as a number", baseFreqId, u"500", true, 1.0 },
        TextEntry { "preset by name", presetId, u"Relaxation (Alpha 10 Hz)", true, 0.5 },
        TextEntry { "preset by part of its name", presetId, u"Relax", false }, TextEntry { "preset by number", presetId, u"1", false },
        TextEntry { "MIDI controller as a number", firstMidiCcId + 7, u"0.25", true, 0.25 },
        TextEntry { "MIDI controller as words", firstMidiCcId + 7, u"abc", false },
        TextEntry { "MIDI controller nan", firstMidiCcId + 7, u"nan", false },
        TextEntry { "MIDI controller infinity", firstMidiCcId + 7, u"1e999", false },
        TextEntry { "MIDI controller beyond its range", firstMidiCcId + 7, u"5", false },
        TextEntry { "MIDI controller a million nines", firstMidiCcId + 7, millionNines, false },
        TextEntry { "MIDI controller lone low surrogate", firstMidiCcId + 7, u"\xDC00", false },
        TextEntry { "MIDI controller lone high surrogate then 5", firstMidiCcId + 7, std::u16string { char16_t (0xD800), u'5' }, false },
        TextEntry { "no such parameter", 12345, u"0.5", false }),
    rowName<TextEntry>);

TEST (Vst3Doors, ValuesThatAreNoNumberChangeNothingAndEveryValueReadsFinite)
{
    Plugin plugin (bundle);
    auto& c = *plugin.controller;
    // Takes the first and the last of the MIDI controller parameters, so that both ends of their
    // run are covered.
    for (const ParamID id : { presetId, baseFreqId, levelDbId, bypassId, firstMidiCcId, firstMidiCcId + 2079 })
    {
        SCOPED_TRACE (id);
        const auto before = c.getParamNormalized (id);
        // A value that is no number has no nearest end of the range to go to, so it is refused.
        // The infinite and huge values below do have one: they are accepted and held at 1.0 or
        // 0.0.
        EXPECT_EQ (c.setParamNormalized (id, notANumber), kResultFalse);
        EXPECT_EQ (c.setParamNormalized (id, -notANumber), kResultFalse);
        EXPECT_EQ (c.getParamNormalized (id), before);

        EXPECT_EQ (c.setParamNormalized (id, infinity), kResultOk);
        EXPECT_EQ (c.getParamNormalized (id), 1.0);
        EXPECT_EQ (c.setParamNormalized (id, -1.0e300), kResultOk);
        EXPECT_EQ (c.getParamNormalized (id), 0.0);

        String128 text {};
        EXPECT_EQ (c.getParamStringByValue (id, notANumber, text), kResultFalse);
    }
    // Runs after the loop above, so it also reads the parameters that were just given the bad
    // values. The comparisons further down are false for a value that is no number, so they need
    // no separate check for one.
    for (int32 i = 0; i < c.getParameterCount(); ++i)
    {
        ParameterInfo info {};
        ASSERT_EQ (c.getParameterInfo (i, info), kResultOk);
        const auto value = c.getParamNormalized (info.id);
        EXPECT_TRUE (value >= 0.0 && value <= 1.0) << info.id;
    }
}

// The bus, the channel and the controller each need a check of their own. Controller 130 of
// channel 0 has the flat index 130, which is a valid entry but belongs to controller 0 of channel
// 1; a check of the index alone would answer it. Channel -1 with controller 7 would give -123,
// before the table.
TEST (Vst3Doors, MidiMappingAnswersOnlyInsideItsTable)
{
    Plugin plugin (bundle);
    auto mapping = U::cast<IMidiMapping> (plugin.controller);
    ASSERT_NE (mapping, nullptr);

    const struct
    {
        int32 bus;
        int16 channel;
        CtrlNumber controller;
        bool answered;
    } rows[] = { { 0, 0, 7, true },    { 0, 15, 129, true },       { 0, -1, 7, false },          { 0, 16, 7, false }, { 0, 0, -1, false },
                 { 0, 0, 130, false }, { 0, 32767, 32767, false }, { 0, -32768, -32768, false }, { 1, 0, 7, false },  { -1, 0, 7, false } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.bus) + "/" + std::to_string (row.channel) + "/" + std::to_string (row.controller));
        // A marker that must survive a refused question, since a careless host may read the ID
        // without looking at the result.
        ParamID id = 0xDEADBEEF;
        const auto result = mapping->getMidiControllerAssignment (row.bus, row.channel, row.controller, id);
        EXPECT_EQ (result == kResultTrue, row.answered);
        if (row.answered)
            EXPECT_EQ (id, firstMidiCcId + (ParamID) (row.channel * 130 + row.controller));
        else
            EXPECT_EQ (id, 0xDEADBEEF);
    }
}

// --- States through streams that fail part way --------------------------------------------------
struct StateLoad
{
    const char* name;
    // Makes the stream that the target reads from, given the bytes of a good state; the pointer it
    // returns owns the stream for the length of the test.
    std::function<IPtr<IBStream> (const std::vector<char>& saved)> stream;
    bool loaded;
};

void PrintTo (const StateLoad& row, std::ostream* os) { *os << row.name; }

class StateLoads : public testing::TestWithParam<StateLoad>
{};

// Saves a state from one instance and loads it into another through the row's stream. The answer
// and the resulting state must agree: taken in whole, or refused with nothing changed.
TEST_P (StateLoads, ReportWhetherTheStateWasTakenIn)
{
    const auto& row = GetParam();

    // A state that differs from a new instance's in every parameter.
    Plugin source (bundle);
    for (const auto& [id, value] : { std::pair { presetId, 1.0 }, { baseFreqId, 0.9 }, { levelDbId, 0.3 } })
        source.controller->setParamNormalized (id, value);
    // The controller was set above; the component gets the same values the way a host delivers
    // them, as parameter changes with a block. It is the component's state that is saved below.
    ParameterChanges changes;
    changes.set (presetId, 1.0);
    changes.set (baseFreqId, 0.9);
    changes.set (levelDbId, 0.3);
    source.activate (48000.0, 512);
    auto stopped = transport (false);
    // Constructing a Block runs it, so the unnamed object is enough. The transport may stand
    // still: the block is only there to carry the changes.
    Block (source, 16, &stopped, &changes);
    const auto saved = stateOf (*source.component);
    ASSERT_FALSE (saved.empty());

    Plugin target (bundle);
    // Taken before the load, so that after a refusal the state can be compared byte for byte; a
    // load that stopped half way would leave a mixture that matches neither state.
    const auto fresh = stateOf (*target.component);
    auto stream = row.stream (saved);
    EXPECT_EQ (target.component->setState (stream.get()), row.loaded ? kResultTrue : kResultFalse);
    EXPECT_EQ (stateOf (*target.component), row.loaded ? saved : fresh);
}

// The stream takes its bytes, the most it passes on in one call, and the total after which it
// ends; 1 << 30 is no limit for a state of this size. Short reads are normal for a stream, so the
// rows with 1 and 7 bytes must load, while one that ends inside the container must be reported.
INSTANTIATE_TEST_SUITE_P (
    Vst3Doors, StateLoads,
    testing::Values (
        StateLoad { "whole", [] (const std::vector<char>& s) { return owned<IBStream> (new ScriptedStream (s, 1 << 30, 1 << 30)); }, true },
        StateLoad { "a byte per read", [] (const std::vector<char>& s) { return owned<IBStream> (new ScriptedStream (s, 1, 1 << 30)); },
                    true },
        StateLoad { "seven bytes per read",
                    [] (const std::vector<char>& s) { return owned<IBStream> (new ScriptedStream (s, 7, 1 << 30)); }, true },
        // The client then reads on to the stream's end, as some hosts report a wrong size.
        StateLoad { "size claimed too small",
                    [] (const std::vector<char>& s) { return owned<IBStream> (new ScriptedStream (s, 1 << 30, 1 << 30, 10)); }, true },
        StateLoad { "ends before its container does",
                    [] (const std::vector<char>& s) { return owned<IBStream> (new ScriptedStream (s, 1 << 30, 100)); }, false },
        StateLoad { "ends just before its container does",
                    [] (const std::vector<char>& s) {
                        auto cut = s;
                        // The tag and the length take 4 bytes each, so the counted text starts at
                        // byte 8. The cut drops its last two bytes and everything behind them:
                        // with a length of 300, bytes 0 to 305 stay. Cutting from the end of the
                        // whole state instead might only remove data that follows the container.
                        cut.resize (8 + (size_t) containerLength (s.data() + 4) - 2);
                        return owned<IBStream> (new ScriptedStream (cut, 1 << 30, 1 << 30));
                    },
                    false },
        StateLoad { "empty", [] (const std::vector<char>&) { return owned<IBStream> (new ScriptedStream ({}, 1 << 30, 1 << 30)); }, false },
        StateLoad {
            "not a state",
            [] (const std::vector<char>&) { return owned<IBStream> (new ScriptedStream (std::vector<char> (300, 'x'), 1 << 30, 1 << 30)); },
            false }),
    rowName<StateLoad>);

// Saves one unchanged instance into streams that take their bytes in pieces or stop early. A write
// may take less than it was offered, so the plug-in has to look at how much was taken, and must
// report a failure when the rest finds no room.
TEST (Vst3Doors, AStateWrittenShortIsReportedAsFailed)
{
    Plugin plugin (bundle);
    const auto whole = stateOf (*plugin.component);
    // The row that stops after 100 bytes only means something if the state is clearly longer than
    // that.
    ASSERT_GT (whole.size(), 200u);

    const struct
    {
        const char* name;
        // `piece` is the most that one write takes, `limit` the most that all writes together
        // take.
        int32 piece;
        int64 limit;
        bool saved;
    } rows[] = { { "whole", 1 << 30, 1 << 30, true },
                 { "in pieces of 7 bytes", 7, 1 << 30, true },
                 { "a byte at a time", 1, 1 << 30, true },
                 { "stops after 100 bytes", 1 << 30, 100, false },
                 { "stops one byte short", 1 << 30, (int64) whole.size() - 1, false },
                 { "takes nothing", 1 << 30, 0, false } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto stream = owned (new ScriptedStream ({}, row.piece, row.limit));
        EXPECT_EQ (plugin.component->getState (stream) == kResultOk, row.saved);
        // The bytes must join up to the same state however many writes they took, with none lost
        // or repeated at the seams. After a failed save the content is left open.
        if (row.saved)
            EXPECT_EQ (stream->bytes, whole);
    }
}

// --- Calls in an order no host should make ---------------------------------------------------------
struct CallSequence
{
    const char* name;
    // Gets a new instance that has been neither set up nor activated, and may leave it in any
    // condition; the blocks follow at once.
    std::function<void (Plugin&)> calls;
};
void PrintTo (const CallSequence& row, std::ostream* os) { *os << row.name; }

class CarelessHosts : public testing::TestWithParam<CallSequence>
{};

// The result of process is not checked, since a plug-in may well refuse a block in these
// conditions. What counts is that it stays inside the host's buffers and that whatever is in them
// is finite and within full scale.
TEST_P (CarelessHosts, NeverHurtTheHostOrTheSound)
{
    Plugin plugin (bundle);
    GetParam().calls (plugin);

    auto playing = transport (true);
    // No row announces more than 512 samples, so the second block is also longer than the host
    // said.
    for (const int32 n : { 512, 1024 })
    {
        Block b (plugin, n, &playing);
        EXPECT_TRUE (b.guardsUntouched());
        expectFiniteAndWithinFullScale (b);
    }
}

INSTANTIATE_TEST_SUITE_P (Vst3Doors, CarelessHosts,
                          testing::Values (CallSequence { "process before any set-up", [] (Plugin&) {} },
                                           CallSequence { "process after deactivation",
                                                          [] (Plugin& p) {
                                                              p.activate (48000.0, 512);
                                                              p.deactivate();
                                                          } },
                                           CallSequence { "set-up while active",
                                                          [] (Plugin& p) {
                                                              p.activate (48000.0, 512);
                                                              // A VST3 host should only change the set-up while
                                                              // the component is inactive. The new one has another
                                                              // rate and a smaller block; its answer is left open,
                                                              // and the blocks of 512 and 1024 samples follow
                                                              // either way.
                                                              ProcessSetup setup { kRealtime, kSample32, 64, 96000.0 };
                                                              p.processor->setupProcessing (setup);
                                                          } },
                                           CallSequence { "activated twice",
                                                          [] (Plugin& p) {
                                                              p.activate (48000.0, 256);
                                                              // Asks for activation again with no deactivation in
                                                              // between, so anything prepared the first time is
                                                              // still in use.
                                                              p.component->setActive (true);
                                                          } },
                                           CallSequence {
                                               "a refused set-up after a good one",
                                               [] (Plugin& p) {
                                                   p.activate (48000.0, 256);
                                                   // Both the block size and the rate are unusable
                                                   // here, while the earlier set-up for 256 samples was
                                                   // good and the component is inside its active state.
                                                   ProcessSetup setup { kRealtime, kSample32, 0, std::numeric_limits<double>::quiet_NaN() };
                                                   p.processor->setupProcessing (setup);
                                               } },
                                           CallSequence { "a state restored while active",
                                                          [] (Plugin& p) {
                                                              p.activate (48000.0, 512);
                                                              // The state is the instance's own, so the row is
                                                              // about loading while active and not about the
                                                              // values loaded.
                                                              setState (*p.component, stateOf (*p.component));
                                                          } },
                                           CallSequence { "64-bit samples asked for",
                                                          [] (Plugin& p) {
                                                              ProcessSetup setup { kRealtime, kSample64, 512, 48000.0 };
                                                              p.processor->setupProcessing (setup);
                                                              p.component->setActive (true);
                                                              // As setActive was called directly, the harness has
                                                              // to be told by hand.
                                                              p.active = true;
                                                          } },
                                           CallSequence { "terminated, then processed",
                                                          [] (Plugin& p) {
                                                              p.activate (48000.0, 512);
                                                              // Terminated without being deactivated first, then
                                                              // initialised again. The blocks come with no new
                                                              // set-up or activation, so the plug-in cannot count
                                                              // on anything prepared before the termination.
                                                              p.component->terminate();
                                                              p.component->initialize (Plugin::hostContext());
                                                          } }),
                          rowName<CallSequence>);

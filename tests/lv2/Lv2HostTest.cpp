// The LV2 bundle driven through lilv, the library behind most Linux LV2 hosts, as careless and
// hostile hosts drive it: odd instantiation options, stored states with hostile texts, atom events
// whose sizes run past their sequence, blocks longer than announced. Every buffer the plug-in gets
// ends where a protected page begins. Each row is a test of its own, run by CTest in a process of
// its own: a row that crashes fails alone.
#include "../support/Lv2Features.h"
#include "../support/ReferenceTones.h"
#include "../support/TableRows.h"

#include <lilv/lilv.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace lv2host;

namespace
{
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();

// The bundle, loaded once per process, as hosts load it.
const LilvPlugin& thePlugin()
{
    // The world is not freed, so the reference returned below stays valid until the process ends.
    static LilvWorld* world = [] {
        auto* w = lilv_world_new();
        // A bundle's URI has to end in a slash; the literal "/" is joined to the macro's string at
        // compile time.
        auto* bundle = lilv_new_file_uri (w, nullptr, ZELVORA_LV2_BUNDLE "/");
        lilv_world_load_bundle (w, bundle);
        lilv_node_free (bundle);
        return w;
    }();
    auto* uri = lilv_new_uri (world, ZELVORA_LV2_URI);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    lilv_node_free (uri);
    // Throwing makes the running test fail with this message instead of passing a null plug-in on.
    if (plugin == nullptr)
        throw std::runtime_error ("lilv does not find " ZELVORA_LV2_URI " in " ZELVORA_LV2_BUNDLE);
    return *plugin;
}

// The plug-in's ports, as its Turtle numbers them.
enum Port : uint32_t
{
    // The first four ports are connected anew for each block in run, the last three once in the
    // constructor.
    left = 0,
    right = 1,
    eventsIn = 2,
    eventsOut = 3,
    latency = 4,
    freeWheeling = 5,
    enabled = 6
};

// One plug-in instance with the host's side of its ports and the results of its last block. A
// refused instantiation leaves the instance null, and tests have to check that before calling run,
// stored or restore, which use it unchecked.
struct Instance
{
    Instance (double rate, int32_t maxBlock)
        : features (map, maxBlock), instance (lilv_plugin_instantiate (&thePlugin(), rate, features.list), &lilv_instance_free)
    {
        if (instance == nullptr)
            return;
        // The plug-in keeps these addresses, which is why the values are members: they have to
        // last as long as the instance.
        lilv_instance_connect_port (instance.get(), latency, &latencyValue);
        lilv_instance_connect_port (instance.get(), freeWheeling, &off);
        lilv_instance_connect_port (instance.get(), enabled, &on);
        lilv_instance_activate (instance.get());
    }

    // Deactivation has to come before freeing, and it does: the unique_ptr frees the instance
    // after this body has ended.
    ~Instance()
    {
        if (instance != nullptr)
            lilv_instance_deactivate (instance.get());
    }

    // Runs one block of n frames with these input events; outputs end at protected pages.
    void run (uint32_t n, const std::vector<char>& sequence)
    {
        // The input buffer is exactly as long as the sequence, so reading even a little past it
        // meets the protected page. All buffers here last for one call.
        GuardedBuffer in (sequence.size()), out (8480);
        std::memcpy (in.data, sequence.data(), sequence.size());
        auto* outSequence = reinterpret_cast<LV2_Atom*> (out.data);
        // The capacity is given without the atom's own head. Type 0 is no URID, so eventsOutType
        // names a sequence afterwards only if the plug-in wrote one.
        outSequence->size = (uint32_t) (out.size - sizeof (LV2_Atom));
        outSequence->type = 0;
        // One float more than the block: 512 frames need 2048 bytes and get 2052. The extra one
        // catches a write of a single sample too many, and the page behind it anything further.
        GuardedBuffer l (n * sizeof (float) + sizeof (float)), r (n * sizeof (float) + sizeof (float));
        // A float past the end of the block, which the plug-in must leave alone.
        reinterpret_cast<float*> (l.data)[n] = reinterpret_cast<float*> (r.data)[n] = 0.5f;

        // Needed for every block, because the buffers of the last call are gone.
        lilv_instance_connect_port (instance.get(), eventsIn, in.data);
        lilv_instance_connect_port (instance.get(), eventsOut, out.data);
        lilv_instance_connect_port (instance.get(), left, l.data);
        lilv_instance_connect_port (instance.get(), right, r.data);
        lilv_instance_run (instance.get(), n);

        eventsOutType = outSequence->type;
        eventsOutSize = outSequence->size;
        const auto* lf = reinterpret_cast<const float*> (l.data);
        const auto* rf = reinterpret_cast<const float*> (r.data);
        // Copies the n samples without the extra float, before the buffers are released.
        leftOut.assign (lf, lf + n);
        rightOut.assign (rf, rf + n);
        EXPECT_EQ (lf[n], 0.5f);
        EXPECT_EQ (rf[n], 0.5f);
    }

    // A transport that plays (or stands) from frame 0, as hosts send it.
    std::vector<char> transport (bool playing)
    {
        // The one event sits at frame 0 of the block, so the new position counts from the block's
        // first sample.
        Sequence s (map);
        ObjectBody position (map.map (LV2_TIME__Position));
        position.property (map.map (LV2_TIME__speed), map.map (LV2_ATOM__Float), playing ? 1.0f : 0.0f);
        // The cast gives the zero the 8 bytes that an atom:Long has; a plain int would have 4.
        position.property (map.map (LV2_TIME__frame), map.map (LV2_ATOM__Long), (int64_t) 0);
        s.add (0, map.map (LV2_ATOM__Object), position.bytes);
        return s.finish();
    }

    // The interface is dereferenced at once, so this is for a plug-in that offers one and an
    // instance that exists.
    const LV2_State_Interface& state() const
    {
        return *static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance.get(), LV2_STATE__interface));
    }

    // What the plug-in stores, as a host stores it.
    std::string stored()
    {
        std::string text;
        state().save (
            lilv_instance_get_handle (instance.get()),
            [] (LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t, uint32_t) -> LV2_State_Status {
                // The key is ignored and assign replaces, so the last value stored is what
                // remains. The copy goes by size, which keeps zero bytes in the text.
                static_cast<std::string*> (handle)->assign (static_cast<const char*> (value), size);
                return LV2_STATE_SUCCESS;
            },
            &text, 0, nullptr);
        return text;
    }

    // Restores a state whose stored text is `text`, as a host restores it.
    LV2_State_Status restore (const std::string& text)
    {
        // Holds a reference, not a copy. That is enough because the callback is used while restore
        // runs, when the caller's text still exists.
        struct Stored
        {
            const std::string& text;
            LV2_URID string;
        } stored { text, map.map (LV2_ATOM__String) };
        return state().restore (
            lilv_instance_get_handle (instance.get()),
            [] (LV2_State_Handle handle, uint32_t, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
                // Every key asked for gets the same text. Its size leaves out the terminating
                // zero, so an empty text is a valid pointer with size 0 rather than a missing
                // value.
                const auto& s = *static_cast<Stored*> (handle);
                *size = s.text.size();
                *type = s.string;
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                return s.text.data();
            },
            &stored, 0, nullptr);
    }

    // Compares with exact zero, so even the faintest remainder counts as sound. Both channels have
    // the same length after run, hence the single index.
    bool silent() const
    {
        for (size_t i = 0; i < leftOut.size(); ++i)
            if (leftOut[i] != 0.0f || rightOut[i] != 0.0f)
                return false;
        return true;
    }

    // `first` is the frame, counted from the start of the transport, at which the last block
    // began. A wrong value shifts the phase and fails as surely as a wrong level. The assertions
    // leave this function at the first bad sample but let the calling test go on.
    void expectTones (long first, float levelDb) const
    {
        const auto g = reference::gain (levelDb);
        for (size_t i = 0; i < leftOut.size(); ++i)
        {
            const auto n = first + (long) i;
            ASSERT_NEAR (leftOut[i], reference::tone (200.0, 48000.0, n) * g, 2e-6) << "left " << n;
            ASSERT_NEAR (rightOut[i], reference::tone (220.0, 48000.0, n) * g, 2e-6) << "right " << n;
        }
    }

    // The order of these three members matters: the features are built from the map, and the
    // instance from the features. Destruction runs the other way, so the plug-in is freed while
    // both still exist.
    UridMap map;
    Features features;
    std::unique_ptr<LilvInstance, decltype (&lilv_instance_free)> instance;
    float latencyValue = 0.0f, off = 0.0f, on = 1.0f;
    std::vector<float> leftOut, rightOut;
    // The head of the event output after the last block, kept because its buffer is gone by then.
    uint32_t eventsOutType = 0, eventsOutSize = 0;
};

} // namespace

// --- Instantiation --------------------------------------------------------------------------------
struct Instantiation
{
    const char* name;
    double rate;
    int32_t maxBlock;
    // Whether the plug-in should come up at all; a refusal shows as a null instance.
    bool accepted;
};
// googletest finds this by its name and prints the row's name instead of its raw bytes.
void PrintTo (const Instantiation& row, std::ostream* os) { *os << row.name; }

class Instantiations : public testing::TestWithParam<Instantiation>
{};

TEST_P (Instantiations, WithNoUsableRateOrBlockLengthAreRefused)
{
    const auto& row = GetParam();
    Instance plugin (row.rate, row.maxBlock);
    // Checks both directions: a refusal where an instance is due fails too. It has to stop the
    // test, since the block below needs an instance.
    ASSERT_EQ (plugin.instance != nullptr, row.accepted);
    if (! row.accepted)
        return;

    plugin.run (512, plugin.transport (true));
    // Finite output is enough here; the exact tones are compared in the tests below.
    for (size_t i = 0; i < plugin.leftOut.size(); ++i)
        ASSERT_TRUE (std::isfinite (plugin.leftOut[i]) && std::isfinite (plugin.rightOut[i])) << i;
}

// Only the usual row is accepted; it keeps a plug-in that refuses everything from passing. The
// others vary one argument at a time, so a failure points to the rate or to the block length.
INSTANTIATE_TEST_SUITE_P (
    Lv2Doors, Instantiations,
    testing::Values (Instantiation { "usual", 48000.0, 512, true }, Instantiation { "rate NaN", notANumber, 512, false },
                     Instantiation { "rate infinite", std::numeric_limits<double>::infinity(), 512, false },
                     Instantiation { "rate 0", 0.0, 512, false }, Instantiation { "rate negative", -48000.0, 512, false },
                     Instantiation { "block of 0", 48000.0, 0, false }, Instantiation { "block of -1", 48000.0, -1, false },
                     Instantiation { "block of 2 gigasamples", 48000.0, std::numeric_limits<int32_t>::max(), false }),
    rowName<Instantiation>);

// Follows one instance through playing, overlong blocks, playing again and stopping. The frame
// passed to expectTones counts only the blocks that were really played.
TEST (Lv2Doors, PlaysWithTheTransportAndALongerBlockIsSilence)
{
    Instance plugin (48000.0, 512);
    ASSERT_NE (plugin.instance, nullptr);
    plugin.run (512, plugin.transport (true));
    plugin.expectTones (0, -24.0f);
    // An empty sequence brings no new position, so the plug-in has to count on by itself from
    // frame 512.
    plugin.run (512, Sequence (plugin.map).finish());
    plugin.expectTones (512, -24.0f);

    // 513 is the first length beyond the announced 512, and the others are far beyond it. Each of
    // these blocks carries a position at frame 0, which must have no effect.
    for (const uint32_t n : { 513u, 4096u, 100000u })
    {
        plugin.run (n, plugin.transport (true));
        EXPECT_TRUE (plugin.silent()) << n;
        EXPECT_EQ (plugin.eventsOutType, plugin.map.map (LV2_ATOM__Sequence)) << "no event sequence out";
        // The size of a sequence without events is its body's head alone, 8 bytes. The plug-in
        // therefore has to write a proper empty sequence even for a block it does not play.
        EXPECT_EQ (plugin.eventsOutSize, sizeof (LV2_Atom_Sequence_Body)) << "events out of a silent block";
    }
    plugin.run (512, Sequence (plugin.map).finish());
    // 1024 is two blocks of 512: neither the length of the overlong blocks nor the position they
    // carried has moved the playing.
    plugin.expectTones (1024, -24.0f);

    // A speed of 0 has to silence this very block, from its first sample to its last.
    plugin.run (512, plugin.transport (false));
    EXPECT_TRUE (plugin.silent());
}

// --- Stored states --------------------------------------------------------------------------------
struct StoredText
{
    const char* name;
    // A function, because the valid text is known only once an instance has stored it; most
    // damaged texts that need it are cut or altered copies.
    std::function<std::string (const std::string& valid)> text;
    bool accepted;
};
void PrintTo (const StoredText& row, std::ostream* os) { *os << row.name; }

class StoredTexts : public testing::TestWithParam<StoredText>
{};

// One instance provides a valid text, the row turns it into the text to restore, and a second, new
// instance takes it. What that one stores afterwards shows whether anything changed.
TEST_P (StoredTexts, AreTakenInOrRefusedWithNothingChanged)
{
    const auto& row = GetParam();

    // A state that differs from a new instance's: level -6 dB.
    Instance source (48000.0, 512);
    ASSERT_NE (source.instance, nullptr);
    // The level is changed as a host would do it, with a patch:Set naming the property by URID and
    // giving the value as a float.
    Sequence set (source.map);
    ObjectBody patch (source.map.map (LV2_PATCH__Set));
    patch.property (source.map.map (LV2_PATCH__property), source.map.map (LV2_ATOM__URID), source.map.map (ZELVORA_LV2_URI ":levelDb"));
    patch.property (source.map.map (LV2_PATCH__value), source.map.map (LV2_ATOM__Float), -6.0f);
    set.add (0, source.map.map (LV2_ATOM__Object), patch.bytes);
    // No transport is needed for a parameter change; the block is there to deliver the event.
    source.run (64, set.finish());
    const auto valid = source.stored();

    Instance target (48000.0, 512);
    ASSERT_NE (target.instance, nullptr);
    const auto fresh = target.stored();
    // If both texts were equal, the last check could not tell a restored state from an untouched
    // one.
    ASSERT_NE (fresh, valid);

    const auto status = target.restore (row.text (valid));
    // The status alone is not enough: a restore could report an error after it had changed
    // something, which the next line would show.
    EXPECT_EQ (status == LV2_STATE_SUCCESS, row.accepted) << status;
    EXPECT_EQ (target.stored(), row.accepted ? valid : fresh);
}

// The texts start with a count and a dot. The bad counts are negative, signed, missing or too
// large: 4294967295 is -1 in 32 bits, and twenty nines exceed 64 bits as well. Surplus characters
// are the exception among the damaged texts: they are accepted, and the state has to come out
// equal to the valid one.
INSTANTIATE_TEST_SUITE_P (
    Lv2Doors, StoredTexts,
    testing::Values (
        StoredText { "the plug-in's own", [] (const std::string& v) { return v; }, true },
        StoredText { "count -1", [] (const std::string&) { return std::string ("-1."); }, false },
        StoredText { "count 4294967295", [] (const std::string&) { return std::string ("4294967295."); }, false },
        StoredText { "count 2 gigabytes", [] (const std::string&) { return std::string ("2000000000.ABCD"); }, false },
        StoredText { "count far beyond an int", [] (const std::string&) { return std::string ("99999999999999999999.A"); }, false },
        StoredText { "count with a sign", [] (const std::string&) { return std::string ("+5.ABCDEFG"); }, false },
        StoredText { "no count", [] (const std::string&) { return std::string (".ABCD"); }, false },
        StoredText { "no dot", [] (const std::string&) { return std::string ("12345"); }, false },
        StoredText { "empty", [] (const std::string&) { return std::string(); }, false },
        StoredText { "count smaller than the data", [] (const std::string& v) { return "8" + v.substr (v.find ('.')); }, false },
        StoredText { "more characters than the count holds", [] (const std::string& v) { return v + std::string (100000, 'A'); }, true },
        StoredText { "cut short", [] (const std::string& v) { return v.substr (0, v.size() / 2); }, false },
        StoredText { "a zero byte inside",
                     [] (const std::string& v) {
                         auto t = v;
                         // The string keeps its length, so restore hands over the whole size with
                         // a zero in the middle. Code that stops at the zero and code that goes by
                         // size would see different texts.
                         t[t.size() / 2] = '\0';
                         return t;
                     },
                     false }),
    rowName<StoredText>);

// --- Atom events ----------------------------------------------------------------------------------
struct Events
{
    const char* name;
    // Gets the instance too, because the events need URIDs from that instance's own map.
    std::function<void (Instance&, Sequence&)> add;
    float levelAfter; // the events' effect, where they may have one
};
void PrintTo (const Events& row, std::ostream* os) { *os << row.name; }

class EventSequences : public testing::TestWithParam<Events>
{};

// The plug-in already plays when the events arrive, so the test shows more than the absence of a
// crash: the tones must go on without a gap at the right level.
TEST_P (EventSequences, AreReadOnlyInsideTheirSequence)
{
    const auto& row = GetParam();
    Instance plugin (48000.0, 512);
    ASSERT_NE (plugin.instance, nullptr);
    plugin.run (512, plugin.transport (true));

    Sequence s (plugin.map);
    row.add (plugin, s);
    plugin.run (512, s.finish());
    // The block after the events is empty and has to play on as if nothing had happened.
    plugin.run (512, Sequence (plugin.map).finish());

    // After the level's 50 ms ramp, the tones play at the level the events left.
    for (int i = 0; i < 6; ++i)
        plugin.run (512, Sequence (plugin.map).finish());
    // Nine blocks have run, so the last began at frame 4096. The events came at frame 512, which
    // leaves 3584 frames or about 75 ms, more than the ramp takes. With fewer blocks the level
    // could still be moving.
    plugin.expectTones (512 * 8, row.levelAfter);
}

namespace
{
// The value comes last in the object. The row that cuts 8 bytes off the end relies on this order.
ObjectBody levelSet (Instance& p, float db)
{
    ObjectBody patch (p.map.map (LV2_PATCH__Set));
    patch.property (p.map.map (LV2_PATCH__property), p.map.map (LV2_ATOM__URID), p.map.map (ZELVORA_LV2_URI ":levelDb"));
    patch.property (p.map.map (LV2_PATCH__value), p.map.map (LV2_ATOM__Float), db);
    return patch;
}

// Fills the message with data bytes, which are below 0x80, between the start byte F0 and the end
// byte F7. With n of at least 2 both ends have their own place.
std::vector<char> sysex (size_t n)
{
    std::vector<char> bytes (n, 0x11);
    bytes.front() = (char) 0xF0;
    bytes.back() = (char) 0xF7;
    return bytes;
}
} // namespace

// Only the first row changes the level; it shows that a good set works, without which -24 dB in
// the other rows would prove little. Where add gets a fourth argument, it is the size the event
// claims in place of the real one.
INSTANTIATE_TEST_SUITE_P (
    Lv2Doors, EventSequences,
    testing::Values (
        Events { "a level set", [] (Instance& p, Sequence& s) { s.add (0, p.map.map (LV2_ATOM__Object), levelSet (p, -6.0f).bytes); },
                 -6.0f },
        Events { "a SysEx event 8 bytes too long",
                 [] (Instance& p, Sequence& s) { s.add (0, p.map.map (LV2_MIDI__MidiEvent), sysex (16), 24); }, -24.0f },
        Events { "a SysEx event 4 gigabytes long",
                 [] (Instance& p, Sequence& s) { s.add (0, p.map.map (LV2_MIDI__MidiEvent), sysex (16), 0xFFFFFFF0u); }, -24.0f },
        Events { "a level set without subject 8 bytes too long",
                 [] (Instance& p, Sequence& s) {
                     // The contents are a complete set to -6 dB, and only the claimed size is
                     // wrong. Staying at -24 dB shows that the whole event was dropped.
                     const auto body = levelSet (p, -6.0f).bytes;
                     s.add (0, p.map.map (LV2_ATOM__Object), body, (uint32_t) body.size() + 8);
                 },
                 -24.0f },
        Events { "a level set whose value runs past the object",
                 [] (Instance& p, Sequence& s) {
                     ObjectBody patch (p.map.map (LV2_PATCH__Set));
                     patch.property (p.map.map (LV2_PATCH__property), p.map.map (LV2_ATOM__URID), p.map.map (ZELVORA_LV2_URI ":levelDb"));
                     // Here the object's size is right and the fault lies one level deeper: the
                     // value claims 4096 bytes where a float has 4. Checking the event against the
                     // sequence does not catch this.
                     patch.property (p.map.map (LV2_PATCH__value), p.map.map (LV2_ATOM__Float), -6.0f, 4096);
                     s.add (0, p.map.map (LV2_ATOM__Object), patch.bytes);
                 },
                 -24.0f },
        // The value's head is the object's last bytes and the port's buffer ends with them: its four
        // bytes would be read from the protected page.
        Events { "a level set whose value lies past the object at the buffer's end",
                 [] (Instance& p, Sequence& s) {
                     auto body = levelSet (p, -6.0f).bytes;
                     // The value takes the last 16 bytes: 8 of head, 4 of float and 4 of padding.
                     // Cutting 8 leaves a head that promises a float.
                     body.resize (body.size() - 8);
                     s.add (0, p.map.map (LV2_ATOM__Object), body);
                 },
                 -24.0f },
        // Found by fuzzing: the framework's MIDI buffer read the first byte of an empty message.
        Events { "an empty MIDI event at the sequence's end",
                 [] (Instance& p, Sequence& s) { s.add (0, p.map.map (LV2_MIDI__MidiEvent), {}); }, -24.0f },
        Events { "an object too short for its head",
                 [] (Instance& p, Sequence& s) { s.add (0, p.map.map (LV2_ATOM__Object), std::vector<char> (4, 0)); }, -24.0f },
        Events { "a level set after a broken event is dropped",
                 [] (Instance& p, Sequence& s) {
                     // Claims 100 bytes, but from the start of its data to the end of the sequence
                     // there are 80: 8 of its own, then 16 of event head and 56 of object. The
                     // place of the next event follows from this size, so the sound set behind it
                     // cannot be found reliably.
                     s.add (0, p.map.map (LV2_MIDI__MidiEvent), sysex (8), 100);
                     s.add (0, p.map.map (LV2_ATOM__Object), levelSet (p, -6.0f).bytes);
                 },
                 -24.0f },
        Events { "a level set of NaN",
                 [] (Instance& p, Sequence& s) { s.add (0, p.map.map (LV2_ATOM__Object), levelSet (p, std::nanf ("")).bytes); }, -24.0f },
        Events { "a level set of infinity",
                 [] (Instance& p, Sequence& s) {
                     // As with NaN above, the event is well formed and only its value is unusable,
                     // so the check has to look at the number itself.
                     s.add (0, p.map.map (LV2_ATOM__Object), levelSet (p, std::numeric_limits<float>::infinity()).bytes);
                 },
                 -24.0f },
        Events { "a level set of a double beyond a float",
                 [] (Instance& p, Sequence& s) {
                     ObjectBody patch (p.map.map (LV2_PATCH__Set));
                     patch.property (p.map.map (LV2_PATCH__property), p.map.map (LV2_ATOM__URID), p.map.map (ZELVORA_LV2_URI ":levelDb"));
                     // Finite as a double but beyond the largest float, about 3.4e38. A check for
                     // finiteness before the conversion would let it through.
                     patch.property (p.map.map (LV2_PATCH__value), p.map.map (LV2_ATOM__Double), 1.0e300);
                     s.add (0, p.map.map (LV2_ATOM__Object), patch.bytes);
                 },
                 -24.0f },
        Events { "a position no count can hold",
                 [] (Instance& p, Sequence& s) {
                     // Several fields are out of range at once, and some have types other than the
                     // usual ones. The expected tones show that the running count goes on from
                     // where it was instead of jumping.
                     ObjectBody position (p.map.map (LV2_TIME__Position));
                     position.property (p.map.map (LV2_TIME__speed), p.map.map (LV2_ATOM__Float), 1.0f);
                     // No 64-bit integer can hold this, and in C++ converting such a double to one
                     // is undefined, so the range has to be checked first.
                     position.property (p.map.map (LV2_TIME__frame), p.map.map (LV2_ATOM__Double), 1.0e300);
                     // The largest bar number fits its own type, but multiplying it by the beats
                     // per bar does not.
                     position.property (p.map.map (LV2_TIME__bar), p.map.map (LV2_ATOM__Long), std::numeric_limits<int64_t>::max());
                     position.property (p.map.map (LV2_TIME__barBeat), p.map.map (LV2_ATOM__Float), 3.0e38f);
                     position.property (p.map.map (LV2_TIME__beatsPerBar), p.map.map (LV2_ATOM__Double), 1.0e300);
                     position.property (p.map.map (LV2_TIME__beatUnit), p.map.map (LV2_ATOM__Int), 4);
                     position.property (p.map.map (LV2_TIME__beatsPerMinute), p.map.map (LV2_ATOM__Float),
                                        std::numeric_limits<float>::infinity());
                     s.add (0, p.map.map (LV2_ATOM__Object), position.bytes);
                 },
                 -24.0f },
        Events { "a position at the end of time",
                 [] (Instance& p, Sequence& s) {
                     // Unlike the row above, the frame is a proper integer here, and the trouble
                     // starts with arithmetic on it.
                     ObjectBody position (p.map.map (LV2_TIME__Position));
                     position.property (p.map.map (LV2_TIME__speed), p.map.map (LV2_ATOM__Float), 1.0f);
                     // Adding even one frame to this overflows a signed 64-bit count, so a
                     // position that fits its type may still be unusable for a block of 512.
                     position.property (p.map.map (LV2_TIME__frame), p.map.map (LV2_ATOM__Long), std::numeric_limits<int64_t>::max());
                     position.property (p.map.map (LV2_TIME__bar), p.map.map (LV2_ATOM__Long), std::numeric_limits<int64_t>::min());
                     position.property (p.map.map (LV2_TIME__barBeat), p.map.map (LV2_ATOM__Float), 1.0e30f);
                     position.property (p.map.map (LV2_TIME__beatsPerBar), p.map.map (LV2_ATOM__Float), 4.0f);
                     // A beat unit of 0 would be a division by zero wherever a note length is
                     // worked out from it.
                     position.property (p.map.map (LV2_TIME__beatUnit), p.map.map (LV2_ATOM__Int), 0);
                     position.property (p.map.map (LV2_TIME__beatsPerMinute), p.map.map (LV2_ATOM__Float), 1.0e30f);
                     s.add (0, p.map.map (LV2_ATOM__Object), position.bytes);
                 },
                 -24.0f }),
    rowName<Events>);

// The sequence is cut by hand because the rows above end with whole event heads. As there, playing
// must go on undisturbed.
TEST (Lv2Doors, ASequenceWhoseHeaderRunsPastItsEndIsDropped)
{
    Instance plugin (48000.0, 512);
    ASSERT_NE (plugin.instance, nullptr);
    plugin.run (512, plugin.transport (true));

    // Only part of an event header fits: the sequence ends 8 bytes into it.
    Sequence s (plugin.map);
    s.add (0, plugin.map.map (LV2_MIDI__MidiEvent), sysex (8));
    auto bytes = s.finish();
    // 16 bytes of sequence head plus 8 make 24. An event head has 16 bytes, so its time is there
    // while its size and type are missing.
    bytes.resize (sizeof (LV2_Atom_Sequence) + 8);
    // The stated size shrinks with the buffer, to 24 - 8 = 16. The sequence is thus honest about
    // its length, and the plug-in can tell from it that no whole event head fits.
    reinterpret_cast<LV2_Atom*> (bytes.data())->size = (uint32_t) (bytes.size() - sizeof (LV2_Atom));
    plugin.run (512, bytes);
    // Frame 512 directly after the first block: the damaged sequence costs neither time nor level.
    plugin.expectTones (512, -24.0f);
}

// The .sbg reader against the format's rules: every expected value is computed here from a rule
// (levels in 1/4096 of full scale, truncated; changes in windows of the fade interval around each
// line, shrunk by short neighbours; through silence at the window's middle; the programs' steps), on
// small files written for the purpose. And the door: what a stranger's file may not do.
#include "formats/Sbg.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace
{
using formats::readSbg;
using formats::SbgContext;
using formats::SbgSession;
using session::ToneKind;
using session::ToneVoice;

// A level as SBaGen holds it: A % of full scale in steps of 1/4096, truncated.
double level (double percent) { return std::floor (percent * 40.96) / 4096.0; }

// The fixed name "test.sbg" is what the expected notes and refusals below start with, so changing
// it here breaks every message comparison made through this helper.
SbgSession read (const std::string& text, SbgContext context = {}) { return readSbg (text, "test.sbg", context); }

// The refusal's message, or a failure of the test when the file is read.
std::string refusal (const std::string& text, SbgContext context = {})
{
    // The session read is thrown away, since what matters here is whether the reader throws. The
    // code is checked with EXPECT, not ASSERT, so the message still reaches the caller and is
    // compared as well.
    try
    {
        read (text, context);
    }
    catch (const session::Failure& failure)
    {
        EXPECT_EQ (failure.code, session::sbgFileError);
        return failure.message.toStdString();
    }
    // ADD_FAILURE marks the test failed without leaving it, so the caller goes on with an empty
    // message and its own comparison usually fails too.
    ADD_FAILURE() << "read without a word:\n" << text;
    return {};
}

// A slot's voice at `t` seconds, from the segment holding it, by the straight line the segment is.
ToneVoice voiceAt (const SbgSession& s, int slot, double t)
{
    // Segments are half-open: a time on a boundary belongs to the later segment, so 150 s in a
    // change over 90..150 s already reads the hold after it. For the same reason the session's
    // very end lies in no segment and fails the test.
    for (const auto& segment : s.tones.segments)
        if (t >= segment.start && t < segment.end)
        {
            // No division by zero can happen here: t >= start and t < end together mean the
            // segment has a length above zero, and they keep f from 0 up to, but not including, 1.
            const auto f = (t - segment.start) / (segment.end - segment.start);
            // The voice starts as a copy of the segment's start, so its kind and wave index come
            // from there. The three numbers below are the ones interpolated; a kind that differed
            // at the segment's end would not show.
            auto v = segment.from[(size_t) slot];
            const auto& to = segment.to[(size_t) slot];
            v.carrier += (to.carrier - v.carrier) * f;
            v.beat += (to.beat - v.beat) * f;
            v.amplitude += (to.amplitude - v.amplitude) * f;
            return v;
        }
    ADD_FAILURE() << "no segment at " << t;
    return {};
}

// Gives the segment itself where voiceAt gives a blended voice, because the strike flags sit on
// the segment. The pointer leads into the session passed in, so that session has to outlive it. It
// is null when no segment starts within 1e-9 s of t, and callers assert on that before using it.
const session::ToneSegment* segmentStartingAt (const SbgSession& s, double t)
{
    for (const auto& segment : s.tones.segments)
        if (std::abs (segment.start - t) < 1e-9)
            return &segment;
    return nullptr;
}

//==================================================================================================
// Voices: what each voice written in a tone-set plays, per ear.

struct VoiceCase
{
    // The voice as it is written after the tone-set's name; the test puts it alone in slot 0.
    const char* text;
    ToneKind kind;
    // The amplitude is a fraction of full scale, already truncated to 1/4096: 10 % is floor
    // (409.6) / 4096 = 409/4096, a little under 0.1.
    double carrier, beat, amplitude;
};

class Voices : public testing::TestWithParam<VoiceCase>
{};

// Each voice is read at 100 s, well past the 30 s that the change around 0:00 reaches into the
// session, so what is measured is the held level and not a ramp.
TEST_P (Voices, EachWrittenVoicePlaysAtItsLevel)
{
    const auto& c = GetParam();
    // The waveform is written into every case's file, though one case plays it, because a voice
    // naming an undefined waveform is refused.
    const auto s = read (std::string ("wave03: 0 1 0.5 0.2\nt: ") + c.text + "\n0:00 t\n");
    const auto v = voiceAt (s, 0, 100.0);
    EXPECT_EQ (v.kind, c.kind);
    EXPECT_DOUBLE_EQ (v.carrier, c.carrier);
    EXPECT_DOUBLE_EQ (v.beat, c.beat);
    EXPECT_DOUBLE_EQ (v.amplitude, c.amplitude);
    // v.wave is an index into the session's list of waves, not the number in the name: wave03 is
    // the one waveform here, yet its number has to read 3. at() throws if the index is outside the
    // list.
    if (c.kind == ToneKind::wave)
        EXPECT_EQ (s.tones.waves.at ((size_t) v.wave).number, 3);
}

INSTANTIATE_TEST_SUITE_P (
    Sbg, Voices,
    testing::Values (
        // left ear C + B/2, right ear C - B/2: 200+10 is 205 Hz left, 195 Hz right
        VoiceCase { "200+10/10", ToneKind::binaural, 200, 10, level (10) },
        VoiceCase { "200-10/10", ToneKind::binaural, 200, -10, level (10) }, // the ears swapped
        VoiceCase { "300/5", ToneKind::binaural, 300, 0, level (5) }, VoiceCase { "+1e2+1e1/.5", ToneKind::binaural, 100, 10, level (0.5) },
        VoiceCase { "6000+400/1", ToneKind::binaural, 6000, 400, 40.0 / 4096 }, // /1 is -40.21 dBFS
        VoiceCase { "0+0/100", ToneKind::binaural, 0, 0, 1.0 }, VoiceCase { "pink/40", ToneKind::pink, 0, 0, level (40) },
        VoiceCase { "white/20", ToneKind::white, 0, 0, level (20) }, VoiceCase { "brown/20", ToneKind::brown, 0, 0, level (20) },
        VoiceCase { "mix/100", ToneKind::mix, 0, 0, 1.0 }, VoiceCase { "spin:300+1/10", ToneKind::spin, 300, 1, level (10) },
        VoiceCase { "spin:300-1.5/10", ToneKind::spin, 300, -1.5, level (10) },
        VoiceCase { "200@10/30", ToneKind::isochronic, 200, 10, level (30) },
        VoiceCase { "wave03:200+4/10", ToneKind::wave, 200, 4, level (10) }, VoiceCase { "-", ToneKind::off, 0, 0, 0 }));

TEST (Sbg, BellsRingWhereTheirToneSetIsEnteredAndNegativeFrequenciesStay)
{
    // A single line changes into itself a day later: its window is 30 s either side of 0:00, the
    // bell strikes at the middle, the session's start.
    const auto s = read ("-SE\nb: bell-7000/5 bell+400/20\noff: -\n0:00 b\n0:01 off\n");
    // The window's middle cuts the change in two, so a segment starts exactly at 0 and carries the
    // strike of both bell slots.
    const auto* first = segmentStartingAt (s, 0.0);
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->strike[0] && first->strike[1]);
    EXPECT_EQ (first->from[0].kind, ToneKind::bell);
    EXPECT_DOUBLE_EQ (first->from[0].carrier, -7000);
    EXPECT_DOUBLE_EQ (first->from[1].amplitude, level (20));
    // It rings once: its hold, after the window, holds no bell.
    EXPECT_EQ (voiceAt (s, 1, 31.0).kind, ToneKind::off);
}

TEST (Sbg, ABellStruckWhileVoicesLeaveIsLoweredToFit)
{
    // pink slides from 80 % to 20 % over 30..90 s; b's bell of 80 % strikes at the middle, 60 s,
    // where the pink is still at 50 %: the strike is lowered to what full scale leaves.
    const auto s = read ("-SE\na: pink/80\nb: pink/20 bell+400/80\n0:00 == a\n0:01 == b\n0:02 b\n");
    // The window around 0:01 is 30..90 s, and its middle, where the strike falls, begins a segment
    // of its own.
    const auto* struck = segmentStartingAt (s, 60.0);
    ASSERT_NE (struck, nullptr);
    ASSERT_TRUE (struck->strike[1]);
    const double pink = (level (80) + level (20)) / 2;
    // With numbers: 80 % is 3276/4096 and 20 % is 819/4096, so the pink stands at 2047.5/4096 and
    // leaves 2048.5/4096 for the bell, which asked for 3276/4096. The tolerance of one step leaves
    // room for rounding the strike to a level.
    EXPECT_NEAR (struck->from[1].amplitude, 1.0 - pink, 1.0 / 4096);
    // This bound has no tolerance: the strike may come out a step lower than the room left, but
    // the sum may not pass full scale.
    EXPECT_LE (struck->from[1].amplitude + pink, 1.0);
}

//==================================================================================================
// Changes: where each ramp starts and ends, what it moves.

struct ChangeCase
{
    // Used as the trace text when a case fails; it has no part in what is checked.
    const char* rule;
    const char* file;
    // Seconds from the session's start, not a clock time. The files start at 0:00, so in them the
    // two agree.
    double t;
    int slot;
    ToneKind kind;
    double carrier, beat, amplitude;
};

class Changes : public testing::TestWithParam<ChangeCase>
{};

// Each case reads one slot at one moment, so a ramp is pinned by points chosen on it: halfway
// along a fade gives half the level, and a ramp that started or ended elsewhere would give another
// number.
TEST_P (Changes, EachRampStartsAndEndsWhereTheRuleSays)
{
    const auto& c = GetParam();
    SCOPED_TRACE (c.rule);
    const auto v = voiceAt (read (c.file), c.slot, c.t);
    EXPECT_EQ (v.kind, c.kind);
    // A silent slot has no frequency worth comparing, so carrier and beat are skipped for it; its
    // amplitude is still checked and has to be 0.
    if (v.kind != ToneKind::off)
    {
        EXPECT_NEAR (v.carrier, c.carrier, 1e-9);
        EXPECT_NEAR (v.beat, c.beat, 1e-9);
    }
    EXPECT_NEAR (v.amplitude, c.amplitude, 1e-9);
}

// a at 0:00, b at 0:02: a change at 120 s, in the window 90..150 s
const char* const twoTones = "-SE\na: 200+10/10\nb: 300+6/20\noff: -\n0:00 a\n0:02 b\n0:04 off\n";
// The same tones as twoTones with == before the names. The window stays 90..150 s but is one ramp:
// at 100 s a sixth of it is done, so the carrier is 200 + 100/6 = 216.67 Hz and the beat 10 - 4/6
// = 9.33 Hz, with no dip to silence at 120 s.
const char* const twoSlides = "-SE\na: 200+10/10\nb: 300+6/20\noff: -\n0:00 == a\n0:02 == b\n0:04 off\n";
const char* const longSlide = "-SE\na: 200+10/10\nb: 300+6/20\n0:00 a ->\n0:02 b\n0:04 b\n";
// off at 0:00, t 10 s later: the window is shrunk to 0..40 s, its middle at 20 s
const char* const shortHold = "-SE\noff: -\nt: pink/40 300+10/10\n0:00 off\n0:00:10 t\n0:02 off\n";
// Since b starts sliding at its own line, the change from a to b has to be over by 120 s: it takes
// 90..120 s, with silence at 105 s. The cases read 97.5 s and 112.5 s, the middle of each half. c
// equals b, so the slide itself moves nothing.
const char* const intoSlide = "-SE\na: 200+10/10\nb: 300+6/20\nc: 300+6/20\n0:00 a\n0:02 b ->\n0:03 c\n0:04 c\n";
// Both sides of the change are the same tone, which would otherwise simply go on. The < forces it
// through silence at the window's middle, so at 120 s the level is 0.
const char* const fromSilence = "-SE\na: 200+10/10\n0:00 a\n0:02 <- a\n0:04 a\n";
// The word governs how its line is left, so the fade-out comes at the next change, around 240 s.
// It runs from 210 s to 240 s, and 225 s is halfway down.
const char* const dashArrow = "-SE\na: 200+10/10\n0:00 a\n0:02 -> a\n0:04 a\n"; // "->" before the name: leave to silence
// Holds both ways of filling an empty slot. Under the plain change at 120 s the pink waits for the
// middle and rises over 120..150 s; under the slide from 240 s to 360 s it rises over the whole
// interval, so 270 s gives a quarter of its level.
const char* const emptySlot = "-SE\na: -\nb: pink/40\n0:00 a\n0:02 b\n0:04 a ->\n0:06 b\n0:08 b\n";
// Each slot keeps its kind across the change, so the values ramp over the full 90..150 s instead
// of passing through silence: 105 s is a quarter of the way, 250 Hz and a beat of 1.5 Hz, and 135
// s is three quarters.
const char* const spins = "-SE\na: spin:200+1/10 pink/10\nb: spin:400+3/30 pink/30\n0:00 a\n0:02 b\n0:04 b\n";
// Without E the lines form a 24-hour ring, so the line before 0:00 is b at 0:10. The window around
// 0:00 has its middle at the session's start, and a rises from silence over 0..30 s: half its
// level at 15 s.
const char* const wrap = "-S\na: 200+10/10\nb: 300+6/20\n0:00 a\n0:10 b\n";

// Times just beside a border, such as 89.9, 119.9 and 19.9 s, check that a hold or a silence lasts
// right up to it; times midway in a ramp check both of its ends at once.
INSTANTIATE_TEST_SUITE_P (
    Sbg, Changes,
    testing::Values (
        ChangeCase { "held before the window", twoTones, 89.9, 0, ToneKind::binaural, 200, 10, level (10) },
        ChangeCase { "-- with other tones: fades out to the middle", twoTones, 105, 0, ToneKind::binaural, 200, 10, level (10) / 2 },
        ChangeCase { "-- with other tones: in from the middle", twoTones, 135, 0, ToneKind::binaural, 300, 6, level (20) / 2 },
        ChangeCase { "held after the window", twoTones, 150, 0, ToneKind::binaural, 300, 6, level (20) },
        ChangeCase { "== slides one straight line over the window", twoSlides, 100, 0, ToneKind::binaural, 200 + 100.0 / 6, 10 - 4.0 / 6,
                     level (10) + (level (20) - level (10)) / 6 },
        ChangeCase { "== at the middle", twoSlides, 120, 0, ToneKind::binaural, 250, 8, (level (10) + level (20)) / 2 },
        ChangeCase { "-> slides over the whole interval", longSlide, 30, 0, ToneKind::binaural, 225, 9,
                     level (10) + (level (20) - level (10)) / 4 },
        ChangeCase { "a short hold shrinks the window: in from 20 s", shortHold, 30, 0, ToneKind::pink, 0, 0, level (40) / 2 },
        ChangeCase { "a short hold shrinks the window: silent before 20 s", shortHold, 19.9, 1, ToneKind::off, 0, 0, 0 },
        ChangeCase { "the window shrunk by a short hold ends at 40 s", shortHold, 40, 1, ToneKind::binaural, 300, 10, level (10) },
        ChangeCase { "a change into -> happens before its line: out by 105 s", intoSlide, 97.5, 0, ToneKind::binaural, 200, 10,
                     level (10) / 2 },
        ChangeCase { "a change into -> happens before its line: in by 120 s", intoSlide, 112.5, 0, ToneKind::binaural, 300, 6,
                     level (20) / 2 },
        ChangeCase { "< enters from silence even for the same tone", fromSilence, 120, 0, ToneKind::binaural, 200, 10, 0 },
        ChangeCase { "-> before a name is a fade word: leave to silence", dashArrow, 225, 0, ToneKind::binaural, 200, 10, level (10) / 2 },
        ChangeCase { "an empty slot: in from the middle", emptySlot, 119.9, 0, ToneKind::off, 0, 0, 0 },
        ChangeCase { "an empty slot: in over the second half", emptySlot, 135, 0, ToneKind::pink, 0, 0, level (40) / 2 },
        ChangeCase { "an empty slot in a -> slide: one ramp of level", emptySlot, 270, 0, ToneKind::pink, 0, 0, level (40) / 4 },
        ChangeCase { "spin morphs under --", spins, 105, 0, ToneKind::spin, 250, 1.5, level (10) + (level (30) - level (10)) / 4 },
        ChangeCase { "pink ramps its level under --", spins, 135, 1, ToneKind::pink, 0, 0, level (10) + (level (30) - level (10)) * 0.75 },
        ChangeCase { "-S starts in the change from the ring's last tone-set", wrap, 15, 0, ToneKind::binaural, 200, 10, level (10) / 2 }));

// Even == cannot slide here, because slot 0 goes from a tone to noise and slot 1 the other way.
// Both have to be at zero at 120 s, the window's middle; matching by kind would have kept them
// sounding.
TEST (Sbg, VoicesMatchByPositionNotByKind)
{
    // slot 0 holds a tone and then noise: they go through silence, however alike the sets
    const auto s = read ("-SE\na: 200+10/10 pink/10\nb: pink/10 200+10/10\n0:00 a\n0:02 == b\n0:04 b\n");
    EXPECT_DOUBLE_EQ (voiceAt (s, 0, 120).amplitude, 0.0);
    EXPECT_DOUBLE_EQ (voiceAt (s, 1, 120).amplitude, 0.0);
}

TEST (Sbg, PlusTimesCountFromTheLastAbsoluteTime)
{
    // +00:10 is ten minutes after 0:00, not after the line before it; a block's lines follow its call
    const auto s = read ("-SE\n-F 0\na: 100/10\nb: 200/10\nblk: {\n +00:00 a\n +00:01 b\n}\n"
                         "0:00 a\n+00:05 b\n+00:10 a\n0:20 blk\n+00:30 a\n");
    // -F 0 makes changes take no time, so one second either side of a line is enough to see it.
    // Had +00:10 counted from the line before, the change to a would come at 900 s and 601 s would
    // still play b.
    EXPECT_DOUBLE_EQ (voiceAt (s, 0, 599).carrier, 200);
    EXPECT_DOUBLE_EQ (voiceAt (s, 0, 601).carrier, 100);
    // The block is called at 0:20 and its second line comes a minute later, so 61 s after the call
    // plays b.
    EXPECT_DOUBLE_EQ (voiceAt (s, 0, 20 * 60 + 61).carrier, 200);
    EXPECT_DOUBLE_EQ (s.seconds, 50 * 60); // the last +00:30 is after 0:20, the block's call
}

// Names are resolved where a time line uses them: the line at 0:00 keeps the 100 Hz set though a
// is defined anew below it, and the line at 0:01 gets the new one.
TEST (Sbg, TheNewestDefinitionOfANameWinsFromWhereItIs)
{
    const auto s = read ("-SE\n-F 0\na: 100/10\n0:00 a\na: 200/10\n0:01 a\n0:02 a\n");
    EXPECT_DOUBLE_EQ (voiceAt (s, 0, 30).carrier, 100);
    EXPECT_DOUBLE_EQ (voiceAt (s, 0, 90).carrier, 200);
}

//==================================================================================================
// Where a session starts, how long it lasts.

struct LengthCase
{
    const char* rule;
    const char* file;
    // Filled by position in the cases: the clock in seconds since midnight, the length asked for,
    // whether it is played live, whether it starts at its first line, and the current folder.
    SbgContext context;
    double seconds;
    double startClock; // NaN: not the clock's
    // True for a session played live with no end. A file rendered without an end gets an hour and
    // stays false.
    bool endless;
};

class Lengths : public testing::TestWithParam<LengthCase>
{};

// Besides the case's numbers, this checks for each case that the segments cover the session from 0
// to its length with no gap and no overlap, which voiceAt and anything else looking a voice up by
// time depend on.
TEST_P (Lengths, StartAndLengthFollowTheOptions)
{
    const auto& c = GetParam();
    SCOPED_TRACE (c.rule);
    const auto s = read (c.file, c.context);
    EXPECT_DOUBLE_EQ (s.seconds, c.seconds);
    EXPECT_EQ (s.endless, c.endless);
    // NaN is unequal even to itself, so an expected NaN needs its own test; an equality check
    // would fail when both are NaN.
    if (std::isnan (c.startClock))
        EXPECT_TRUE (std::isnan (s.startClock)) << s.startClock;
    else
        EXPECT_DOUBLE_EQ (s.startClock, c.startClock);
    // It has to be ASSERT: front() and back() on an empty list are undefined, so the test must
    // stop here.
    ASSERT_FALSE (s.tones.segments.empty());
    // exactly: a gap of rounding between segments is a moment the tone layer has no voice for
    EXPECT_EQ (s.tones.segments.front().start, 0.0);
    EXPECT_EQ (s.tones.segments.back().end, s.seconds);
    for (size_t i = 1; i < s.tones.segments.size(); ++i)
        EXPECT_EQ (s.tones.segments[i].start, s.tones.segments[i - 1].end);
}

// Stands in the cases for a session that does not follow the clock, as with -S, -i or a program.
const double none = std::nan ("");
// It runs past midnight, so 1:00 comes after 23:30 although its number is smaller. It has no
// options, which leaves the start to the context: the first line when rendered, the clock when
// played live.
const char* const night = "a: 200+10/10\nb: 300+6/20\noff: -\n22:00 a\n23:30 b\n1:00 off\n";
// The first line is at 10 s and the last at 200 s, so the session lasts 190 s; counting from 0:00
// would give 200.
const char* const finite = "-SE\na: 200+10/10\noff: -\n0:00:10 a\n0:01 a\n0:03:20 off\n";

// Some lengths traced: -L 0:10 is ten minutes, 600 s; -q 10 turns an hour into 360 s; the drop is
// 5 s in, 1800 s and 10 s out, 1815 s. The last case turns a short loop for three days at a rate
// of 7, whose division does not come out even, so an end or a border kept by adding up rounded
// steps would miss the exact checks.
INSTANTIATE_TEST_SUITE_P (
    Sbg, Lengths,
    testing::Values (LengthCase { "-SE: first line to last", finite, {}, 190, none, false },
                     LengthCase { "-SE across midnight", "-SE\na: 200/10\n23:00 a\n1:00 a\n", {}, 7200, none, false },
                     LengthCase { "the command line's length beats -E", finite, { 0, 20.0, false, false, {} }, 20, none, false },
                     LengthCase { "-E beats -L", "-SE -L 0:10\na: 200/10\n0:00 a\n0:01 a\n", {}, 60, none, false },
                     LengthCase { "-L alone", "-S -L 0:10\na: 200/10\n0:00 a\n0:01 a\n", {}, 600, none, false },
                     LengthCase { "-SE of one line never ends: an hour rendered", "-SE\na: 200/10\n0:00 a\n", {}, 3600, none, false },
                     LengthCase { "a night rendered starts at its first line, an hour", night, {}, 3600, 22 * 3600, false },
                     LengthCase { "a night played live starts at the clock and never ends",
                                  night,
                                  { 23 * 3600 + 600, {}, true, false, {} },
                                  86400,
                                  23 * 3600 + 600,
                                  true },
                     LengthCase {
                         "--from starts a live night at its first line", night, { 23 * 3600, {}, true, true, {} }, 86400, 22 * 3600, true },
                     LengthCase { "-T starts at its clock", "-T 23:45\na: 200/10\n22:00 a\n", {}, 3600, 23 * 3600 + 45 * 60, false },
                     LengthCase { "-q runs the timeline faster", "-q 10 -E\na: 200/10\n0:00 a\n1:00 a\n", {}, 360, none, false },
                     LengthCase { "-i plays forever", "-i 200+10/10\n", {}, 3600, none, false },
                     LengthCase { "a program ends after its fade-out", "-p drop 00ds\n", {}, 1815, none, false },
                     LengthCase { "a preview over days ends where the length says",
                                  "-SE -q 7\na: 200+4/1\nb: 300/1\n0:00 a\n0:01 b\n",
                                  { 32400.5, 3 * 86400.0, true, true, {} },
                                  3 * 86400,
                                  none,
                                  false }));

// Time 0 is 23:40, inside b's hold, and 1:00 lies 4800 s on. The silence is looked for at 4830 s,
// the end of the change, and the full level at 4769 s, one second before the change begins at 4770
// s.
TEST (Sbg, ALiveNightProgrammePlaysWhatTheClockSays)
{
    // started at 23:40, it plays b (from 23:30), and changes to silence at 1:00, 80 minutes on
    const auto s = read (night, { 23 * 3600 + 40 * 60, {}, true, false, {} });
    EXPECT_DOUBLE_EQ (voiceAt (s, 0, 0).carrier, 300);
    EXPECT_DOUBLE_EQ (voiceAt (s, 0, 80 * 60 + 30).amplitude, 0.0);
    EXPECT_DOUBLE_EQ (voiceAt (s, 0, 80 * 60 - 31).amplitude, level (20));
}

// NOW takes the context's clock, here 8:00, and also anchors the + time after it: b comes at 8:05,
// which is 300 s into a session that -S starts at its first line.
TEST (Sbg, NowIsTheClockWhenTheFileIsRead)
{
    const auto s = read ("-S\n-F 0\na: 100/10\nb: 200/10\nNOW a\n+00:05 b\n", { 8 * 3600, {}, false, false, {} });
    EXPECT_TRUE (std::isnan (s.startClock)) << "-S: the file's own start";
    EXPECT_DOUBLE_EQ (voiceAt (s, 0, 299).carrier, 100);
    EXPECT_DOUBLE_EQ (voiceAt (s, 0, 301).carrier, 200);
}

//==================================================================================================
// Programs: where their steps fall.

double carrierAt (const SbgSession& s, double t) { return voiceAt (s, 0, t).carrier; }
// A program's own tone is in slot 0; voices written after its settings take the slots from 1 on.
double beatAt (const SbgSession& s, double t) { return voiceAt (s, 0, t).beat; }

TEST (Sbg, DropSlidesThroughKeyframesAMinuteApart)
{
    // 00ds: carrier 205 -> 200 Hz over 30 minutes, beat 10 -> 2.5 Hz exponentially over 30 keyframes at
    // floor (i * 1800 / 29) s, after a 5 s fade-in; numbers printed with six digits, as SBaGen does.
    const auto s = read ("-p drop 00ds\n");
    EXPECT_DOUBLE_EQ (s.seconds, 5 + 1800 + 10);
    EXPECT_DOUBLE_EQ (voiceAt (s, 0, 0).amplitude, 0.0);
    EXPECT_NEAR (voiceAt (s, 0, 2.5).amplitude, level (1) / 2, 1e-12);
    // The carrier follows the keyframe's time, cut to whole seconds, while the beat follows its
    // index. For i = 1, t = floor (62.07) = 62, the carrier is 205 - 5 * 62 / 1800 = 204.828 Hz
    // and the beat 10 * 0.25^(1/29) = 9.533 Hz. Six digits leave three decimals for the carrier,
    // hence its wider tolerance.
    for (const int i : { 1, 7, 28 })
    {
        const double t = std::floor (i * 1800.0 / 29);
        EXPECT_NEAR (carrierAt (s, 5 + t), 205 - 5 * t / 1800, 1e-3) << i;
        EXPECT_NEAR (beatAt (s, 5 + t), 10 * std::pow (0.25, i / 29.0), 1e-4) << i;
    }
    EXPECT_NEAR (voiceAt (s, 0, 5 + 1800 + 5).amplitude, level (1) / 2, 1e-12); // the 10 s fade-out
}

TEST (Sbg, SteppedDropHoldsEachStepAndSlidesOverItsLastSeconds)
{
    // 00d: ten 3-minute steps, each at the carrier of its end and the beat of its index, sliding to
    // the next over its last 10 s; the last step's slide is the fade-out.
    const auto s = read ("-p drop 00d\n");
    // There are no 10 s added for the fade-out, unlike the sliding drop: it lies inside the last
    // step.
    EXPECT_DOUBLE_EQ (s.seconds, 5 + 1800);
    for (const int i : { 0, 3, 9 })
    {
        // 100 s into a step is before its slide, which begins at 170 s, so the held values are
        // read. Step 0 gives 204.5 Hz with a beat of 10 Hz, step 9 gives 200 Hz with 2.5 Hz.
        const double held = 5 + i * 180 + 100;
        EXPECT_NEAR (carrierAt (s, held), 205 - 5.0 * (i + 1) * 180 / 1800, 1e-3) << i;
        EXPECT_NEAR (beatAt (s, held), 10 * std::pow (0.25, i / 9.0), 1e-4) << i;
    }
    // step 3 slides to step 4 between 5 + 710 and 5 + 720 s
    EXPECT_NEAR (carrierAt (s, 5 + 715), (203 + 202.5) / 2, 1e-3);
    // The last step slides out over 1790..1800 s after the fade-in, so 1795 s is halfway down.
    EXPECT_NEAR (voiceAt (s, 0, 5 + 1795).amplitude, level (1) / 2, 1e-12);
}

TEST (Sbg, DropModifiersHoldWakeAndAddVoices)
{
    // t10,5,2 12.5f k + ^ /2 pink/30: carrier 180 -> 175 over 15 minutes in 1-minute steps, beat
    // 10 -> 1.5 over 10 of them then held, a 2-minute slide back to 180 Hz/10 Hz, then the fade-out.
    const auto s = read ("-p drop t10,5,2 12.5fk+^/2 pink/30\n");
    // The fifteen one-minute steps count 14 minutes 55 s, because the slide back begins 5 s before
    // the last would end. Then come 120 s of slide and 10 s of fade-out, after the 5 s fade-in.
    EXPECT_DOUBLE_EQ (s.seconds, 5 + 14 * 60 + 55 + 120 + 10);
    // The middle of step 12, counted from 0: the carrier is that of the step's end, 13 minutes in,
    // 175.67 Hz, and the beat has stood at 1.5 Hz since the tenth step.
    const double step12 = 5 + 12 * 60 + 30;
    EXPECT_NEAR (carrierAt (s, step12), 180 - 5.0 * 13 / 15, 1e-3);
    EXPECT_NEAR (beatAt (s, step12), 1.5, 1e-9);
    // 16 minutes 55 s is 14:55 plus the two minutes of slide, the moment the tone is back at its
    // starting values and the fade-out begins.
    EXPECT_NEAR (carrierAt (s, 5 + 16 * 60 + 55), 180, 1e-9);
    EXPECT_NEAR (beatAt (s, 5 + 16 * 60 + 55), 10, 1e-9);
    EXPECT_DOUBLE_EQ (voiceAt (s, 0, step12).amplitude, level (2));
    EXPECT_EQ (voiceAt (s, 1, step12).kind, ToneKind::pink);
    EXPECT_DOUBLE_EQ (voiceAt (s, 1, step12).amplitude, level (30));
}

// Half the beat is meant with its sign: a beat of -8 ends the carrier at -4 Hz, so halfway it is
// (300 - 4) / 2 = 148 Hz and not 152. The beat itself does not move.
TEST (Sbg, SlideMovesTheCarrierDownToHalfTheBeat)
{
    const auto s = read ("-p slide t5 300-8/3\n");
    EXPECT_DOUBLE_EQ (s.seconds, 5 + 300 + 10);
    EXPECT_NEAR (carrierAt (s, 5 + 150), (300 - 4) / 2.0, 1e-9);
    EXPECT_NEAR (beatAt (s, 5 + 150), -8, 1e-9);
}

TEST (Sbg, SigmoidBeatFollowsItsCurve)
{
    // f(t) = a tanh (l (t - D/2 - h)) + b, f(0) = 10, f(D) = 2.5, t in minutes, at the keyframes
    const double l = 0.5, d = 10;
    const double low = std::tanh (l * -d / 2), high = std::tanh (l * d / 2);
    // a and b are solved from the two end values, with h = 0 since the settings give none. Here a
    // is about -3.80 and b is 6.25, the middle of 10 and 2.5.
    const double a = (2.5 - 10) / (high - low), b = 10 - a * low;
    const auto s = read ("-p sigmoid t10,0,0 00ds:l=0.5\n");
    for (const int i : { 0, 3, 6, 9 })
    {
        const double t = std::floor (i * 600.0 / 9);
        // The curve is taken at the unrounded time i * 10 / 9 minutes, but the keyframe falls on
        // the whole second t. For i = 3 that is 3.33 minutes, a beat of about 8.84 Hz, at 200 s.
        EXPECT_NEAR (beatAt (s, 5 + t), a * std::tanh (l * (i * d / 9 - d / 2)) + b, 1e-4) << i;
    }
}

//==================================================================================================
// Mends of 1.4.4, and what the reader reports.

TEST (Sbg, ToneSetsPastFullScaleAreScaledDownToFitAndSaySo)
{
    // The two tones sum to 120 %, so each is scaled by 100/120, from 60 % to 50 %. The note gives
    // the same factor in decibels: 20 log10 (1.2) = 1.58. The bell at 0 adds nothing to the sum.
    const auto s = read ("a: 200+10/60 300/60 bell+400/0\n0:00 a\n");
    EXPECT_DOUBLE_EQ (voiceAt (s, 0, 100).amplitude, level (50));
    EXPECT_DOUBLE_EQ (voiceAt (s, 1, 100).amplitude, level (50));
    ASSERT_FALSE (s.notes.empty());
    EXPECT_NE (s.notes[0].find ("test.sbg:1: tone-set 'a': its voices sum to 120 %"), std::string::npos) << s.notes[0];
    EXPECT_NE (s.notes[0].find ("1.58 dB"), std::string::npos) << s.notes[0];
}

TEST (Sbg, AnImmediateLinePlaysItsVoicesWithoutFade)
{
    const auto s = read ("## a drone\n-i 200+10/10 pink/20\n");
    EXPECT_EQ (s.title, "a drone");
    EXPECT_DOUBLE_EQ (voiceAt (s, 0, 0).amplitude, level (10));
    EXPECT_DOUBLE_EQ (voiceAt (s, 1, 3599).amplitude, level (20));
    ASSERT_EQ (s.notes.size(), 1u);
    EXPECT_EQ (s.notes[0], "test.sbg:2: the session never ends: an hour of it is rendered, unless a length is asked for");
}

TEST (Sbg, TheMixFollowsTheTimelineOnceAnyToneSetNamesIt)
{
    EXPECT_FALSE (read ("a: 200/10\n0:00 a\n").tones.mixFollowsTimeline);
    EXPECT_TRUE (read ("m: mix/50\na: 200/10\n0:00 a\n").tones.mixFollowsTimeline); // even unused, as in SBaGen
}

// A double # counts as a description even behind a tone-set on the same line, and the descriptions
// are joined by a line break; a single # is a plain comment and is dropped.
TEST (Sbg, DescriptionsMakeTheTitle) { EXPECT_EQ (read ("## one\n# not this\na: 200/10 ## two\n0:00 a\n").title, "one\ntwo"); }

// Two real folders per test: one plays the current folder, the other holds the session file. They
// are made before each test and removed after it, so no test finds a file left by another.
struct Folders : testing::Test
{
    // The process id keeps test runs going on at the same time out of each other's folders.
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("zelvora-sbg-" + std::to_string (::getpid()));
    // Both are built from root, so root has to stay declared before them: members are initialised
    // in the order they are declared.
    std::filesystem::path here = root / "here", beside = root / "beside";

    void SetUp() override
    {
        std::filesystem::create_directories (here);
        std::filesystem::create_directories (beside);
    }
    void TearDown() override { std::filesystem::remove_all (root); }

    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before the next line reads it.
    static void write (const std::filesystem::path& file, const std::string& bytes) { std::ofstream (file, std::ios::binary) << bytes; }

    // The current folder is handed over in the context, so the result does not hang on where the
    // tests are started. The session's path says where "beside" is, though no session file needs
    // to exist, as the text is passed directly.
    SbgSession readBeside (const std::string& text)
    {
        return readSbg (text, (beside / "s.sbg").string(), { 0, {}, false, false, here.string() });
    }
};

TEST_F (Folders, ASoundtrackIsFoundInTheCurrentFolderThenBesideTheSession)
{
    // One byte that is no audio will do, since the reader is asked to find the soundtrack, not to
    // decode it.
    write (beside / "river.ogg", "x");
    const auto s = readBeside ("-m river.ogg\na: mix/100\n0:00 a\n");
    ASSERT_TRUE (s.soundtrack);
    EXPECT_EQ (std::filesystem::path (s.soundtrack->path), beside / "river.ogg");
    EXPECT_EQ (s.soundtrack->origin, (beside / "s.sbg").string() + ":1: ");

    // Now both folders hold the name, and the current folder has to win. The first half showed
    // that the session's own folder is looked in when the current one lacks the file.
    write (here / "river.ogg", "x");
    const auto t = readBeside ("-m river.ogg\na: mix/100\n0:00 a\n");
    EXPECT_EQ (std::filesystem::path (t.soundtrack->path), here / "river.ogg");
}

TEST_F (Folders, AMissingSoundtrackIsRefusedWithItsLine)
{
    try
    {
        readBeside ("## x\n-m gone.wav\na: 200/10\n0:00 a\n");
        // Reached when the missing soundtrack is accepted.
        FAIL();
    }
    catch (const session::Failure& failure)
    {
        EXPECT_EQ (failure.code, session::sbgFileError);
        EXPECT_TRUE (failure.message.startsWith (juce::String ((beside / "s.sbg").string()) + ":2: no soundtrack 'gone.wav'"))
            << failure.message;
    }
}

TEST_F (Folders, AFileIsReadOnlyUpToTheBound)
{
    const auto path = (beside / "s.sbg").string();
    // Turns both outcomes into one comparable pair, with code 0 and no message for a file that is
    // read. The cast to int gives both returns the same type, which the lambda needs to deduce its
    // own.
    const auto codeAndMessage = [&] {
        try
        {
            formats::readSbgFile (path, {});
        }
        catch (const session::Failure& failure)
        {
            return std::pair { (int) failure.code, failure.message.toStdString() };
        }
        return std::pair { 0, std::string() };
    };
    // This has to come before the write below: so far the folder is empty, and the path leads
    // nowhere.
    EXPECT_EQ (codeAndMessage(), std::pair ((int) session::sbgFileError, path + ": no such session file"));
    write (beside / "s.sbg", "a: 200/10\n0:00 a\n");
    EXPECT_EQ (codeAndMessage().first, 0);
    // Grows the valid file to 64 MiB, far past the bound of 1048576 bytes, so its good first lines
    // cannot save it.
    std::filesystem::resize_file (beside / "s.sbg", 64 * 1024 * 1024); // read no further than the bound
    EXPECT_EQ (codeAndMessage(), std::pair ((int) session::sbgFileError, path + ": larger than 1048576 bytes, which no SBaGen session is"));
    // Refused by its kind at once: a FIFO with no writer would block in open.
    std::filesystem::remove (beside / "s.sbg");
    // mkfifo fails on a path that exists, which is why the file is removed first. ASSERT stops the
    // test if no FIFO could be made, as the check after it would then report something else.
    ASSERT_EQ (mkfifo (path.c_str(), 0600), 0);
    EXPECT_EQ (codeAndMessage(), std::pair ((int) session::sbgFileError, path + ": is a FIFO (a named pipe), not a file"));
}

// One time line or option line is enough, after any comments and blank lines. The refused texts
// hold near misses: times that do not start their line, an option with two dashes, and no text at
// all.
TEST (Sbg, KnownByItsContent)
{
    EXPECT_TRUE (formats::looksLikeSbg ("ts: pink/40 300+10/10\n0:00 ts\n"));
    EXPECT_TRUE (formats::looksLikeSbg ("## drop\n\n-p drop 00ds+\n"));
    EXPECT_TRUE (formats::looksLikeSbg ("# c\nNOW a\n"));
    EXPECT_FALSE (formats::looksLikeSbg ("# a session\nseconds 20:00\nglide 10:00 binauralFreq=6\n"));
    EXPECT_FALSE (formats::looksLikeSbg ("--seconds 10\n"));
    EXPECT_FALSE (formats::looksLikeSbg (""));
}

//==================================================================================================
// The door: each refusal names the file and the line, and says what is wrong.

struct RefusalCase
{
    const char* what;
    std::string file;
    // Only the start is compared, so the wording after it may change freely; the cases keep as
    // much as tells one refusal from another.
    std::string starts; // the message's start: "test.sbg:LINE: ..."
};

class Refusals : public testing::TestWithParam<RefusalCase>
{};

TEST_P (Refusals, EachIsRefusedWithItsLine)
{
    const auto& c = GetParam();
    SCOPED_TRACE (c.what);
    const auto message = refusal (c.file);
    EXPECT_EQ (message.substr (0, c.starts.size()), c.starts) << message;
    // A message quotes pieces of the file, so this checks that no line break gets into it and that
    // it stays one line.
    EXPECT_EQ (message.find ('\n'), std::string::npos) << message;
}

std::string repeated (const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

std::string manyToneSets()
{
    std::string file;
    for (int i = 0; i < 10000; ++i)
        file += "t" + std::to_string (i) + ": 200/1\n";
    return file + "0:00 t1\n";
}

// A chain in which each block calls the one before it once. It expands to a single line, so it is
// the depth of the calls that is put to the test, not the amount of lines.
std::string deepBlocks (int depth)
{
    std::string file = "a: 200/10\nb0: {\n +00:00 a\n}\n";
    for (int i = 1; i <= depth; ++i)
        file += "b" + std::to_string (i) + ": {\n +00:00 b" + std::to_string (i - 1) + "\n}\n";
    return file + "0:00 b" + std::to_string (depth) + "\n";
}

// every block calls the one before it sixteen times: 16^5 lines, unless stopped
std::string blockBomb()
{
    // b0 holds 16 lines and each of the four blocks after it multiplies that by 16: 1048576 lines
    // out of a file of about a hundred. The file's size gives no hint of it, so the reader has to
    // count while it expands.
    std::string file = "a: 200/1\nb0: {\n" + repeated (" +00:00 a\n", 16) + "}\n";
    for (int i = 1; i <= 4; ++i)
        file += "b" + std::to_string (i) + ": {\n" + repeated (" +00:00 b" + std::to_string (i - 1) + "\n", 16) + "}\n";
    return file + "0:00 b4\n";
}

// The line named is the one where the fault shows: an empty block at its closing brace, an
// unclosed one at its opening, a call to itself at the inner call together with the line that
// called the block. A file over the size bound names no line.
INSTANTIATE_TEST_SUITE_P (
    Sbg, Refusals,
    testing::Values (
        RefusalCase { "a line of any length", "a: 200/10\n# " + std::string (5000, 'x') + "\n0:00 a\n",
                      "test.sbg:2: a line longer than 4095" },
        RefusalCase { "a file too large", std::string (formats::maxSbgFileBytes + 1, '\n'), "test.sbg: larger than 1048576 bytes" },
        RefusalCase { "a block that calls itself", "a: 200/10\nb: {\n +00:00 a\n +00:01 b\n}\n0:00 b\n",
                      "test.sbg:4: (in block 'b', called at line 6) block 'b' calls itself" },
        RefusalCase { "blocks without end", deepBlocks (20), "test.sbg:" },
        RefusalCase { "an expansion without bound", blockBomb(), "test.sbg:3: (in block 'b0', called at line" },
        RefusalCase { "10 000 tone-sets", manyToneSets(), "test.sbg:4097: more than 4096 tone-sets and blocks" },
        RefusalCase { "17 voices", "a:" + repeated (" 200/1", 17) + "\n0:00 a\n",
                      "test.sbg:1: tone-set 'a': 17 voices; a tone-set holds at most 16" },
        RefusalCase { "nan", "a: pink/nan\n0:00 a\n", "test.sbg:1: 'pink/nan' holds a number that is not finite" },
        RefusalCase { "inf", "a: 200+inf/10\n0:00 a\n", "test.sbg:1: '200+inf/10' holds a number that is not finite" },
        RefusalCase { "-infinity", "a: bell-infinity/10\n0:00 a\n", "test.sbg:1: 'bell-infinity/10' holds a number that is not finite" },
        RefusalCase { "1e309", "a: 200+10/1e309\n0:00 a\n", "test.sbg:1: '200+10/1e309' holds a number beyond" },
        RefusalCase { "-0", "a: bell-0/10\n0:00 a\n", "test.sbg:1: 'bell-0/10' holds -0" },
        RefusalCase { "a negative level", "a: 200+10/-5\n0:00 a\n", "test.sbg:1: '200+10/-5': an amplitude is from 0 to 1000" },
        RefusalCase { "a level past 1000 %", "a: 200+10/1001\n0:00 a\n", "test.sbg:1: '200+10/1001': an amplitude" },
        RefusalCase { "an ear past 20 kHz", "a: 19000+4000/10\n0:00 a\n", "test.sbg:1: '19000+4000/10': each ear" },
        RefusalCase { "a voice of the forks not played", "a: square:200+10/10\n0:00 a\n", "test.sbg:1: 'square:200+10/10' is no voice" },
        RefusalCase { "garbage after a voice", "a: 200+10/10x\n0:00 a\n", "test.sbg:1: '200+10/10x' is no voice: 'x' follows" },
        RefusalCase { "24:00 is past the ring", "a: 200/10\n24:00 a\n", "test.sbg:2: '24:00' is no time" },
        RefusalCase { "an offset past the ring", "a: 200/10\n0:00 a\n+24:00 a\n", "test.sbg:3: '+24:00' is no time" },
        RefusalCase { "minutes past 59", "a: 200/10\n0:60 a\n", "test.sbg:2: '0:60' is no time" },
        RefusalCase { "times out of order", "a: 200/10\n0:00 a\n12:00 a\n6:00 a\n", "test.sbg:4: this time goes round the 24-hour clock" },
        RefusalCase { "an undefined name", "a: 200/10\n0:00 b\n", "test.sbg:2: 'b' is no tone-set or block defined before this line" },
        RefusalCase { "a name used before its definition", "0:00 a\na: 200/10\n", "test.sbg:1: 'a' is no tone-set" },
        RefusalCase { "a fade word SBaGen does not read", "a: 200/10\n0:00 >- a\n", "test.sbg:2: '>-' is no fade" },
        RefusalCase { "words after the name", "a: 200/10\n0:00 a -> b\n", "test.sbg:2: 'b' follows the name" },
        RefusalCase { "options after the start", "a: 200/10\n-SE\n0:00 a\n", "test.sbg:2: options come before" },
        RefusalCase { "an option SBaGen does not read", "-X\n", "test.sbg:1: -X is no option" },
        RefusalCase { "a rate that is no rate", "-r 44100.5\na: 200/10\n0:00 a\n", "test.sbg:1: -r takes a whole number" },
        RefusalCase { "an empty block", "b: {\n}\n", "test.sbg:2: block 'b' is empty" },
        RefusalCase { "a block never closed", "a: 200/10\nb: {\n +00:00 a\n", "test.sbg:2: block 'b' is not closed" },
        RefusalCase { "a block line with a clock time", "a: 200/10\nb: {\n 0:00 a\n}\n", "test.sbg:3: '0:00': every line in a block" },
        RefusalCase { "an undefined waveform", "a: wave07:200+4/10\n0:00 a\n", "test.sbg:1: 'wave07:200+4/10' plays wave07" },
        RefusalCase { "a waveform defined twice", "wave01: 0 1\nwave01: 1 0\n", "test.sbg:2: wave01 is defined twice" },
        RefusalCase { "a flat waveform", "wave01: 1 1 1\n", "test.sbg:1: wave01: its values are all the same" },
        RefusalCase { "nothing to play", "## only a title\n", "test.sbg:1: no time line" },
        RefusalCase { "-i beside time lines", "-i 200/10\na: 200/10\n0:00 a\n", "test.sbg:1: -i makes the whole session" },
        RefusalCase { "a program that is none", "-p climb 00ds\n", "test.sbg:1: 'climb' is no program" },
        RefusalCase { "a drop of one step", "-p drop t3,0,0 00d\n", "test.sbg:1: -p drop: the drop needs at least two steps" },
        RefusalCase { "a drop with its modifiers out of order", "-p drop 00d^+\n", "test.sbg:1: -p drop: '+' follows the settings" },
        RefusalCase { "a sigmoid without a slope", "-p sigmoid 00ds:l=0\n", "test.sbg:1: -p sigmoid: l is not 0" }));

TEST (Sbg, TheTimelineIsBoundedOverTheLengthAskedFor)
{
    // a change a second for fifty minutes of each day: over a hundred days, more segments than the
    // reader holds
    std::string file = "-F 0\na: 200/10\nb: 300/10\n";
    // i runs through 3000 seconds as 0:MM:SS, from 0:00:00 to 0:49:59, and the two tone-sets
    // alternate, so that every line is a real change.
    for (int i = 0; i < 3000; ++i)
        file += "0:" + std::to_string (i / 60 % 60) + ":" + std::to_string (i % 60) + (i % 2 ? " a\n" : " b\n");
    // 3000 changes on each of a hundred days make 300000, past what the reader holds.
    const auto message = refusal (file, { 0, 100 * 86400.0, false, false, {} });
    EXPECT_NE (message.find ("segments over this length"), std::string::npos) << message;
    // The same file is fine for ten minutes, so the bound counts what the length asked for needs
    // and not the lines of the file.
    EXPECT_NO_THROW (read (file, { 0, 600.0, false, false, {} }));
}
} // namespace

// The player's status line: times, values and the beat's band, within the terminal's width.
#include "play/Status.h"

#include "../support/Timelines.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (StatusLine, ShowsTimesValuesAndProgressWithinTheWidth)
{
    play::Status s;
    s.elapsed = 192.4;
    s.total = 1200.0;
    s.tone = 200.0;
    s.beat = 18.44;
    s.levelDb = -20.0;
    const auto wide = play::statusLine (s, 100);
    EXPECT_TRUE (wide.startsWith ("3:12 / 20:00  tone 200.0 Hz  beat 18.4 Hz Beta - focus  -20.0 dB  [")) << wide;
    // The bar takes the rest of the line, filled for the share played (16 %, rounded down).
    EXPECT_EQ (wide.length(), 99);
    const auto bar = wide.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false);
    EXPECT_EQ (bar.retainCharacters ("#").length(), (int) (bar.length() * 192.4 / 1200.0));
    EXPECT_EQ (bar.retainCharacters ("#-").length(), bar.length());

    // Narrower terminals lose the bar, then the end of the line; never a line that wraps.
    for (const auto width : { 80, 60, 20 })
        EXPECT_LT (play::statusLine (s, width).length(), width) << width;

    // Looping shows the pass; a plug-in without such a parameter shows a dash.
    s.looping = true;
    s.pass = 2;
    s.beat = std::nan ("");
    s.elapsed = 3725.0;
    s.total = 7200.0;
    EXPECT_TRUE (play::statusLine (s, 200).startsWith ("1:02:05 / 2:00:00 (pass 3)  tone 200.0 Hz  beat -  -20.0 dB"))
        << play::statusLine (s, 200);
}

TEST (StatusLine, ShowsTheTimeOfDayOfASessionOnTheClockAndItsTones)
{
    // A night programme started at 23:58:30: 2:40 into it the clock has passed midnight.
    play::Status s;
    s.elapsed = 160.0;
    s.total = 3600.0;
    s.clock = play::clockAt (23 * 3600.0 + 58 * 60.0 + 30.0, s.elapsed);
    EXPECT_NEAR (s.clock, 70.0, 1e-9);
    const auto line = play::statusLine (s, 200);
    EXPECT_TRUE (line.startsWith ("2:40 / 1:00:00  at 00:01:10  tone ")) << line;
    EXPECT_TRUE (std::isnan (play::clockAt (std::nan (""), 10.0)));
    EXPECT_FALSE (play::statusLine (play::Status {}, 200).contains (" at ")); // off the clock: no time of day

    // A session of tone voices alone shows its first pitched voice, the beat's size whatever ear is
    // higher, and dashes over noise alone.
    using namespace timelines;
    const auto t = timelineOf ({ segment (0.0, 10.0, { voice (ToneKind::pink, 0, 0, 0.3), voice (ToneKind::binaural, 300, 10, 0.5) },
                                          { voice (ToneKind::pink, 0, 0, 0.3), voice (ToneKind::binaural, 300, -10, 0.5) }),
                                 segment (10.0, 20.0, { voice (ToneKind::pink, 0, 0, 0.3) }) });
    play::showTones (s, t, 2.5);
    EXPECT_NEAR (s.tone, 300.0, 1e-9);
    EXPECT_NEAR (s.beat, 5.0, 1e-9);
    EXPECT_NEAR (s.levelDb, 20.0 * std::log10 (0.5), 1e-9);
    play::showTones (s, t, 15.0);
    EXPECT_TRUE (std::isnan (s.tone) && std::isnan (s.beat) && std::isnan (s.levelDb));
    EXPECT_TRUE (play::statusLine (s, 200).contains ("tone -  beat -  -")) << play::statusLine (s, 200);
}

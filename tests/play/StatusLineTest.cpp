// The player's status line: times, values and the beat's band, within the terminal's width.
#include "play/Status.h"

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

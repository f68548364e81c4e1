// The window's sessions read as the commands read them, whatever their format: an SBaGen file opens
// with its title, its length, the clock it starts at and its first voice's values, and the library
// lists it by its title; a session of durations has no clock.
#include "player/SessionSource.h"

#include "../support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace
{
const juce::StringArray withBundle { "--plugin", ZELVORA_BUNDLE };

TEST (SessionSource, OpensAnSbgSessionAsTheCommandsReadIt)
{
    ScratchFolder folder;
    const auto file = folder / "evening.sbg";
    ASSERT_TRUE (file.replaceWithText ("## An evening\n-T 21:30 -L 0:03\na: 200+10/10\nb: 300+6/20\n21:00 a\n22:00 b\n"));
    const player::SessionSource source (withBundle, folder.file);
    const auto opened = source.open (file);
    EXPECT_EQ (opened->title, "An evening");
    EXPECT_DOUBLE_EQ (opened->seconds, 180.0);
    ASSERT_TRUE (opened->clockAtStart.has_value());
    EXPECT_DOUBLE_EQ (*opened->clockAtStart, 21.5 * 3600.0);
    // The instrument is silent under a session of tone voices: the readout is the first voice's.
    const auto held = opened->at (60.0);
    EXPECT_NEAR (held.tone, 200.0, 1e-6);
    EXPECT_NEAR (held.beat, 10.0, 1e-6);
    EXPECT_NEAR (held.levelDb, -20.0, 0.1);
    EXPECT_EQ (player::SessionSource::titleOf (file), "An evening");
}

TEST (SessionSource, ASessionOfDurationsHasNoClock)
{
    ScratchFolder folder;
    const auto file = folder / "short.session";
    ASSERT_TRUE (file.replaceWithText ("# Ten minutes of alpha\n--seconds 10:00\n--set binauralFreq=10\n"));
    const player::SessionSource source (withBundle, folder.file);
    const auto opened = source.open (file);
    EXPECT_EQ (opened->title, "Ten minutes of alpha");
    EXPECT_DOUBLE_EQ (opened->seconds, 600.0);
    EXPECT_FALSE (opened->clockAtStart.has_value());
    EXPECT_NEAR (opened->at (300.0).beat, 10.0, 1e-6);
}

// The window takes the driver chosen last time unless its command line names one, ALSA included.
TEST (SessionSource, TellsADriverGivenFromNone)
{
    ScratchFolder folder;
    const auto driverOf = [&] (juce::StringArray args) {
        args.addArray (withBundle);
        return player::SessionSource (args, folder.file).commandLine().driver;
    };
    EXPECT_EQ (driverOf ({}), "");
    EXPECT_EQ (driverOf ({ "--driver", "alsa" }), "alsa");
    EXPECT_EQ (driverOf ({ "--driver", "jack" }), "jack");
}
} // namespace

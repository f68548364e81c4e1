// A session as plain data: what it plays, from when to when, and through which plug-in. The command
// line and every reader of session files fill one; the sound, the plan and the picture are made from
// it alone, and never see how it was written.
#pragma once

#include "hosting/Host.h"
#include "session/Glide.h"
#include "session/Noise.h"
#include "session/Speakers.h"
#include "session/Tones.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace session
{
// A point in time for one parameter: a step (--at) or the end of a glide (--glide) of some shape.
struct Point
{
    double seconds = 0.0;
    juce::String id, value;
    bool glide = false;
    GlideShape shape = GlideShape::straight;
    Origin origin;
};

struct Score
{
    juce::File plugin; // the VST3 bundle of every voice (the command line puts the default one here)
    double seconds = 30.0; // its length
    int rate = 48000;
    int block = 512;
    double from = 0.0; // where playing starts, to resume an interrupted session

    // The settings it starts from, in this order: the state and preset files, the preset, each setting.
    juce::File loadState, loadPreset;
    juce::String preset;
    Origin presetOrigin;
    std::vector<Setting> settings;
    std::vector<Point> points;
    double fadeIn = 0.0, fadeOut = 0.0;
    Speakers speakers = Speakers::headphones;

    // The layers beside the instrument: further voices by name, the noise bed and its seed, the music
    // under the beats (none when empty), and tone voices beyond the plug-in's ranges.
    juce::StringArray voices;
    std::optional<NoiseColour> noise;
    std::uint64_t seed = defaultNoiseSeed;
    juce::File mix;
    int mixGroup = 0; // which group of settings a soundtrack's SBAGEN_LOOPER tag plays (-m FILE#n)
    Origin mixOrigin; // "file.sbg:3: " for a soundtrack an .sbg names: its refusal names that line
    ToneTimeline tones;

    juce::String title; // the first session file's first comment, or its name; empty without one

    // The wall clock at the session's start, in seconds since midnight, for a session written against
    // the clock (a night programme); NaN for one that is not. The player's status line shows it.
    double startClock = std::numeric_limits<double>::quiet_NaN();
};

// Whether anything plays beside the first voice: a further voice, the noise bed, music or tone voices.
bool hasLayers (const Score&);

// Whether the first voice, the instrument, plays. A session of tone voices (read from another tool's
// file) plays its own voices alone, as its author heard them; the instrument joins them only when the
// command line gives it something to play: a preset, a state or preset file, or one of its settings.
bool playsInstrument (const Score&);
} // namespace session

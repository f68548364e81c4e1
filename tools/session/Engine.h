// The blocks of a session, planned once for the render, the player and the picture alike: where
// each block starts, how long it is, and the value every automated parameter takes for it. The
// player equals the render because both play what this plans.
#pragma once

#include "session/Automation.h"

#include <vector>

namespace session
{
struct PlannedBlock
{
    juce::int64 position = 0;
    int numSamples = 0;
    int pass = 0; // which repetition, with --loop
    bool last = false; // the session ends with it
    float tone = 0.0f, beat = 0.0f, levelDb = 0.0f; // for the status line; NaN when not a parameter
};

class Engine
{
public:
    // Plans from `from` (the session's start unless resumed) to `total`, and with `loop` from the
    // start again, without end.
    Engine (OfflineHost&, const Automation&, juce::int64 total, bool loop = false, juce::int64 from = 0);

    int numLanes() const { return automation.numLanes(); }
    bool finished() const { return done; }

    // The next block, and each automated parameter's value for it in the plug-in's own terms (0 to
    // 1), NaN where it stays as it was; false once the session's last block has been planned. Asks
    // the plug-in to convert values, so not for an audio thread.
    bool next (PlannedBlock&, float* laneValues);

    struct Span
    {
        juce::int64 start, end;
        juce::int64 middle() const { return start + (end - start) / 2; }
    };

    // The block that holds `sample`: blocks are cut at the block size from the start and from every
    // point of the automation, so that none runs past a point. A glide's value for a block is the
    // one at its middle, so that the steps it moves in straddle its line instead of trailing it.
    Span blockAround (juce::int64 sample) const;

    // What the instrument's tone, beat and level are while `sample` plays: their values for that
    // sample's block, as each planned block carries them; NaN for a parameter the plug-in lacks.
    struct Held
    {
        double tone, beat, levelDb;
    };
    Held heldAt (juce::int64 sample) const;
    // The same for any voice's or layer's parameter, found by its ID; NaN for one the session lacks.
    const Parameter* find (const juce::String& id) const { return automation.parameters().findParameter (id); }
    double heldAt (const Parameter*, juce::int64 sample) const;

private:
    Held heldInBlockWithMiddle (juce::int64 middle) const;
    juce::int64 middleOfBlockWith (juce::int64 sample) const;

    const Automation& automation;
    const juce::int64 total;
    const bool loop;
    const int block;
    const Parameter *tone, *beat, *level;
    std::vector<double> sent; // per lane, the value the plug-in was last given
    juce::int64 position = 0;
    int pass = 0;
    bool done = false;
};
} // namespace session

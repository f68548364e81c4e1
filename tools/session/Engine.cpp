/*
 * Cuts a session into blocks and works out each automated parameter's value in them. Successive
 * next() calls move position towards the total, while the heldAt lookups leave it alone. Both take
 * values at the middle of the span blockAround gives, so they agree on any block.
 */
#include "session/Engine.h"

#include <cmath>
#include <limits>

namespace session
{
Engine::Engine (OfflineHost& host, const Automation& automationIn, juce::int64 totalIn, bool loopIn, juce::int64 from)
    : automation (automationIn), total (totalIn), loop (loopIn), block (host.blockSize()), tone (host.findParameter (instrument::tone.id)),
      beat (host.findParameter (instrument::beat.id)), level (host.findParameter (instrument::level.id))
{
    // What the plug-in holds once the automation's values at `from` have been brought to it.
    for (int lane = 0; lane < automation.numLanes(); ++lane)
        sent.push_back (automation.laneParameter (lane).current());
    position = from;
    done = total <= from;
}

Engine::Span Engine::blockAround (juce::int64 sample) const
{
    const auto from = automation.lastPointUpTo (sample);
    // The division truncates before the multiplication, snapping to the grid counted from that
    // point: with blocks of 512 and a point at 1000, sample 1700 gives 1000 + 512 = 1512.
    const auto start = from + (sample - from) / block * block;
    return { start, juce::jmin (start + block, automation.nextPointAfter (start)) };
}

bool Engine::next (PlannedBlock& b, float* values)
{
    if (done)
        return false;

    const auto span = blockAround (position);
    // Starting part way through a block shortens the first one, but the middle stays that of the
    // whole span, so its values match those of a full block.
    const auto n = (int) (span.end - position);
    const auto middle = span.middle();
    for (int lane = 0; lane < numLanes(); ++lane)
    {
        // A value is sent only when it changes.
        const auto v = automation.laneValueAt (lane, middle);
        values[lane] = juce::exactlyEqual (v, sent[(size_t) lane]) ? std::numeric_limits<float>::quiet_NaN()
                                                                   : automation.laneParameter (lane).normalisedFor (v);
        sent[(size_t) lane] = v;
    }
    b.position = position;
    b.numSamples = n;
    b.pass = pass;
    const auto held = heldInBlockWithMiddle (middle);
    b.tone = (float) held.tone;
    b.beat = (float) held.beat;
    b.levelDb = (float) held.levelDb;

    position += n;
    // Must be worked out before the wrap below resets position; a looping session never sets it.
    b.last = position >= total && ! loop;
    if (position >= total)
    {
        position = 0;
        ++pass;
        done = ! loop;
    }
    return true;
}

Engine::Held Engine::heldInBlockWithMiddle (juce::int64 middle) const
{
    return { automation.planned (tone, middle), automation.planned (beat, middle), automation.planned (level, middle) };
}

juce::int64 Engine::middleOfBlockWith (juce::int64 sample) const
{
    // A sample outside the session takes the nearest block inside it; a total of 0 gives sample 0.
    return blockAround (juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, total - 1), sample)).middle();
}

Engine::Held Engine::heldAt (juce::int64 sample) const { return heldInBlockWithMiddle (middleOfBlockWith (sample)); }

double Engine::heldAt (const Parameter* p, juce::int64 sample) const { return automation.planned (p, middleOfBlockWith (sample)); }
} // namespace session

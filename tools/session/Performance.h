// The sound of a whole session, block after block: what the render writes and the player plays, so
// that both play the same samples.
#pragma once

#include "Engine.h"
#include "Skeleton.h"

namespace session
{
class Performance
{
public:
    // Plays `session` from where it starts (--from) to its end, and with `loop` from the start again,
    // without end.
    explicit Performance (Session&, bool loop = false);
    ~Performance();

    // Plays the next planned block into `out` (two channels of at least the session's block size),
    // faded where the session fades; false once the session has ended. A sample that is no finite
    // number fails with renderFailed, naming the time and ear: nothing after it can be trusted.
    bool next (PlannedBlock&, juce::AudioBuffer<float>& out);

    // The plan the blocks follow.
    const Engine& plan() const { return engine; }

private:
    Session& session;
    Engine engine;
    std::vector<float> values;
};
} // namespace session

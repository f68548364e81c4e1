// The sound of a whole session, block after block: what the render writes and the player plays, so
// that both play the same samples.
#pragma once

#include "session/Engine.h"
#include "session/Noise.h"
#include "session/Session.h"
#include "session/Speakers.h"

#include <optional>

namespace session
{
class Performance
{
public:
    // Plays `session` from where it starts (--from) to its end, and with `loop` from the start again,
    // without end.
    explicit Performance (Session&, bool loop = false);
    ~Performance();

    // Plays the next planned block into `out` (two channels of at least the session's block size):
    // every voice, the noise bed, the music and the tone voices, faded where the session fades; false once the session
    // has ended. A sample that is no finite number fails with renderFailed, naming the time and ear:
    // nothing after it can be trusted; music that fails part way fails with its own code.
    bool next (PlannedBlock&, juce::AudioBuffer<float>& out);

    // The plan the blocks follow.
    const Engine& plan() const { return engine; }

private:
    // The noise bed and the music as they stand at `sample` of the session.
    void startLayersAt (juce::int64 sample);
    void checkFinite (const OfflineHost&, const juce::AudioBuffer<float>&, const PlannedBlock&) const;

    Session& session;
    Engine engine;
    std::vector<float> values;
    juce::AudioBuffer<float> voice; // each further voice's block, before it joins the others
    juce::AudioBuffer<float> toneBlock; // the tone layer's, before its fit to the other layers
    std::optional<NoiseGenerator> noise;
    double noiseGain = 0.0; // the gain the noise bed reached at the end of the last block
    double mixGain = 0.0; // likewise the music's
    // Each voice's feed to the ears, and the beat it pulses at (isochronic): the one its block holds,
    // or, for a beat no point moves, the one it holds throughout, read here once, since asking the
    // plug-in for it allocates.
    std::vector<SpeakerFeed> speakers;
    std::vector<const Parameter*> beats;
    std::vector<float> steadyBeats; // NaN where the points move the beat
};
} // namespace session

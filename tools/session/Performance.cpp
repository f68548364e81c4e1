#include "session/Performance.h"

#include "core/Numbers.h"
#include "session/Score.h"

#include <cmath>
#include <limits>

namespace session
{
Performance::Performance (Session& s, bool loop)
    : session (s), engine (s.host, s.automation, s.total, loop, s.from), values ((size_t) engine.numLanes()), voice (2, s.host.blockSize()),
      toneBlock (2, s.host.blockSize())
{
    for (auto& v : session.layers.voices)
    {
        v->prepareToPlay();
        speakers.emplace_back (s.score.speakers, s.rate);
        const auto* beat = v->findParameter (v->idOf (instrument::beat.id));
        beats.push_back (beat);
        steadyBeats.push_back (beat != nullptr && ! s.automation.automates (beat) ? (float) beat->current()
                                                                                  : std::numeric_limits<float>::quiet_NaN());
    }
    startLayersAt (session.from);
}

void Performance::startLayersAt (juce::int64 sample)
{
    // Each performance starts the noise from its seed, and runs it on to where the session starts: the
    // same session gives the same samples, from wherever it is played.
    if (const auto colour = session.layers.noise)
    {
        noise.emplace (*colour, (double) session.rate, session.score.seed);
        noiseGain = session.layers.noiseLevel.gain();
        for (auto done = (juce::int64) 0; done < sample; done += voice.getNumSamples())
        {
            const auto n = (int) juce::jmin ((juce::int64) voice.getNumSamples(), sample - done);
            noise->add (voice.getWritePointer (0), voice.getWritePointer (1), n, 0.0, 0.0);
        }
    }
    if (auto* looper = session.layers.looper.get())
        looper->startAt (sample);
    else if (auto* music = session.layers.music.get())
        music->startAt (sample);
    if (session.layers.music != nullptr)
        mixGain = session.layers.mixLevel.gain();
    if (auto* tones = session.layers.tones.get())
        tones->startAt (sample);
}

Performance::~Performance()
{
    // The engine sent the values past the parameters' own record of them.
    for (int lane = 0; lane < session.automation.numLanes(); ++lane)
        session.automation.laneParameter (lane).forget();
}

bool Performance::next (PlannedBlock& b, juce::AudioBuffer<float>& out)
{
    if (! engine.next (b, values.data()))
        return false;

    session.automation.send (values.data());

    // The first voice plays straight into `out`, so that the instrument alone is what it plays, bit for
    // bit. Each voice reaches the ears through its own feed, after the check, so that a bad sample is
    // named by the ear the plug-in played it in; the beat a voice pulses at is its own.
    // A session of tone voices alone leaves the instrument out.
    const auto& voices = session.layers.voices;
    if (session.layers.instrumentPlays)
    {
        voices.front()->playBlock (out, b.numSamples, b.position);
        checkFinite (*voices.front(), out, b);
        speakers.front().apply (out.getWritePointer (0), out.getWritePointer (1), b.numSamples, b.beat);
    }
    else
        out.clear (0, b.numSamples);
    for (size_t v = 1; v < voices.size(); ++v)
    {
        voices[v]->playBlock (voice, b.numSamples, b.position);
        checkFinite (*voices[v], voice, b);
        const auto beat = std::isnan (steadyBeats[v]) ? (float) engine.heldAt (beats[v], b.position) : steadyBeats[v];
        speakers[v].apply (voice.getWritePointer (0), voice.getWritePointer (1), b.numSamples, beat);
        for (int channel = 0; channel < 2; ++channel)
            out.addFrom (channel, 0, voice, channel, 0, b.numSamples);
    }

    if (noise)
    {
        // The level glides across the block from where the last one left it, without a step.
        const auto gain = session.layers.noiseLevel.gain();
        noise->add (out.getWritePointer (0), out.getWritePointer (1), b.numSamples, noiseGain, gain);
        noiseGain = gain;
    }

    auto& layers = session.layers;
    auto* tones = layers.tones.get();
    const auto tonesPlayMusic = layers.tonesPlayMusic();
    const float *musicLeft = nullptr, *musicRight = nullptr;
    if (auto* music = layers.music.get(); music != nullptr && (! tonesPlayMusic || tones->playsMusic()))
    {
        voice.setSize (2, b.numSamples, false, false, true);
        auto* left = voice.getWritePointer (0);
        auto* right = voice.getWritePointer (1);
        if (layers.looper != nullptr)
            layers.looper->read (left, right, b.numSamples);
        else if (! music->read (left, right, b.numSamples))
            throw *music->failure();
        // As the noise bed's, the gain glides across the block from where the last one left it. The
        // music the timeline follows goes to the tone layer at this gain, and plays at its mix voices'.
        const auto gain = layers.mixLevel.gain();
        const auto step = (gain - mixGain) / b.numSamples;
        auto* toLeft = tonesPlayMusic ? left : out.getWritePointer (0);
        auto* toRight = tonesPlayMusic ? right : out.getWritePointer (1);
        for (int i = 0; i < b.numSamples; ++i)
        {
            const auto g = (float) ((mixGain + step * i) * layers.musicGain);
            if (tonesPlayMusic)
            {
                toLeft[i] = left[i] * g;
                toRight[i] = right[i] * g;
            }
            else
            {
                toLeft[i] += left[i] * g;
                toRight[i] += right[i] * g;
            }
        }
        mixGain = gain;
        if (tonesPlayMusic)
        {
            musicLeft = left;
            musicRight = right;
        }
    }

    if (tones != nullptr)
    {
        // A loop's next pass starts the timeline again.
        if (tones->position() != b.position)
            tones->startAt (b.position);
        toneBlock.clear (0, b.numSamples);
        tones->add (toneBlock.getWritePointer (0), toneBlock.getWritePointer (1), b.numSamples, musicLeft, musicRight);
        for (int channel = 0; channel < 2; ++channel)
            out.addFrom (channel, 0, toneBlock, channel, 0, b.numSamples, (float) layers.toneGain);
    }

    session.fades.apply (out, b.numSamples, b.position);
    if (b.pass == 0)
        session.fades.applyResume (out, b.numSamples, b.position);
    return true;
}

void Performance::checkFinite (const OfflineHost& host, const juce::AudioBuffer<float>& played, const PlannedBlock& b) const
{
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* samples = played.getReadPointer (channel);
        if (allFinite (samples, b.numSamples))
            continue;
        for (int i = 0; i < b.numSamples; ++i)
            if (! std::isfinite (samples[i]))
                fail (renderFailed,
                      host.name() + " played a sample that is no finite number at " + formatTime ((double) (b.position + i) / session.rate)
                          + " (" + (channel == 0 ? "left" : "right") + ")");
    }
}
} // namespace session

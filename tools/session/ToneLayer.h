// The tone voices of a timeline (Tones.h) as sound: binaural and plain tones at any carrier and beat,
// isochronic tones, user waveforms, SBaGen's pink noise and the forks' white and brown, spinning
// noise, bells and the soundtrack's share, added into both ears sample by sample. Levels and
// frequencies move in straight lines per sample; the samples depend only on their position in the
// session, never on how the stream is cut or where it was started.
#pragma once

#include "audio/Music.h"
#include "session/Tones.h"

#include <array>
#include <cstdint>
#include <vector>

namespace session
{
class ToneLayer
{
public:
    // Builds everything add() needs (waveform tables, every segment's phases); the timeline is not
    // kept. A tone-set whose amplitudes add up past full scale is scaled down to fit, as the forks
    // of SBaGen do, rather than wrapping round as SBaGen 1.4.4 does: fitGain() says by how much.
    ToneLayer (const ToneTimeline&, double sampleRate);

    // Where the next add() starts: the samples from here are those a run from 0 would give here.
    // Cheap (no replay of the noise); neither allocates nor locks, but call it off the audio thread.
    void startAt (std::int64_t sample) noexcept;

    // Adds the next n samples into each ear. The music is the soundtrack's block for the same
    // samples (null for none); the layer adds its share only when the timeline's mix follows the
    // timeline. Past the last segment its last voices hold. Never allocates, locks or throws.
    void add (float* left, float* right, int n, const float* musicLeft, const float* musicRight) noexcept;

    // The largest sum of the voices' peaks at any moment, after the fit: tones at their amplitude,
    // noise at the bound its generator can reach, a bell at its strike, the soundtrack at `musicPeak`
    // (the largest sample of the block add() is given) per unit of its mix voices. A soundtrack the
    // timeline does not follow is not the layer's, nor counted here.
    double largestPeak (double musicPeak = audio::musicPeak) const;

    // The smallest factor the fit applied (1: none; the report's "scaled down by 20 log10 of it dB"),
    // and where, in seconds from the start.
    double fitGain() const { return fit; }
    double fitTime() const { return fitAt; }

    // Whether add() plays the soundtrack's block it is given (the timeline's mix follows it and has a
    // mix voice).
    bool playsMusic() const { return usesMix; }

    std::int64_t position() const { return at; }

    // SBaGen's pink noise: a multiplicative congruential source and nine octave bands, each moving in
    // equal integer steps towards a new random target every 2^(k+1) samples. Its state at any sample
    // follows from the sample's index alone, so a start part way needs no replay.
    class Pink
    {
    public:
        void jumpTo (std::int64_t sample) noexcept;
        void generate (float* out, int n) noexcept;
        float next() noexcept;
        std::int64_t position() const { return count; }

        // Full scale, on the generator's own scale (a sine's peak at amplitude 1).
        static constexpr double scale = 524288.0;
        // No sample reaches beyond this, as a fraction of full scale.
        static double peak();

    private:
        static constexpr int block = 1024;
        void generateBlock (float* out, int n) noexcept;

        std::uint32_t source = 2; // the last draw
        std::array<std::uint32_t, 2 * block + 16> draws {}; // a block's, made ahead
        std::int64_t count = 0; // the sample next()
        std::array<std::int64_t, 9> target {}, step {}; // each band's last target and its step towards it
        std::int64_t sum = 0, slope = 0; // the bands' values and steps, added up
    };

private:
    static constexpr int chunk = 1024; // noise and music are made this many samples at a time
    static constexpr int spinHistory = 256;

    struct Slot
    {
        ToneKind kind = ToneKind::off;
        int slot = 0;
        // Per sample from the segment's start: amplitude a0 + da k; for two oscillators, a phase in
        // 2^-64 cycles p0 + k inc0 + dinc k (k - 1) / 2, exact in wrapping integer arithmetic.
        double a0 = 0.0, da = 0.0;
        std::array<std::uint64_t, 2> p0 {}, inc0 {}, dinc {};
        double w0 = 0.0, dw = 0.0; // spin: the swing in samples; wave: its beat's sign at the ends
        double beat0 = 0.0, dbeat = 0.0; // wave: which ear reads backwards
        int table = -1; // wave
        bool silent = false; // amplitude 0 throughout (a bell rings on regardless)
        bool fresh = false; // the slot's kind differs from the segment before
        bool strike = false;
        int strikeLevel = 0; // bell: on the 0..4096 scale
    };

    struct Segment
    {
        std::int64_t begin = 0, length = 0;
        int firstSlot = 0, slots = 0; // into `slots`
        int needs = 0; // which noises it hears
    };
    static constexpr int needsPink = 1, needsWhite = 2, needsBrown = 4;

    struct Bell
    {
        int level = 0; // 0..4096 scale
        std::int64_t nextStep = 0; // the sample where the level next drops
    };

    void renderChunk (float* left, float* right, int n, const float* musicLeft, const float* musicRight) noexcept;
    void renderSlot (const Slot&, const Segment&, std::int64_t from, int n, float* left, float* right, int offset, const float* musicLeft,
                     const float* musicRight) noexcept;
    void makeNoise (std::int64_t from, int n, bool pink, bool white, bool brown) noexcept;
    void syncBells (std::int64_t sample) noexcept;

    double rate;
    int bellStep;
    std::vector<Segment> segments;
    std::vector<Slot> slots;
    std::vector<std::vector<float>> tables; // waveforms, one cycle each
    bool usesPink = false, usesWhite = false, usesBrown = false, usesMix = false;
    // At each end of each segment: the voices' peaks but the soundtrack's, and the mix voices' amplitudes.
    std::vector<std::array<double, 2>> peaks;
    double fit = 1.0, fitAt = 0.0;

    std::int64_t at = 0;
    size_t current = 0; // the segment holding `at`

    Pink pink;
    std::vector<float> pinkBuffer; // spinHistory samples before the chunk, then the chunk
    std::int64_t pinkMadeTo = -1; // pinkBuffer's chunk starts here (-1: not made)
    std::uint32_t whiteSource = 2;
    std::int64_t whiteAt = 0;
    double brownValue = 0.0;
    std::vector<float> whiteBuffer, brownBuffer;
    std::array<Bell, maxToneSlots> bells {};
};
} // namespace session

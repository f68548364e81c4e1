/*
 * Mixes a timeline of tones, noises, bells and music into a stereo block, adding to what the block
 * holds. The constructor turns the timeline into segments of slots, with starting phases, slopes
 * and peaks worked out ahead. From then on add cuts a block into chunks; for each, renderChunk
 * first makes the noise its segments need, then walks those segments and renders their slots.
 * Position, bells and noise generators carry over between calls, so blocks must be asked for in
 * order, and a jump goes through startAt, which rebuilds that state.
 */
#include "session/ToneLayer.h"

#include "audio/Music.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace session
{
namespace
{
constexpr double pi = 3.141592653589793238;

// One cycle of a sine, read with linear interpolation: 4096 points keep the error under 3e-7.
constexpr int tableBits = 12, tableSize = 1 << tableBits;
// The top 12 bits of a phase pick the table point and the other 52 are the way to the next one,
// hence the 2^-52 in lookup.
constexpr int fractionBits = 64 - tableBits;

using Table = std::array<double, tableSize + 1>;

// The extra last point repeats the first, so that lookup may read table[i + 1] at index 4095
// without wrapping.
const Table sineTable = [] {
    Table t {};
    for (int i = 0; i <= tableSize; ++i)
        t[(size_t) i] = std::sin (2.0 * pi * (double) i / tableSize);
    return t;
}();

// A phase is a fraction of a cycle in 2^-64 units: integers wrap as cycles do, and the phase at any
// sample of a straight slide is exactly the sum of its increments.
template <typename T>
inline double lookup (const T* table, std::uint64_t phase) noexcept
{
    // A quarter cycle is 2^62, which gives index 1024 and fraction 0.
    const auto i = (size_t) (phase >> fractionBits);
    const auto f = (double) (phase & ((std::uint64_t (1) << fractionBits) - 1)) * 0x1p-52;
    const double a = table[i], b = table[i + 1];
    return a + f * (b - a);
}

inline double sine (std::uint64_t phase) noexcept { return lookup (sineTable.data(), phase); }

// Turns cycles into a wrapped phase. Whole cycles change nothing and are dropped first, which
// keeps precision: 1.25 becomes 0.25, or 2^62, and -0.25 becomes 2^64 - 2^62. An infinite or NaN
// input gives 0, a phase that stands still.
std::uint64_t fixedCycles (double cycles)
{
    if (! std::isfinite (cycles))
        return 0;
    auto z = std::ldexp (cycles - std::nearbyint (cycles), 64); // -2^63 .. 2^63
    // Exactly half a cycle comes out as 2^63, one more than a signed 64-bit integer holds; -2^63
    // is the same phase and fits.
    if (z >= 0x1p63)
        z -= 0x1p64;
    return (std::uint64_t) (std::int64_t) z;
}

// k (k - 1) / 2, exactly, modulo 2^64.
inline std::uint64_t triangle (std::uint64_t k) noexcept { return (k % 2 == 0) ? (k / 2) * (k - 1) : k * ((k - 1) / 2); }

// A bell's level falls by 1 + level / 12 every step until it is gone (0..4096 scale).
inline int bellDrop (int level) noexcept { return std::max (0, level - (1 + level / 12)); }

// How many steps a strike rings for. The loop ends because a drop is at least 1: 4096 falls by 342
// to 3754, and at the tail 3, 2, 1, 0 takes three steps.
int bellSteps (int level)
{
    int steps = 0;
    for (; level > 0; level = bellDrop (level))
        ++steps;
    return steps;
}

// The forks' isochronic gate: open while a sine at the pulse rate is above 0.3 of its peak, its
// edges shaped by smoothstep.
inline double gate (double s) noexcept
{
    // A sine of 0.3 or less gives 0, 0.65 gives one half, and the peak of 1 gives 1.
    const auto x = std::clamp ((s - 0.3) / 0.7, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

// The congruential source of SBaGen's noise: s <- 75 s mod 131074 from 2, heard as s - 65535.
constexpr std::uint32_t sourceModulus = 131074, sourceMultiplier = 75, sourceSeed = 2;
constexpr std::int64_t sourceCentre = 65535;

inline std::uint32_t nextSource (std::uint32_t s) noexcept
{
    return (std::uint32_t) ((std::uint64_t) s * sourceMultiplier % sourceModulus);
}

// The source after `draws` draws, by squaring.
std::uint32_t sourceAfter (std::int64_t draws) noexcept
{
    // Starts from the seed rather than 1, so the result is the source's state itself: for 3 draws,
    // binary 11, the 2 is multiplied by 75 and then by 75 squared. Reducing after each product
    // keeps the numbers far inside 64 bits.
    std::uint64_t result = sourceSeed, base = sourceMultiplier;
    for (auto e = (std::uint64_t) std::max<std::int64_t> (0, draws); e != 0; e >>= 1)
    {
        if ((e & 1u) != 0)
            result = result * base % sourceModulus;
        base = base * base % sourceModulus;
    }
    return (std::uint32_t) result;
}

// 75^draws: a multiplier that takes the source that many draws on at once.
constexpr std::uint64_t sourceLeap (int draws)
{
    std::uint64_t m = 1;
    for (int i = 0; i < draws; ++i)
        m = m * sourceMultiplier % sourceModulus;
    return m;
}

// Pink noise here is a fresh value per sample plus nine bands, where band k glides in a straight
// line to a new random target over 2^(k+1) samples.
constexpr int pinkBands = 9;
constexpr std::int64_t pinkWeight = 3276;

// Draws before sample c: one fresh value each sample, and band k's target every 2^(k+1) samples.
std::int64_t pinkDrawsBefore (std::int64_t c) noexcept
{
    // Before sample 4 there are 4 fresh values, 2 targets of band 0 and 1 of band 1, 7 draws in
    // all. jumpTo relies on this count to find any draw directly.
    auto d = c;
    for (int k = 0; k < pinkBands; ++k)
        d += c >> (k + 1);
    return d;
}

// The source is not quite symmetric about its centre: its top value, 131073, lies 65538 above it
// and 0 lies 65535 below, so the peak is a little over 1.
constexpr double whitePeak = (double) (sourceModulus - 1 - sourceCentre) / (double) sourceCentre;

// The forks' brown: a leaky sum of the white source, (previous + white / 16) * 0.9, whose bound is
// 0.9 / 16 / (1 - 0.9) of white's. Its memory fades below a double's precision within a few hundred
// samples, so a start part way replays this many.
constexpr double brownLeak = 0.9, brownInput = 1.0 / 16.0;
constexpr double brownPeak = brownLeak * brownInput / (1.0 - brownLeak) * whitePeak;
constexpr std::int64_t brownWarmUp = 1024;

// Tones and waves reach their amplitude; the rest their generator's bound.
double peakOf (ToneKind kind)
{
    switch (kind)
    {
        // The spin plays the pink buffer at two moving delays, one for each ear, so it shares
        // pink's peak.
        case ToneKind::pink:
        case ToneKind::spin: return ToneLayer::Pink::peak();
        case ToneKind::white: return whitePeak;
        case ToneKind::brown: return brownPeak;
        case ToneKind::mix: return (double) audio::musicPeak;
        case ToneKind::off: return 0.0;
        case ToneKind::binaural:
        case ToneKind::isochronic:
        case ToneKind::wave:
        case ToneKind::bell: return 1.0;
    }
    return 1.0;
}

// True for the kinds that read the pink buffer; white and brown are asked for by flags of their
// own.
bool isNoise (ToneKind k) { return k == ToneKind::pink || k == ToneKind::spin; }

// One cycle of a user waveform: its values rescaled to 0..1, followed by their negated copy, that
// sequence smoothed by a sinc summed round the cycle (which keeps exactly the harmonics its points
// can hold: SBaGen's own window leaves a trace above them, 40 dB down), then centred and scaled to
// the sine's peak.
std::vector<float> waveTable (const std::vector<double>& values)
{
    // Starts as silence, which is what a waveform gets when it has fewer than two values or no
    // finite spread between them.
    std::vector<float> table (tableSize + 1, 0.0f);
    const auto n = values.size();
    if (n < 2)
        return table;
    const auto [low, high] = std::minmax_element (values.begin(), values.end());
    const auto range = *high - *low;
    if (! std::isfinite (range) || range <= 0.0)
        return table;
    // The negated second half makes the cycle twice as long: the values 2 and 4 become 0, 1, 0,
    // -1, the quarter points of a sine.
    const auto m = 2 * n;
    std::vector<double> points (m);
    for (size_t i = 0; i < n; ++i)
    {
        points[i] = (values[i] - *low) / range;
        points[i + n] = -points[i];
    }
    std::vector<double> smooth (tableSize);
    for (int j = 0; j < tableSize; ++j)
    {
        // The table position measured in points, so that whole numbers fall on the points
        // themselves.
        const auto x = (double) j * (double) m / tableSize;
        auto sum = 0.0;
        for (size_t i = 0; i < m; ++i)
        {
            const auto d = x - (double) i;
            const auto t = std::tan (pi * d / (double) m);
            // On a point the kernel is zero over zero; its limit there is 1, so the curve passes
            // through the point's own value.
            sum += points[i] * (std::abs (t) < 1e-12 ? 1.0 : std::sin (pi * d) / ((double) m * t));
        }
        smooth[(size_t) j] = sum;
    }
    const auto mean = std::accumulate (smooth.begin(), smooth.end(), 0.0) / tableSize;
    auto largest = 0.0;
    // Centres the values in place during the same pass that looks for the largest.
    for (auto& v : smooth)
        largest = std::max (largest, std::abs (v -= mean));
    if (largest <= 0.0)
        return table;
    for (int j = 0; j < tableSize; ++j)
        table[(size_t) j] = (float) (smooth[(size_t) j] / largest);
    // Closes the cycle for lookup's interpolation, as in the sine table.
    table[tableSize] = table[0];
    return table;
}

// A segment's voice, its kind the one that sounds in it: an end of another kind (a timeline that
// fades a voice in from another) is that voice at amplitude 0.
ToneVoice endAs (ToneKind kind, const ToneVoice& end, const ToneVoice& other)
{
    if (end.kind == kind)
        return end;
    auto v = other;
    v.amplitude = 0.0;
    return v;
}

// Keeps a NaN or an infinity in the timeline out of the rounding to samples and the sums, where
// one bad value would spread.
double finiteOr0 (double x) { return std::isfinite (x) ? x : 0.0; }
} // namespace

// Ten parts, the fresh value and the nine bands, each taken at the height of the source's centre
// and brought down by the same shift and scale as emit uses.
double ToneLayer::Pink::peak() { return (double) ((pinkBands + 1) * sourceCentre * pinkWeight >> 12) / scale; }

// Rebuilds, without playing, the state that generating from sample 0 up to here would leave. The
// source's state is a closed formula of the number of draws, and a band depends on no more than
// its last two targets.
void ToneLayer::Pink::jumpTo (std::int64_t sample) noexcept
{
    count = std::max<std::int64_t> (0, sample);
    source = sourceAfter (pinkDrawsBefore (count));
    // The value of a draw by its number, counting from 1. Within a sample the fresh value is drawn
    // first and then band 0 upwards, so band k's target is draw 2 + k after those before the
    // sample.
    auto targetAt = [] (std::int64_t draw) { return ((std::int64_t) sourceAfter (draw) - sourceCentre) * pinkWeight; };
    sum = slope = 0;
    for (int k = 0; k < pinkBands; ++k)
    {
        const auto period = std::int64_t (2) << k;
        // How often the band has taken a target before this sample. For band 1 the period is 4, so
        // at sample 10 it has done so twice, at samples 3 and 7.
        const auto fires = count >> (k + 1);
        target[(size_t) k] = step[(size_t) k] = 0;
        // A band that has not had its first target yet stays at 0 and adds no slope.
        if (fires == 0)
            continue;
        const auto last = fires * period - 1;
        const auto previous = fires >= 2 ? targetAt (pinkDrawsBefore (last - period) + 2 + k) : 0;
        target[(size_t) k] = targetAt (pinkDrawsBefore (last) + 2 + k);
        // Masking rounds the previous target down to a multiple of the period, for negative values
        // too, which is exactly where the band stood when it turned. This must match retarget to
        // the bit, or a resumed session would differ from one played through.
        step[(size_t) k] = (target[(size_t) k] - (previous & ~(period - 1))) >> (k + 1);
        // The sample of the turn already takes a step of the new slope: with the last turn at 7
        // and playing resumed at 10, three steps are done.
        sum += (previous & ~(period - 1)) + (count - last) * step[(size_t) k];
        slope += step[(size_t) k];
    }
}

// Works in pieces of at most `block` samples, which bounds how many draws one pass has to store.
void ToneLayer::Pink::generate (float* out, int n) noexcept
{
    for (int done = 0; done < n;)
    {
        const auto m = std::min (block, n - done);
        generateBlock (out + done, m);
        done += m;
    }
}

void ToneLayer::Pink::generateBlock (float* out, int n) noexcept
{
    // The draws first, in eight interleaved chains (each a step of 75^8): the source's chain of
    // multiplications is what would hold the samples up.
    const auto needed = (int) (pinkDrawsBefore (count + n) - pinkDrawsBefore (count));
    // Without samples there are no draws, and the last draw read below would lie before the array.
    if (needed == 0)
        return;
    constexpr int lanes = 8;
    std::array<std::uint64_t, lanes> lane {};
    auto s = source;
    // Seeds the lanes with the next eight draws; lane j then yields draws j, j + 8, j + 16 and so
    // on, the same sequence that single steps give.
    for (auto& l : lane)
        l = s = nextSource (s);
    constexpr std::uint64_t leap = sourceLeap (lanes);
    // Fills whole groups of eight, so `draws` needs room for the count rounded up: 10 needed draws
    // write 16.
    for (int i = 0; i < needed; i += lanes)
        for (int j = 0; j < lanes; ++j)
        {
            draws[(size_t) (i + j)] = (std::uint32_t) lane[(size_t) j];
            lane[(size_t) j] = lane[(size_t) j] * leap % sourceModulus;
        }
    // Takes up the last draw that is used, not the lanes' end, because surplus draws of the last
    // group belong to the next block.
    source = draws[(size_t) needed - 1];

    auto c = count, total = sum, rise = slope;
    const auto* d = draws.data();
    auto draw = [&d] { return ((std::int64_t) *d++ - sourceCentre) * pinkWeight; };
    // Band k takes a new target where the count's lowest k + 1 bits are all ones (the bands below the
    // count's lowest zero bit). Every band starts at 0 and each move is a whole number of periods'
    // worth of equal steps, so a band sets off from its last target rounded down to a multiple of
    // its period: the bands' sum and the sum of their steps are all there is to keep.
    auto retarget = [&] (int k) {
        const auto t = draw();
        const auto newStep = (t - (target[(size_t) k] & ~((std::int64_t (2) << k) - 1))) >> (k + 1);
        // Swaps the band's old step for its new one in the common slope, so a sample costs one
        // addition however many bands there are.
        rise += newStep - step[(size_t) k];
        step[(size_t) k] = newStep;
        target[(size_t) k] = t;
    };
    auto emit = [&] (std::int64_t fresh, int i) {
        // The slope is added before the output is formed, so a band that turns at this sample must
        // be retargeted before emit is called.
        total += rise;
        out[i] = (float) ((double) ((fresh + total) >> 12) * (1.0 / scale));
    };
    int i = 0;
    auto one = [&] {
        // Drawn before the targets but emitted after them: the order of draws is fixed, and jumpTo
        // counts on it.
        const auto fresh = draw();
        // Counts the trailing ones of c: sample 7, binary 111, gives bands 0, 1 and 2 new targets,
        // and an even sample none.
        const auto fires = std::min (pinkBands, __builtin_ctzll (~(std::uint64_t) c));
        for (int k = 0; k < fires; ++k)
            retarget (k);
        emit (fresh, i);
        ++i;
        ++c;
    };
    // Single samples up to the next multiple of four, where the pattern of the fast loop begins.
    while (i < n && (c & 3) != 0)
        one();
    // Four at a time from a multiple of four: only the fourth sample's higher bands vary.
    for (; i + 4 <= n; i += 4, c += 4)
    {
        // The last two bits of the four samples are 00, 01, 10 and 11: no band, band 0, no band,
        // then bands 0 and 1 together with any higher ones.
        emit (draw(), i);
        auto fresh = draw();
        retarget (0);
        emit (fresh, i + 1);
        emit (draw(), i + 2);
        fresh = draw();
        retarget (0);
        retarget (1);
        // The fourth sample's two low bits are ones already, so only the bits above are looked at:
        // from c = 4 the sample is 7, c >> 2 is 1, and three bands fire.
        const auto fires = std::min (pinkBands, 2 + __builtin_ctzll (~((std::uint64_t) c >> 2)));
        for (int k = 2; k < fires; ++k)
            retarget (k);
        emit (fresh, i + 3);
    }
    while (i < n)
        one();
    // Written back at the end, so that the loops work on locals; together with `source`, stored
    // above, they let the next block go on without a seam.
    count = c;
    sum = total;
    slope = rise;
}

float ToneLayer::Pink::next() noexcept
{
    float x;
    generate (&x, 1);
    return x;
}

// Works out ahead what playing needs, so that the render calls only read segments and slots. A
// bell steps down 20 times a second, every 2400 samples at 48000 Hz and never more often than each
// sample. The pink buffer holds a stretch of history before the chunk, for the spin's delays.
ToneLayer::ToneLayer (const ToneTimeline& timeline, double sampleRate)
    : rate (sampleRate), bellStep (std::max (1, (int) (sampleRate / 20.0))), pinkBuffer ((size_t) (spinHistory + chunk)),
      whiteBuffer ((size_t) chunk), brownBuffer ((size_t) chunk)
{
    // Tables keep the order of the timeline's waves, and an unusable one still takes its place as
    // silence, so a voice's wave number serves as the index.
    for (const auto& w : timeline.waves)
        tables.push_back (waveTable (w.values));

    // The timeline's segments in samples; the last one's end held for ever. Strikes in segments too
    // short for a sample ring at the next.
    struct Span
    {
        std::int64_t begin, length;
        std::array<ToneVoice, maxToneSlots> from, to;
        std::array<bool, maxToneSlots> strike;
    };
    std::vector<Span> spans;
    std::array<bool, maxToneSlots> pending {};
    std::int64_t end = 0;
    for (const auto& s : timeline.segments)
    {
        // A segment cannot begin before the previous one ends, nor end before it begins, so the
        // spans come out in order and without overlap, as the search in startAt needs.
        const auto b = std::max (end, (std::int64_t) std::llround (std::max (0.0, finiteOr0 (s.start)) * rate));
        const auto e = std::max (b, (std::int64_t) std::llround (std::max (0.0, finiteOr0 (s.end)) * rate));
        // Strikes are gathered before the length is looked at, so that those of a segment rounded
        // to no samples carry over to the next span.
        for (int j = 0; j < maxToneSlots; ++j)
            pending[(size_t) j] = pending[(size_t) j] || s.strike[(size_t) j];
        if (e == b)
            continue;
        spans.push_back ({ b, e - b, s.from, s.to, pending });
        pending = {};
        end = e;
    }
    {
        // Far longer than any session, yet small enough that begin + length stays within 64 bits.
        // Both ends are the same voices, so nothing moves, and strikes left over ring at its
        // start.
        Span hold { end, std::int64_t (1) << 62, {}, {}, pending };
        if (! spans.empty())
            hold.from = hold.to = spans.back().to;
        spans.push_back (hold);
    }

    // Carried from span to span: a slot that keeps its kind goes on from the phase it reached, so
    // the tone does not click at the border.
    std::array<ToneKind, maxToneSlots> lastKind {};
    std::array<std::array<std::uint64_t, 2>, maxToneSlots> lastPhase {};
    // Bells still ringing, for the peak: each slot's strongest recent strike and where it dies away.
    std::array<int, maxToneSlots> ringLevel {};
    std::array<std::int64_t, maxToneSlots> ringEnd {};

    for (const auto& span : spans)
    {
        Segment seg { span.begin, span.length, (int) slots.size(), 0 };
        const auto len = (double) span.length;

        // The fit: each end's amplitudes scaled so that they add up to full scale at most.
        auto gainAt = [&] (const std::array<ToneVoice, maxToneSlots>& voices) {
            auto sum = 0.0;
            for (const auto& v : voices)
                if (v.kind != ToneKind::off)
                    sum += std::abs (finiteOr0 (v.amplitude));
            // Amplitudes 0.8 and 0.7 add up to 1.5, so both are multiplied by 2/3; a sum of 1 or
            // less is left as it is.
            return sum > 1.0 ? 1.0 / sum : 1.0;
        };
        const auto gainFrom = gainAt (span.from), gainTo = gainAt (span.to);
        // Remembers the strongest reduction and its time in seconds; of equal ones the first is
        // kept.
        if (std::min (gainFrom, gainTo) < fit)
        {
            fit = std::min (gainFrom, gainTo);
            fitAt = (double) (gainFrom <= gainTo ? span.begin : span.begin + span.length) / rate;
        }

        auto peakFrom = 0.0, peakTo = 0.0, ringing = 0.0, mixFrom = 0.0, mixTo = 0.0;
        for (int j = 0; j < maxToneSlots; ++j)
        {
            const auto& a = span.from[(size_t) j];
            const auto& z = span.to[(size_t) j];
            // A slot is off for the span only if both ends are off; otherwise the start's kind
            // wins, and the end's is taken when the start is off.
            const auto kind = a.kind != ToneKind::off ? a.kind : z.kind;
            const bool fresh = kind != lastKind[(size_t) j];
            lastKind[(size_t) j] = kind;
            if (kind != ToneKind::bell || fresh)
                ringLevel[(size_t) j] = 0;
            if (kind == ToneKind::off)
                continue;
            if (kind == ToneKind::wave && (a.wave < 0 || a.wave >= (int) tables.size()))
                continue;

            // With an off start and a 200 Hz tone at the end, the start becomes that same tone at
            // amplitude 0: it fades in at a steady pitch instead of sliding up.
            const auto from = endAs (kind, a, z), to = endAs (kind, z, a);
            Slot s;
            s.kind = kind;
            s.slot = j;
            s.fresh = fresh;
            s.table = from.wave;
            s.a0 = std::abs (finiteOr0 (from.amplitude)) * gainFrom;
            const auto a1 = std::abs (finiteOr0 (to.amplitude)) * gainTo;
            // The change per sample, so that the amplitude at sample k is a0 + k * da.
            s.da = (a1 - s.a0) / len;

            // Each kind's oscillators, in hertz at each end.
            std::array<double, 2> f0 {}, f1 {};
            const auto c0 = finiteOr0 (from.carrier), c1 = finiteOr0 (to.carrier);
            const auto b0 = finiteOr0 (from.beat), b1 = finiteOr0 (to.beat);
            switch (kind)
            {
                case ToneKind::binaural:
                case ToneKind::wave:
                    // The beat is split evenly about the carrier: 200 Hz with a beat of 10 puts
                    // 205 Hz in the left ear and 195 Hz in the right.
                    f0 = { c0 + b0 / 2.0, c0 - b0 / 2.0 };
                    f1 = { c1 + b1 / 2.0, c1 - b1 / 2.0 };
                    break;
                case ToneKind::isochronic:
                    // The second oscillator is the pulse that opens and shuts the gate, not a tone
                    // for the other ear.
                    f0 = { c0, b0 };
                    f1 = { c1, b1 };
                    break;
                case ToneKind::spin:
                    // The spin's beat is how fast it turns; its carrier field holds the width of
                    // the swing in microseconds, converted to samples further down.
                    f0 = { b0, 0.0 };
                    f1 = { b1, 0.0 };
                    break;
                case ToneKind::bell:
                    f0 = { c0, 0.0 };
                    f1 = { c1, 0.0 };
                    break;
                case ToneKind::off:
                case ToneKind::pink:
                case ToneKind::white:
                case ToneKind::brown:
                case ToneKind::mix: break;
            }
            for (size_t o = 0; o < 2; ++o)
            {
                s.p0[o] = fresh ? 0 : lastPhase[(size_t) j][o];
                s.inc0[o] = fixedCycles (f0[o] / rate);
                // The increment itself grows by this much every sample, which makes the frequency
                // slide in a straight line from one end to the other.
                s.dinc[o] = fixedCycles ((f1[o] - f0[o]) / len / rate);
                // The closed form of what the renderer adds up sample by sample. For three samples
                // the increments are inc0, inc0 + dinc and inc0 + 2 dinc, that is 3 inc0 + 3 dinc,
                // and triangle (3) is 3. Being exact integers, the two agree without drift.
                lastPhase[(size_t) j][o]
                    = s.p0[o] + (std::uint64_t) span.length * s.inc0[o] + triangle ((std::uint64_t) span.length) * s.dinc[o];
            }

            // The spin's swing in samples, held within the 127 its ring allows; a wave's beat, whose
            // sign says which ear is the lower.
            auto swing = [&] (double us) { return std::clamp (us * 1e-6 * rate, -127.0, 127.0); };
            if (kind == ToneKind::spin)
            {
                s.w0 = swing (c0);
                s.dw = (swing (c1) - s.w0) / len;
            }
            s.beat0 = b0;
            s.dbeat = (b1 - b0) / len;

            if (kind == ToneKind::bell)
            {
                s.strike = span.strike[(size_t) j];
                // A bell is struck at the louder of its two ends, on a scale where 4096 is full;
                // the cap keeps the conversion to int in range.
                s.strikeLevel = (int) std::llround (std::min (1.0e6, std::max (s.a0, a1) * 4096.0));
                if (s.strike && s.strikeLevel > 0)
                {
                    ringLevel[(size_t) j] = std::max (ringLevel[(size_t) j], s.strikeLevel);
                    ringEnd[(size_t) j] = span.begin + (std::int64_t) bellSteps (s.strikeLevel) * bellStep;
                }
            }
            else if (kind == ToneKind::mix)
            {
                // The music counts only where the timeline sets its level. It is summed apart from
                // the rest because its own peak is not known until largestPeak is given it.
                if (timeline.mixFollowsTimeline)
                {
                    mixFrom += s.a0;
                    mixTo += a1;
                }
            }
            else
            {
                peakFrom += s.a0 * peakOf (kind);
                peakTo += a1 * peakOf (kind);
            }

            if (kind == ToneKind::pink || kind == ToneKind::spin)
                usesPink = true;
            if (kind == ToneKind::white)
                usesWhite = true;
            if (kind == ToneKind::brown)
                usesBrown = true;
            if (kind == ToneKind::mix && timeline.mixFollowsTimeline)
                usesMix = true;
            // A slot without amplitude at either end is still stored, as its phase has to run on
            // for the next segment, but it is skipped in rendering and asks for no noise.
            s.silent = s.a0 <= 0.0 && a1 <= 0.0;
            if (! s.silent)
                seg.needs |= (isNoise (kind) ? needsPink : 0) | (kind == ToneKind::white ? needsWhite : 0)
                    | (kind == ToneKind::brown ? needsBrown : 0);
            slots.push_back (s);
        }
        // A bell may ring on past the segment that struck it. Until the sample where it has died
        // away it counts at its full strike level, which errs on the loud side.
        for (int j = 0; j < maxToneSlots; ++j)
            if (ringLevel[(size_t) j] > 0)
            {
                if (ringEnd[(size_t) j] <= span.begin)
                    ringLevel[(size_t) j] = 0;
                else
                    ringing += ringLevel[(size_t) j] / 4096.0;
            }
        // Apart from the bells, levels run straight between a segment's two ends, so the larger
        // end bounds everything in between.
        peaks.push_back ({ peakFrom + ringing, mixFrom });
        peaks.push_back ({ peakTo + ringing, mixTo });
        seg.slots = (int) slots.size() - seg.firstSlot;
        segments.push_back (seg);
    }
    // Comes last because it searches the segments and replays the slots' strikes.
    startAt (0);
}

// Moves playing to any sample; a negative one means the start. The tones need no preparation,
// since renderSlot works their phases out from the position, but the bells are replayed and the
// noise is marked for renewal.
void ToneLayer::startAt (std::int64_t sample) noexcept
{
    at = std::max<std::int64_t> (0, sample);
    // Finds the first segment that begins after the position; the one before it is current. The
    // clamp covers a position ahead of the first segment.
    const auto found
        = std::upper_bound (segments.begin(), segments.end(), at, [] (std::int64_t s, const Segment& seg) { return s < seg.begin; });
    current = (size_t) std::max<std::ptrdiff_t> (0, (found - segments.begin()) - 1);
    // No valid position is -1, so the next makeNoise sees a break and builds its noise anew for
    // the new place.
    pinkMadeTo = -1;
    whiteAt = -1;
    syncBells (at);
}

// Each bell's level and next step as a run from 0 leaves them before `sample`.
void ToneLayer::syncBells (std::int64_t sample) noexcept
{
    std::array<std::int64_t, maxToneSlots> struck {};
    std::array<int, maxToneSlots> level {};
    for (const auto& seg : segments)
    {
        // A segment that begins exactly at `sample` is left out: renderSlot handles its strike
        // when it plays that sample.
        if (seg.begin >= sample)
            break;
        std::array<bool, maxToneSlots> bell {};
        for (int i = 0; i < seg.slots; ++i)
        {
            const auto& s = slots[(size_t) (seg.firstSlot + i)];
            if (s.kind != ToneKind::bell)
                continue;
            bell[(size_t) s.slot] = true;
            if (s.fresh)
                level[(size_t) s.slot] = 0;
            if (s.strike)
            {
                level[(size_t) s.slot] = s.strikeLevel;
                struck[(size_t) s.slot] = seg.begin;
            }
        }
        // A ringing bell is cut off as soon as its slot holds something else, as it is when
        // played, where a bell coming back after another kind is fresh and starts from 0.
        for (int j = 0; j < maxToneSlots; ++j)
            if (! bell[(size_t) j])
                level[(size_t) j] = 0;
    }
    for (int j = 0; j < maxToneSlots; ++j)
    {
        auto& b = bells[(size_t) j];
        b.level = level[(size_t) j];
        if (b.level == 0)
            continue;
        // Counts the steps due before `sample`, not the one due on it. With a step of 2400 and a
        // strike at 0, sample 2400 has 0 steps behind it and the next is due at 2400; sample 2401
        // has 1, and the next at 4800.
        const auto steps = (sample - 1 - struck[(size_t) j]) / bellStep;
        for (std::int64_t m = 0; m < steps && b.level > 0; ++m)
            b.level = bellDrop (b.level);
        b.nextStep = struck[(size_t) j] + (steps + 1) * bellStep;
    }
}

// The most the layer can reach with music of the given peak. It scans the stored ends of the
// segments, so it can be asked again for other music; a negative peak counts as none.
double ToneLayer::largestPeak (double musicPeak) const
{
    auto most = 0.0;
    for (const auto& [others, mix] : peaks)
        most = std::max (most, others + mix * std::max (0.0, musicPeak));
    return most;
}

void ToneLayer::add (float* left, float* right, int n, const float* musicLeft, const float* musicRight) noexcept
{
    for (int done = 0; done < n;)
    {
        // The noise buffers hold one chunk, so a larger block is rendered in several.
        const auto m = std::min (chunk, n - done);
        renderChunk (left + done, right + done, m, musicLeft != nullptr ? musicLeft + done : nullptr,
                     musicRight != nullptr ? musicRight + done : nullptr);
        done += m;
    }
}

// Fills the buffers for n samples from `from`. Chunks that follow on continue the generators;
// after a jump, or after chunks that needed no such noise, the state is rebuilt, so the noise
// depends on the position alone.
void ToneLayer::makeNoise (std::int64_t from, int n, bool needPink, bool needWhite, bool needBrown) noexcept
{
    if (needPink)
    {
        auto* buffer = pinkBuffer.data();
        // The buffer begins spinHistory samples before the last chunk's start, so the history for
        // the new chunk lies as far in as that chunk was long. The two ranges may overlap, hence
        // memmove.
        if (pinkMadeTo >= 0 && pink.position() == from)
            std::memmove (buffer, buffer + (pink.position() - pinkMadeTo), spinHistory * sizeof (float));
        else
        {
            // What the spin's ring holds before `from`: silence before the session's start.
            const auto first = std::max<std::int64_t> (0, from - spinHistory);
            pink.jumpTo (first);
            std::fill (buffer, buffer + spinHistory, 0.0f);
            // Placed against the end of the history: starting at sample 100, the 100 samples since
            // the beginning sit right before the chunk, with the silence ahead of them.
            pink.generate (buffer + spinHistory - (from - first), (int) (from - first));
        }
        pink.generate (buffer + spinHistory, n);
        // Holds where the chunk just made starts, not where it ends; the shift above is measured
        // from it.
        pinkMadeTo = from;
    }
    // White and brown share one source and are made together, so that switching between them keeps
    // both in step.
    if (needWhite || needBrown)
    {
        if (whiteAt != from)
        {
            const auto first = std::max<std::int64_t> (0, from - brownWarmUp);
            // One draw per sample, so the sample's number is also the number of draws before it.
            whiteSource = sourceAfter (first);
            brownValue = 0.0;
            for (auto s = first; s < from; ++s)
            {
                whiteSource = nextSource (whiteSource);
                brownValue = (brownValue + (double) ((std::int64_t) whiteSource - sourceCentre) / sourceCentre * brownInput) * brownLeak;
            }
        }
        for (int i = 0; i < n; ++i)
        {
            whiteSource = nextSource (whiteSource);
            const auto w = (double) ((std::int64_t) whiteSource - sourceCentre) / sourceCentre;
            brownValue = (brownValue + w * brownInput) * brownLeak;
            whiteBuffer[(size_t) i] = (float) w;
            brownBuffer[(size_t) i] = (float) brownValue;
        }
        whiteAt = from + n;
    }
}

void ToneLayer::renderChunk (float* left, float* right, int n, const float* musicLeft, const float* musicRight) noexcept
{
    // Noise is made once for the whole chunk, so the needs of all segments that overlap it are
    // gathered before a slot is rendered.
    int needs = 0;
    for (auto i = current; i < segments.size() && segments[i].begin < at + n; ++i)
        if (segments[i].begin + segments[i].length > at)
            needs |= segments[i].needs;
    makeNoise (at, n, (needs & needsPink) != 0, (needs & needsWhite) != 0, (needs & needsBrown) != 0);

    for (int done = 0; done < n;)
    {
        const auto& seg = segments[current];
        const auto here = at + done;
        // Moves on once the segment has been played to its end. The last one is never left, so the
        // index stays valid.
        if (here >= seg.begin + seg.length && current + 1 < segments.size())
        {
            ++current;
            continue;
        }
        // Stops at the segment's end, so that renderSlot works within a single segment and its
        // straight slopes.
        const auto m = (int) std::min<std::int64_t> (n - done, seg.begin + seg.length - here);
        for (int i = 0; i < seg.slots; ++i)
            renderSlot (slots[(size_t) (seg.firstSlot + i)], seg, here, m, left + done, right + done, done,
                        musicLeft != nullptr ? musicLeft + done : nullptr, musicRight != nullptr ? musicRight + done : nullptr);
        done += m;
    }
    at += n;
}

// Adds one slot's n samples to the output. `from` is the absolute sample, and `offset` is how far
// into the chunk it lies, which is where the noise buffers are read.
void ToneLayer::renderSlot (const Slot& s, const Segment& seg, std::int64_t from, int n, float* left, float* right, int offset,
                            const float* musicLeft, const float* musicRight) noexcept
{
    const auto k = from - seg.begin;
    const auto uk = (std::uint64_t) k;
    auto amp = [&] (int i) { return s.a0 + s.da * (double) (k + i); };
    std::array<std::uint64_t, 2> p, inc;
    for (size_t o = 0; o < 2; ++o)
    {
        // Computed afresh from the distance into the segment, so the result does not depend on how
        // playing was cut into blocks.
        p[o] = s.p0[o] + uk * s.inc0[o] + triangle (uk) * s.dinc[o];
        inc[o] = s.inc0[o] + uk * s.dinc[o];
    }
    auto advance = [&] {
        for (size_t o = 0; o < 2; ++o)
        {
            // The phase moves by the present increment before that increment changes, the order
            // that triangle's k (k - 1) / 2 stands for.
            p[o] += inc[o];
            inc[o] += s.dinc[o];
        }
    };

    switch (s.kind)
    {
        case ToneKind::binaural:
            if (s.silent)
                return;
            for (int i = 0; i < n; ++i, advance())
            {
                const auto a = amp (i);
                left[i] += (float) (a * sine (p[0]));
                right[i] += (float) (a * sine (p[1]));
            }
            break;

        case ToneKind::wave:
        {
            if (s.silent)
                return;
            const auto* table = tables[(size_t) s.table].data();
            for (int i = 0; i < n; ++i, advance())
            {
                const auto a = amp (i);
                // The lower ear reads its cycle backwards.
                const auto beat = s.beat0 + s.dbeat * (double) (k + i);
                left[i] += (float) (a * lookup (table, beat < 0.0 ? 0 - p[0] : p[0]));
                right[i] += (float) (a * lookup (table, beat > 0.0 ? 0 - p[1] : p[1]));
            }
            break;
        }

        case ToneKind::isochronic:
            if (s.silent)
                return;
            for (int i = 0; i < n; ++i, advance())
            {
                // One value for both ears: the carrier, shaped by the gate that the pulse
                // oscillator drives.
                const auto v = (float) (amp (i) * sine (p[0]) * gate (sine (p[1])));
                left[i] += v;
                right[i] += v;
            }
            break;

        case ToneKind::pink:
        case ToneKind::white:
        case ToneKind::brown:
        {
            if (s.silent)
                return;
            // The pink buffer has its history in front, so its chunk begins spinHistory further in
            // than that of the others.
            const auto* noise = s.kind == ToneKind::pink ? pinkBuffer.data() + spinHistory + offset
                : s.kind == ToneKind::white              ? whiteBuffer.data() + offset
                                                         : brownBuffer.data() + offset;
            for (int i = 0; i < n; ++i)
            {
                const auto v = (float) (amp (i) * noise[i]);
                left[i] += v;
                right[i] += v;
            }
            break;
        }

        case ToneKind::spin:
        {
            if (s.silent)
                return;
            const auto* noise = pinkBuffer.data() + spinHistory + offset;
            for (int i = 0; i < n; ++i, advance())
            {
                const auto a = amp (i);
                const auto x = (s.w0 + s.dw * (double) (k + i)) * sine (p[0]);
                // The cast cuts towards zero, so a negative fraction needs one less: -2.5 is cut
                // to -2 and becomes -3, while 2.5 becomes 2. Without it the swing would linger at
                // 0 as it crosses.
                const auto d = (int) x - (x < (double) (int) x ? 1 : 0); // rounded down
                // The two delays move in opposite directions and add up to 254: with d = 10 the
                // left ear hears the noise 117 samples late and the right ear 137. The swing's
                // limit of 127 keeps both from going below 0, ahead of the chunk.
                left[i] += (float) (a * noise[i - (127 - d)]);
                right[i] += (float) (a * noise[i - (127 + d)]);
            }
            break;
        }

        case ToneKind::bell:
        {
            // The level outlives the segment, so a bell can ring on through later segments in
            // which its slot remains a bell.
            auto& b = bells[(size_t) s.slot];
            // Silent between its strikes, which is most of the time.
            if (b.level == 0 && (seg.begin < from || seg.begin >= from + n))
                return;
            for (int i = 0; i < n; ++i, advance())
            {
                const auto sample = from + i;
                // A strike belongs to the segment's first sample alone; a call that starts further
                // in finds the level already set by the call before it or by syncBells.
                if (sample == seg.begin)
                {
                    if (s.fresh)
                        b.level = 0;
                    if (s.strike)
                    {
                        // A new strike replaces what still rings, even when it is softer.
                        b.level = s.strikeLevel;
                        b.nextStep = sample + bellStep;
                    }
                }
                if (b.level == 0)
                    continue;
                // One step is enough here, because samples are visited one by one and nextStep is
                // never more than a step behind.
                if (sample >= b.nextStep)
                {
                    b.level = bellDrop (b.level);
                    b.nextStep += bellStep;
                }
                // The amplitude is already in the strike's level, so the slot's slope does not
                // touch a bell that rings.
                const auto v = (float) (b.level / 4096.0 * sine (p[0]));
                left[i] += v;
                right[i] += v;
            }
            break;
        }

        case ToneKind::mix:
            // Without usesMix the music's level is not the timeline's to set, and without music
            // there is nothing to add.
            if (! usesMix || musicLeft == nullptr || musicRight == nullptr || s.silent)
                return;
            for (int i = 0; i < n; ++i)
            {
                const auto a = amp (i);
                left[i] += (float) (a * musicLeft[i]);
                right[i] += (float) (a * musicRight[i]);
            }
            break;

        case ToneKind::off: break;
    }
}
} // namespace session

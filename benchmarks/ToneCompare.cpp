// Beside SBaGen, while developing (benchmarks/tones_vs_sbagen.sh): renders a hand-built timeline of
// tone voices with the tone layer, and measures SBaGen's 16-bit output and ours side by side.
//   render TIMELINE SECONDS OUT.f32    a timeline in lines "seg START END", "wave V1 V2 ...", and
//                                      "v SLOT KIND C B A KIND C B A [strike]" (kinds as the picture
//                                      names them: tone, isochronic, wave, pink, white, brown, spin,
//                                      bell, mix, off), at 44.1 kHz
//   tones SBAGEN.raw OURS.f32 FROM TO  each ear's strongest tone, in windows of half a second
//   octaves FILE s16|f32               the mean square per octave of each ear, in dB
//   samples SBAGEN.raw OURS.f32        whether ours is SBaGen's before its one bit of dither
//   lags SBAGEN.raw OURS.f32           the delay between the ears, every half second
//   rings FILE                         where each stretch of sound starts and ends
//   windows SBAGEN OURS STEP [NOISEDB] two whole files (.wav: 16-bit or float; .raw: s16; .f32),
//                                      window by window (STEP seconds): each ear's strongest tone and
//                                      its level, the noise per octave and the ears' correlation, the
//                                      lengths; the worst window of each, against its bound (NOISEDB:
//                                      the octave bound, 2.5 dB unless given; "all" after it prints
//                                      every window)
#include "session/ToneLayer.h"

#include "../tests/support/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <cstring>
#include <vector>

namespace
{
using namespace session;
constexpr double rate = 44100.0;

struct Stereo
{
    std::vector<double> ear[2];
};

Stereo load (const std::string& path, bool s16)
{
    Stereo s;
    auto* f = std::fopen (path.c_str(), "rb");
    if (f == nullptr)
        std::exit (2);
    if (s16)
        for (std::int16_t x[2]; std::fread (x, 2, 2, f) == 2;)
            for (int e = 0; e < 2; ++e)
                s.ear[e].push_back (x[e] / 32768.0);
    else
        for (float x[2]; std::fread (x, 4, 2, f) == 2;)
            for (int e = 0; e < 2; ++e)
                s.ear[e].push_back (x[e]);
    std::fclose (f);
    return s;
}

ToneKind kindNamed (const std::string& word)
{
    if (const auto kind = valueNamed (toneKindWords, juce::String (word)))
        return *kind;
    std::fprintf (stderr, "'%s' is no tone kind: one of %s\n", word.c_str(), wordsOf (toneKindWords).joinIntoString (", ").toRawUTF8());
    std::exit (2);
}

int render (const char* timelinePath, double seconds, const char* out)
{
    std::ifstream in (timelinePath);
    ToneTimeline t;
    for (std::string line; std::getline (in, line);)
    {
        std::istringstream words (line);
        std::string word;
        words >> word;
        if (word == "seg")
        {
            t.segments.emplace_back();
            words >> t.segments.back().start >> t.segments.back().end;
        }
        else if (word == "wave")
        {
            t.waves.push_back ({ (int) t.waves.size(), {} });
            for (double x; words >> x;)
                t.waves.back().values.push_back (x);
        }
        else if (word == "v" && ! t.segments.empty())
        {
            size_t slot = 0;
            std::string from, to, strike;
            auto& s = t.segments.back();
            words >> slot >> from >> s.from[slot].carrier >> s.from[slot].beat >> s.from[slot].amplitude >> to >> s.to[slot].carrier
                >> s.to[slot].beat >> s.to[slot].amplitude >> strike;
            s.from[slot].kind = kindNamed (from);
            s.to[slot].kind = kindNamed (to);
            s.from[slot].wave = s.to[slot].wave = 0;
            s.strike[slot] = strike == "strike";
        }
    }
    ToneLayer layer (t, rate);
    const auto n = (size_t) (seconds * rate);
    std::vector<float> left (n), right (n);
    layer.add (left.data(), right.data(), (int) n, nullptr, nullptr);
    auto* f = std::fopen (out, "wb");
    for (size_t i = 0; i < n; ++i)
    {
        std::fwrite (&left[i], 4, 1, f);
        std::fwrite (&right[i], 4, 1, f);
    }
    std::fclose (f);
    std::printf ("largest peak %.4f, fit %.4f\n", layer.largestPeak(), layer.fitGain());
    return 0;
}

// The shared transform on complex samples. The transforms and windows are kept per size: a whole
// file's windows share a size or two.
void transform (std::vector<std::complex<double>>& a)
{
    const auto n = a.size();
    static std::map<size_t, measure::Fft> ffts;
    const auto& fft = ffts.try_emplace (n, n).first->second;
    std::vector<double> re (n), im (n);
    for (size_t i = 0; i < n; ++i)
    {
        re[i] = a[i].real();
        im[i] = a[i].imag();
    }
    fft.transform (re, im);
    for (size_t i = 0; i < n; ++i)
        a[i] = { re[i], im[i] };
}

const std::vector<double>& hann (size_t n)
{
    static std::map<size_t, std::vector<double>> windows;
    return windows.try_emplace (n, measure::hannWindow (n)).first->second;
}

// The strongest tone of a window's middle (frequency, peak amplitude): a parabola through the log
// magnitudes round the peak; and the strongest between two bins.
struct Tone
{
    double hz = 0.0, level = 0.0;
};

Tone peakNear (const std::vector<std::complex<double>>& a, double sum, size_t n, size_t from, size_t to)
{
    size_t best = std::max<size_t> (from, 2);
    for (size_t k = best; k < std::min (to, n / 2 - 1); ++k)
        if (std::abs (a[k]) > std::abs (a[best]))
            best = k;
    const auto l = std::log (std::abs (a[best - 1]) + 1e-30), m = std::log (std::abs (a[best]) + 1e-30),
               r = std::log (std::abs (a[best + 1]) + 1e-30);
    const auto curve = l - 2 * m + r;
    const auto d = std::abs (curve) > 1e-12 ? 0.5 * (l - r) / curve : 0.0;
    return { ((double) best + d) * rate / (double) n, std::exp (m - 0.25 * (l - r) * d) * 2 / sum };
}

// The strongest tone of n samples from `from`, under Hann's window.
Tone strongest (const std::vector<double>& x, size_t from, size_t n)
{
    const auto& w = hann (n);
    std::vector<std::complex<double>> a (n);
    auto sum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        sum += w[i];
        a[i] = x[from + i] * w[i];
    }
    transform (a);
    return peakNear (a, sum, n, 2, n / 2);
}

int tones (const Stereo& sb, const Stereo& ours, double from, double to)
{
    constexpr size_t n = 32768; // 0.74 s
    auto worstHz = 0.0, worstDb = 0.0;
    for (auto t = from; t * rate + n <= std::min ({ (double) sb.ear[0].size(), (double) ours.ear[0].size(), to * rate }); t += 0.5)
    {
        std::printf ("%7.2f s", t + n / rate / 2);
        for (int e = 0; e < 2; ++e)
        {
            const auto a = strongest (sb.ear[e], (size_t) (t * rate), n), b = strongest (ours.ear[e], (size_t) (t * rate), n);
            const auto db = 20 * std::log10 (b.level / a.level);
            std::printf ("  %s SBaGen %9.3f Hz %.4f, ours %9.3f Hz %.4f (%+.2f dB)", e == 0 ? "L" : "R", a.hz, a.level, b.hz, b.level, db);
            if (a.level > 0.01)
            {
                worstHz = std::max (worstHz, std::abs (a.hz - b.hz));
                worstDb = std::max (worstDb, std::abs (db));
            }
        }
        std::printf ("\n");
    }
    std::printf ("largest difference: %.3f Hz, %.2f dB (tones above -40 dBFS)\n", worstHz, worstDb);
    return 0;
}

int octaves (const Stereo& s)
{
    for (int e = 0; e < 2; ++e)
    {
        std::printf ("%s", e == 0 ? "L" : "R");
        auto low = 31.25;
        for (const auto db : measure::octavePowersDb (s.ear[e].data(), s.ear[e].size(), rate, 8192, low, 16000.0))
        {
            std::printf (" %5.0f Hz %6.2f", low, db);
            low *= 2;
        }
        std::printf ("\n");
    }
    return 0;
}

int samples (const Stereo& sb, const Stereo& ours)
{
    long off = 0, n = 0;
    for (int e = 0; e < 2; ++e)
        for (size_t i = 0; i < std::min (sb.ear[e].size(), ours.ear[e].size()); ++i, ++n)
        {
            const auto d = sb.ear[e][i] * 32768.0 - std::floor (ours.ear[e][i] * 32768.0);
            off += d < 0.0 || d > 1.0;
        }
    std::printf ("%ld of %ld samples differ from SBaGen's beyond its dither\n", off, n);
    return 0;
}

int lags (const Stereo& sb, const Stereo& ours)
{
    auto lagOf = [] (const Stereo& s, size_t from) {
        int best = 0;
        auto bestSum = -1e300;
        for (int lag = -260; lag <= 260; ++lag)
        {
            auto sum = 0.0;
            for (size_t i = from; i < from + 882; ++i)
                sum += s.ear[0][i] * s.ear[1][(size_t) ((long) i + lag)];
            if (sum > bestSum)
            {
                bestSum = sum;
                best = lag;
            }
        }
        return best;
    };
    int worst = 0;
    for (size_t at = 22050; at + 1200 < std::min (sb.ear[0].size(), ours.ear[0].size()); at += 22050)
    {
        const auto a = lagOf (sb, at), b = lagOf (ours, at);
        worst = std::max (worst, std::abs (a - b));
        std::printf ("%6.2f s: SBaGen %4d, ours %4d samples\n", (double) at / rate, a, b);
    }
    std::printf ("largest difference of the interaural lag: %d samples\n", worst);
    return 0;
}

int rings (const Stereo& s)
{
    const auto& x = s.ear[0];
    long start = -1, last = -100000;
    auto peak = 0.0;
    for (size_t i = 0; i <= x.size(); ++i)
    {
        const bool loud = i < x.size() && std::abs (x[i]) > 1.5 / 32768;
        if (start >= 0 && (i == x.size() || (loud && (long) i - last > 4410)))
        {
            std::printf ("sound from %.4f s to %.4f s (%.4f s), peak %.4f\n", start / rate, last / rate, (last - start) / rate, peak);
            start = -1;
        }
        if (loud)
        {
            if (start < 0)
            {
                start = (long) i;
                peak = 0;
            }
            last = (long) i;
            peak = std::max (peak, std::abs (x[i]));
        }
    }
    return 0;
}

// A stereo file read a window at a time, so that hours of audio need no more than one window: raw
// s16 or f32 by extension, or a WAV of 16-bit integers or 32-bit floats (its data chunk read to the
// end of the file at most, since SBaGen fixes the size up front).
class Stream
{
public:
    explicit Stream (const std::string& path) : f (std::fopen (path.c_str(), "rb"))
    {
        if (f == nullptr)
        {
            std::fprintf (stderr, "cannot read %s\n", path.c_str());
            std::exit (2);
        }
        const auto ext = path.substr (path.find_last_of ('.') + 1);
        if (ext == "f32")
            s16 = false;
        if (ext != "wav")
            return;
        char riff[12];
        if (std::fread (riff, 1, 12, f) != 12 || std::memcmp (riff, "RIFF", 4) != 0)
            bad (path);
        for (char id[4]; std::fread (id, 1, 4, f) == 4;)
        {
            std::uint32_t size = 0;
            if (std::fread (&size, 4, 1, f) != 1)
                bad (path);
            if (std::memcmp (id, "fmt ", 4) == 0)
            {
                std::vector<unsigned char> fmt (size);
                if (size < 16 || std::fread (fmt.data(), 1, size, f) != size)
                    bad (path);
                auto format = fmt[0] | fmt[1] << 8;
                if (format == 0xFFFE && size >= 26)
                    format = fmt[24] | fmt[25] << 8;
                const auto channels = fmt[2] | fmt[3] << 8, bits = fmt[14] | fmt[15] << 8;
                fileRate = fmt[4] | fmt[5] << 8 | fmt[6] << 16 | fmt[7] << 24;
                if (channels != 2 || ! ((format == 1 && bits == 16) || (format == 3 && bits == 32)))
                    bad (path);
                s16 = format == 1;
                if (size % 2 == 1)
                    std::fseek (f, 1, SEEK_CUR);
            }
            else if (std::memcmp (id, "data", 4) == 0)
            {
                left = size / (s16 ? 4 : 8);
                return;
            }
            else
                std::fseek (f, size + size % 2, SEEK_CUR);
        }
        bad (path);
    }
    ~Stream() { std::fclose (f); }
    Stream (const Stream&) = delete;
    Stream& operator= (const Stream&) = delete;

    // Up to n frames into each ear; fewer only at the end.
    size_t read (std::vector<double>* ear, size_t n)
    {
        n = (size_t) std::min<std::uint64_t> (n, left);
        ear[0].resize (n);
        ear[1].resize (n);
        size_t got = 0;
        for (; got < n; ++got)
        {
            if (s16)
            {
                std::int16_t x[2];
                if (std::fread (x, 2, 2, f) != 2)
                    break;
                ear[0][got] = x[0] / 32768.0;
                ear[1][got] = x[1] / 32768.0;
            }
            else
            {
                float x[2];
                if (std::fread (x, 4, 2, f) != 2)
                    break;
                ear[0][got] = x[0];
                ear[1][got] = x[1];
            }
        }
        ear[0].resize (got);
        ear[1].resize (got);
        left -= got;
        frames += got;
        return got;
    }

    std::uint64_t frames = 0;
    std::uint32_t fileRate = (std::uint32_t) rate;

private:
    [[noreturn]] static void bad (const std::string& path)
    {
        std::fprintf (stderr, "%s: not a stereo WAV of 16-bit integers or 32-bit floats\n", path.c_str());
        std::exit (2);
    }
    std::FILE* f;
    bool s16 = true;
    std::uint64_t left = ~std::uint64_t (0);
};

// The Hann-windowed spectra (up to half the rate) of n samples of two real signals from `from`, by
// one complex transform of both.
std::pair<std::vector<std::complex<double>>, std::vector<std::complex<double>>>
spectraOfTwo (const std::vector<double>& x, const std::vector<double>& y, size_t from, size_t n)
{
    const auto& w = hann (n);
    std::vector<std::complex<double>> z (n);
    for (size_t i = 0; i < n; ++i)
        z[i] = { x[from + i] * w[i], y[from + i] * w[i] };
    transform (z);
    std::vector<std::complex<double>> a (n / 2), b (n / 2);
    for (size_t k = 1; k < n / 2; ++k)
    {
        const auto zk = z[k], zc = std::conj (z[n - k]);
        a[k] = 0.5 * (zk + zc);
        b[k] = std::complex<double> (0.0, -0.5) * (zk - zc);
    }
    return { a, b };
}

// One ear's spectrum over a window, averaged over overlapping Hann segments of 8192 (for the noise),
// and the cross spectrum of the ears (for where the noise sits).
struct Spectra
{
    static constexpr size_t n = 8192;
    std::vector<double> power[2], cross;
};

Spectra spectra (const std::vector<double>* ear)
{
    constexpr auto n = Spectra::n;
    Spectra s;
    for (auto& p : s.power)
        p.assign (n / 2, 0.0);
    s.cross.assign (n / 2, 0.0);
    const auto& w = hann (n);
    auto windowPower = 0.0;
    for (const auto x : w)
        windowPower += x * x;
    int segments = 0;
    for (size_t start = 0; start + n <= ear[0].size(); start += n / 2, ++segments)
    {
        const auto [l, r] = spectraOfTwo (ear[0], ear[1], start, n);
        for (size_t k = 1; k < n / 2; ++k)
        {
            s.power[0][k] += std::norm (l[k]);
            s.power[1][k] += std::norm (r[k]);
            s.cross[k] += std::real (l[k] * std::conj (r[k]));
        }
    }
    const auto scale = segments > 0 ? 2.0 / (segments * windowPower * n) : 0.0;
    for (size_t k = 0; k < n / 2; ++k)
    {
        s.power[0][k] *= scale;
        s.power[1][k] *= scale;
        s.cross[k] *= scale;
    }
    return s;
}

constexpr double octaveLow = 31.25;
constexpr int octaveCount = 10; // 31.25 Hz to 16 kHz

// Whether bin k stands out of the noise round it: a tone's, left out of the noise measures.
std::vector<bool> tonal (const std::vector<double>& power)
{
    std::vector<bool> t (power.size(), false);
    std::vector<double> around;
    for (size_t block = 1; block < power.size(); block += 8)
    {
        // The median of the bins round each eight, as the noise they stand against.
        const auto lo = block > 24 ? block - 24 : 1, hi = std::min (power.size(), block + 32);
        around.assign (power.begin() + (long) lo, power.begin() + (long) hi);
        std::nth_element (around.begin(), around.begin() + (long) around.size() / 2, around.end());
        const auto noise = around[around.size() / 2];
        for (auto k = block; k < std::min (power.size(), block + 8); ++k)
            if (power[k] > 20 * noise + 1e-14)
                for (size_t j = k > 3 ? k - 3 : 1; j <= std::min (power.size() - 1, k + 3); ++j)
                    t[j] = true;
    }
    return t;
}

struct Noise
{
    double octave[2][octaveCount]; // dB, the noise's mean square per octave (tone bins left out)
    double correlation = 0.0; // of the ears' noise, 1: the same in both
    double level = 0.0; // the noise's mean square over all octaves, in the louder ear
};

Noise noiseOf (const Spectra& s)
{
    Noise out;
    const auto t0 = tonal (s.power[0]), t1 = tonal (s.power[1]);
    auto cross = 0.0, p0 = 0.0, p1 = 0.0;
    for (size_t k = 1; k < s.cross.size(); ++k)
        if (! t0[k] && ! t1[k])
        {
            cross += s.cross[k];
            p0 += s.power[0][k];
            p1 += s.power[1][k];
        }
    out.correlation = p0 > 0 && p1 > 0 ? cross / std::sqrt (p0 * p1) : 0.0;
    out.level = std::max (p0, p1);
    for (int e = 0; e < 2; ++e)
    {
        const auto& t = e == 0 ? t0 : t1;
        auto low = octaveLow;
        for (int o = 0; o < octaveCount; ++o, low *= 2)
        {
            auto sum = 0.0;
            int kept = 0, all = 0;
            for (size_t k = 1; k < s.power[e].size(); ++k)
                if (const auto f = (double) k * rate / Spectra::n; f >= low && f < 2 * low)
                {
                    ++all;
                    if (! t[k])
                    {
                        sum += s.power[e][k];
                        ++kept;
                    }
                }
            out.octave[e][o] = 10 * std::log10 (kept > 0 ? sum * all / kept + 1e-20 : 1e-20);
        }
    }
    return out;
}

struct Worst
{
    double value = 0.0, at = -1.0;
    std::string where;
    void take (double v, double t, const std::string& w = "")
    {
        if (std::abs (v) > std::abs (value) || at < 0)
        {
            value = v;
            at = t;
            where = w;
        }
    }
};

// Tones are compared where either file's is above -40 dBFS and both above 20 Hz (below, a window
// of the step's length cannot tell them apart); noise where either file's is above -50 dBFS RMS
// in an ear, per octave above -70 dB. Fainter than that is the last second of a fade, where
// SBaGen's levels move in stairs of 93 ms.
int windows (const std::string& sbPath, const std::string& oursPath, double step, double noiseBound, bool every)
{
    Stream sb (sbPath), ours (oursPath);
    const auto frames = (size_t) std::llround (step * rate);
    size_t n = 1;
    while (n * 2 <= frames)
        n *= 2;
    Worst hz[2], db[2], octave, correlation;
    std::vector<double> a[2], b[2];
    int compared = 0, tonesCompared = 0, noiseCompared = 0;
    for (double t = 0;; t += step)
    {
        const auto got = std::min (sb.read (a, frames), ours.read (b, frames));
        if (got < frames)
            break;
        ++compared;
        const auto middle = t + step / 2;
        for (int e = 0; e < 2; ++e)
        {
            // Each file's strongest tone; where the two rank two near-equal tones differently, ours
            // is also looked for where SBaGen's is (and the other way round).
            const auto [fa, fb] = spectraOfTwo (a[e], b[e], (frames - n) / 2, n);
            auto sa = 0.0;
            for (const auto x : hann (n))
                sa += x;
            const auto sbSum = sa;
            const auto audible = (size_t) std::ceil (20.0 * (double) n / rate);
            const auto ta = peakNear (fa, sa, n, audible, n / 2), tb = peakNear (fb, sbSum, n, audible, n / 2);
            if (every)
                std::printf ("%8.2f s %s: SBaGen %9.3f Hz %.4f, ours %9.3f Hz %.4f\n", middle, e == 0 ? "L" : "R", ta.hz, ta.level, tb.hz,
                             tb.level);
            if (std::max (ta.level, tb.level) < 0.01 || std::min (ta.hz, tb.hz) < 20.0) // the strongest may lie below
                continue;
            auto x = ta, y = tb;
            if (std::abs (ta.hz - tb.hz) > 0.3)
            {
                const auto bin = [&] (double f) { return (size_t) std::llround (f * (double) n / rate); };
                const auto yAtA = peakNear (fb, sbSum, n, bin (ta.hz) - 3, bin (ta.hz) + 4);
                const auto xAtB = peakNear (fa, sa, n, bin (tb.hz) - 3, bin (tb.hz) + 4);
                if (yAtA.level > tb.level / 1.41)
                    y = yAtA;
                else if (xAtB.level > ta.level / 1.41)
                    x = xAtB;
            }
            ++tonesCompared;
            hz[e].take (y.hz - x.hz, middle, std::to_string (x.hz));
            db[e].take (20 * std::log10 ((y.level + 1e-6) / (x.level + 1e-6)), middle, std::to_string (x.level));
        }
        const auto na = noiseOf (spectra (a)), nb = noiseOf (spectra (b));
        if (every)
        {
            std::printf ("%8.2f s noise: SBaGen %.2f dB corr %.3f, ours %.2f dB corr %.3f; octaves", middle,
                         10 * std::log10 (na.level + 1e-20), na.correlation, 10 * std::log10 (nb.level + 1e-20), nb.correlation);
            for (int o = 0; o < octaveCount; ++o)
                std::printf (" %.1f/%.1f", na.octave[0][o], nb.octave[0][o]);
            std::printf ("\n");
        }
        if (std::max (na.level, nb.level) < 1e-5)
            continue;
        ++noiseCompared;
        correlation.take (nb.correlation - na.correlation, middle, std::to_string (na.correlation));
        auto low = octaveLow;
        for (int o = 0; o < octaveCount; ++o, low *= 2)
            for (int e = 0; e < 2; ++e)
                if (std::max (na.octave[e][o], nb.octave[e][o]) > -70.0)
                    octave.take (nb.octave[e][o] - na.octave[e][o], middle,
                                 std::string (e == 0 ? "L " : "R ") + std::to_string ((int) low) + " Hz octave");
    }
    // The rest of both files, for their lengths.
    while (sb.read (a, 1 << 16) > 0)
    {}
    while (ours.read (b, 1 << 16) > 0)
    {}
    const auto verdict = [] (double v, double bound) { return std::abs (v) <= bound ? "within" : "OUTSIDE"; };
    std::printf ("windows of %.2f s: %d compared, %d with a tone (per ear), %d with noise\n", step, compared, tonesCompared, noiseCompared);
    for (int e = 0; e < 2; ++e)
    {
        std::printf ("tone %s: worst %+.3f Hz at %.1f s (SBaGen %s Hz), %s 0.3 Hz\n", e == 0 ? "L" : "R", hz[e].value, hz[e].at,
                     hz[e].where.c_str(), verdict (hz[e].value, 0.3));
        std::printf ("level %s: worst %+.2f dB at %.1f s (SBaGen %s FS), %s 2 dB\n", e == 0 ? "L" : "R", db[e].value, db[e].at,
                     db[e].where.c_str(), verdict (db[e].value, 2.0));
    }
    std::printf ("noise per octave: worst %+.2f dB at %.1f s (%s), %s %.1f dB\n", octave.value, octave.at, octave.where.c_str(),
                 verdict (octave.value, noiseBound), noiseBound);
    std::printf ("ears' correlation of the noise: worst %+.3f at %.1f s (SBaGen %s), %s 0.2\n", correlation.value, correlation.at,
                 correlation.where.c_str(), verdict (correlation.value, 0.2));
    std::printf ("length: SBaGen %.3f s, ours %.3f s: %s\n", (double) sb.frames / sb.fileRate, (double) ours.frames / ours.fileRate,
                 sb.frames == ours.frames ? "equal" : "DIFFERENT");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "render" && argc == 5)
        return render (argv[2], std::atof (argv[3]), argv[4]);
    if (what == "tones" && argc == 6)
        return tones (load (argv[2], true), load (argv[3], false), std::atof (argv[4]), std::atof (argv[5]));
    if (what == "octaves" && argc == 4)
        return octaves (load (argv[2], std::string (argv[3]) == "s16"));
    if (what == "samples" && argc == 4)
        return samples (load (argv[2], true), load (argv[3], false));
    if (what == "lags" && argc == 4)
        return lags (load (argv[2], true), load (argv[3], false));
    if (what == "rings" && argc == 4)
        return rings (load (argv[2], std::string (argv[3]) == "s16"));
    if (what == "windows" && argc >= 5 && argc <= 7)
        return windows (argv[2], argv[3], std::atof (argv[4]), argc >= 6 ? std::atof (argv[5]) : 2.5,
                        argc == 7 && std::string (argv[6]) == "all");
    std::fprintf (stderr, "usage: see the head of ToneCompare.cpp\n");
    return 2;
}

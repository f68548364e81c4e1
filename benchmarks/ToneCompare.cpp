// Beside SBaGen, while developing (benchmarks/tones_vs_sbagen.sh): renders a hand-built timeline of
// tone voices with the tone layer, and measures SBaGen's 16-bit output and ours side by side.
//   render TIMELINE SECONDS OUT.f32    a timeline in lines "seg START END", "wave V1 V2 ...", and
//                                      "v SLOT KIND C B A KIND C B A [strike]" (kinds: bin, iso, wave,
//                                      pink, white, brown, spin, bell, mix, off), at 44.1 kHz
//   tones SBAGEN.raw OURS.f32 FROM TO  each ear's strongest tone, in windows of half a second
//   octaves FILE s16|f32               the mean square per octave of each ear, in dB
//   samples SBAGEN.raw OURS.f32        whether ours is SBaGen's before its one bit of dither
//   lags SBAGEN.raw OURS.f32           the delay between the ears, every half second
//   rings FILE                         where each stretch of sound starts and ends
#include "session/ToneLayer.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace session;
constexpr double rate = 44100.0, pi = 3.141592653589793;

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

ToneKind kindNamed (const std::string& k)
{
    const std::pair<const char*, ToneKind> kinds[] { { "bin", ToneKind::binaural }, { "iso", ToneKind::isochronic },
                                                     { "wave", ToneKind::wave },    { "pink", ToneKind::pink },
                                                     { "white", ToneKind::white },  { "brown", ToneKind::brown },
                                                     { "spin", ToneKind::spin },    { "bell", ToneKind::bell },
                                                     { "mix", ToneKind::mix } };
    for (const auto& [name, kind] : kinds)
        if (k == name)
            return kind;
    return ToneKind::off;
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

void transform (std::vector<std::complex<double>>& a)
{
    const auto n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> step (std::cos (-2 * pi / (double) len), std::sin (-2 * pi / (double) len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0);
            for (size_t j = 0; j < len / 2; ++j, w *= step)
            {
                const auto u = a[i + j], v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
            }
        }
    }
}

// The strongest tone of a window (Hann, a parabola through the log magnitudes round the peak).
std::pair<double, double> strongest (const std::vector<double>& x, size_t from, size_t n)
{
    std::vector<std::complex<double>> a (n);
    auto sum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (2 * pi * (double) i / (double) n);
        sum += w;
        a[i] = x[from + i] * w;
    }
    transform (a);
    size_t best = 2;
    for (size_t k = 2; k < n / 2 - 1; ++k)
        if (std::abs (a[k]) > std::abs (a[best]))
            best = k;
    const auto l = std::log (std::abs (a[best - 1]) + 1e-30), m = std::log (std::abs (a[best]) + 1e-30),
               r = std::log (std::abs (a[best + 1]) + 1e-30);
    const auto d = 0.5 * (l - r) / (l - 2 * m + r);
    return { ((double) best + d) * rate / (double) n, std::exp (m - 0.25 * (l - r) * d) * 2 / sum };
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
            const auto db = 20 * std::log10 (b.second / a.second);
            std::printf ("  %s SBaGen %9.3f Hz %.4f, ours %9.3f Hz %.4f (%+.2f dB)", e == 0 ? "L" : "R", a.first, a.second, b.first,
                         b.second, db);
            if (a.second > 0.01)
            {
                worstHz = std::max (worstHz, std::abs (a.first - b.first));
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
    constexpr size_t n = 8192;
    for (int e = 0; e < 2; ++e)
    {
        std::vector<double> power (n / 2);
        auto windowPower = 0.0;
        int frames = 0;
        for (size_t i = 0; i < n; ++i)
            windowPower += std::pow (0.5 - 0.5 * std::cos (2 * pi * (double) i / n), 2.0);
        for (size_t start = 0; start + n <= s.ear[e].size(); start += n / 2, ++frames)
        {
            std::vector<std::complex<double>> a (n);
            for (size_t i = 0; i < n; ++i)
                a[i] = s.ear[e][start + i] * (0.5 - 0.5 * std::cos (2 * pi * (double) i / n));
            transform (a);
            for (size_t k = 1; k < n / 2; ++k)
                power[k] += std::norm (a[k]);
        }
        std::printf ("%s", e == 0 ? "L" : "R");
        for (auto low = 31.25; low < 16000; low *= 2)
        {
            auto sum = 0.0;
            for (size_t k = 1; k < n / 2; ++k)
                if (const auto f = (double) k * rate / n; f >= low && f < 2 * low)
                    sum += power[k];
            std::printf (" %5.0f Hz %6.2f", low, 10 * std::log10 (2 * sum / (frames * windowPower * n)));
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
    std::fprintf (stderr, "usage: see the head of ToneCompare.cpp\n");
    return 2;
}

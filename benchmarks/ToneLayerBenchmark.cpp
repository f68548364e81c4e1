// What the tone layer of a session read from SBaGen's format costs: an hour of a session with several
// kinds of voice (a sliding binaural pair, pink noise, spin, a bell struck every minute, an isochronic
// tone), rendered at 44.1 kHz in blocks of 4096, in seconds of audio per second; and, alone, a start
// an hour in (the noise jumped to, not replayed).
#include "session/ToneLayer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace session;

ToneVoice voice (ToneKind kind, double carrier, double beat, double amplitude)
{
    ToneVoice v;
    v.kind = kind;
    v.carrier = carrier;
    v.beat = beat;
    v.amplitude = amplitude;
    return v;
}

// Minute by minute: each minute slides the pair and the spin, fades the pink and strikes the bell.
ToneTimeline anHour (bool withNoise)
{
    ToneTimeline t;
    for (int minute = 0; minute < 60; ++minute)
    {
        ToneSegment s;
        s.start = minute * 60.0;
        s.end = s.start + 60.0;
        const auto odd = minute % 2 == 1;
        s.from[0] = voice (ToneKind::binaural, 200.0 + minute, 10.0, 0.2);
        s.to[0] = voice (ToneKind::binaural, 201.0 + minute, 9.0, 0.2);
        s.from[1] = s.to[1] = voice (ToneKind::isochronic, 300.0, 6.0, 0.1);
        s.from[2] = s.to[2] = voice (ToneKind::bell, 500.0, 0.0, 0.1);
        s.strike[2] = true;
        if (withNoise)
        {
            s.from[3] = voice (ToneKind::pink, 0, 0, odd ? 0.2 : 0.1);
            s.to[3] = voice (ToneKind::pink, 0, 0, odd ? 0.1 : 0.2);
            s.from[4] = voice (ToneKind::spin, 500.0, 0.2, 0.1);
            s.to[4] = voice (ToneKind::spin, 800.0, 0.3, 0.1);
        }
        t.segments.push_back (s);
    }
    return t;
}

void hour (benchmark::State& state)
{
    constexpr double rate = 44100;
    constexpr int block = 4096;
    const auto timeline = anHour (state.range (0) != 0);
    std::vector<float> left (block), right (block);
    const auto samples = (std::int64_t) (3600 * rate);
    for (auto _ : state)
    {
        ToneLayer layer (timeline, rate);
        for (std::int64_t done = 0; done < samples; done += block)
        {
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            layer.add (left.data(), right.data(), block, nullptr, nullptr);
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
    }
    state.SetLabel (state.range (0) != 0 ? "tones, bell, pink and spin" : "tones and bell");
    state.counters["audio_s_per_s"] = benchmark::Counter ((double) state.iterations() * 3600.0, benchmark::Counter::kIsRate);
}

void startAnHourIn (benchmark::State& state)
{
    ToneLayer layer (anHour (true), 44100);
    std::vector<float> left (512), right (512);
    for (auto _ : state)
    {
        layer.startAt (3599 * 44100);
        layer.add (left.data(), right.data(), 512, nullptr, nullptr);
        benchmark::DoNotOptimize (left.data());
    }
}
} // namespace

BENCHMARK (hour)->Arg (0)->Arg (1)->Unit (benchmark::kSecond)->Iterations (2);
BENCHMARK (startAnHourIn)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();

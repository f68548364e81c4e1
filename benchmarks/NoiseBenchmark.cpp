// What the noise bed costs on the audio thread: each colour at 48 kHz in blocks of 512, per sample of
// each ear; and what making one costs (its filter's design and calibration), at 48 and 384 kHz.
#include "session/Noise.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const char* const colours[] { "white", "pink", "brown" };

void noise (benchmark::State& state)
{
    const auto block = (int) state.range (1);
    session::NoiseGenerator generator ((session::NoiseColour) state.range (0), 48000.0);
    std::vector<float> left ((size_t) block), right ((size_t) block);
    for (auto _ : state)
    {
        generator.add (left.data(), right.data(), block, 0.5, 0.5);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel (colours[state.range (0)]);
    state.counters["per_sample"]
        = benchmark::Counter ((double) state.iterations() * block * 2.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void making (benchmark::State& state)
{
    for (auto _ : state)
    {
        session::NoiseGenerator generator ((session::NoiseColour) state.range (0), (double) state.range (1));
        benchmark::DoNotOptimize (&generator);
    }
    state.SetLabel (colours[state.range (0)]);
}
} // namespace

BENCHMARK (noise)->ArgsProduct ({ { 0, 1, 2 }, { 512 } });
BENCHMARK (making)->ArgsProduct ({ { 0, 1, 2 }, { 48000, 384000 } })->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();

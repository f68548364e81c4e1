// The tone kernels' choice, and each kernel's handling of lengths that are no multiple of its vector:
// short, so it runs in every build, the sanitizer builds included (a read or write past an end shows
// there).
#include "Fixtures.h"

namespace
{
class ToneKernel : public testing::TestWithParam<int>
{};
} // namespace

TEST (ToneKernels, TheReferenceComesFirstAndHostsGetTheWidestThisCpuRuns)
{
    ASSERT_GE (tone::numCompiledKernels(), 2);
    EXPECT_STREQ (tone::compiledKernel (0).name, "scalar");
    int widest = 0;
    for (int i = 0; i < tone::numCompiledKernels(); ++i)
        if (tone::compiledKernel (i).runsHere)
            widest = i;
    EXPECT_EQ (&tone::fastestKernel(), &tone::compiledKernel (widest));
    std::printf ("kernels:");
    for (int i = 0; i < tone::numCompiledKernels(); ++i)
        std::printf (" %s%s", tone::compiledKernel (i).name, tone::compiledKernel (i).runsHere ? "" : " (not on this CPU)");
    std::printf ("; hosts get %s\n", tone::fastestKernel().name);
}

#if defined(__x86_64__) && defined(__linux__)
// A kernel taken on a CPU or system without its instructions takes the host down. The choice must agree
// with the flags Linux lists for this machine, which it clears where it does not save the registers.
TEST (ToneKernels, TheChoiceAgreesWithWhatLinuxSaysOfThisCpu)
{
    juce::StringArray flags;
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/cpuinfo").loadFileAsString());
    for (const auto& line : lines)
        if (line.startsWith ("flags"))
        {
            flags.addTokens (line.fromFirstOccurrenceOf (":", false, false), " ", "");
            break;
        }
    if (flags.isEmpty())
        GTEST_SKIP() << "/proc/cpuinfo lists no flags";

    const auto has = [&] (const char* list) {
        juce::StringArray needed;
        needed.addTokens (list, " ", "");
        for (const auto& flag : needed)
            if (! flags.contains (flag))
                return false;
        return true;
    };
    const char* const avx2 = "avx avx2 fma bmi1 bmi2 f16c ssse3 sse4_1 sse4_2 popcnt pclmulqdq aes";
    const struct
    {
        const char* kernel;
        bool expected;
    } cases[] = {
        { "scalar", true },
        { "x86-64 baseline", true },
        { "AVX2+FMA", has (avx2) },
        { "AVX-512", has (avx2) && has ("avx512f avx512vl avx512dq avx512bw") },
    };
    ASSERT_EQ (tone::numCompiledKernels(), (int) std::size (cases));
    for (int i = 0; i < tone::numCompiledKernels(); ++i)
    {
        EXPECT_STREQ (tone::compiledKernel (i).name, cases[i].kernel);
        EXPECT_EQ (tone::compiledKernel (i).runsHere, cases[i].expected) << cases[i].kernel;
    }
}
#endif

TEST_P (ToneKernel, EveryLengthFromOneSampleUpWritesExactlyItsSamples)
{
    // The tails shorter than a vector go through a padded copy: nothing before or after may change.
    const auto& kernel = tone::compiledKernel (GetParam());
    for (int n = 0; n <= 40; ++n)
    {
        // Inputs of exactly n samples; the outputs have a guard sample on each side.
        std::vector<double> pl ((size_t) n), pr ((size_t) n);
        std::vector<float> gains ((size_t) n, 0.5f), left ((size_t) n + 2, 7.0f), right ((size_t) n + 2, 7.0f);
        for (int i = 0; i < n; ++i)
        {
            pl[(size_t) i] = 0.1 * i;
            pr[(size_t) i] = 0.2 * i;
        }
        kernel.run (pl.data(), pr.data(), gains.data(), left.data() + 1, right.data() + 1, n);
        EXPECT_EQ (left[0], 7.0f);
        EXPECT_EQ (right[0], 7.0f);
        EXPECT_EQ (left[(size_t) n + 1], 7.0f) << n;
        EXPECT_EQ (right[(size_t) n + 1], 7.0f) << n;
        for (int i = 0; i < n; ++i)
        {
            EXPECT_NEAR (left[(size_t) i + 1], 0.5 * std::sin (0.1 * i), 1.0e-7) << n << ", " << i;
            EXPECT_NEAR (right[(size_t) i + 1], 0.5 * std::sin (0.2 * i), 1.0e-7) << n << ", " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryKernelThisCpuRuns, ToneKernel, testing::ValuesIn (kernelsThatRunHere()), kernelTestName);

/*
 * Holds the plain sine loop and chooses which of the compiled kernels this machine should use. The
 * first call to one of the three lookup functions at the end builds the table: on x86 the CPU and
 * operating system are queried, each kernel is entered with a flag saying whether it runs here,
 * and the last entry so flagged becomes the fastest. After that the table is constant and lookups
 * only read it.
 */
#include "ToneKernel.h"

#include <cmath>

#if ZELVORA_X86_KERNELS
#    include <cpuid.h>
#endif

namespace tone
{
namespace
{
void scalar (const double* phasesLeft, const double* phasesRight, const float* gains, float* left, float* right, int n)
{
    for (int i = 0; i < n; ++i)
    {
        left[i] = static_cast<float> (std::sin (phasesLeft[i])) * gains[i];
        right[i] = static_cast<float> (std::sin (phasesRight[i])) * gains[i];
    }
}

#if ZELVORA_X86_KERNELS
struct X86Features
{
    bool avx2 = false; // with FMA, BMI1/2, F16C, SSSE3, SSE4.1/4.2, POPCNT, PCLMUL and AES: Highway's AVX2 target
    bool avx512 = false; // all of that with AVX-512 F, VL, DQ and BW: Highway's AVX3 target
};

X86Features detectX86()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid (1, &a, &b, &c, &d) == 0)
        return {};
    const bool sse4 = (c & bit_SSSE3) != 0 && (c & bit_SSE4_1) != 0 && (c & bit_SSE4_2) != 0 && (c & bit_POPCNT) != 0;
    const bool pclmul = (c & bit_PCLMUL) != 0, aes = (c & bit_AES) != 0;
    const bool fma = (c & bit_FMA) != 0, f16c = (c & bit_F16C) != 0;
    if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0)
        return {};

    // The operating system must save the vector registers on a context switch.
    unsigned xcr0 = 0, xcr0High = 0;
    // XGETBV faults unless the OSXSAVE bit is set, so the return above has to come first.
    __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    const bool ymmSaved = (xcr0 & 0x06) == 0x06;
    // Bits 1 and 2 (0x06) are the XMM and YMM state; AVX-512 adds bits 5 to 7 for its mask and
    // wide registers, giving 0xe6.
    const bool zmmSaved = (xcr0 & 0xe6) == 0xe6;

    if (__get_cpuid_count (7, 0, &a, &b, &c, &d) == 0)
        return {};
    const bool avx2 = (b & bit_AVX2) != 0, bmi1 = (b & bit_BMI) != 0, bmi2 = (b & bit_BMI2) != 0;
    const bool avx512 = (b & bit_AVX512F) != 0 && (b & bit_AVX512VL) != 0 && (b & bit_AVX512DQ) != 0 && (b & bit_AVX512BW) != 0;

    X86Features features;
    features.avx2 = ymmSaved && sse4 && pclmul && aes && fma && f16c && avx2 && bmi1 && bmi2;
    features.avx512 = features.avx2 && zmmSaved && avx512;
    return features;
}
#endif

struct Table
{
    // Four is the x86 case, the largest; one more entry there needs a larger array.
    CompiledKernel kernels[4];
    int size = 0;
    int fastest = 0;
};

Table makeTable()
{
    Table t;
    // Runs everywhere and sits at index 0, so the initial value of fastest already names a usable
    // kernel.
    t.kernels[t.size++] = { "scalar", scalar, true };
#if ZELVORA_X86_KERNELS
    const auto x86 = detectX86();
    t.kernels[t.size++] = { "x86-64 baseline", baseline::run, true };
    t.kernels[t.size++] = { "AVX2+FMA", avx2::run, x86.avx2 };
    t.kernels[t.size++] = { "AVX-512", avx512::run, x86.avx512 };
#elif defined(__aarch64__)
    t.kernels[t.size++] = { "NEON", baseline::run, true };
#else
    t.kernels[t.size++] = { "portable", baseline::run, true };
#endif
    // The widest set this CPU runs: later entries are wider.
    for (int i = 0; i < t.size; ++i)
        if (t.kernels[i].runsHere)
            t.fastest = i;
    return t;
}

const Table& table()
{
    static const Table t = makeTable();
    return t;
}
} // namespace

int numCompiledKernels() { return table().size; }
// The index is not checked, and entries with runsHere false are returned too, so look at the flag
// before calling run.
const CompiledKernel& compiledKernel (int index) { return table().kernels[index]; }
const CompiledKernel& fastestKernel() { return table().kernels[table().fastest]; }
} // namespace tone

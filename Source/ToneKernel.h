#pragma once

// The generator's inner loop, for a whole block: each channel's sample is the sine of its phase,
// converted to float, times the gain. Compiled once for each instruction set the build targets; the
// processor takes the fastest this CPU runs.
namespace tone
{
// left[i] = float (sin (phasesLeft[i])) * gains[i], and likewise right, for 0 <= i < n.
using Kernel = void (*) (const double* phasesLeft, const double* phasesRight, const float* gains, float* left, float* right, int n);

struct CompiledKernel
{
    const char* name;
    Kernel run;
    bool runsHere; // this CPU (and its operating system) has every instruction the kernel uses
};

// Every kernel in this build, the reference ("scalar": the C library's sine) first.
int numCompiledKernels();
const CompiledKernel& compiledKernel (int index);

// The fastest kernel this CPU runs.
const CompiledKernel& fastestKernel();

// The vectorised kernels, each compiled in a file of its own with its instruction set's flags.
#if ZELVORA_X86_KERNELS
namespace avx512
{
void run (const double*, const double*, const float*, float*, float*, int);
}
namespace avx2
{
void run (const double*, const double*, const float*, float*, float*, int);
}
#endif
namespace baseline
{
void run (const double*, const double*, const float*, float*, float*, int);
}
} // namespace tone

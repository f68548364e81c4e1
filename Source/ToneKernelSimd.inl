// The vectorised kernel. Each ToneKernel<set>.cpp includes this once, compiled with the flags of its
// instruction set, so Highway's static target is that set; ZELVORA_KERNEL names its namespace.
// Nothing but Highway (and the kernel's declarations) is included here: an inline function from
// another header, compiled with these flags, could be the copy the linker keeps for code that runs on
// any CPU.
#include "ToneKernel.h"

#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>

// A flag lost from the file's options would quietly make it a slower kernel under the same name.
#if defined(ZELVORA_KERNEL_TARGET) && HWY_TARGET != ZELVORA_KERNEL_TARGET
#    error "this kernel's file is not compiled for its instruction set"
#endif

// Highway's operations carry their target's attributes; code calling them must carry them too.
HWY_BEFORE_NAMESPACE();
namespace tone::ZELVORA_KERNEL
{
namespace hn = hwy::HWY_NAMESPACE;

void run (const double* phasesLeft, const double* phasesRight, const float* gains, float* left, float* right, int n)
{
    const hn::ScalableTag<double> d;
    const hn::Rebind<float, decltype (d)> f;
    const auto lanes = static_cast<int> (hn::Lanes (d));

    // Sine in double precision, then rounded to float and scaled, exactly as the scalar path does.
    const auto write = [&] (const double* pl, const double* pr, const float* g, float* l, float* r) {
        const auto gain = hn::LoadU (f, g);
        hn::StoreU (hn::Mul (hn::DemoteTo (f, hn::Sin (d, hn::LoadU (d, pl))), gain), f, l);
        hn::StoreU (hn::Mul (hn::DemoteTo (f, hn::Sin (d, hn::LoadU (d, pr))), gain), f, r);
    };

    int i = 0;
    for (; i + lanes <= n; i += lanes)
        write (phasesLeft + i, phasesRight + i, gains + i, left + i, right + i);

    if (i < n)
    {
        // The last few samples through one more full vector, padded with zeros.
        constexpr int maxLanes = HWY_MAX_BYTES / sizeof (double);
        double pl[maxLanes] = {}, pr[maxLanes] = {};
        float g[maxLanes] = {}, l[maxLanes] = {}, r[maxLanes] = {};
        for (int j = 0; i + j < n; ++j)
        {
            pl[j] = phasesLeft[i + j];
            pr[j] = phasesRight[i + j];
            g[j] = gains[i + j];
        }
        write (pl, pr, g, l, r);
        for (int j = 0; i + j < n; ++j)
        {
            left[i + j] = l[j];
            right[i + j] = r[j];
        }
    }
}
} // namespace tone::ZELVORA_KERNEL
HWY_AFTER_NAMESPACE();

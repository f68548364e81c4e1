// Compiles the shared kernel source for Highway's AVX2 target, under avx2.
#define ZELVORA_KERNEL_TARGET HWY_AVX2
#define ZELVORA_KERNEL avx2
#include "ToneKernelSimd.inl"

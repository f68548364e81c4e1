// Compiles the shared kernel source for Highway's AVX3 target, under avx512.
#define ZELVORA_KERNEL_TARGET HWY_AVX3
#define ZELVORA_KERNEL avx512
#include "ToneKernelSimd.inl"

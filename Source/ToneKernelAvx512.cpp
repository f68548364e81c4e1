#define ZELVORA_KERNEL avx512
#include "ToneKernelSimd.inl"

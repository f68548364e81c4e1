#define ZELVORA_KERNEL avx2
#include "ToneKernelSimd.inl"

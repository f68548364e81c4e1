// Compiles the shared kernel source under baseline, choosing no target itself.
#define ZELVORA_KERNEL baseline
#include "ToneKernelSimd.inl"

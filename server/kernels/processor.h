// Which versions of the pixel kernels this processor runs. A kernel with a
// vector version builds it with QV_TARGET_AVX512VBMI, a per-function target,
// so that the rest of the build stays baseline x86-64, and runs it only where
// kernelVersionAvailable says so.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QV_AVX512VBMI_KERNELS 1
#define QV_TARGET_AVX512VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#endif

namespace qv {

// Plain is the loop every vector version must match byte for byte.
enum class KernelVersion { Plain, Avx512Vbmi };

// Plain always; the vector version where the processor has its instructions.
bool kernelVersionAvailable(KernelVersion version);

// The version the kernels run on this processor, decided once.
KernelVersion fastestKernelVersion();

}  // namespace qv

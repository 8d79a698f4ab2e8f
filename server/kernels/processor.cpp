// The processor check behind every kernel's choice of version.
#include "kernels/processor.h"

namespace qv {

namespace {

bool processorHasAvx512Vbmi()
{
#ifdef QV_AVX512VBMI_KERNELS
    // The check may run in another file's static set-up, before libgcc's
    // constructor has read the processor's features.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
#else
    return false;
#endif
}

}  // namespace

KernelVersion fastestKernelVersion()
{
    static const KernelVersion fastest = processorHasAvx512Vbmi() ? KernelVersion::Avx512Vbmi
                                                                  : KernelVersion::Plain;
    return fastest;
}

bool kernelVersionAvailable(KernelVersion version)
{
    return version == KernelVersion::Plain || fastestKernelVersion() == KernelVersion::Avx512Vbmi;
}

}  // namespace qv

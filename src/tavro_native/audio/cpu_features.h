#pragma once

// Processor features the audio kernels choose their widest form by. Every form gives the same
// values; tests turn the wide forms off to check the narrower ones on a processor that has both.

#include <atomic>

// Compiles a kernel for AVX2 alone; it is called only where HasAvx2() holds.
#define TAVRO_AVX2 __attribute__((target("avx2")))

namespace AudioCore {

inline std::atomic<bool>& WideVectorsAllowed() {
    static std::atomic<bool> allowed{true};
    return allowed;
}

inline bool HasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has && WideVectorsAllowed().load(std::memory_order_relaxed);
#else
    return false;
#endif
}

}  // namespace AudioCore

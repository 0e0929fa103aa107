#pragma once

// Processor features the audio kernels choose their widest form by. Every form gives the same values.

namespace AudioCore {

inline bool HasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

}  // namespace AudioCore

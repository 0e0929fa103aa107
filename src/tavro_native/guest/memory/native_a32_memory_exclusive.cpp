// The exclusive monitor and the swap. The reservation is global: its token is the write generation,
// so any write step anywhere in guest memory between the load and the store loses it.

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {

bool NativeA32Memory::LoadExclusive(std::uint32_t address, std::uint8_t size, std::uint64_t* value,
                                    std::uint64_t* token, std::uint32_t* fault) {
    if (token == nullptr) {
        return false;
    }
    if (!ReadSized(address, size, value, fault)) {
        return false;
    }
    *token = write_generation_;
    return true;
}

std::uint8_t NativeA32Memory::StoreExclusive(std::uint32_t address, std::uint8_t size, std::uint64_t value,
                                             std::uint64_t token, std::uint32_t* fault) {
    if (token != write_generation_) {
        return tavro::recomp::a32::kStoreExclusiveLost;
    }
    return WriteSized(address, size, value, fault) ? tavro::recomp::a32::kStoreExclusiveStored
                                                   : tavro::recomp::a32::kStoreExclusiveFault;
}

bool NativeA32Memory::AtomicSwap(std::uint32_t address, std::uint8_t size, std::uint32_t value,
                                 std::uint32_t* old, std::uint32_t* fault) {
    if (old == nullptr) {
        return false;
    }
    std::uint64_t previous = 0;
    if (!ReadSized(address, size, &previous, fault) || !WriteSized(address, size, value, fault)) {
        return false;
    }
    *old = static_cast<std::uint32_t>(previous);
    return true;
}

}  // namespace TavroNativeGame

#pragma once

#include <cstdint>

namespace tavro::recomp::a32 {

// Abstract guest memory bus. The order of the virtual operations is part of the title code module
// contract: the module receives the memory object itself and reaches it only through this table.
// Only the 32-bit read and write must be supplied; 8- and 16-bit accesses default to operations
// built on them, and the 64-bit, exclusive and swap operations default to refusing. A fault pointer
// may be null; when given, a refused access stores its guest address there.
class MemoryBus {
public:
    virtual ~MemoryBus();

    virtual bool Read32(std::uint32_t address, std::uint32_t* out) = 0;
    virtual bool Write32(std::uint32_t address, std::uint32_t value) = 0;
    virtual bool Read8(std::uint32_t address, std::uint8_t* out);
    virtual bool Read16(std::uint32_t address, std::uint16_t* out);
    virtual bool Write8(std::uint32_t address, std::uint8_t value);
    virtual bool Write16(std::uint32_t address, std::uint16_t value);
    virtual bool Read64(std::uint32_t address, std::uint64_t* out, std::uint32_t* fault);
    virtual bool Write64(std::uint32_t address, std::uint64_t value, std::uint32_t* fault);
    virtual bool LoadExclusive(std::uint32_t address, std::uint8_t size, std::uint64_t* value,
                               std::uint64_t* token, std::uint32_t* fault);
    // 0 stored, 1 lost (the monitor no longer holds), 2 fault.
    virtual std::uint8_t StoreExclusive(std::uint32_t address, std::uint8_t size, std::uint64_t value,
                                        std::uint64_t token, std::uint32_t* fault);
    virtual bool AtomicSwap(std::uint32_t address, std::uint8_t size, std::uint32_t value,
                            std::uint32_t* old, std::uint32_t* fault);
};

inline constexpr std::uint8_t kStoreExclusiveStored = 0;
inline constexpr std::uint8_t kStoreExclusiveLost = 1;
inline constexpr std::uint8_t kStoreExclusiveFault = 2;

}  // namespace tavro::recomp::a32

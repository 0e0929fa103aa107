#pragma once

#include <cstdint>
#include <vector>

#include "tavro_native/guest/memory_bus.h"

namespace TavroNativeGame::InteriorSun {

// A read-only bus over one file's bytes: address a is byte a. Lets the guest-memory room readers run
// over info files.
class FileMemory final : public tavro::recomp::a32::MemoryBus {
public:
    explicit FileMemory(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    ~FileMemory() override;

    bool Read32(std::uint32_t address, std::uint32_t* out) override;
    bool Write32(std::uint32_t address, std::uint32_t value) override;
    bool Read8(std::uint32_t address, std::uint8_t* out) override;

    std::size_t Size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace TavroNativeGame::InteriorSun

#pragma once

// The capture's reader over the session's guest memory: one ReadBytes per row, so a row is read whole
// from one mapped region or not at all.

#include <cstdint>

#include "tavro_native/ui/ui_state_capture.h"

namespace TavroNativeGame {

class NativeA32Memory;

class NativeA32UiMemoryReader final : public tavro::ui::GuestMemoryReader {
public:
    explicit NativeA32UiMemoryReader(const NativeA32Memory& memory) : memory_(&memory) {}
    // False for a null destination with a nonzero size; true at once for size 0.
    bool Read(std::uint32_t guestAddress, void* destination, std::uint64_t size) const override;

private:
    const NativeA32Memory* memory_;
};

}  // namespace TavroNativeGame

#include "tavro_native/guest/auxiliary/native_span_helpers.h"

#include <cstring>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {
namespace {

bool WithinOnePage(std::uint32_t address, std::uint64_t length) {
    return NativeA32Memory::kPageSize - (address & (NativeA32Memory::kPageSize - 1)) >= length;
}

}  // namespace

bool NativeSpanWritable(const NativeA32Memory& memory, std::uint32_t address, std::uint64_t length) {
    if (!memory.WriteTraceFingerprintEnabled() && WithinOnePage(address, length) && memory.HasFastWriteBase(address)) {
        return true;
    }
    return memory.IsWritable(address, length);
}

bool NativeReadBytes(const NativeA32Memory& memory, std::uint32_t address, std::span<std::uint8_t> out) {
    // A page with a fast read pointer is neither watched nor waiting for deferred bytes, so the
    // direct copy skips nothing the general read would do.
    if (!out.empty() && WithinOnePage(address, out.size()) && memory.HasFastReadBase(address)) {
        const NativeA32Memory::Region* region = memory.FindRegion(address, out.size());
        if (region != nullptr) {
            std::memcpy(out.data(), region->bytes.data() + (address - region->base), out.size());
            return true;
        }
    }
    return memory.ReadBytes(address, out);
}

bool NativeWriteBytes(NativeA32Memory& memory, std::uint32_t address, std::span<const std::uint8_t> in) {
    if (!in.empty() && WithinOnePage(address, in.size()) && memory.HasFastWriteBase(address) &&
        !memory.WriteTraceFingerprintEnabled()) {
        NativeA32Memory::Region* region = memory.FindRegion(address, in.size());
        if (region != nullptr) {
            std::memcpy(region->bytes.data() + (address - region->base) + 1, in.data() + 1, in.size() - 1);
            // The typed write of the first byte takes the fast page path, which performs the page's
            // one generation step exactly as every other write to it does.
            return memory.WriteFast<std::uint8_t>(address, in[0], nullptr);
        }
    }
    return memory.WriteBytes(address, in);
}

}  // namespace TavroNativeGame

/*
 * Resolves the references in display lists to bounded memory. Host buffers are registered by start
 * address and may also be bound to a segment; SegAddr turns a segmented address into a pointer
 * plus the bytes left behind it, and SegString builds on that for text. Resources come from the
 * manager by path or checksum, and ResourceBytes gives them the same reference form. Failures come
 * back as an empty optional, null or false, so callers must test before use.
 */
#include <cstring>
#include <functional>

#include <spdlog/spdlog.h>

#include "fast/interpreter/interpreter.h"
#include "vorn/Context.h"
#include "vorn/resource/Resource.h"
#include "vorn/resource/ResourceManager.h"

// Words of a display list are never host addresses: every reference resolves into a buffer this
// interpreter knows, and every access is checked against that buffer's size.

namespace Fast {

// Keeps the pointer and size, not the bytes, so the caller must unregister the buffer before
// freeing it. Registering the same start again replaces the size.
void Interpreter::RegisterBuffer(const void* data, std::size_t size) {
    if (data == nullptr) return;
    mKnownBuffers[static_cast<const std::uint8_t*>(data)] = size;
}

// Only the exact registered start is accepted; an address further inside the buffer finds nothing.
void Interpreter::UnregisterBuffer(const void* data) {
    const auto known = mKnownBuffers.find(static_cast<const std::uint8_t*>(data));
    if (known == mKnownBuffers.end()) return;
    // The rasteriser's state outlives frames: what it still points at inside the buffer goes with it.
    const std::uint8_t* start = known->first;
    const std::uint8_t* end = start + known->second;
    const auto inside = [&](const std::uint8_t* address) {
        // std::less gives a total order even for pointers into unrelated objects, which the plain
        // operators do not promise. The end is exclusive.
        return address != nullptr && std::less_equal<>{}(start, address) && std::less<>{}(address, end);
    };
    if (inside(mRdp->texture_image.address)) mRdp->texture_image = {};
    for (RDP::LoadedTexture& slot : mRdp->loaded_textures) {
        if (inside(slot.address)) slot = {};
    }
    mKnownBuffers.erase(known);
    for (GfxBuffer& segment : mSegmentTable) {
        // A segment backed by a resource stays, even at the same address, because the resource
        // owns those bytes.
        if (segment.data == data && segment.resource == nullptr) segment = {};
    }
}

// A null pointer empties the segment and counts as success; the buffer it held stays registered.
bool Interpreter::SetSegment(std::uint32_t segment, const void* data, std::size_t size) {
    if (segment >= kSegmentCount) return false;
    if (data == nullptr) {
        mSegmentTable[segment] = {};
        return true;
    }
    RegisterBuffer(data, size);
    mSegmentTable[segment] = {static_cast<const std::uint8_t*>(data), size, nullptr};
    return true;
}

std::optional<Interpreter::GfxBuffer> Interpreter::KnownBufferAt(std::uint64_t address) const {
    // The address is only a key here, compared with the registered starts and never read through.
    const auto found = mKnownBuffers.find(reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(address)));
    if (found == mKnownBuffers.end()) return std::nullopt;
    return GfxBuffer{found->first, found->second, nullptr};
}

std::optional<Interpreter::GfxRef> Interpreter::SegAddr(std::uint64_t address, std::size_t bytes,
                                                        const char* command) {
    // The lowest bit marks a segmented address and is not part of the offset: 0x06001235 means
    // segment 6, offset 0x1234.
    if ((address & 1) == 0) {
        SPDLOG_ERROR("{}: 0x{:X} is not a segmented address; refused", command, address);
        return std::nullopt;
    }
    // The shift is not masked, so stray high bits give a segment number out of range and are
    // refused.
    const std::uint64_t segment = address >> 24;
    const std::size_t offset = static_cast<std::size_t>(address & 0xFFFFFE);
    if (segment >= kSegmentCount || mSegmentTable[segment].data == nullptr) {
        SPDLOG_ERROR("{}: 0x{:X} names segment {}, which holds no buffer; refused", command, address, segment);
        return std::nullopt;
    }
    const GfxBuffer& buffer = mSegmentTable[segment];
    // The offset is tested first so that the subtraction cannot wrap. With 0x2000 bytes held and
    // offset 0x1234, 0xDCC are available.
    if (offset > buffer.size || buffer.size - offset < bytes) {
        SPDLOG_ERROR("{}: 0x{:X} reaches past its buffer ({} bytes at offset {}, {} held); refused", command, address,
                     bytes, offset, buffer.size);
        return std::nullopt;
    }
    return GfxRef{buffer.data + offset, buffer.size - offset, buffer.resource};
}

std::optional<std::string> Interpreter::SegString(std::uint64_t address, const char* command) {
    const std::optional<GfxRef> ref = SegAddr(address, 1, command);
    if (!ref) return std::nullopt;
    // The search stops at the end of the buffer. A terminator in the first byte gives an empty
    // string, not a failure.
    const void* end = std::memchr(ref->data, 0, ref->available);
    if (end == nullptr) {
        SPDLOG_ERROR("{}: the text at 0x{:X} is not ended within its buffer; refused", command, address);
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(ref->data), static_cast<const std::uint8_t*>(end) - ref->data);
}

namespace {

// Null while no context exists, which both loaders below turn into a null resource.
std::shared_ptr<Vorn::ResourceManager> Resources() {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    return context != nullptr ? context->GetResourceManager() : nullptr;
}

}  // namespace

std::shared_ptr<Vorn::IResource> Interpreter::LoadResourceByPath(const std::string& path) {
    const std::shared_ptr<Vorn::ResourceManager> resources = Resources();
    return resources != nullptr ? resources->LoadResource(path) : nullptr;
}

std::shared_ptr<Vorn::IResource> Interpreter::LoadResourceByCrc(std::uint64_t crc) {
    const std::shared_ptr<Vorn::ResourceManager> resources = Resources();
    return resources != nullptr ? resources->LoadResource(crc) : nullptr;
}

std::optional<Interpreter::GfxRef> Interpreter::ResourceBytes(const std::shared_ptr<Vorn::IResource>& resource) {
    if (resource == nullptr) return std::nullopt;
    const auto* data = static_cast<const std::uint8_t*>(resource->GetRawPointer());
    if (data == nullptr) return std::nullopt;
    // The resource travels with its bytes, so whoever keeps the reference can also hold on to
    // their owner.
    return GfxRef{data, resource->GetPointerSize(), resource};
}

}  // namespace Fast

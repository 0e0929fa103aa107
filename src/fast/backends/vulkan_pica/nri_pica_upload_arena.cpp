/*
 * Keeps one uniform and one vertex/index buffer mapped for upload, copies the ranges a draw needs
 * into them and flushes both. Configure must succeed before Copy, which refuses to run without
 * both mappings. The buffers, their mappings and the kit interface that made them live and die
 * together: Shutdown returns the arena to its empty state, and Configure goes through it before
 * building new buffers.
 */
#include "fast/backends/vulkan_pica/nri_pica_upload_arena.h"

#include <limits>
#include <utility>

#include "fast/backends/vulkan_pica/pica_nri_upload_copy.h"
#include "fast/nri/nri.h"

namespace Fast::Renderer3ds {
namespace {

constexpr std::uint64_t kBufferAlignment = 256;
// The largest size whose round-up to 256 still fits in 64 bits.
constexpr std::uint64_t kLargestSize = std::numeric_limits<std::uint64_t>::max() - 256;

// Rounds up to the next multiple of 256: 300 gives 555 / 256 = 2, so 512, while 256 stays 256.
// Callers must keep bytes at or below kLargestSize or the sum could wrap.
constexpr std::uint64_t Rounded(std::uint64_t bytes) {
    return (bytes + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
}

bool CreateMapped(const nri::CoreInterface& core, nri::Device& device, std::uint64_t bytes,
                  nri::BufferUsageBits usage, nri::Buffer*& buffer, std::uint8_t*& mapping) {
    const nri::BufferDesc desc{Rounded(bytes), 0, usage};
    if (core.CreateCommittedBuffer(&device, nri::MemoryLocation::HOST_UPLOAD, 0.0f, desc, buffer) !=
        nri::Result::SUCCESS) {
        buffer = nullptr;
        return false;
    }
    mapping = static_cast<std::uint8_t*>(core.MapBuffer(*buffer, 0, bytes));
    return mapping != nullptr;
}

// Mapping the whole buffer again and unmapping it at once makes the kit flush what was written.
void Flush(const nri::CoreInterface& core, nri::Buffer& buffer, std::uint64_t capacity) {
    if (core.MapBuffer(buffer, 0, Rounded(capacity)) != nullptr) core.UnmapBuffer(buffer);
}

}  // namespace

NriPicaUploadArena::~NriPicaUploadArena() { Release(); }

bool NriPicaUploadArena::Configure(const nri::CoreInterface& core, nri::Device& device,
                                   std::uint64_t uniform_bytes, std::uint64_t vertex_bytes) {
    if (uniform_bytes == 0 || vertex_bytes == 0 || uniform_bytes > kLargestSize || vertex_bytes > kLargestSize) {
        return false;
    }
    if (Matches(uniform_bytes, vertex_bytes)) return true;
    // The old buffers must go while core_ still names the interface that created them, so this
    // comes before the assignment below.
    Shutdown();
    // Set before any creation, because Release does nothing without it and a uniform buffer would
    // leak when the vertex buffer fails.
    core_ = &core;
    if (!CreateMapped(core, device, uniform_bytes,
                      nri::BufferUsage::CONSTANT_BUFFER | nri::BufferUsage::SHADER_RESOURCE_STORAGE, uniform_buffer_,
                      uniform_mapping_) ||
        !CreateMapped(core, device, vertex_bytes, nri::BufferUsage::VERTEX_BUFFER | nri::BufferUsage::INDEX_BUFFER,
                      vertex_buffer_, vertex_mapping_)) {
        Shutdown();
        return false;
    }
    uniform_capacity_ = uniform_bytes;
    vertex_capacity_ = vertex_bytes;
    return true;
}

// Compares the requested sizes, not the rounded ones: 300 and 400 both occupy 512 bytes but do not
// match.
bool NriPicaUploadArena::Matches(std::uint64_t uniform_bytes, std::uint64_t vertex_bytes) const {
    return uniform_buffer_ != nullptr && vertex_buffer_ != nullptr && uniform_mapping_ != nullptr &&
           vertex_mapping_ != nullptr && uniform_capacity_ == uniform_bytes && vertex_capacity_ == vertex_bytes;
}

bool NriPicaUploadArena::Copy(std::span<const std::uint8_t> uniform_source,
                              std::span<const PicaNriUploadRange> uniform_ranges,
                              std::span<const std::uint8_t> vertex_source,
                              std::span<const PicaNriUploadRange> vertex_ranges, std::uint64_t& copied_bytes) {
    copied_bytes = 0;
    if (uniform_mapping_ == nullptr || vertex_mapping_ == nullptr) return false;
    std::uint64_t uniform = 0;
    std::uint64_t vertex = 0;
    // The last test keeps the sum of both byte counts from wrapping; on any failure the caller
    // sees the 0 stored above.
    if (!CopyPicaNriUploadRanges(uniform_source, {uniform_mapping_, uniform_capacity_}, uniform_ranges, &uniform) ||
        !CopyPicaNriUploadRanges(vertex_source, {vertex_mapping_, vertex_capacity_}, vertex_ranges, &vertex) ||
        uniform > std::numeric_limits<std::uint64_t>::max() - vertex) {
        return false;
    }
    // Flushing waits until both sides have copied, and covers each whole buffer whatever ranges
    // were written.
    Flush(*core_, *uniform_buffer_, uniform_capacity_);
    Flush(*core_, *vertex_buffer_, vertex_capacity_);
    copied_bytes = uniform + vertex;
    return true;
}

// Release needs the pointers, so they are cleared after it; with core_ null, a repeated call or
// the destructor then does nothing.
void NriPicaUploadArena::Shutdown() {
    Release();
    core_ = nullptr;
    uniform_buffer_ = nullptr;
    vertex_buffer_ = nullptr;
    uniform_mapping_ = nullptr;
    vertex_mapping_ = nullptr;
    uniform_capacity_ = 0;
    vertex_capacity_ = 0;
}

// Leaves the fields as they are, so a caller must clear them or be ending the object, otherwise
// the same buffers would be destroyed twice.
void NriPicaUploadArena::Release() {
    if (core_ == nullptr) return;
    for (auto [buffer, mapping] : {std::pair{uniform_buffer_, uniform_mapping_}, std::pair{vertex_buffer_, vertex_mapping_}}) {
        if (buffer == nullptr) continue;
        // A buffer whose mapping failed has a null mapping and is destroyed without an unmap.
        if (mapping != nullptr) core_->UnmapBuffer(*buffer);
        core_->DestroyBuffer(buffer);
    }
}

}  // namespace Fast::Renderer3ds

#pragma once

#include <cstdint>
#include <span>

#include "fast/backends/vulkan_pica/pica_nri_upload_range.h"

namespace nri {
struct Buffer;
struct CoreInterface;
struct Device;
}  // namespace nri

namespace Fast::Renderer3ds {

// One draw's uniform and vertex buffers mirrored in two host-visible kit buffers that stay mapped; only
// the ranges a draw uses are copied. Kept per frame slot and reconfigured only when the sizes change.
class NriPicaUploadArena {
public:
    NriPicaUploadArena() = default;
    ~NriPicaUploadArena();
    NriPicaUploadArena(const NriPicaUploadArena&) = delete;
    NriPicaUploadArena& operator=(const NriPicaUploadArena&) = delete;

    // Sizes of 0 or above 2^64 - 257 are refused without change; equal sizes keep the buffers; a failure
    // after that leaves the arena empty.
    bool Configure(const nri::CoreInterface& core, nri::Device& device, std::uint64_t uniform_bytes,
                   std::uint64_t vertex_bytes);
    bool Matches(std::uint64_t uniform_bytes, std::uint64_t vertex_bytes) const;
    // Each side all or nothing; when the vertex side fails the uniform bytes have already been written.
    bool Copy(std::span<const std::uint8_t> uniform_source, std::span<const PicaNriUploadRange> uniform_ranges,
              std::span<const std::uint8_t> vertex_source, std::span<const PicaNriUploadRange> vertex_ranges,
              std::uint64_t& copied_bytes);
    nri::Buffer* UniformBuffer() const { return uniform_buffer_; }
    nri::Buffer* VertexBuffer() const { return vertex_buffer_; }
    void Shutdown();

private:
    void Release();

    const nri::CoreInterface* core_ = nullptr;
    nri::Buffer* uniform_buffer_ = nullptr;
    nri::Buffer* vertex_buffer_ = nullptr;
    std::uint8_t* uniform_mapping_ = nullptr;
    std::uint8_t* vertex_mapping_ = nullptr;
    std::uint64_t uniform_capacity_ = 0;
    std::uint64_t vertex_capacity_ = 0;
};

}  // namespace Fast::Renderer3ds

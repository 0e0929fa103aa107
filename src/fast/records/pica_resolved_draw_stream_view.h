#pragma once

// The frame's resolved draws as the passes after the scene frame read them: the frame number, the
// draw records and the vertex bindings they point into. Passed by value; valid while the scene frame
// that made it keeps its records.

#include <cstdint>
#include <span>

namespace Fast::Renderer3ds {

struct PicaResolvedDrawRecord;
struct PicaSceneVertexBufferBinding;

struct PicaResolvedDrawStreamView {
    static constexpr std::uint32_t kLayoutVersion = 9;

    std::uint32_t layout_version = kLayoutVersion;
    std::uint64_t frame_id = 0;
    std::span<const PicaResolvedDrawRecord> draws;
    std::span<const PicaSceneVertexBufferBinding> vertex_bindings;
};

}  // namespace Fast::Renderer3ds

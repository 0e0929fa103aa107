#pragma once

// The per-frame record of every guest draw that reached the scene, read back by the shadow, grass,
// scene-publication and diagnostics passes later in the same host frame. The shader and vertex-layout
// catalogues the records point into live across frames; an entry no record used for more than the
// eviction window goes at a frame start, when the previous frame's records are gone. Render thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "fast/backends/vulkan_pica/pica_resolved_draw_record.h"
#include "fast/backends/vulkan_pica/pica_scene_draw_record_desc.h"
#include "fast/records/pica_frame_temporal_sample.h"
// The stream view moved to the shared records; this header still provides it.
#include "fast/records/pica_resolved_draw_stream_view.h"
#include "fast/records/pica_scene_frame_stats.h"

namespace Fast::Tavro {

enum class PicaSceneRecordStatus : std::uint8_t {
    Recorded = 0,
    FrameInactive = 1,
    MissingShaderSource = 2,
    ShaderIdentityConflict = 3,
    InvalidTextureBinding = 4,
    MissingVertexLayout = 5,
    InvalidUniformRange = 6,
    InvalidGeometryRange = 7,
    UnresolvedRasterState = 8,
    UnresolvedTargetState = 9,
    UnresolvedMaterialState = 10,
    VertexBindingOverflow = 11,
};

// The diagnostics key of every u32 field fed at frame end, in field order (the two caster counters go
// to the directional shadow report instead).
std::span<const char* const> PicaSceneFrameStatKeys();

class PicaSceneFrame {
public:
    static constexpr std::uint64_t kMaximumVertexBindings = 0xFFFFFFFFull;
    // Catalogue entries no draw used for more than this many frames are evicted at BeginFrame.
    static constexpr std::uint64_t kDefaultCatalogEvictionFrames = 240;

    // `vertexBindingLimit` caps the frame's vertex bindings below the u32 slice range.
    explicit PicaSceneFrame(std::uint64_t vertexBindingLimit = kMaximumVertexBindings);
    ~PicaSceneFrame();
    PicaSceneFrame(PicaSceneFrame&&) noexcept;
    PicaSceneFrame& operator=(PicaSceneFrame&&) noexcept;
    PicaSceneFrame(const PicaSceneFrame&) = delete;
    PicaSceneFrame& operator=(const PicaSceneFrame&) = delete;

    void BeginFrame(std::uint32_t frameSlot, std::uint64_t frameId);
    // Below two frames counts as two.
    void SetCatalogEvictionFrames(std::uint64_t frames);
    // Stored only while active and when the sample is available.
    bool SetTemporalSample(const Renderer3ds::PicaFrameTemporalSample& sample);
    // A refused draw leaves nothing in the frame but the rejected-draw count.
    PicaSceneRecordStatus Record(const PicaSceneDrawRecordDesc& desc);
    void Reset();

    bool Active() const;
    std::uint32_t FrameSlot() const;
    std::uint64_t FrameId() const;
    const Renderer3ds::PicaFrameTemporalSample& TemporalSample() const;
    // Valid until the next Record, BeginFrame or Reset.
    std::span<const Renderer3ds::PicaResolvedDrawRecord> Draws() const;
    Renderer3ds::PicaResolvedDrawStreamView ResolvedDrawStream() const;
    // Empty when the record's slice does not lie in this frame's bindings.
    std::span<const Renderer3ds::PicaSceneVertexBufferBinding> VertexBindings(
        const Renderer3ds::PicaResolvedDrawRecord& record) const;
    bool DirectionalShadowCaster(std::uint64_t index) const;
    bool HasSceneDrawOnColorTarget(std::uint32_t colorAddress) const;
    PicaSceneFrameStats Stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro

#pragma once

// The native PICA half's record and its helpers; private to this backend.

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fast/backends/opengl/gfx_rendering_api_ogl.h"
#include "fast/pica/pica_composition_schedule.h"
#include "fast/pica/pica_geometry_registry.h"
#include "fast/pica/pica_nri_vertex_layout.h"
#include "fast/records/pica_draw_view.h"
#include "fast/records/pica_memory_fill_view.h"

namespace Fast {

struct PicaGlSourceIdentity {
    std::uint64_t firstHash = 0;
    std::uint64_t secondHash = 0;
    std::uint64_t byteLength = 0;
    auto Tie() const { return std::tie(firstHash, secondHash, byteLength); }
};

struct PicaGlShaderKey {
    PicaGlSourceIdentity vertex;
    PicaGlSourceIdentity fragment;
    bool operator<(const PicaGlShaderKey& other) const {
        return std::tuple_cat(vertex.Tie(), fragment.Tie()) < std::tuple_cat(other.vertex.Tie(), other.fragment.Tie());
    }
};

struct PicaGlProgram {
    std::uint32_t program = 0;
};

struct PicaGlTargetKey {
    std::uint64_t targetNamespace = 0;
    std::uint32_t colorAddress = 0;
    std::uint32_t depthAddress = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t colorFormat = 0;
    std::uint8_t depthFormat = 0;
    bool operator<(const PicaGlTargetKey& o) const {
        return std::tie(targetNamespace, colorAddress, depthAddress, width, height, colorFormat, depthFormat) <
               std::tie(o.targetNamespace, o.colorAddress, o.depthAddress, o.width, o.height, o.colorFormat,
                        o.depthFormat);
    }
};

struct PicaGlTarget {
    std::uint64_t lastDrawn = 0;  // the record's draw sequence at the target's latest draw
    std::uint32_t framebuffer = 0;
    std::uint32_t colorTexture = 0;
    std::uint32_t depthStencilRenderbuffer = 0;
    std::uint32_t shadowFramebuffer = 0;
    std::uint32_t shadowTexture = 0;
};

struct PicaGlTextureKey {
    std::uint64_t contentHash = 0;
    std::uint32_t address = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t format = 0;
    std::uint8_t type = 0;
    std::uint8_t wrapS = 0;
    std::uint8_t wrapT = 0;
    std::uint8_t minFilter = 0;
    std::uint8_t magFilter = 0;
    std::uint8_t mipFilter = 0;
    std::int16_t lodBias = 0;
    std::uint8_t minLevel = 0;
    std::uint8_t maxLevel = 0;
    bool operator<(const PicaGlTextureKey& o) const {
        return std::tie(contentHash, address, width, height, format, type, wrapS, wrapT, minFilter, magFilter,
                        mipFilter, lodBias, minLevel, maxLevel) <
               std::tie(o.contentHash, o.address, o.width, o.height, o.format, o.type, o.wrapS, o.wrapT, o.minFilter,
                        o.magFilter, o.mipFilter, o.lodBias, o.minLevel, o.maxLevel);
    }
};

struct PicaGlTexture {
    std::uint32_t texture = 0;
    std::uint32_t internalFormat = 0;
    std::uint64_t bytes = 0;          // decoded bytes of all uploaded levels
    std::uint64_t lastUsedFrame = 0;  // the API object's frame counter at the latest sampling
};

struct PicaGlDisplay {
    std::uint32_t framebuffer = 0;
    std::uint32_t texture = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool valid = false;
};

struct PicaGlGeometryBuffer {
    std::uint32_t buffer = 0;
    std::uint64_t contentVersion = 0;
    std::uint64_t layoutHash = 0;
};

struct PicaGlAttributeBinding {
    std::uint32_t buffer = 0;
    std::uint32_t stride = 0;
    std::uint64_t offset = 0;
    std::uint32_t componentType = 0;  // GL_FLOAT until pointed elsewhere
    std::uint8_t componentCount = 0;
    bool valid = false;
};

struct GfxRenderingAPIOGL::NativePicaState {
    static constexpr std::uint64_t kGeometryRegistryCapacity = 2048;
    static constexpr std::size_t kVertexBindings = 16;
    // Fills that never meet a target must not grow the list (and every draw's walk of it) for ever.
    static constexpr std::size_t kMaxPendingFills = 256;
    // Animated textures make a new key per frame; the oldest sampled ones go beyond these.
    static constexpr std::uint64_t kMaxTextureBytes = std::uint64_t{512} << 20;
    static constexpr std::size_t kMaxLightingLuts = 256;

    NativePicaState();

    std::vector<std::uint64_t> completions;
    Renderer3ds::PicaCompositionSchedule schedule;
    std::map<PicaGlShaderKey, PicaGlProgram> programs;
    std::map<PicaGlTargetKey, PicaGlTarget> targets;
    std::map<PicaGlTextureKey, PicaGlTexture> textures;
    std::map<std::uint64_t, PicaGlTexture> lightingLuts;
    std::map<std::pair<std::uint64_t, std::uint32_t>, PicaGlDisplay> displays;
    std::vector<Renderer3ds::PicaMemoryFillView> pendingFills;
    Tavro::PicaGeometryRegistry geometryRegistry{kGeometryRegistryCapacity};
    std::unordered_map<std::uint64_t, PicaGlGeometryBuffer> geometryBuffers;
    std::vector<Renderer3ds::PicaNriSourceVertexStream> streamScratch;
    std::vector<Renderer3ds::PicaNriSourceVertexAttribute> attributeScratch;
    std::array<std::uint32_t, kVertexBindings> streamingVertexBuffers{};
    std::uint32_t vertexArray = 0;
    std::uint32_t streamingIndexBuffer = 0;
    std::uint32_t vertexUniformBuffer = 0;
    std::uint32_t fragmentUniformBuffer = 0;
    std::uint32_t whiteTexture = 0;
    std::uint32_t emptyShadowTexture = 0;
    std::uint32_t scanoutProgram = 0;
    std::int32_t flipUniformLocation = -1;
    std::uint16_t enabledAttributeMask = 0;
    std::array<std::uint8_t, kVertexBindings> attributeDivisors{};
    std::array<PicaGlAttributeBinding, kVertexBindings> attributeBindings{};
    bool geometryCacheEnabled = true;
    std::uint64_t persistentDraws = 0;
    std::uint64_t streamingDraws = 0;
    std::uint64_t persistentUploads = 0;
    std::uint64_t persistentUploadBytes = 0;
    std::uint64_t streamingUploads = 0;
    std::uint64_t streamingUploadBytes = 0;
    std::uint64_t uniformUploads = 0;
    std::uint64_t uniformUploadBytes = 0;
    // Not in the statistics: bookkeeping of the bounds above and of the transfer source choice.
    std::uint64_t drawSequence = 0;
    std::uint64_t textureBytes = 0;
    std::uint64_t maxTextureBytes = kMaxTextureBytes;  // lowered by tests
    std::uint64_t lightingLutUses = 0;
    std::map<std::uint64_t, std::uint64_t> lightingLutLastUse;  // content hash to use sequence
    std::array<std::vector<std::uint8_t>, kVertexBindings> paddedStreams;  // streaming copies grown to the reads
};

// Where a draw's vertex data lies: the prepared geometry and its buffer, or the streaming buffers.
struct PicaGlGeometrySource {
    const Tavro::PicaPreparedGeometry* geometry = nullptr;  // null when streaming
    std::uint32_t buffer = 0;
};

// The scanout pair that puts display images into the window.
extern const char* const kScanoutVertex;
extern const char* const kScanoutFragment;

// Compiles one stage; throws std::runtime_error carrying the driver's log when it fails.
std::uint32_t CompilePicaGlShader(std::uint32_t stage, std::string_view source);

// The steps of a native draw and the translations they share. The throwing ones throw
// std::runtime_error with the text the draw reports.
std::uint32_t ToPicaGlWrap(std::uint8_t wrap);
// Bytes of one encoded level (each side at least 8 and rounded up to 8); 0 for formats 14 and above.
std::uint64_t PicaEncodedMipSize(std::uint8_t format, std::uint32_t width, std::uint32_t height);
std::uint32_t ToPicaGlBlendFactor(std::uint8_t factor);
// Decodes or finds the draw's textures and lighting table and binds them to units 1 to 3 and 13.
void BindPicaGlTextures(GfxRenderingAPIOGL::NativePicaState& state, const Renderer3ds::PicaDrawView& draw,
                        std::uint64_t frame);
// Validates the bindings and attributes, puts the vertex data into buffers and points the attributes
// at them; the vertex array must be bound.
PicaGlGeometrySource SetUpPicaGlVertexInput(GfxRenderingAPIOGL::NativePicaState& state,
                                            const Renderer3ds::PicaDrawView& draw, std::uint64_t frame);
// The fill's pattern repeated into one word, value byte 0 lowest.
std::uint32_t PicaFillPatternWord(const Renderer3ds::PicaMemoryFillView& fill);
// Applies and removes every pending fill that covers the target's colour or depth buffer.
void ApplyPendingPicaFills(GfxRenderingAPIOGL::NativePicaState& state, const PicaGlTargetKey& key,
                           const PicaGlTarget& target);

}  // namespace Fast

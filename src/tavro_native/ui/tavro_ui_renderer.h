#pragma once

// The interface renderer: draws lists of interface primitives as an overlay with the window's
// rendering API. Guest memory is read only in PrepareTextures (main thread), which also decides which
// textures to free; Stage, ResolveTexture and Render run on the thread that records the frame and
// touch only the backend side.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tavro_native/ui/ui_model.h"
#include "tavro_native/ui/varmo_integrated_ui_runtime.h"

namespace Fast {
class GfxRenderingAPI;
class ShaderProgram;
namespace Tavro {
class TitleRenderBackend;
}
}  // namespace Fast

namespace Tavro::Renderer {

struct UiOverlayViewport {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const UiOverlayViewport&) const = default;
};

// Position in the overlay's normalised device coordinates, texture coordinates 0-1, and a colour
// that multiplies the texel.
struct UiOverlayVertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};

class UiRenderBackend {
public:
    virtual ~UiRenderBackend();
    virtual bool PrepareUiOverlay(const UiOverlayViewport& viewport, std::string* error) = 0;
    virtual bool IsUiFramebufferYInverted() const = 0;
    // 0 on failure.
    virtual std::uint32_t CreateUiTexture(std::span<const std::uint8_t> rgba, std::uint16_t width,
                                          std::uint16_t height, std::string* error) = 0;
    virtual void DeleteUiTexture(std::uint32_t textureId) = 0;
    // Three vertices per triangle; texture 0 draws untextured.
    virtual bool DrawUiTriangles(std::span<const UiOverlayVertex> vertices, std::uint32_t textureId,
                                 std::string* error) = 0;
    // Texel x colour clamped to 0..1 before blending, so an alpha above 1 saturates.
    virtual bool DrawUiTrianglesSaturated(std::span<const UiOverlayVertex> vertices, std::uint32_t textureId,
                                          std::string* error) = 0;
};

}  // namespace Tavro::Renderer

namespace tavro::ui {

// Combiner id pairs of the three interface programs of the rendering API's compatibility path.
constexpr std::uint64_t VarmoUiSolidShaderId0() { return 0x10001000ull; }
constexpr std::uint64_t VarmoUiTexturedShaderId0() { return 0x01080108ull; }
constexpr std::uint64_t VarmoUiShaderId1() { return 0x1ull; }
constexpr std::uint64_t VarmoUiSaturatedShaderId1() { return 0x1ull | 0x1FFFC0000ull; }

class Fast3dUiRenderBackend : public Tavro::Renderer::UiRenderBackend {
public:
    explicit Fast3dUiRenderBackend(Fast::GfxRenderingAPI& api);

    Fast::GfxRenderingAPI& Api() const { return *api_; }

    bool PrepareUiOverlay(const Tavro::Renderer::UiOverlayViewport& viewport, std::string* error) override;
    bool IsUiFramebufferYInverted() const override;
    std::uint32_t CreateUiTexture(std::span<const std::uint8_t> rgba, std::uint16_t width, std::uint16_t height,
                                  std::string* error) override;
    void DeleteUiTexture(std::uint32_t textureId) override;
    bool DrawUiTriangles(std::span<const Tavro::Renderer::UiOverlayVertex> vertices, std::uint32_t textureId,
                         std::string* error) override;
    bool DrawUiTrianglesSaturated(std::span<const Tavro::Renderer::UiOverlayVertex> vertices,
                                  std::uint32_t textureId, std::string* error) override;

    Fast::ShaderProgram* ResolveShader(bool textured, bool saturated, std::string* error);
    bool Draw(std::span<const Tavro::Renderer::UiOverlayVertex> vertices, std::uint32_t textureId, bool saturated,
              std::string* error);

private:
    Fast::GfxRenderingAPI* api_;
    Fast::Tavro::TitleRenderBackend* titleBackend_;
    // Owned by the rendering API's shader cache, which a reset may empty: forgotten at every overlay.
    Fast::ShaderProgram* solid_ = nullptr;
    Fast::ShaderProgram* textured_ = nullptr;
    Fast::ShaderProgram* saturated_ = nullptr;
    std::vector<float> floats_;
};

// The texture key of an identity: its semantic, then "@SSSSSSSS:TTTTTTTT" when either guest address is set.
std::string BuildUiTextureCacheKey(const UiTextureIdentity& identity);
// The identity's key, then "#alpha" for an alpha-only variant; empty for an untextured primitive.
std::string BuildUiPrimitiveTextureKey(const UiPrimitive& primitive);

struct PreparedUiTexture {
    enum Status : std::uint8_t {
        Ready = 0,
        ProviderUnavailable = 1,
        Failed = 2,
        // Over the budget and not drawn lately: the presentation side frees the texture.
        Evicted = 3,
    };
    std::string key;
    std::uint8_t status = Failed;
    bool nativeSemantic = false;  // the semantic begins with "tavro/"
    UiTexturePixels pixels;
    std::string error;
};

// The textures a list of primitives needs, prepared on the main thread.
using UiPreparedTextures = std::vector<PreparedUiTexture>;

// 0 widescreen 1280/3 x 240 with borders; 1 native 400 x 240 with borders; 2 native stretched.
// Other values behave as 0.
using VarmoUiCanvasMode = std::uint8_t;

struct VarmoUiFast3dRendererStats {
    std::uint64_t frames = 0;
    std::uint64_t nonempty_frames = 0;
    std::uint64_t primitives_submitted = 0;
    std::uint64_t primitives_drawn = 0;
    std::uint64_t solid_primitives = 0;
    std::uint64_t textured_primitives = 0;
    std::uint64_t draw_calls = 0;
    std::uint64_t triangles = 0;
    std::uint64_t texture_uploads = 0;
    std::uint64_t texture_cache_hits = 0;
    std::uint64_t native_texture_resolves = 0;
    std::uint64_t native_texture_failures = 0;
    std::uint64_t texture_unavailable = 0;
    std::uint64_t texture_failures = 0;
};

// The viewport a canvas mode fits into a framebuffer of the given size.
Tavro::Renderer::UiOverlayViewport VarmoUiOverlayViewport(std::uint32_t framebufferWidth,
                                                          std::uint32_t framebufferHeight, VarmoUiCanvasMode mode);

// What the renderer keeps of the textures it has uploaded, in bytes of RGBA8 texels; textures drawn
// lately are kept beyond it. Song pictures are the textures that keep arriving (a new key each time
// the song page's texture lands elsewhere in guest memory, 512 KiB each): this holds over a hundred
// of them besides the atlases and pages in use, so going back to a page reads nothing again, while a
// long run stays small beside any device's memory.
constexpr std::uint64_t kUiTextureBudgetBytes = std::uint64_t{64} << 20;
// A texture drawn within this many host frames is never freed: the frames recorded since may still
// be read by the device (two in flight, one with the present worker).
constexpr std::uint64_t kUiTextureFramesInFlight = 3;

class VarmoUiFast3dRenderer {
public:
    struct ResidentTexture {
        std::uint32_t textureId = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
    };
    // A texture key that failed during the last Render, with the message it failed with.
    struct MissingTexture {
        std::string key;
        std::string error;
    };

    VarmoUiFast3dRenderer(Tavro::Renderer::UiRenderBackend& backend, const UiTextureProvider* provider,
                          std::uint64_t textureBudgetBytes = kUiTextureBudgetBytes)
        : backend_(&backend), provider_(provider), budget_(textureBudgetBytes) {}
    ~VarmoUiFast3dRenderer();
    VarmoUiFast3dRenderer(const VarmoUiFast3dRenderer&) = delete;
    VarmoUiFast3dRenderer& operator=(const VarmoUiFast3dRenderer&) = delete;

    // Main thread, once per host frame before its PrepareTextures calls: textures over the budget
    // are freed least recently drawn first, and only once not drawn for kUiTextureFramesInFlight frames.
    void BeginFrame() { ++frame_; }
    UiPreparedTextures PrepareTextures(const std::vector<UiPrimitive>& primitives);
    void Stage(UiPreparedTextures prepared);
    const ResidentTexture* ResolveTexture(const std::string& key, std::string* error);
    // False when a texture was missing (the rest is still drawn) or the backend failed (the frame
    // stops there); LastRenderMissedTexturesOnly tells the two apart.
    bool Render(const std::vector<UiPrimitive>& primitives, std::uint32_t framebufferWidth,
                std::uint32_t framebufferHeight, VarmoUiCanvasMode canvasMode, const UiPreparedTextures& prepared,
                std::string* error);
    void Release();

    // True after a Render whose only fault was missing textures.
    bool LastRenderMissedTexturesOnly() const { return missedTexturesOnly_; }
    // Keys reported for the first time in the last Render; a key is reported once until staged again.
    const std::vector<MissingTexture>& LastMissingTextures() const { return newlyMissing_; }

    const VarmoUiFast3dRendererStats& Stats() const { return stats_; }
    // Texel bytes of the textures resident on the device (presentation thread).
    std::uint64_t ResidentBytes() const { return residentBytes_; }
    const UiTextureProvider* Provider() const { return provider_; }

private:
    // A prepared texture as the main thread accounts for it.
    struct KeptTexture {
        std::uint64_t bytes = 0;
        std::uint64_t lastFrame = 0;  // the last frame whose primitives used it
    };
    void Keep(const PreparedUiTexture& texture);
    void EvictOverBudget(UiPreparedTextures& prepared);
    void DropResident(const std::string& key);

    Tavro::Renderer::UiRenderBackend* backend_;
    const UiTextureProvider* provider_;
    // Main thread: the budget's accounting.
    std::uint64_t budget_;
    std::uint64_t frame_ = 0;
    std::uint64_t keptBytes_ = 0;
    std::unordered_map<std::string, KeptTexture> kept_;
    // Presentation thread.
    std::uint64_t residentBytes_ = 0;
    std::unordered_map<std::string, ResidentTexture> resident_;
    std::unordered_set<std::string> failed_;
    std::unordered_set<std::string> requested_;
    std::unordered_set<std::string> pendingCustom_;
    std::uint64_t lastProviderRevision_ = 0;
    std::unordered_map<std::string, PreparedUiTexture> staged_;
    VarmoUiFast3dRendererStats stats_;
    bool missedTexturesOnly_ = false;
    std::vector<MissingTexture> newlyMissing_;
    std::vector<const UiPrimitive*> order_;
    std::vector<Tavro::Renderer::UiOverlayVertex> vertices_;
};

}  // namespace tavro::ui

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>
#include <utility>

#include "fast/rendering/gfx_rendering_types.h"
#include "fast/rendering/pica_render_backend.h"

namespace Fast {

struct PixelDepthPointHash {
    std::size_t operator()(const std::pair<float, float>& point) const noexcept {
        const std::size_t x = std::hash<float>{}(point.first);
        return x ^ (std::hash<float>{}(point.second) + 0x9e3779b97f4a7c15ull + (x << 6) + (x >> 2));
    }
};
using PixelDepthMap = std::unordered_map<std::pair<float, float>, std::uint16_t, PixelDepthPointHash>;

// Everything a rendering backend does besides guest PICA work: lifecycle and frames, legacy
// framebuffers, textures and samplers, legacy triangles with a small shader cache, fixed-function
// state, the title's native UI state and a few read-backs. Framebuffer 0 is the window; texture 0 is
// never valid; texture units are 0 to 7 and operations ignore others. Void operations ignore invalid
// arguments; bool operations refuse with false and change nothing. One thread at a time.
class GfxRenderingAPI : public Renderer3ds::PicaRenderBackend {
public:
    ~GfxRenderingAPI() override;

    virtual const char* GetName() = 0;  // "Vulkan" or "OpenGL"
    virtual int GetMaxTextureSize() = 0;
    // (clip depth runs 0 to 1, the current target is Y-inverted)
    virtual std::pair<bool, bool> GetClipParameters() = 0;
    virtual void UnloadShader(ShaderProgram* program) = 0;
    virtual void LoadShader(ShaderProgram* program) = 0;
    virtual void ClearShaderCache() = 0;
    virtual ShaderProgram* CreateAndLoadNewShader(std::uint64_t shaderId0, std::uint64_t shaderId1) = 0;
    virtual ShaderProgram* LookupShader(std::uint64_t shaderId0, std::uint64_t shaderId1) = 0;
    virtual void ShaderGetInfo(ShaderProgram* program, std::uint8_t* inputCount, bool usedTextures[2]) = 0;
    virtual std::uint32_t NewTexture() = 0;
    virtual void SelectTexture(int unit, std::uint32_t texture) = 0;
    virtual void UploadTexture(const std::uint8_t* rgba8, std::uint32_t width, std::uint32_t height) = 0;
    // Legacy wraps: 0 repeat, 1 mirrored repeat, 2 clamp to edge, 3 mirrored clamp to edge.
    virtual void SetSamplerParameters(int unit, bool linear, std::uint32_t wrapS, std::uint32_t wrapT) = 0;
    virtual bool UploadTextureMipLevel(std::uint32_t level, const std::uint8_t* rgba8, std::uint32_t width,
                                       std::uint32_t height) = 0;
    virtual bool SetNativeSamplerParameters(int unit, const Renderer3ds::NativeSamplerState& sampler) = 0;
    virtual void SetDepthTestAndMask(bool depthTest, bool depthMask) = 0;
    virtual void SetZmodeDecal(bool decal) = 0;
    virtual void SetViewport(int x, int y, int width, int height) = 0;
    virtual void SetScissor(int x, int y, int width, int height) = 0;
    virtual void SetUseAlpha(bool useAlpha) = 0;
    virtual bool SetNativeBlendState(const Renderer3ds::NativeBlendState& blend) = 0;
    virtual bool SetNativeCullMode(Renderer3ds::NativeCullMode cullMode) = 0;
    virtual bool SetTavroNativeTransform(const float* columnMajor4x4) = 0;
    virtual bool DrawTrianglesCached(std::uint64_t key, std::uint64_t revision, const float* vertices,
                                     std::uint64_t floatCount, std::uint64_t triangleCount) = 0;
    virtual void DrawTriangles(float* vertices, std::uint64_t floatCount, std::uint64_t triangleCount) = 0;
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual void OnResize() = 0;
    virtual void StartFrame() = 0;
    virtual bool HasActiveFrame() const;
    virtual void EndFrame() = 0;
    virtual void FinishRender() = 0;
    virtual void WaitForIdle();
    virtual void ResumeFromBackground();
    virtual int CreateFramebuffer() = 0;
    virtual void UpdateFramebufferParameters(int framebuffer, std::uint32_t width, std::uint32_t height,
                                             std::uint32_t msaaLevel, bool invertY, bool renderTarget, bool hasDepth,
                                             bool canExtractDepth) = 0;
    virtual bool UpdateFramebufferParametersWithColorFormat(int framebuffer, std::uint32_t width,
                                                            std::uint32_t height, std::uint32_t msaaLevel,
                                                            bool invertY, bool renderTarget, bool hasDepth,
                                                            bool canExtractDepth,
                                                            GfxFramebufferColorFormat colorFormat) = 0;
    virtual bool SupportsTavroShadow2dR32uiPipeline() const = 0;
    virtual bool BindTavroShadow2dTexture(int framebuffer, std::uint32_t unit) = 0;
    virtual bool SetTavroShadow2dShaderParameters(std::uint32_t parameter, bool first, bool second) = 0;
    virtual bool SupportsTavroPicaFogLut() const = 0;
    virtual bool SetTavroPicaFogShaderParameters(const std::uint32_t* lut, std::uint64_t count, bool enabled,
                                                 std::uint64_t revision) = 0;
    virtual bool SetTavroPicaAlphaTestShaderParameters(bool enabled, std::uint32_t function,
                                                       std::uint8_t reference) = 0;
    virtual bool SupportsTavroPicaTexture2() const = 0;
    virtual NativePicaBackendStats GetNativePicaBackendStats() const;
    virtual void SetNativePicaGeometryCacheEnabled(bool enabled);
    virtual bool StartTavroShadow2dDepthEncodePass(int framebuffer, std::uint32_t parameter) = 0;
    virtual void EndTavroShadow2dDepthEncodePass() = 0;
    virtual bool DrawTavroShadow2dDepthEncodedTriangles(float* vertices, std::uint64_t floatCount,
                                                        std::uint64_t triangleCount) = 0;
    virtual void StartDrawToFramebuffer(int framebuffer, float noiseScale) = 0;
    virtual void CopyFramebuffer(int destination, int source, int sourceX0, int sourceY0, int sourceX1, int sourceY1,
                                 int destinationX0, int destinationY0, int destinationX1, int destinationY1) = 0;
    virtual void SetClearColor(float r, float g, float b, float a);
    // Colour with the stored clear colour, ignoring the scissor; the depth write mask returns to the
    // stored depth-mask member afterwards.
    virtual void ClearFramebuffer(bool color, bool depth) = 0;
    virtual void ClearDepthRegion(int x, int y, int width, int height);
    virtual void ReadFramebufferToCPU(int framebuffer, std::uint32_t width, std::uint32_t height,
                                      std::uint16_t* pixels) = 0;
    virtual bool ReadFramebufferRgb8ToCPU(std::uint32_t width, std::uint32_t height, std::uint8_t* rgb);
    virtual void ResolveMSAAColorBuffer(int target, int source) = 0;
    virtual PixelDepthMap GetPixelDepth(int framebuffer, const std::set<std::pair<float, float>>& points) = 0;
    virtual void* GetFramebufferTextureId(int framebuffer) = 0;
    virtual void SelectTextureFb(int framebuffer) = 0;
    virtual void DeleteTexture(std::uint32_t texture) = 0;
    virtual void SetTextureFilter(FilteringMode mode) = 0;
    virtual FilteringMode GetTextureFilter() = 0;
    virtual void SetSrgbMode() = 0;
    virtual void* GetTextureById(int texture) = 0;
    virtual void SetCurrentPrimDepth(float depth) = 0;

protected:
    // 255 in an applied value means unknown: the next legacy draw pushes the state.
    static constexpr std::uint8_t kUnknownAppliedState = 255;

    bool mDepthTest = false;
    bool mDepthMask = false;
    bool mZmodeDecal = false;
    std::uint8_t mAppliedDepthTest = kUnknownAppliedState;
    std::uint8_t mAppliedDepthMask = kUnknownAppliedState;
    std::uint8_t mAppliedDecal = kUnknownAppliedState;
    bool mSrgbMode = false;
    float mCurrentPrimDepth = 0.0f;
    // Set when the primitive depth changes; starts true so that the first draw sends it.
    bool mPrimDepthChanged = true;
    std::array<float, 4> mClearColor{0.0f, 0.0f, 0.0f, 1.0f};
};

}  // namespace Fast

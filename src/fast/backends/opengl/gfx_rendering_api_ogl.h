#pragma once

#include "fast/rendering/gfx_rendering_api.h"

namespace Fast {

// The OpenGL rendering backend is not part of this build: construction is free, Init throws, and every
// other operation is inert (false with the unavailability reason, null, 0 or nothing), so nothing can
// mistake it for a working backend.
class GfxRenderingAPIOGL final : public GfxRenderingAPI {
public:
    static constexpr const char* kUnavailableReason = "OpenGL rendering backend is not available in this build";

    GfxRenderingAPIOGL() = default;

    bool SubmitPicaDraw(const Renderer3ds::PicaDrawView& draw, std::string* error) override;
    bool SubmitPicaDisplayTransfer(const Renderer3ds::PicaDisplayTransferView& transfer, std::string* error) override;
    bool ClearPicaRenderTarget(std::uint64_t targetKey, std::uint32_t targetKeyWord, std::string* error) override;
    bool SubmitPicaMemoryFill(const Renderer3ds::PicaMemoryFillView& fill, std::string* error) override;

    const char* GetName() override;
    int GetMaxTextureSize() override;
    std::pair<bool, bool> GetClipParameters() override;
    void UnloadShader(ShaderProgram* program) override;
    void LoadShader(ShaderProgram* program) override;
    void ClearShaderCache() override;
    ShaderProgram* CreateAndLoadNewShader(std::uint64_t shaderId0, std::uint64_t shaderId1) override;
    ShaderProgram* LookupShader(std::uint64_t shaderId0, std::uint64_t shaderId1) override;
    void ShaderGetInfo(ShaderProgram* program, std::uint8_t* inputCount, bool usedTextures[2]) override;
    std::uint32_t NewTexture() override;
    void SelectTexture(int unit, std::uint32_t texture) override;
    void UploadTexture(const std::uint8_t* rgba8, std::uint32_t width, std::uint32_t height) override;
    void SetSamplerParameters(int unit, bool linear, std::uint32_t wrapS, std::uint32_t wrapT) override;
    bool UploadTextureMipLevel(std::uint32_t level, const std::uint8_t* rgba8, std::uint32_t width,
                               std::uint32_t height) override;
    bool SetNativeSamplerParameters(int unit, const Renderer3ds::NativeSamplerState& sampler) override;
    void SetDepthTestAndMask(bool depthTest, bool depthMask) override;
    void SetZmodeDecal(bool decal) override;
    void SetViewport(int x, int y, int width, int height) override;
    void SetScissor(int x, int y, int width, int height) override;
    void SetUseAlpha(bool useAlpha) override;
    bool SetNativeBlendState(const Renderer3ds::NativeBlendState& blend) override;
    bool SetNativeCullMode(Renderer3ds::NativeCullMode cullMode) override;
    bool SetTavroNativeTransform(const float* columnMajor4x4) override;
    bool DrawTrianglesCached(std::uint64_t key, std::uint64_t revision, const float* vertices,
                             std::uint64_t floatCount, std::uint64_t triangleCount) override;
    void DrawTriangles(float* vertices, std::uint64_t floatCount, std::uint64_t triangleCount) override;
    // Throws std::runtime_error with kUnavailableReason.
    void Init() override;
    void Shutdown() override;
    void OnResize() override;
    void StartFrame() override;
    bool HasActiveFrame() const override;
    void EndFrame() override;
    void FinishRender() override;
    int CreateFramebuffer() override;
    void UpdateFramebufferParameters(int framebuffer, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t msaaLevel, bool invertY, bool renderTarget, bool hasDepth,
                                     bool canExtractDepth) override;
    bool UpdateFramebufferParametersWithColorFormat(int framebuffer, std::uint32_t width, std::uint32_t height,
                                                    std::uint32_t msaaLevel, bool invertY, bool renderTarget,
                                                    bool hasDepth, bool canExtractDepth,
                                                    GfxFramebufferColorFormat colorFormat) override;
    bool SupportsTavroShadow2dR32uiPipeline() const override;
    bool BindTavroShadow2dTexture(int framebuffer, std::uint32_t unit) override;
    bool SetTavroShadow2dShaderParameters(std::uint32_t parameter, bool first, bool second) override;
    bool SupportsTavroPicaFogLut() const override;
    bool SetTavroPicaFogShaderParameters(const std::uint32_t* lut, std::uint64_t count, bool enabled,
                                         std::uint64_t revision) override;
    bool SetTavroPicaAlphaTestShaderParameters(bool enabled, std::uint32_t function, std::uint8_t reference) override;
    bool SupportsTavroPicaTexture2() const override;
    bool StartTavroShadow2dDepthEncodePass(int framebuffer, std::uint32_t parameter) override;
    void EndTavroShadow2dDepthEncodePass() override;
    bool DrawTavroShadow2dDepthEncodedTriangles(float* vertices, std::uint64_t floatCount,
                                                std::uint64_t triangleCount) override;
    void StartDrawToFramebuffer(int framebuffer, float noiseScale) override;
    void CopyFramebuffer(int destination, int source, int sourceX0, int sourceY0, int sourceX1, int sourceY1,
                         int destinationX0, int destinationY0, int destinationX1, int destinationY1) override;
    void ClearFramebuffer(bool color, bool depth) override;
    void ReadFramebufferToCPU(int framebuffer, std::uint32_t width, std::uint32_t height,
                              std::uint16_t* pixels) override;
    void ResolveMSAAColorBuffer(int target, int source) override;
    PixelDepthMap GetPixelDepth(int framebuffer, const std::set<std::pair<float, float>>& points) override;
    void* GetFramebufferTextureId(int framebuffer) override;
    void SelectTextureFb(int framebuffer) override;
    void DeleteTexture(std::uint32_t texture) override;
    // Stores the mode (there is no texture cache to clear).
    void SetTextureFilter(FilteringMode mode) override;
    FilteringMode GetTextureFilter() override;
    void SetSrgbMode() override;
    void* GetTextureById(int texture) override;
    void SetCurrentPrimDepth(float depth) override;

private:
    FilteringMode mTextureFilter = FilteringMode::ThreePoint;
};

}  // namespace Fast

#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fast/rendering/gfx_rendering_api.h"

namespace Fast {

// One per GL texture name; the filtering flag feeds the programs' "texture_filtering" uniform.
struct TextureInfo {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t filtering = 0;
};

// Record 0 is the window's framebuffer: its names stay 0 and only size and flags are kept.
struct FramebufferOGL {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool hasDepthBuffer = false;
    std::uint32_t samples = 0;
    bool invertY = false;
    bool integerColor = false;  // one 32-bit unsigned integer channel
    std::uint32_t fbo = 0;
    std::uint32_t colorTexture = 0;
    std::uint32_t msaaColorRenderbuffer = 0;
    std::uint32_t depthStencilRenderbuffer = 0;
};

// The OpenGL backend on the window's context (backend id 2). Two halves share the context: the
// legacy triangle half with its state caches, and the native PICA half, which marks those caches
// unknown after every operation that changes GL state. Every operation runs on the context's thread.
class GfxRenderingAPIOGL final : public GfxRenderingAPI {
public:
    struct NativePicaState;

    GfxRenderingAPIOGL();
    ~GfxRenderingAPIOGL() override;

    bool PublishPicaCompositionSequence(const Renderer3ds::PicaCompositionSequenceView& sequence,
                                        std::string* error) override;
    bool SubmitPicaDraw(const Renderer3ds::PicaDrawView& draw, std::string* error) override;
    bool SubmitPicaDisplayTransfer(const Renderer3ds::PicaDisplayTransferView& transfer, std::string* error) override;
    bool ClearPicaRenderTarget(std::uint64_t targetKey, std::uint32_t targetKeyWord, std::string* error) override;
    bool SubmitPicaMemoryFill(const Renderer3ds::PicaMemoryFillView& fill, std::string* error) override;
    bool QueuePicaCompletion(std::uint64_t completion, std::string* error) override;
    std::vector<std::uint64_t> TakePicaCompletions() override;
    bool ResetPicaState(std::string* error) override;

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
    // The matrix comes in row-major order and is sent transposed.
    bool SetTavroNativeTransform(const float* rowMajor4x4) override;
    bool DrawTrianglesCached(std::uint64_t key, std::uint64_t revision, const float* vertices,
                             std::uint64_t floatCount, std::uint64_t triangleCount) override;
    void DrawTriangles(float* vertices, std::uint64_t floatCount, std::uint64_t triangleCount) override;
    // Needs a current context of OpenGL 4.3 or later. Throws std::runtime_error when GLEW cannot load,
    // the version is too old or the native half cannot be set up.
    void Init() override;
    void Shutdown() override;
    void OnResize() override;
    void StartFrame() override;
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
    NativePicaBackendStats GetNativePicaBackendStats() const override;
    void SetNativePicaGeometryCacheEnabled(bool enabled) override;
    bool StartTavroShadow2dDepthEncodePass(int framebuffer, std::uint32_t parameter) override;
    void EndTavroShadow2dDepthEncodePass() override;
    bool DrawTavroShadow2dDepthEncodedTriangles(float* vertices, std::uint64_t floatCount,
                                                std::uint64_t triangleCount) override;
    void StartDrawToFramebuffer(int framebuffer, float noiseScale) override;
    void CopyFramebuffer(int destination, int source, int sourceX0, int sourceY0, int sourceX1, int sourceY1,
                         int destinationX0, int destinationY0, int destinationX1, int destinationY1) override;
    void ClearFramebuffer(bool color, bool depth) override;
    void ClearDepthRegion(int x, int y, int width, int height) override;
    void ReadFramebufferToCPU(int framebuffer, std::uint32_t width, std::uint32_t height,
                              std::uint16_t* pixels) override;
    void ResolveMSAAColorBuffer(int target, int source) override;
    PixelDepthMap GetPixelDepth(int framebuffer, const std::set<std::pair<float, float>>& points) override;
    void* GetFramebufferTextureId(int framebuffer) override;
    void SelectTextureFb(int framebuffer) override;
    void DeleteTexture(std::uint32_t texture) override;
    void SetTextureFilter(FilteringMode mode) override;
    FilteringMode GetTextureFilter() override;
    void SetSrgbMode() override;
    void* GetTextureById(int texture) override;
    void SetCurrentPrimDepth(float depth) override;

    // The native half: its record, set up by Init and ResetPicaState, gone after Shutdown.
    void InitNativePica();
    void ShutdownNativePica();
    void InvalidateLegacyStateAfterPica();

    // Test hooks. A linked GL program becomes the program record for the id pair (the program's own
    // builder fills the same record); attributes are (name, float count) in vertex order. The record
    // is made current.
    struct ProgramAttribute {
        const char* name;
        std::uint8_t size;
    };
    ShaderProgram* InstallLinkedProgramForTesting(std::uint64_t shaderId0, std::uint64_t shaderId1,
                                                  std::uint32_t glProgram, std::uint8_t inputCount,
                                                  bool usesTexture0, bool usesTexture1,
                                                  std::span<const ProgramAttribute> attributes);
    // Replaces the scanout fragment text used by the next InitNativePica.
    void OverrideScanoutFragmentForTesting(std::string text) { mScanoutFragmentOverride = std::move(text); }
    bool HasNativePicaStateForTesting() const { return mNativePica != nullptr; }
    NativePicaState* NativePicaForTesting() { return mNativePica.get(); }
    std::uint64_t PixelDepthWidthForTesting() const { return mPixelDepthWidth; }
    std::size_t CachedVertexBufferCountForTesting() const { return mCachedVertexBuffers.size(); }

private:
    struct CachedVertexBuffer {
        std::uint32_t buffer = 0;
        std::uint64_t version = 0;
        std::uint64_t floatCount = 0;
        std::uint64_t triangleCount = 0;
        std::uint32_t lastUsedFrame = 0;
    };
    static constexpr std::size_t kTrackedUnits = 6;
    static constexpr std::size_t kMaxCachedVertexBuffers = 1024;
    static constexpr std::uint8_t kUnknown = 0xFF;

    // State caches: each makes its GL call only when the wanted value differs.
    void SetActiveUnitCached(int unit);
    void BindTextureCached(int unit, std::uint32_t texture);
    void SetBlendCached(bool enabled);
    void SetScissorTestCached(bool enabled);
    void BindVertexBuffer(std::uint32_t buffer);
    void SpecifyAttributes(const ShaderProgram& program);
    void DisableAttributes(const ShaderProgram& program);

    bool PrepareTriangleDraw();
    void ApplyDepthState();
    void ApplyDecalState();
    void ApplyDrawUniforms();

    bool ValidFramebuffer(int index) const {
        return index >= 0 && static_cast<std::size_t>(index) < mFramebuffers.size();
    }
    std::uint32_t CurrentFramebufferObject() const;
    bool EnsureTavroShadow2dDepthEncodeProgram();
    void ReleaseLegacyObjects();

    std::vector<TextureInfo> mTextures;
    std::set<std::uint32_t> mOwnedTextures;  // made by NewTexture and not deleted, released at the end
    std::array<std::uint32_t, kTrackedUnits> mCurrentTexture{};
    std::array<std::uint32_t, kTrackedUnits> mBoundTexture{};
    std::int8_t mCurrentUnit = 0;
    std::int8_t mActiveUnit = -1;
    std::uint8_t mBlendEnabled = kUnknown;
    std::uint8_t mScissorEnabled = kUnknown;
    std::map<std::pair<std::uint64_t, std::uint32_t>, std::unique_ptr<ShaderProgram>> mPrograms;
    ShaderProgram* mCurrentProgram = nullptr;
    ShaderProgram* mAttributeOwner = nullptr;
    std::uint32_t mStreamingVertexBuffer = 0;
    std::uint32_t mBoundArrayBuffer = 0;
    std::unordered_map<std::uint64_t, CachedVertexBuffer> mCachedVertexBuffers;
    std::uint32_t mShadow2dEncodeProgram = 0;
    std::int32_t mShadow2dEncodePositionLocation = -1;
    std::uint32_t mFrameCounter = 0;
    std::vector<FramebufferOGL> mFramebuffers;
    std::uint64_t mCurrentFramebuffer = 0;
    float mNoiseScale = 0.0f;
    FilteringMode mTextureFilter = FilteringMode::ThreePoint;
    std::int32_t mMaxSamples = 1;
    std::uint32_t mPixelDepthRenderbuffer = 0;
    std::uint32_t mPixelDepthFramebuffer = 0;
    std::uint64_t mPixelDepthWidth = 0;
    // Where a multisampled source is resolved before a copy at another size.
    std::uint32_t mResolveFramebuffer = 0;
    std::uint32_t mResolveRenderbuffer = 0;
    std::uint32_t mResolveWidth = 0;
    std::uint32_t mResolveHeight = 0;
    bool mInitialized = false;
    bool mNativeGeometryCacheEnabled = true;
    std::unique_ptr<NativePicaState> mNativePica;
    std::optional<std::string> mScanoutFragmentOverride;
};

}  // namespace Fast

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "fast/interpreter/color_combiner.h"
#include "fast/interpreter/gfx_debugger.h"
#include "fast/interpreter/hash_pair_ff.h"
#include "fast/interpreter/rsp_rdp_state.h"
#include "fast/interpreter/texture_cache.h"

namespace Fast {

class GfxRenderingAPI;
class GfxWindowBackend;
class ShaderProgram;

// A framebuffer made by CreateFrameBuffer.
struct FBInfo {
    std::uint32_t width = 0;  // as asked for
    std::uint32_t height = 0;
    std::uint32_t applied_width = 0;  // as given to the rendering API
    std::uint32_t applied_height = 0;
    std::uint32_t native_width = 0;  // the native size the asked-for size refers to
    std::uint32_t native_height = 0;
    bool resize = false;       // follows the current dimensions
    bool keep_aspect = false;  // exempt from the 4:3 correction while active
};

// The render size of the game picture.
struct RenderDimensions {
    float internal_mul = 0.0f;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float aspect_ratio = 0.0f;
};

// The frame driver between the window backend and the rendering API. It also holds the state of the
// display-list executor. Main thread only; always held by a shared pointer.
class Interpreter {
public:
    Interpreter();
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    void SetGfxDebugger(std::shared_ptr<GfxDebugger> debugger);
    std::shared_ptr<GfxDebugger> GetGfxDebugger() const;

    // Opens the window, initialises the API and makes framebuffer 0, the game framebuffer and the
    // MSAA resolve framebuffer. Neither the backend nor the API is owned.
    void Init(GfxWindowBackend* windowBackend, GfxRenderingAPI* renderingApi, const char* gameName,
              bool startFullScreen, std::uint32_t width, std::uint32_t height, std::uint32_t posX, std::uint32_t posY);
    // Shuts the API and the backend down.
    void Destroy();

    GfxRenderingAPI* GetCurrentRenderingAPI() const { return mRenderingApi; }
    void HandleWindowEvents();
    bool IsFrameReady();
    void GetDimensions(std::uint32_t* width, std::uint32_t* height, std::int32_t* posX, std::int32_t* posY);
    void GetCurDimensions(std::uint32_t* width, std::uint32_t* height) const;
    bool ViewportMatchesRendererResolution() const;
    void SetNativeDimensions(float width, float height);
    void SetResolutionMultiplier(float multiplier);
    // Takes effect at the next StartFrame.
    void SetMsaaLevel(std::uint32_t level);
    int GetTargetFps();
    void SetTargetFps(int fps);
    void SetMaxFrameLatency(int latency);

    void StartFrame();
    // Prepares a frame without a game picture for the GUI to draw on.
    void RunGuiOnly();
    void EndFrame();

    // With resize, the size is scaled from the native size to the current dimensions and follows them.
    int CreateFrameBuffer(std::uint32_t width, std::uint32_t height, std::uint32_t nativeWidth,
                          std::uint32_t nativeHeight, std::uint8_t resize, bool keepAspect);
    void AdjustWidthHeightForScale(std::uint32_t& width, std::uint32_t& height, std::uint32_t nativeWidth,
                                   std::uint32_t nativeHeight) const;
    float AdjXForAspectRatio(float x) const;
    // Native picture coordinates to framebuffer pixels.
    void AdjustPixelDepthCoordinates(float& x, float& y) const;
    // Queues a point so that one read serves every depth asked for in this frame.
    void GetPixelDepthPrepare(float x, float y);
    std::uint16_t GetPixelDepth(float x, float y);

    void TextureCacheClear();
    void ShaderCacheClear();
    // Also forgets every colour combiner and the current program first.
    void ClearCombinersAndShaders();
    void RegisterFbTexture(const void* textureAddress, int framebuffer);
    void UnregisterFbTexture(const void* textureAddress);
    // The path of the custom shader registered for the identifier, or null.
    const char* GetShaderPath(std::int16_t shaderId) const;
    // Scratch for one texture upload: made on first use at the size asked and grown only when a later upload
    // asks for more, so a software device does not pay for the largest texture at Init. Null past the
    // largest upload, (min(GetMaxTextureSize(), 8192))^2 x 4 bytes, read at Init.
    std::uint8_t* TextureUploadScratch(std::uint64_t bytes);
    std::uint64_t TextureUploadScratchCapacity() const { return mTextureUploadCapacity; }

    // Written by the GUI host every frame.
    RenderDimensions mCurDimensions;
    XYWidthHeight mGameWindowViewport{};
    // The GUI texture of the finished game picture; null when it went straight to framebuffer 0.
    void* mGameFramebufferTexture = nullptr;

private:
    static constexpr std::size_t kVertexBufferFloats = 24576;
    static constexpr std::size_t kSegmentCount = 16;

    struct WindowDimensions {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::int32_t posX = 0;
        std::int32_t posY = 0;
    };
    struct NativeDimensions {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    // What was last sent to the rendering API.
    struct RenderingState {
        bool depth_test = false;
        bool depth_mask = false;
        bool decal_mode = false;
        bool alpha_blend = false;
        XYWidthHeight viewport{};
        XYWidthHeight scissor{};
        ShaderProgram* shader_program = nullptr;
        // Two textures, their masks and their blended replacements.
        std::array<const TextureCacheValue*, 6> textures{};
    };
    using FramebufferTable = std::map<int, FBInfo>;

    void SpReset();
    // Draws the buffered triangles.
    void Flush();
    bool ActiveFramebufferIsTableEntry() const;
    int DepthFramebuffer() const;

    std::unique_ptr<RSP> mRsp;
    std::unique_ptr<RDP> mRdp;
    RenderingState mRenderingState;
    GfxTextureCache mTextureCache;
    ColorCombinerPool mColorCombinerPool;
    ColorCombinerPool::value_type* mLastColorCombiner = nullptr;
    std::unique_ptr<std::uint8_t[]> mTextureUploadBuffer;
    std::uint64_t mTextureUploadCapacity = 0;
    std::uint64_t mTextureUploadLimit = 0;
    WindowDimensions mWindowDimensions;
    RenderDimensions mPrevDimensions;
    NativeDimensions mNativeDimensions;
    NativeDimensions mPrevNativeDimensions;
    std::uint32_t mMsaaLevel = 1;
    std::unique_ptr<float[]> mVertexBuffer;
    std::size_t mVertexBufferLength = 0;
    std::size_t mBufferedTriangles = 0;
    GfxWindowBackend* mWindowBackend = nullptr;
    GfxRenderingAPI* mRenderingApi = nullptr;
    std::shared_ptr<GfxDebugger> mGfxDebugger;
    std::array<std::uintptr_t, kSegmentCount> mSegmentTable{};
    bool mFramebufferActive = false;
    bool mRendersToGameFramebuffer = false;
    FramebufferTable mFrameBuffers;
    FramebufferTable::iterator mActiveFrameBuffer;
    int mGameFramebuffer = 0;
    int mMsaaResolveFramebuffer = 0;
    std::set<std::pair<float, float>> mPendingDepthPoints;
    std::unordered_map<std::pair<float, float>, std::uint16_t, hash_pair_ff> mDepthCache;
    std::unordered_map<const void*, int> mFramebufferTextures;
    std::unordered_map<std::uint64_t, std::string> mShaderPaths;
    std::deque<std::uint64_t> mShaderIdStack;
};

}  // namespace Fast

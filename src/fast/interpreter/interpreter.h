#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fast/interpreter/color_combiner.h"
#include "fast/interpreter/display_list.h"
#include "fast/interpreter/gfx_debugger.h"
#include "fast/interpreter/hash_pair_ff.h"
#include "fast/interpreter/rsp_rdp_state.h"
#include "fast/interpreter/texture_cache.h"

struct CCFeatures;

namespace Vorn {
class IResource;
}

namespace Fast {

class GfxCommandHandlers;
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
    std::uint64_t TextureUploadLimitBytes() const { return mTextureUploadLimit; }

    // Executes one display list as one frame. Every list, vertex, matrix, light, texture and palette a
    // command reaches must lie in a buffer registered here, in a segment, or in a resource; anything
    // else is refused with an error line and the command skipped.
    void Run(const Gfx* commands, const std::unordered_map<MtxS*, MtxF>& mtxReplacements);
    // Makes a caller's buffer reachable from lists: G_MOVEWORD may name its start as a segment base.
    // The buffer must stay alive until it is unregistered; G_READFB may write into it.
    void RegisterBuffer(const void* data, std::size_t size);
    // Also forgets the texture image and loaded textures that point into the buffer.
    void UnregisterBuffer(const void* data);
    // Sets segment `segment` (0 to 15) to a caller's buffer, which becomes registered; null clears it.
    bool SetSegment(std::uint32_t segment, const void* data, std::size_t size);
    // The commands one Run executes at most; a list that loops ends the frame with an error.
    static constexpr std::uint64_t kMaxCommandsPerRun = 1000000;

    // Written by the GUI host every frame.
    RenderDimensions mCurDimensions;
    XYWidthHeight mGameWindowViewport{};
    // The GUI texture of the finished game picture; null when it went straight to framebuffer 0.
    void* mGameFramebufferTexture = nullptr;

    static constexpr std::size_t kVertexBufferFloats = 24576;
    // Triangles handed to one DrawTriangles call at most.
    static constexpr std::size_t kMaxBufferedTriangles = 256;
    static constexpr std::size_t kSegmentCount = 16;

private:
    friend class GfxCommandHandlers;

    // A buffer a reference may resolve into, with what keeps it alive when it came from a resource.
    struct GfxBuffer {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        std::shared_ptr<Vorn::IResource> resource;
    };
    // A texture drawn through a mask (one byte per texel) with a replacement image where it is set.
    struct MaskedTextureEntry {
        std::vector<std::uint8_t> mask;
        std::shared_ptr<Vorn::IResource> replacement;
    };
    // A resolved reference: where it starts and how many bytes its buffer holds from there.
    struct GfxRef {
        const std::uint8_t* data = nullptr;
        std::size_t available = 0;
        std::shared_ptr<Vorn::IResource> resource;
    };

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
    // The frame's start and end around the work of RunGuiOnly and Run.
    void FramePrologue();
    void FrameEpilogue();
    // Draws the buffered triangles.
    void Flush();

    // References (gfx_references.cpp).
    // A segmented address in a known buffer with at least `bytes` readable; otherwise logs and is empty.
    std::optional<GfxRef> SegAddr(std::uint64_t address, std::size_t bytes, const char* command);
    // A text in a known buffer, ended within it.
    std::optional<std::string> SegString(std::uint64_t address, const char* command);
    std::shared_ptr<Vorn::IResource> LoadResourceByPath(const std::string& path);
    std::shared_ptr<Vorn::IResource> LoadResourceByCrc(std::uint64_t crc);
    static std::optional<GfxRef> ResourceBytes(const std::shared_ptr<Vorn::IResource>& resource);
    // The registered buffer that starts at the address, if any.
    std::optional<GfxBuffer> KnownBufferAt(std::uint64_t address) const;

    // Geometry (gfx_geometry.cpp).
    // `matrix` is the 64-byte record; `listed` the address the list named it by, for the replacements.
    void GfxSpMatrix(std::uint8_t parameters, const std::uint8_t* matrix, const void* listed);
    void GfxSpPopMatrix(std::uint32_t count);
    void RecomputeMp();
    // False when the range does not fit the loaded-vertex buffer or the source.
    bool GfxSpVertex(std::size_t count, std::int64_t first, const F3DVtx* vertices);
    bool GfxSpModifyVertex(std::uint16_t index, std::uint32_t where, std::uint32_t value);
    void GfxSpGeometryMode(std::uint32_t clear, std::uint32_t set);
    void GfxSpExtraGeometryMode(std::uint32_t clear, std::uint32_t set);
    void GfxSpMovememF3d(std::uint8_t index, std::uint8_t offset, const GfxRef& data);
    void GfxSpMovememF3dex2(std::uint8_t index, std::uint16_t offset, const GfxRef& data);
    void GfxSpMovewordF3d(std::uint8_t index, std::uint16_t offset, std::uint64_t data);
    void GfxSpMovewordF3dex2(std::uint8_t index, std::uint16_t offset, std::uint64_t data);
    void GfxSpMoveword(std::uint8_t index, std::uint16_t offset, std::uint64_t data, bool f3dex2);
    void GfxSpTexture(std::uint16_t sc, std::uint16_t tc, std::uint8_t level, std::uint8_t tile, std::uint8_t on);
    void SetViewportFromRecord(const GfxRef& data);
    void CalcAndSetViewport(const std::int16_t scale[4], const std::int16_t translate[4]);
    void AdjustVIewportOrScissor(XYWidthHeight* area);
    void UpdateLightDirections();

    // Triangles (gfx_triangles.cpp).
    bool GfxSpTri1(std::uint32_t vtx1, std::uint32_t vtx2, std::uint32_t vtx3, bool isRect);
    void ApplyDepthState();
    void ApplyViewportAndScissor();
    std::uint64_t OptionWord() const;
    void ImportUsedTextures(const ColorCombiner& combiner);
    void AppendVertex(const LoadedVertex& vertex, const ColorCombiner& combiner, const ::CCFeatures& features);

    // Combiners (color_combiner.cpp).
    ColorCombiner* LookupOrCreateColorCombiner(const ColorCombinerKey& key);
    void GenerateCC(ColorCombiner* combiner, const ColorCombinerKey& key);
    ShaderProgram* LookupOrCreateShaderProgram(std::uint64_t id0, std::uint64_t id1);

    // Textures (gfx_textures.cpp).
    void GfxDpSetTextureImage(std::uint8_t format, std::uint8_t size, std::uint32_t width, const GfxRef& image,
                              const RawTexMetadata& metadata);
    void SetTextureImageFromResource(const std::shared_ptr<Vorn::IResource>& resource, std::uint8_t size,
                                     std::uint32_t width);
    void GfxDpSetTile(std::uint8_t fmt, std::uint32_t siz, std::uint32_t line, std::uint32_t tmem, std::uint8_t tile,
                      std::uint32_t palette, std::uint32_t cmt, std::uint32_t maskt, std::uint32_t shiftt,
                      std::uint32_t cms, std::uint32_t masks, std::uint32_t shifts);
    void GfxDpSetTileSize(std::uint8_t tile, float uls, float ult, float lrs, float lrt);
    bool GfxDpLoadBlock(std::uint8_t tile, std::uint32_t uls, std::uint32_t ult, std::uint64_t texels);
    bool GfxDpLoadTile(std::uint8_t tile, std::uint32_t uls, std::uint32_t ult, std::uint32_t lrs, std::uint32_t lrt);
    bool GfxDpLoadTlut(std::uint8_t tile, std::uint32_t high);
    // Ends in the cache or an upload; logs and uploads nothing when the slot cannot be decoded.
    void ImportTexture(int unit, int tile, bool useReplacement);
    bool TextureCacheLookup(int unit, const TextureCacheKey& key);
    void TextureCacheDelete(const std::uint8_t* address);
    bool DecodeAndUpload(int tile, const RDP::LoadedTexture& slot, const std::uint8_t* address);
    void RegisterBlendedTexture(const std::string& name, std::vector<std::uint8_t> mask,
                                std::shared_ptr<Vorn::IResource> replacement);
    void UnregisterBlendedTexture(const std::string& name);
    // The path without a leading "alt/".
    static std::string GetBaseTexturePath(const std::string& path);
    const MaskedTextureEntry* MaskedEntryOf(const RDP::LoadedTexture& slot) const;
    void MarkMaskedAndBlended(RDP::LoadedTexture& slot) const;
    void ImportTextureMask(int unit, const RDP::LoadedTexture& slot);
    void ImportReplacement(int unit, const RDP::LoadedTexture& slot);

    // Rectangles and framebuffers (gfx_rectangles.cpp, gfx_framebuffers.cpp).
    void GfxDrawRectangle(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry);
    void GfxDpTextureRectangle(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry,
                               std::uint8_t tile, std::int16_t uls, std::int16_t ult, std::int16_t dsdx,
                               std::int16_t dtdy, bool flip);
    void GfxDpFillRectangle(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry);
    void GfxDpSetScissor(std::uint32_t mode, std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx,
                         std::uint32_t lry);
    void SetFrameBuffer(int framebuffer, float noiseScale);
    void ResetFrameBuffer();
    void CopyFrameBuffer(int destination, int source, bool once, bool* copiedFlag);
    void PushShader(const std::string& path);
    void PopShader();

    bool ActiveFramebufferIsTableEntry() const;
    int DepthFramebuffer() const;

    std::unique_ptr<RSP> mRsp;
    std::unique_ptr<RDP> mRdp;
    RenderingState mRenderingState;
    GfxTextureCache mTextureCache;
    ColorCombinerPool mColorCombinerPool;
    ColorCombinerPool::value_type* mLastColorCombiner = nullptr;
    // The combiner of the buffered triangles.
    const ColorCombiner* mBatchCombiner = nullptr;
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
    std::array<GfxBuffer, kSegmentCount> mSegmentTable{};
    std::map<const std::uint8_t*, std::size_t> mKnownBuffers;
    // What each resource command resolved to, kept beside the list instead of in its words.
    std::unordered_map<const F3DGfx*, GfxRef> mResolvedReferences;
    const std::unordered_map<MtxS*, MtxF>* mMtxReplacements = nullptr;
    std::unordered_map<const F3DGfx*, bool> mCopiedFramebufferFlags;
    std::uint64_t mCommandsThisRun = 0;
    bool mRunAborted = false;
    bool mMarkerOn = false;
    std::uint32_t mInterpolationIndex = 0;
    std::uint32_t mInterpolationIndexTarget = 0;
    std::uint64_t mNextShaderId = 0;
    std::deque<std::string> mCurrentDirectories;
    // By resource path without the archive prefix.
    std::map<std::string, MaskedTextureEntry> mMaskedTextures;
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

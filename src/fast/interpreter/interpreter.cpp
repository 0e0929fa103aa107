/*
 * Owns the state of the frame and the path from the game's drawing to the window. A frame runs
 * StartFrame, which sizes the framebuffers and decides between drawing into the window and into
 * the game framebuffer, then FramePrologue, the drawing, FrameEpilogue, which resolves or hands
 * over the picture, and EndFrame, which presents it. The choice made in StartFrame, held in
 * mRendersToGameFramebuffer, steers the later steps as well as the depth reads. Flush is the one
 * place here that hands batched triangles to the renderer.
 */
#include "fast/interpreter/interpreter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fast/gfx_window_backend.h"
#include "fast/interpreter/gfx_functions.h"
#include "fast/rendering/gfx_rendering_api.h"
#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"

namespace Fast {

namespace {

constexpr std::uint32_t kNativeWidth = 320;
constexpr std::uint32_t kNativeHeight = 240;
constexpr int kMaxUploadTextureSize = 8192;
// The answer of GetPixelDepth for points that are not finite or for which the renderer returned
// nothing.
constexpr std::uint16_t kUnknownDepth = 65535;

// Sizes are scaled against an even native size: an odd one counts one less.
std::uint32_t EvenFloor(std::uint32_t size) { return 2 * (size / 2); }

// A native side below 2 gives no scale, so the side keeps its requested length.
std::uint32_t ScaleSide(std::uint32_t side, std::uint32_t current, std::uint32_t native) {
    const std::uint32_t reference = EvenFloor(native);
    // A side of 64 at a current size of 960 and a native size of 320 becomes 64 * 960 / 320 = 192.
    const long scaled =
        reference == 0
            ? long{side}
            : std::lround(static_cast<float>(side) * static_cast<float>(current) / static_cast<float>(reference));
    // Rounding can reach zero for a small side; one pixel is kept so that no framebuffer gets an
    // empty side.
    return scaled == 0 ? 1 : static_cast<std::uint32_t>(scaled);
}

float ScaleFactor(std::uint32_t target, std::uint32_t reference) {
    const std::uint32_t even = EvenFloor(reference);
    return even == 0 ? 1.0f : static_cast<float>(target) / static_cast<float>(even);
}

// Truncates toward zero; NaN and negative values give 0, values beyond the range the largest size.
std::uint32_t TruncateToSize(float value) {
    if (!(value > 0.0f)) return 0;
    // The bound is 2 to the 32nd; converting a float at or above it to a 32-bit unsigned integer
    // is undefined behaviour.
    if (value >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

bool IsFinitePoint(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

}  // namespace

// The active framebuffer starts at the table's end, which ActiveFramebufferIsTableEntry reads as
// no entry.
Interpreter::Interpreter()
    : mRsp(std::make_unique<RSP>()),
      mRdp(std::make_unique<RDP>()),
      mVertexBuffer(std::make_unique<float[]>(kVertexBufferFloats)),
      mActiveFrameBuffer(mFrameBuffers.end()) {}

Interpreter::~Interpreter() = default;

void Interpreter::SetGfxDebugger(std::shared_ptr<GfxDebugger> debugger) { mGfxDebugger = std::move(debugger); }

std::shared_ptr<GfxDebugger> Interpreter::GetGfxDebugger() const { return mGfxDebugger; }

// Keeps both pointers without owning them through a smart pointer here. The window backend starts
// first, then the renderer, and only after that are framebuffers created and the texture size
// limit asked for.
void Interpreter::Init(GfxWindowBackend* windowBackend, GfxRenderingAPI* renderingApi, const char* gameName,
                       bool startFullScreen, std::uint32_t width, std::uint32_t height, std::uint32_t posX,
                       std::uint32_t posY) {
    mWindowBackend = windowBackend;
    mRenderingApi = renderingApi;
    mWindowBackend->Init(gameName, mRenderingApi->GetName(), startFullScreen, width, height,
                         static_cast<std::int32_t>(posX), static_cast<std::int32_t>(posY));
    mRenderingApi->Init();
    mRenderingApi->UpdateFramebufferParameters(0, width, height, 1, false, true, true, true);

    mCurDimensions.internal_mul = 1.0f;
    mMsaaLevel = 1;
    // Without a context or its variables, the defaults set above stay: a multiplier of 1 and one
    // sample.
    if (const Vorn::Context* context = Vorn::Context::GetRawInstance()) {
        if (const std::shared_ptr<Vorn::ConsoleVariable> variables = context->GetConsoleVariables()) {
            mCurDimensions.internal_mul = variables->GetFloat(".InternalResolution", 1.0f);
            // A sample count below one means no multisampling.
            mMsaaLevel = static_cast<std::uint32_t>(std::max(variables->GetInteger(".MSAAValue", 1), 1));
        }
    }
    mCurDimensions.width = width;
    mCurDimensions.height = height;

    mGameFramebuffer = mRenderingApi->CreateFramebuffer();
    mMsaaResolveFramebuffer = mRenderingApi->CreateFramebuffer();
    mNativeDimensions = {kNativeWidth, kNativeHeight};
    mSegmentTable.fill({});
    // A negative limit from the renderer counts as 0, and larger ones stop at 8192. A side of 2048
    // allows 2048 * 2048 * 4 = 16777216 bytes.
    const std::uint64_t side =
        static_cast<std::uint64_t>(std::clamp(mRenderingApi->GetMaxTextureSize(), 0, kMaxUploadTextureSize));
    mTextureUploadLimit = side * side * 4;
    ucode_handler_index = UcodeHandlers::F3dex2;
    mTextureCache.ReserveBuckets();
}

// Lends one buffer that grows on demand and is reused. The contents are uninitialised or left from
// an earlier use, and a larger request frees the old block, so a pointer must not be kept across
// calls. Callers have to handle the null returned above the upload limit.
std::uint8_t* Interpreter::TextureUploadScratch(std::uint64_t bytes) {
    if (bytes > mTextureUploadLimit) return nullptr;
    if (bytes > mTextureUploadCapacity || mTextureUploadBuffer == nullptr) {
        // At least one byte is allocated, so a request for 0 bytes still gives a usable pointer.
        mTextureUploadBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::uint64_t>(bytes, 1));
        mTextureUploadCapacity = bytes;
    }
    return mTextureUploadBuffer.get();
}

void Interpreter::Destroy() {
    mTextureUploadBuffer.reset();
    // Reset together with the buffer, so the capacity never describes memory that is gone.
    mTextureUploadCapacity = 0;
    TextureCacheClear();
    mRdp->ReleaseTextureResources();
    // The window destroys the interpreter also when its own start-up ended before Init.
    if (mRenderingApi != nullptr) mRenderingApi->Shutdown();
    if (mWindowBackend != nullptr) mWindowBackend->Destroy();
}

void Interpreter::HandleWindowEvents() { mWindowBackend->HandleEvents(); }

bool Interpreter::IsFrameReady() { return mWindowBackend->IsFrameReady(); }

void Interpreter::GetDimensions(std::uint32_t* width, std::uint32_t* height, std::int32_t* posX, std::int32_t* posY) {
    mWindowBackend->GetDimensions(width, height, posX, posY);
}

void Interpreter::GetCurDimensions(std::uint32_t* width, std::uint32_t* height) const {
    *width = mCurDimensions.width;
    *height = mCurDimensions.height;
}

bool Interpreter::ViewportMatchesRendererResolution() const {
    return mCurDimensions.width == mGameWindowViewport.width && mCurDimensions.height == mGameWindowViewport.height;
}

void Interpreter::SetNativeDimensions(float width, float height) {
    mNativeDimensions = {TruncateToSize(width), TruncateToSize(height)};
}

void Interpreter::SetResolutionMultiplier(float multiplier) { mCurDimensions.internal_mul = multiplier; }

void Interpreter::SetMsaaLevel(std::uint32_t level) { mMsaaLevel = level; }

int Interpreter::GetTargetFps() { return mWindowBackend->GetTargetFps(); }

void Interpreter::SetTargetFps(int fps) { mWindowBackend->SetTargetFps(fps); }

void Interpreter::SetMaxFrameLatency(int latency) { mWindowBackend->SetMaxFrameLatency(latency); }

// Must run before FramePrologue, which uses the window size and the render target chosen here.
void Interpreter::StartFrame() {
    mWindowBackend->GetDimensions(&mWindowDimensions.width, &mWindowDimensions.height, &mWindowDimensions.posX,
                                  &mWindowDimensions.posY);
    // Prevents a division by zero in the aspect ratio below, and in later divisions by the height.
    if (mCurDimensions.height == 0) mCurDimensions.height = 1;
    mCurDimensions.aspect_ratio = static_cast<float>(mCurDimensions.width) / static_cast<float>(mCurDimensions.height);

    if (mCurDimensions.width != mPrevDimensions.width || mCurDimensions.height != mPrevDimensions.height ||
        mNativeDimensions.width != mPrevNativeDimensions.width ||
        mNativeDimensions.height != mPrevNativeDimensions.height) {
        for (auto& [id, framebuffer] : mFrameBuffers) {
            if (!framebuffer.resize) continue;
            // Scaling starts from the requested size and not from the applied one, so repeated
            // resizes do not compound.
            std::uint32_t width = framebuffer.width;
            std::uint32_t height = framebuffer.height;
            AdjustWidthHeightForScale(width, height, framebuffer.native_width, framebuffer.native_height);
            // The framebuffer is left alone when rounding leads to the size it already has.
            if (width == framebuffer.applied_width && height == framebuffer.applied_height) continue;
            mRenderingApi->UpdateFramebufferParameters(id, width, height, 1, true, true, true, true);
            framebuffer.applied_width = width;
            framebuffer.applied_height = height;
        }
    }
    mPrevDimensions = mCurDimensions;
    mPrevNativeDimensions = mNativeDimensions;

    // Drawing goes straight into the window only when the sizes match and there is one sample. A
    // 1920x1080 picture in a 1280x720 viewport goes through the game framebuffer, and so does a
    // matching picture with 4 samples, whose framebuffer then takes the window's size.
    const bool viewportMatches = ViewportMatchesRendererResolution();
    if (!viewportMatches) {
        mRendersToGameFramebuffer = true;
        mRenderingApi->UpdateFramebufferParameters(mGameFramebuffer, mCurDimensions.width, mCurDimensions.height,
                                                   mMsaaLevel, true, true, true, true);
    } else if (mMsaaLevel <= 1) {
        mRendersToGameFramebuffer = false;
    } else {
        mRendersToGameFramebuffer = true;
        mRenderingApi->UpdateFramebufferParameters(mGameFramebuffer, mWindowDimensions.width, mWindowDimensions.height,
                                                   mMsaaLevel, false, true, true, true);
    }
    // The resolve target is prepared for just the case in which FrameEpilogue resolves into it;
    // with matching sizes the samples go to the window instead.
    if (mMsaaLevel >= 2 && !viewportMatches) {
        mRenderingApi->UpdateFramebufferParameters(mMsaaResolveFramebuffer, mCurDimensions.width, mCurDimensions.height,
                                                   1, false, false, false, false);
    }
    mFramebufferActive = false;
}

void Interpreter::RunGuiOnly() {
    FramePrologue();
    Flush();
    // Cleared before the epilogue, which sets it again if the picture has a texture of its own.
    mGameFramebufferTexture = nullptr;
    FrameEpilogue();
}

// Depth values are cached for one frame, so both depth containers are emptied before new drawing
// begins.
void Interpreter::FramePrologue() {
    SpReset();
    mPendingDepthPoints.clear();
    mDepthCache.clear();
    mRenderingApi->UpdateFramebufferParameters(0, mWindowDimensions.width, mWindowDimensions.height, 1, false, true,
                                               true, !mRendersToGameFramebuffer);
    mRenderingApi->StartFrame();
    // The second argument is the vertical scale: a height of 1080 over a native height of 240
    // gives 4.5.
    mRenderingApi->StartDrawToFramebuffer(
        mRendersToGameFramebuffer ? mGameFramebuffer : 0,
        static_cast<float>(mCurDimensions.height) / static_cast<float>(mNativeDimensions.height));
    mRenderingApi->ClearFramebuffer(true, true);
    // The flag alone would not be enough: ApplyViewportAndScissor also compares with the last
    // applied rectangles, so these are zeroed to have the frame's first triangle send its own.
    mRdp->viewport_or_scissor_changed = true;
    mRenderingState.viewport = {};
    mRenderingState.scissor = {};
}

// Does not draw waiting triangles itself, which is why RunGuiOnly calls Flush first; once the
// target has changed they would land in another framebuffer.
void Interpreter::FrameEpilogue() {
    if (mRendersToGameFramebuffer) {
        mRenderingApi->StartDrawToFramebuffer(0, 1.0f);
        mRenderingApi->ClearFramebuffer(true, true);
        if (mMsaaLevel < 2) {
            mGameFramebufferTexture = mRenderingApi->GetFramebufferTextureId(mGameFramebuffer);
        } else if (ViewportMatchesRendererResolution()) {
            // The samples resolve straight into the window.
            mRenderingApi->ResolveMSAAColorBuffer(0, mGameFramebuffer);
        } else {
            mRenderingApi->ResolveMSAAColorBuffer(mMsaaResolveFramebuffer, mGameFramebuffer);
            mGameFramebufferTexture = mRenderingApi->GetFramebufferTextureId(mMsaaResolveFramebuffer);
        }
    } else if (mFramebufferActive) {
        mFramebufferActive = false;
        mRenderingApi->StartDrawToFramebuffer(0, 1.0f);
    }
}

// The renderer closes its frame before the swap begins, and FinishRender has to sit between the
// two halves of the swap.
void Interpreter::EndFrame() {
    mRenderingApi->EndFrame();
    mWindowBackend->SwapBuffersBegin();
    mRenderingApi->FinishRender();
    mWindowBackend->SwapBuffersEnd();
}

// Stores the requested size beside the applied one, so that StartFrame can rescale later. With
// resize 0 the two are equal and stay so.
int Interpreter::CreateFrameBuffer(std::uint32_t width, std::uint32_t height, std::uint32_t nativeWidth,
                                   std::uint32_t nativeHeight, std::uint8_t resize, bool keepAspect) {
    std::uint32_t appliedWidth = width;
    std::uint32_t appliedHeight = height;
    if (resize != 0) AdjustWidthHeightForScale(appliedWidth, appliedHeight, nativeWidth, nativeHeight);
    const int id = mRenderingApi->CreateFramebuffer();
    mRenderingApi->UpdateFramebufferParameters(id, appliedWidth, appliedHeight, 1, true, true, true, true);
    mFrameBuffers[id] = {width,       height,       appliedWidth, appliedHeight,
                         nativeWidth, nativeHeight, resize != 0,  keepAspect};
    return id;
}

void Interpreter::AdjustWidthHeightForScale(std::uint32_t& width, std::uint32_t& height, std::uint32_t nativeWidth,
                                            std::uint32_t nativeHeight) const {
    width = ScaleSide(width, mCurDimensions.width, nativeWidth);
    height = ScaleSide(height, mCurDimensions.height, nativeHeight);
}

// Squeezes x from a 4:3 picture to the current shape: at 1920x1080 the factor is (4/3) / (16/9) =
// 0.75. A framebuffer that has a fixed size or keeps its aspect leaves x unchanged.
float Interpreter::AdjXForAspectRatio(float x) const {
    if (ActiveFramebufferIsTableEntry() &&
        (!mActiveFrameBuffer->second.resize || mActiveFrameBuffer->second.keep_aspect)) {
        return x;
    }
    return x * (4.0f / 3.0f) / (static_cast<float>(mCurDimensions.width) / static_cast<float>(mCurDimensions.height));
}

// Maps a native point to a pixel of the framebuffer that depth is read from. Prepare and read both
// go through here, so the same input gives the same key in the cache.
void Interpreter::AdjustPixelDepthCoordinates(float& x, float& y) const {
    float horizontal = 0.0f;
    float vertical = 0.0f;
    if (ActiveFramebufferIsTableEntry()) {
        const FBInfo& framebuffer = mActiveFrameBuffer->second;
        horizontal = ScaleFactor(framebuffer.applied_width, framebuffer.width);
        vertical = ScaleFactor(framebuffer.applied_height, framebuffer.height);
    } else {
        // An odd native width makes the centring term matter: 321 at a current width of 1920
        // scales by 1920 / 320 = 6, and (1926 - 1920) * -0.5 moves x by -3.
        horizontal = ScaleFactor(mCurDimensions.width, mNativeDimensions.width);
        vertical = ScaleFactor(mCurDimensions.height, mNativeDimensions.height);
    }
    // The centring term always refers to the picture itself, also while a framebuffer is active.
    x = x * horizontal +
        (static_cast<float>(mNativeDimensions.width) * horizontal - static_cast<float>(mCurDimensions.width)) * -0.5f;
    y = y * vertical;
    if (!mRendersToGameFramebuffer || (mMsaaLevel >= 2 && ViewportMatchesRendererResolution())) {
        x += static_cast<float>(mGameWindowViewport.x);
        // This is the gap below the viewport: a window height of 1080 with the viewport at 100 and
        // 720 high gives 260. The 64-bit arithmetic lets the result go negative instead of
        // wrapping.
        y += static_cast<float>(std::int64_t{mWindowDimensions.height} - mGameWindowViewport.y -
                                std::int64_t{mGameWindowViewport.height});
    }
}

// Only collects the point. Points announced this way are read together at the next cache miss in
// GetPixelDepth.
void Interpreter::GetPixelDepthPrepare(float x, float y) {
    AdjustPixelDepthCoordinates(x, y);
    // The point set cannot order NaN, and no pixel lies at infinity.
    if (IsFinitePoint(x, y)) mPendingDepthPoints.emplace(x, y);
}

std::uint16_t Interpreter::GetPixelDepth(float x, float y) {
    AdjustPixelDepthCoordinates(x, y);
    if (!IsFinitePoint(x, y)) return kUnknownDepth;
    const std::pair<float, float> point{x, y};
    if (const auto cached = mDepthCache.find(point); cached != mDepthCache.end()) return cached->second;

    // The missing point joins the pending ones, so a single renderer call serves them all and
    // later queries for them hit the cache.
    mPendingDepthPoints.insert(point);
    const PixelDepthMap depths = mRenderingApi->GetPixelDepth(DepthFramebuffer(), mPendingDepthPoints);
    mDepthCache.insert(depths.begin(), depths.end());
    mPendingDepthPoints.clear();
    const auto read = mDepthCache.find(point);
    return read != mDepthCache.end() ? read->second : kUnknownDepth;
}

void Interpreter::TextureCacheClear() {
    mTextureCache.Clear();
    // These pointers refer to cache entries, and ImportUsedTextures would otherwise follow them
    // after the entries are gone.
    mRenderingState.textures.fill(nullptr);
}

void Interpreter::ShaderCacheClear() {
    if (mRenderingApi != nullptr) mRenderingApi->ClearShaderCache();
}

void Interpreter::ClearCombinersAndShaders() {
    // Waiting triangles still need the current program, so they are drawn before the pool and the
    // shaders are dropped. The pointers below are then nulled because they would refer to
    // destroyed objects, and the next triangle looks up its combiner afresh.
    Flush();
    mColorCombinerPool.clear();
    mLastColorCombiner = nullptr;
    mBatchCombiner = nullptr;
    mRenderingState.shader_program = nullptr;
    ShaderCacheClear();
}

void Interpreter::RegisterFbTexture(const void* textureAddress, int framebuffer) {
    // Registering an address again replaces its framebuffer.
    mFramebufferTextures[textureAddress] = framebuffer;
}

void Interpreter::UnregisterFbTexture(const void* textureAddress) { mFramebufferTextures.erase(textureAddress); }

// Negative ids are sign-extended to form the key, so -1 looks up the value with all 64 bits set.
// The returned pointer belongs to the stored string and is valid as long as that entry is
// unchanged.
const char* Interpreter::GetShaderPath(std::int16_t shaderId) const {
    const auto path = mShaderPaths.find(static_cast<std::uint64_t>(std::int64_t{shaderId}));
    return path != mShaderPaths.end() ? path->second.c_str() : nullptr;
}

// Runs at the start of each frame through FramePrologue, so shader ids pushed in one frame do not
// carry over into the next.
void Interpreter::SpReset() {
    mShaderIdStack.clear();
    mRsp->modelview_depth = 1;
    mRsp->light_count = 2;
    mRsp->lights_changed = true;
    mRsp->lookat_directions = {{{0, 127, 0}, {127, 0, 0}}};
    // Has to follow the assignment above, since it works on the directions in the same object.
    UpdateLookatModelDirections(*mRsp);
}

// Returns at once on an empty batch, so callers can flush before any state change without a wasted
// draw.
void Interpreter::Flush() {
    if (mBufferedTriangles == 0) return;
    // The depth is read now and not when a triangle was added, so the batch must go out before
    // primitive_depth changes. A value of 32767 becomes 1.0.
    mRenderingApi->SetCurrentPrimDepth(static_cast<float>(mRdp->primitive_depth) / 32767.0f);
    mRenderingApi->DrawTriangles(mVertexBuffer.get(), mVertexBufferLength, mBufferedTriangles);
    mVertexBufferLength = 0;
    mBufferedTriangles = 0;
}

// The flag can be set while the iterator stands at the table's end; testing both keeps callers
// from dereferencing it.
bool Interpreter::ActiveFramebufferIsTableEntry() const {
    return mFramebufferActive && mActiveFrameBuffer != mFrameBuffers.end();
}

// Depth is read from where the frame was drawn; 0 is the window's own framebuffer.
int Interpreter::DepthFramebuffer() const { return mRendersToGameFramebuffer ? mGameFramebuffer : 0; }

}  // namespace Fast

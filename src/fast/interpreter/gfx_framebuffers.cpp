/*
 * Redirects drawing between framebuffers, copies one into another, and keeps a stack of custom
 * shader ids. The active framebuffer is remembered as an iterator into mFrameBuffers beside a
 * flag, and both are set when the target changes.
 */
#include <algorithm>

#include "fast/interpreter/interpreter.h"
#include "fast/rendering/gfx_rendering_api.h"

// The framebuffer commands and the custom-shader stack.

namespace Fast {

void Interpreter::SetFrameBuffer(int framebuffer, float noiseScale) {
    if (framebuffer == 0) {
        // The scale is current height over native height, 3 for 720 over 240; the minimum of 1
        // avoids dividing by zero.
        mRenderingApi->StartDrawToFramebuffer(
            0, static_cast<float>(mCurDimensions.height) / static_cast<float>(std::max<std::uint32_t>(mNativeDimensions.height, 1)));
        mFramebufferActive = false;
        mActiveFrameBuffer = mFrameBuffers.end();
        return;
    }
    Flush();
    mRenderingApi->StartDrawToFramebuffer(framebuffer, noiseScale);
    mRenderingApi->ClearFramebuffer(false, true);
    mActiveFrameBuffer = mFrameBuffers.find(framebuffer);
    mFramebufferActive = true;
}

void Interpreter::ResetFrameBuffer() {
    // Pending triangles must reach the old target before the switch.
    Flush();
    mFramebufferActive = false;
    mRenderingApi->StartDrawToFramebuffer(
        mRendersToGameFramebuffer ? mGameFramebuffer : 0,
        static_cast<float>(mCurDimensions.height) / static_cast<float>(std::max<std::uint32_t>(mNativeDimensions.height, 1)));
    mRdp->viewport_or_scissor_changed = true;
    // Forgetting the last applied areas goes with the changed flag, as they belonged to the
    // previous target.
    mRenderingState.viewport = {};
    mRenderingState.scissor = {};
}

void Interpreter::CopyFrameBuffer(int destination, int source, bool once, bool* copiedFlag) {
    if (once && copiedFlag != nullptr && *copiedFlag) return;
    if (source == 0) source = mRendersToGameFramebuffer ? mGameFramebuffer : 0;
    const auto width = static_cast<int>(mCurDimensions.width);
    const auto height = static_cast<int>(mCurDimensions.height);
    int x0 = 0;
    int y0 = 0;
    int x1 = width;
    int y1 = height;
    // Here the game image fills only its window viewport, so that rectangle is read and stretched
    // over the full size.
    if (source == 0 || (mMsaaLevel >= 2 && ViewportMatchesRendererResolution())) {
        x0 = mGameWindowViewport.x;
        y0 = mGameWindowViewport.y;
        x1 = x0 + static_cast<int>(mGameWindowViewport.width);
        y1 = y0 + static_cast<int>(mGameWindowViewport.height);
    }
    Flush();
    mRenderingApi->CopyFramebuffer(destination, source, x0, y0, x1, y1, 0, 0, width, height);
    if (copiedFlag != nullptr) *copiedFlag = true;
}

void Interpreter::PushShader(const std::string& path) {
    std::uint64_t id = 0;
    bool known = false;
    // A path seen before keeps its id, so pushing it twice stacks one id twice.
    for (const auto& [registered, registeredPath] : mShaderPaths) {
        if (registeredPath == path) {
            id = registered;
            known = true;
            break;
        }
    }
    if (!known) {
        id = mNextShaderId++;
        mShaderPaths[id] = path;
    }
    mShaderIdStack.push_back(id);
}

void Interpreter::PopShader() {
    if (!mShaderIdStack.empty()) mShaderIdStack.pop_back();
}

}  // namespace Fast

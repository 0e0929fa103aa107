/*
 * Brings depth, decal and uniform state up to date and then draws triangles from a vertex buffer.
 * Both draw methods go through PrepareTriangleDraw and bind through BindVertexBuffer, which also
 * gives the attribute pointers. DrawTriangles uploads its vertices on every call, while
 * DrawTrianglesCached keeps one buffer per key and uploads only when the revision or the counts
 * change.
 */
#include <limits>

#include "fast/backends/opengl/gfx_rendering_api_ogl.h"
#include "fast/backends/opengl/ogl_gl.h"
#include "fast/backends/opengl/ogl_shader_program.h"
#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"

namespace Fast {

namespace {

// Falls back to 0, which keeps the default decal factor, when there is no context or no variable
// store.
int ZFightingMode() {
    Vorn::Context* context = Vorn::Context::GetRawInstance();
    if (context == nullptr) return 0;
    const auto variables = context->GetConsoleVariables();
    return variables != nullptr ? variables->GetInteger(".ZFightingMode", 0) : 0;
}

}  // namespace

void GfxRenderingAPIOGL::ApplyDepthState() {
    if (mAppliedDepthTest == static_cast<std::uint8_t>(mDepthTest) &&
        mAppliedDepthMask == static_cast<std::uint8_t>(mDepthMask)) {
        return;
    }
    mAppliedDepthTest = static_cast<std::uint8_t>(mDepthTest);
    mAppliedDepthMask = static_cast<std::uint8_t>(mDepthMask);
    // GL writes no depth while the depth test is disabled. The test can therefore be switched off
    // only when neither testing nor writing is wanted; writing without testing keeps it on with
    // GL_ALWAYS.
    if (!mDepthTest && !mDepthMask) {
        glDisable(GL_DEPTH_TEST);
        return;
    }
    glEnable(GL_DEPTH_TEST);
    glDepthMask(mDepthMask ? GL_TRUE : GL_FALSE);
    glDepthFunc(mDepthTest ? (mZmodeDecal ? GL_LEQUAL : GL_LESS) : GL_ALWAYS);
}

void GfxRenderingAPIOGL::ApplyDecalState() {
    if (mAppliedDecal == static_cast<std::uint8_t>(mZmodeDecal)) return;
    mAppliedDecal = static_cast<std::uint8_t>(mZmodeDecal);
    if (!mZmodeDecal) {
        glPolygonOffset(0.0f, 0.0f);
        glDisable(GL_POLYGON_OFFSET_FILL);
        return;
    }
    // A negative offset pulls the decal towards the viewer, in front of the surface it lies on.
    // With a height of 240, mode 1 gives -2.0, the same as the default, and mode 2 gives -2.4; at
    // 720 mode 1 gives -6.0.
    float factor = -2.0f;
    if (mCurrentFramebuffer < mFramebuffers.size()) {
        const float height = static_cast<float>(mFramebuffers[mCurrentFramebuffer].height);
        const int mode = ZFightingMode();
        if (mode == 1) factor = height / -120.0f;
        if (mode == 2) factor = height / -100.0f;
    }
    glPolygonOffset(factor, -2.0f);
    glEnable(GL_POLYGON_OFFSET_FILL);
}

// glUniform calls act on the program in use, so mCurrentProgram has to be that program. A unit
// whose texture has no record sends zeros.
void GfxRenderingAPIOGL::ApplyDrawUniforms() {
    const ShaderProgram& program = *mCurrentProgram;
    glUniform1f(program.uniformLocations[ShaderProgram::kPrimDepth], mCurrentPrimDepth);
    mPrimDepthChanged = false;
    if (!program.usedTextures[0] && !program.usedTextures[1]) return;
    GLint filtering[2] = {0, 0};
    GLint widths[2] = {0, 0};
    GLint heights[2] = {0, 0};
    for (int unit = 0; unit < 2; ++unit) {
        const std::uint32_t texture = mCurrentTexture[static_cast<std::size_t>(unit)];
        if (texture >= mTextures.size()) continue;
        filtering[unit] = mTextures[texture].filtering;
        widths[unit] = mTextures[texture].width;
        heights[unit] = mTextures[texture].height;
    }
    glUniform1iv(program.uniformLocations[ShaderProgram::kTextureFiltering], 2, filtering);
    glUniform1iv(program.uniformLocations[ShaderProgram::kTextureWidth], 2, widths);
    glUniform1iv(program.uniformLocations[ShaderProgram::kTextureHeight], 2, heights);
}

// Without a current program there is nothing to draw with.
bool GfxRenderingAPIOGL::PrepareTriangleDraw() {
    if (mCurrentProgram == nullptr) return false;
    ApplyDepthState();
    ApplyDecalState();
    ApplyDrawUniforms();
    return true;
}

void GfxRenderingAPIOGL::DrawTriangles(float* vertices, std::uint64_t floatCount, std::uint64_t triangleCount) {
    if (!PrepareTriangleDraw()) return;
    // glBufferData fills whatever buffer is bound, so the bind must come first.
    BindVertexBuffer(mStreamingVertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(floatCount * 4), vertices, GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangleCount * 3));
}

// Returns false when nothing was drawn. The vertices themselves are not compared, so a caller that
// changes them under the same key and counts must also pass a new revision.
bool GfxRenderingAPIOGL::DrawTrianglesCached(std::uint64_t key, std::uint64_t revision, const float* vertices,
                                             std::uint64_t floatCount, std::uint64_t triangleCount) {
    if (key == 0 || vertices == nullptr || floatCount == 0 || triangleCount == 0) return false;
    // Checked before the lookup so that a call without a program creates and evicts nothing; it is
    // also why the result of PrepareTriangleDraw can be ignored below.
    if (mCurrentProgram == nullptr) return false;
    auto found = mCachedVertexBuffers.find(key);
    if (found == mCachedVertexBuffers.end()) {
        if (mCachedVertexBuffers.size() >= kMaxCachedVertexBuffers) {
            auto oldest = mCachedVertexBuffers.begin();
            for (auto it = mCachedVertexBuffers.begin(); it != mCachedVertexBuffers.end(); ++it) {
                if (it->second.lastUsedFrame < oldest->second.lastUsedFrame) oldest = it;
            }
            // Deleting the bound buffer would reset GL's binding to 0 while mBoundArrayBuffer kept
            // the old name. If glGenBuffers then returned that name again, BindVertexBuffer would
            // skip the bind.
            if (oldest->second.buffer == mBoundArrayBuffer) BindVertexBuffer(mStreamingVertexBuffer);
            glDeleteBuffers(1, &oldest->second.buffer);
            mCachedVertexBuffers.erase(oldest);
        }
        CachedVertexBuffer entry;
        glGenBuffers(1, &entry.buffer);
        found = mCachedVertexBuffers.emplace(key, entry).first;
    }
    CachedVertexBuffer& entry = found->second;
    PrepareTriangleDraw();
    BindVertexBuffer(entry.buffer);
    if (entry.version != revision || entry.floatCount != floatCount || entry.triangleCount != triangleCount) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(floatCount * 4), vertices, GL_STATIC_DRAW);
        entry.version = revision;
        entry.floatCount = floatCount;
        entry.triangleCount = triangleCount;
    }
    entry.lastUsedFrame = mFrameCounter;
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangleCount * 3));
    return true;
}

}  // namespace Fast

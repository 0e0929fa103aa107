/*
 * Skips OpenGL calls whose effect is already in place. Each cached setter compares the request
 * with a member, and only on a difference updates that member and calls GL, so the members have to
 * mirror the context. Code that changes the same GL state directly must be followed by
 * InvalidateLegacyStateAfterPica, or later setters would trust stale values.
 */
#include "fast/backends/opengl/gfx_rendering_api_ogl.h"
#include "fast/backends/opengl/ogl_gl.h"
#include "fast/backends/opengl/ogl_shader_program.h"

namespace Fast {

void GfxRenderingAPIOGL::SetActiveUnitCached(int unit) {
    if (mActiveUnit == unit) return;
    mActiveUnit = static_cast<std::int8_t>(unit);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

// Binds on whichever unit is active, so SetActiveUnitCached(unit) has to run first, as
// SelectTexture does; otherwise the texture would be recorded under a unit that does not hold it.
void GfxRenderingAPIOGL::BindTextureCached(int unit, std::uint32_t texture) {
    if (mBoundTexture[static_cast<std::size_t>(unit)] == texture) return;
    mBoundTexture[static_cast<std::size_t>(unit)] = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
}

void GfxRenderingAPIOGL::SetBlendCached(bool enabled) {
    if (mBlendEnabled == static_cast<std::uint8_t>(enabled)) return;
    mBlendEnabled = static_cast<std::uint8_t>(enabled);
    if (enabled) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
}

void GfxRenderingAPIOGL::SetScissorTestCached(bool enabled) {
    if (mScissorEnabled == static_cast<std::uint8_t>(enabled)) return;
    mScissorEnabled = static_cast<std::uint8_t>(enabled);
    if (enabled) {
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

// Attribute pointers follow the array-buffer binding, so they are given again whenever it changes.
void GfxRenderingAPIOGL::BindVertexBuffer(std::uint32_t buffer) {
    if (mBoundArrayBuffer == buffer) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    mBoundArrayBuffer = buffer;
    if (mCurrentProgram != nullptr) SpecifyAttributes(*mCurrentProgram);
}

// Describes interleaved float vertices in the bound array buffer, with offset counted in floats.
// Attribute sizes 4, 2 and 3 give byte offsets 0, 16 and 24, and 9 floats per vertex a stride of
// 36.
void GfxRenderingAPIOGL::SpecifyAttributes(const ShaderProgram& program) {
    const GLsizei stride = static_cast<GLsizei>(program.floatsPerVertex) * 4;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < program.attributeCount; ++i) {
        const GLint location = program.attributeLocations[i];
        if (location != -1) {
            glEnableVertexAttribArray(static_cast<GLuint>(location));
            glVertexAttribPointer(static_cast<GLuint>(location), program.attributeSizes[i], GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(offset * 4));
        }
        // Advances even when the location is -1: an attribute the linked program does not use
        // still takes up its floats in the vertex.
        offset += program.attributeSizes[i];
    }
}

void GfxRenderingAPIOGL::DisableAttributes(const ShaderProgram& program) {
    for (std::size_t i = 0; i < program.attributeCount; ++i) {
        if (program.attributeLocations[i] != -1) glDisableVertexAttribArray(static_cast<GLuint>(program.attributeLocations[i]));
    }
}

// With the array buffer recorded as 0, the next BindVertexBuffer of a nonzero name binds it and
// gives the attribute pointers again.
void GfxRenderingAPIOGL::InvalidateLegacyStateAfterPica() {
    mActiveUnit = -1;
    mBlendEnabled = kUnknown;
    mScissorEnabled = kUnknown;
    mAppliedDepthTest = kUnknownAppliedState;
    mAppliedDepthMask = kUnknownAppliedState;
    mAppliedDecal = kUnknownAppliedState;
    mBoundTexture.fill(0);
    mBoundArrayBuffer = 0;
    mAttributeOwner = nullptr;
}

}  // namespace Fast

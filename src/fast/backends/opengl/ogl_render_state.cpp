/*
 * Turns renderer state into GL calls and into uniforms of the current program. Depth settings are
 * only stored here, while blend, cull, viewport and scissor settings go to GL at once. The uniform
 * setters write through mCurrentProgram, so the right program must be loaded first. They return
 * false when there is no program or when a location they check is absent. The fog table is also
 * remembered in the program record to avoid repeated uploads.
 */
#include <cmath>

#include "fast/backends/opengl/gfx_rendering_api_ogl.h"
#include "fast/backends/opengl/ogl_gl.h"
#include "fast/backends/opengl/ogl_shader_program.h"

namespace Fast {

namespace {

// Values above 4 fall back to addition, as 0 does.
GLenum BlendEquation(std::uint8_t equation) {
    switch (equation) {
        case 1: return GL_FUNC_SUBTRACT;
        case 2: return GL_FUNC_REVERSE_SUBTRACT;
        case 3: return GL_MIN;
        case 4: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

GLenum BlendFactor(std::uint8_t factor) {
    static constexpr GLenum kFactors[] = {
        GL_ZERO,           GL_ONE,
        GL_SRC_COLOR,      GL_ONE_MINUS_SRC_COLOR,
        GL_DST_COLOR,      GL_ONE_MINUS_DST_COLOR,
        GL_SRC_ALPHA,      GL_ONE_MINUS_SRC_ALPHA,
        GL_DST_ALPHA,      GL_ONE_MINUS_DST_ALPHA,
        GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR,
        GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA,
        GL_SRC_ALPHA_SATURATE,
    };
    // The table covers factors 0 to 14 in order; anything higher becomes GL_ONE.
    return factor < std::size(kFactors) ? kFactors[factor] : GL_ONE;
}

}  // namespace

// No GL call is made here. The requested values are kept apart from the mApplied fields, which
// record what GL was last given.
void GfxRenderingAPIOGL::SetDepthTestAndMask(bool depthTest, bool depthMask) {
    mDepthTest = depthTest;
    mDepthMask = depthMask;
}

void GfxRenderingAPIOGL::SetZmodeDecal(bool decal) { mZmodeDecal = decal; }

void GfxRenderingAPIOGL::SetCurrentPrimDepth(float depth) {
    if (depth == mCurrentPrimDepth) return;  // NaN never compares equal, so it is always stored
    mCurrentPrimDepth = depth;
    mPrimDepthChanged = true;
}

void GfxRenderingAPIOGL::SetViewport(int x, int y, int width, int height) { glViewport(x, y, width, height); }

void GfxRenderingAPIOGL::SetScissor(int x, int y, int width, int height) { glScissor(x, y, width, height); }

void GfxRenderingAPIOGL::SetUseAlpha(bool useAlpha) {
    SetBlendCached(useAlpha);
    // Equation, factors and constant colour are reset even when blending is being turned off, so
    // nothing set by SetNativeBlendState remains behind.
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
}

bool GfxRenderingAPIOGL::SetNativeBlendState(const Renderer3ds::NativeBlendState& blend) {
    if (blend.enabled == 0) {
        SetUseAlpha(false);
        return true;
    }
    SetBlendCached(true);
    glBlendEquationSeparate(BlendEquation(blend.color_equation), BlendEquation(blend.alpha_equation));
    glBlendFuncSeparate(BlendFactor(blend.source_color_factor), BlendFactor(blend.destination_color_factor),
                        BlendFactor(blend.source_alpha_factor), BlendFactor(blend.destination_alpha_factor));
    glBlendColor(blend.constant_color[0], blend.constant_color[1], blend.constant_color[2], blend.constant_color[3]);
    return true;
}

bool GfxRenderingAPIOGL::SetNativeCullMode(Renderer3ds::NativeCullMode cullMode) {
    if (cullMode == Renderer3ds::NativeCullMode::None) {
        glDisable(GL_CULL_FACE);
        return true;
    }
    // A Y-inverted target mirrors the picture and so reverses the winding of every triangle.
    // BackClockwiseFront gives GL_CW on a normal target and GL_CCW on an inverted one; the other
    // culling modes give the opposite. An index outside the framebuffer list counts as not
    // inverted. The result depends on the target, so the mode must be set after the framebuffer is
    // chosen.
    const bool inverted = mCurrentFramebuffer < mFramebuffers.size() && mFramebuffers[mCurrentFramebuffer].invertY;
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace((cullMode == Renderer3ds::NativeCullMode::BackClockwiseFront) == inverted ? GL_CCW : GL_CW);
    return true;
}

bool GfxRenderingAPIOGL::SetTavroNativeTransform(const float* rowMajor4x4) {
    if (mCurrentProgram == nullptr || rowMajor4x4 == nullptr) return false;
    const GLint location = mCurrentProgram->uniformLocations[ShaderProgram::kModelViewProjection];
    if (location == -1) return false;
    float columnMajor[16];
    for (int row = 0; row < 4; ++row) {
        // GL is told not to transpose, so it expects columns first. The element at row 1, column 3
        // moves from index 7 to index 13.
        for (int column = 0; column < 4; ++column) columnMajor[column * 4 + row] = rowMajor4x4[row * 4 + column];
    }
    glUniformMatrix4fv(location, 1, GL_FALSE, columnMajor);
    return true;
}

bool GfxRenderingAPIOGL::SetTavroShadow2dShaderParameters(std::uint32_t parameter, bool first, bool second) {
    if (mCurrentProgram == nullptr) return false;
    const auto& locations = mCurrentProgram->uniformLocations;
    // Only the bias location decides the result; if either of the others is -1, GL ignores that
    // call.
    if (locations[ShaderProgram::kShadow2dTextureBias] == -1) return false;
    glUniform1i(locations[ShaderProgram::kShadow2dTextureBias], static_cast<GLint>(parameter));
    glUniform1i(locations[ShaderProgram::kShadow2dOrthographic], first ? 1 : 0);
    glUniform1i(locations[ShaderProgram::kShadow2dInvert], second ? 1 : 0);
    return true;
}

// The flip is a separate uniform from the table: it is sent again when it changes under the same key.
bool GfxRenderingAPIOGL::SetTavroPicaFogShaderParameters(const std::uint32_t* lut, std::uint64_t count, bool enabled,
                                                         std::uint64_t revision) {
    if (count != 128 || lut == nullptr || mCurrentProgram == nullptr) return false;
    ShaderProgram& program = *mCurrentProgram;
    const GLint table = program.uniformLocations[ShaderProgram::kFogLut];
    const GLint flip = program.uniformLocations[ShaderProgram::kFogFlip];
    if (table == -1 || flip == -1) return false;
    // Uniform values belong to the GL program, so the key is kept in its record and survives
    // switching programs. The table is not compared: changed contents under the same revision are
    // not uploaded, so the revision has to change with them.
    if (program.fogTableUploaded && program.fogTableKey == revision) {
        if (program.fogFlip != enabled) {
            glUniform1i(flip, enabled ? 1 : 0);
            program.fogFlip = enabled;
        }
        return true;
    }
    glUniform1uiv(table, 128, lut);
    glUniform1i(flip, enabled ? 1 : 0);
    program.fogTableKey = revision;
    program.fogTableUploaded = true;
    program.fogFlip = enabled;
    return true;
}

bool GfxRenderingAPIOGL::SetTavroPicaAlphaTestShaderParameters(bool enabled, std::uint32_t function,
                                                               std::uint8_t reference) {
    if (mCurrentProgram == nullptr || function > 7) return false;
    const auto& locations = mCurrentProgram->uniformLocations;
    // All three locations are checked before anything is sent, so a failed call leaves no partial
    // alpha test behind.
    if (locations[ShaderProgram::kAlphaTestEnabled] == -1 || locations[ShaderProgram::kAlphaTestFunc] == -1 ||
        locations[ShaderProgram::kAlphaTestRef] == -1) {
        return false;
    }
    glUniform1i(locations[ShaderProgram::kAlphaTestEnabled], enabled ? 1 : 0);
    glUniform1i(locations[ShaderProgram::kAlphaTestFunc], static_cast<GLint>(function));
    // The reference is sent as an integer from 0 to 255, not scaled to the range 0 to 1.
    glUniform1i(locations[ShaderProgram::kAlphaTestRef], reference);
    return true;
}

}  // namespace Fast

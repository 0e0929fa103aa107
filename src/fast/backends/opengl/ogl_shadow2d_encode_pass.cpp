/*
 * Draws triangles into an integer colour target so that each pixel holds its depth packed into a
 * 32-bit word. Starting the pass builds the program on first use, takes over the framebuffer and
 * the depth, blend and scissor state, and clears the target. Triangles are then drawn from the
 * shared streaming buffer, and ending the pass binds the current framebuffer again. State changed
 * directly is copied into the cached fields, so later code can still trust them.
 */
#include <cstdio>

#include "fast/backends/opengl/gfx_rendering_api_ogl.h"
#include "fast/backends/opengl/ogl_gl.h"
#include "fast/backends/opengl/ogl_shader_program.h"

namespace Fast {

namespace {

constexpr const char* kEncodeVertex =
    "\n#version 130\nattribute vec4 aVtxPos;\nvoid main() {\n    gl_Position = aVtxPos;\n}\n";
// The upper 24 bits hold the depth and the low 8 bits are set to 255. Depth 0.0 gives 0x000000FF
// and depth 1.0 gives 0xFFFFFFFF, so a nearer pixel has the smaller word.
constexpr const char* kEncodeFragment =
    "\n#version 130\nout uint vOutShadow;\nvoid main() {\n"
    "    uint depth24 = uint(clamp(gl_FragCoord.z, 0.0, 1.0) * 16777215.0);\n"
    "    vOutShadow = (depth24 << 8) | 255u;\n}\n";

// Zero when the stage does not compile; the log goes to standard error.
GLuint CompileEncodeStage(GLenum stage, const char* source) {
    const GLuint shader = glCreateShader(stage);
    if (shader == 0) return 0;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != 1) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        std::fprintf(stderr, "TAVRO Shadow2D shader compilation failed\n%s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

bool GfxRenderingAPIOGL::EnsureTavroShadow2dDepthEncodeProgram() {
    // A linked program is kept even if its position attribute was not found. Later calls then
    // return false at once instead of building it again.
    if (mShadow2dEncodeProgram != 0) return mShadow2dEncodePositionLocation >= 0;
    const GLuint vertex = CompileEncodeStage(GL_VERTEX_SHADER, kEncodeVertex);
    if (vertex == 0) return false;
    const GLuint fragment = CompileEncodeStage(GL_FRAGMENT_SHADER, kEncodeFragment);
    if (fragment == 0) {
        glDeleteShader(vertex);
        return false;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion and go away with the program, so this one
    // cleanup serves both link results.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != 1) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        std::fprintf(stderr, "TAVRO Shadow2D depth encode program link failed\n%s\n", log);
        glDeleteProgram(program);
        return false;
    }
    mShadow2dEncodeProgram = program;
    mShadow2dEncodePositionLocation = glGetAttribLocation(program, "aVtxPos");
    return mShadow2dEncodePositionLocation >= 0;
}

bool GfxRenderingAPIOGL::StartTavroShadow2dDepthEncodePass(int framebuffer, std::uint32_t parameter) {
    if (framebuffer <= 0 || !ValidFramebuffer(framebuffer)) return false;
    const FramebufferOGL& record = mFramebuffers[static_cast<std::size_t>(framebuffer)];
    // The fragment shader writes an unsigned integer, which needs an integer colour attachment.
    if (!record.integerColor || record.width == 0 || record.height == 0) return false;
    if (!EnsureTavroShadow2dDepthEncodeProgram()) return false;
    // Arrays left enabled from the previous program would still take part in this pass's draws.
    // Clearing the owner also makes the next LoadShader bind its program and specify its layout
    // again.
    if (mAttributeOwner != nullptr) {
        DisableAttributes(*mAttributeOwner);
        mAttributeOwner = nullptr;
    }
    glUseProgram(mShadow2dEncodeProgram);
    glBindFramebuffer(GL_FRAMEBUFFER, record.fbo);
    mCurrentFramebuffer = static_cast<std::uint64_t>(framebuffer);
    glViewport(0, 0, static_cast<GLsizei>(record.width), static_cast<GLsizei>(record.height));
    SetScissorTestCached(false);
    glDisable(GL_BLEND);
    // GL is called directly here, so the cached value has to follow, as do the three depth values
    // below.
    mBlendEnabled = 0;
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    mAppliedDepthTest = 1;
    mAppliedDepthMask = 1;
    mAppliedDecal = 0;
    glDisable(GL_POLYGON_OFFSET_FILL);
    const GLuint clear[4] = {parameter, 0, 0, 0};
    // An integer attachment needs the unsigned clear call, because glClear is undefined for it.
    // The parameter becomes the red value of every pixel that no triangle covers.
    glClearBufferuiv(GL_COLOR, 0, clear);
    // A memory fill may have left another clear depth behind.
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    return true;
}

bool GfxRenderingAPIOGL::DrawTavroShadow2dDepthEncodedTriangles(float* vertices, std::uint64_t floatCount,
                                                                std::uint64_t triangleCount) {
    // A triangle is three vertices of four floats, so 2 triangles need exactly 24 floats and are
    // drawn as 6 vertices.
    if (mShadow2dEncodeProgram == 0 || mShadow2dEncodePositionLocation < 0 || vertices == nullptr ||
        floatCount != triangleCount * 12) {
        return false;
    }
    if (mBoundArrayBuffer != mStreamingVertexBuffer) {
        glBindBuffer(GL_ARRAY_BUFFER, mStreamingVertexBuffer);
        mBoundArrayBuffer = mStreamingVertexBuffer;
    }
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(floatCount * 4), vertices, GL_STREAM_DRAW);
    const GLuint location = static_cast<GLuint>(mShadow2dEncodePositionLocation);
    glEnableVertexAttribArray(location);
    // Each vertex takes 16 bytes, and the null pointer means offset 0 in the buffer bound above.
    glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangleCount * 3));
    glDisableVertexAttribArray(location);
    return true;
}

void GfxRenderingAPIOGL::EndTavroShadow2dDepthEncodePass() {
    // The pass target is still recorded as current, because starting the pass set
    // mCurrentFramebuffer and nothing here changes it.
    glBindFramebuffer(GL_FRAMEBUFFER, CurrentFramebufferObject());
}

}  // namespace Fast

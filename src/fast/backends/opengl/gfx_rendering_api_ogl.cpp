/*
 * Sets up and tears down the OpenGL objects shared by the triangle-drawing half, and starts and
 * stops the native PICA half around them. Init must run with a current context before anything
 * that draws, since it loads the GL entry points and creates the streaming buffer, framebuffer
 * record 0 and a small depth framebuffer. Shutdown ends only the native half; the remaining
 * objects live until the destructor, which therefore also needs the context. mInitialized tells
 * the release code whether there is anything to free.
 */
#include "fast/backends/opengl/gfx_rendering_api_ogl.h"

#include <stdexcept>
#include <string>

#include "fast/backends/opengl/ogl_gl.h"
#include "fast/backends/opengl/ogl_native_pica_state.h"
#include "fast/backends/opengl/ogl_shader_program.h"

namespace Fast {

GfxRenderingAPIOGL::GfxRenderingAPIOGL() = default;

GfxRenderingAPIOGL::~GfxRenderingAPIOGL() {
    ShutdownNativePica();
    ReleaseLegacyObjects();
}

const char* GfxRenderingAPIOGL::GetName() { return "OpenGL"; }

int GfxRenderingAPIOGL::GetMaxTextureSize() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

// The second value follows the invertY flag of the framebuffer being drawn to. The bounds check
// covers the time before Init, when there are no records and the answer is false.
std::pair<bool, bool> GfxRenderingAPIOGL::GetClipParameters() {
    const bool inverted = mCurrentFramebuffer < mFramebuffers.size() && mFramebuffers[mCurrentFramebuffer].invertY;
    return {false, inverted};
}

void GfxRenderingAPIOGL::Init() {
    // GLEW reads this flag inside glewInit, so it has to be set first.
    glewExperimental = GL_TRUE;
    const GLenum loaded = glewInit();
    if (loaded != GLEW_OK) {
        throw std::runtime_error(std::string("OpenGL initialisation failed: ") +
                                 reinterpret_cast<const char*>(glewGetErrorString(loaded)));
    }
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Both numbers start at 0, so a context too old to know these queries is refused as well. 4.2
    // fails, 4.3 and 5.0 pass.
    if (major < 4 || (major == 4 && minor < 3)) throw std::runtime_error("OpenGL 4.3 is required");

    glGenBuffers(1, &mStreamingVertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, mStreamingVertexBuffer);
    // The cache must name the buffer just bound, or a later cached bind would compare against a
    // stale value.
    mBoundArrayBuffer = mStreamingVertexBuffer;
    glEnable(GL_DEPTH_CLAMP);
    glDepthFunc(GL_LEQUAL);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
    mFramebuffers.resize(1);

    // Starts as a 1x1 depth-stencil target; mPixelDepthWidth records the width of the storage and
    // has to change together with it.
    glGenRenderbuffers(1, &mPixelDepthRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, mPixelDepthRenderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 1, 1);
    glGenFramebuffers(1, &mPixelDepthFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, mPixelDepthFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, mPixelDepthRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    mPixelDepthWidth = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &mMaxSamples);
    // Set before the native half starts: if InitNativePica throws, the destructor still releases
    // everything created above.
    mInitialized = true;

    InitNativePica();
}

void GfxRenderingAPIOGL::Shutdown() { ShutdownNativePica(); }

// Releases what this half made; the context must still be current.
void GfxRenderingAPIOGL::ReleaseLegacyObjects() {
    if (!mInitialized) return;
    // mAttributeOwner points into a record owned by mPrograms, so its attributes are disabled
    // before the map is cleared.
    if (mAttributeOwner != nullptr) DisableAttributes(*mAttributeOwner);
    glUseProgram(0);
    for (auto& [key, program] : mPrograms) glDeleteProgram(program->program);
    mPrograms.clear();
    mCurrentProgram = nullptr;
    mAttributeOwner = nullptr;
    for (auto& [key, entry] : mCachedVertexBuffers) glDeleteBuffers(1, &entry.buffer);
    mCachedVertexBuffers.clear();
    glDeleteBuffers(1, &mStreamingVertexBuffer);
    if (mShadow2dEncodeProgram != 0) glDeleteProgram(mShadow2dEncodeProgram);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Record 0 stands for the window's framebuffer and owns no GL names, so deletion starts at 1.
    for (std::size_t i = 1; i < mFramebuffers.size(); ++i) {
        FramebufferOGL& record = mFramebuffers[i];
        glDeleteFramebuffers(1, &record.fbo);
        glDeleteTextures(1, &record.colorTexture);
        glDeleteRenderbuffers(1, &record.msaaColorRenderbuffer);
        glDeleteRenderbuffers(1, &record.depthStencilRenderbuffer);
    }
    mFramebuffers.clear();
    glDeleteFramebuffers(1, &mPixelDepthFramebuffer);
    glDeleteRenderbuffers(1, &mPixelDepthRenderbuffer);
    if (mResolveFramebuffer != 0) glDeleteFramebuffers(1, &mResolveFramebuffer);
    if (mResolveRenderbuffer != 0) glDeleteRenderbuffers(1, &mResolveRenderbuffer);
    for (const std::uint32_t texture : mOwnedTextures) glDeleteTextures(1, &texture);
    mOwnedTextures.clear();
    mTextures.clear();
    mInitialized = false;
}

void GfxRenderingAPIOGL::OnResize() {}

void GfxRenderingAPIOGL::StartFrame() { ++mFrameCounter; }

void GfxRenderingAPIOGL::EndFrame() { glFlush(); }

void GfxRenderingAPIOGL::FinishRender() {}

bool GfxRenderingAPIOGL::SupportsTavroShadow2dR32uiPipeline() const { return true; }

bool GfxRenderingAPIOGL::SupportsTavroPicaFogLut() const { return true; }

bool GfxRenderingAPIOGL::SupportsTavroPicaTexture2() const { return true; }

// CreateAndLoadNewShader reads the flag while generating fragment text, so programs built earlier
// keep the text they had.
void GfxRenderingAPIOGL::SetSrgbMode() { mSrgbMode = true; }

}  // namespace Fast

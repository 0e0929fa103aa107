/*
 * Each override passes its call to the recording base class first and then issues the matching
 * OpenGL call through function pointers that Init looks up by name, so Init has to run before
 * anything touches textures or the window. Filter and upload calls act on the texture bound last,
 * which fixes the order as create, select, then set filters and upload. Init follows that order to
 * build a one-pixel game picture, whose id is handed out for every framebuffer asked about.
 * ClearWindow and ReadWindow themselves go straight to OpenGL.
 */
#pragma once

// A rendering API that draws with the window's OpenGL context just enough for GUI tests: textures
// are real OpenGL textures, the window clears to the clear colour, and the game picture is one
// texture of a single colour. Every call is also recorded. Header-only; OpenGL is reached through
// SDL, so the test program needs no OpenGL library of its own.

#include <SDL.h>
#include <SDL_opengl.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavro_test/recording_gfx_rendering_api.h"

namespace tavro_test {

class TestOpenGLRenderingAPI : public RecordingGfxRenderingAPI {
public:
    // The colour of every pixel of the game picture.
    std::array<std::uint8_t, 4> gamePictureColor{0, 200, 80, 255};

    TestOpenGLRenderingAPI() {
        name = "OpenGL";
        maxTextureSize = 64;
    }

    // Needs the window's OpenGL context to be current.
    void Init() override {
        RecordingGfxRenderingAPI::Init();
        Load(mGenTextures, "glGenTextures");
        Load(mBindTexture, "glBindTexture");
        Load(mTexImage2D, "glTexImage2D");
        Load(mTexParameteri, "glTexParameteri");
        Load(mDeleteTextures, "glDeleteTextures");
        Load(mClearColorCall, "glClearColor");
        Load(mClear, "glClear");
        Load(mDisable, "glDisable");
        Load(mReadPixels, "glReadPixels");
        Load(mPixelStorei, "glPixelStorei");
        Load(mBindFramebuffer, "glBindFramebuffer");
        // The colour is read once here, so a test that wants another one sets gamePictureColor
        // before Init.
        const std::vector<std::uint8_t> picture{gamePictureColor.begin(), gamePictureColor.end()};
        mGamePicture = MakeTexture(picture.data(), 1, 1);
    }

    std::uint32_t NewTexture() override {
        // The base class's return value is dropped: callers get the OpenGL name, which the other
        // methods hand back to OpenGL unchanged.
        RecordingGfxRenderingAPI::NewTexture();
        GLuint texture = 0;
        mGenTextures(1, &texture);
        return texture;
    }
    void SelectTexture(int unit, std::uint32_t texture) override {
        RecordingGfxRenderingAPI::SelectTexture(unit, texture);
        mBindTexture(GL_TEXTURE_2D, texture);
    }
    void UploadTexture(const std::uint8_t* rgba8, std::uint32_t width, std::uint32_t height) override {
        RecordingGfxRenderingAPI::UploadTexture(rgba8, width, height);
        mTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                    GL_UNSIGNED_BYTE, rgba8);
    }
    // The filters are stored in the bound texture, so SelectTexture comes first. UploadTexture
    // fills level 0 only, while OpenGL's default minifying filter expects mipmaps; until this call
    // sets a plain filter, such a texture counts as incomplete. The wrap modes go to the base
    // class only.
    void SetSamplerParameters(int unit, bool linear, std::uint32_t wrapS, std::uint32_t wrapT) override {
        RecordingGfxRenderingAPI::SetSamplerParameters(unit, linear, wrapS, wrapT);
        const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
        mTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        mTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    void DeleteTexture(std::uint32_t texture) override {
        RecordingGfxRenderingAPI::DeleteTexture(texture);
        const GLuint name = texture;
        mDeleteTextures(1, &name);
    }
    void* GetTextureById(int texture) override {
        RecordingGfxRenderingAPI::GetTextureById(texture);
        // The pointer carries the id as a number, widened through uintptr_t, and must not be
        // dereferenced.
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(texture));
    }
    void* GetFramebufferTextureId(int framebuffer) override {
        RecordingGfxRenderingAPI::GetFramebufferTextureId(framebuffer);
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(mGamePicture));
    }
    // Everything is drawn into the window.
    void ClearFramebuffer(bool color, bool depth) override {
        RecordingGfxRenderingAPI::ClearFramebuffer(color, depth);
        ClearWindow();
    }

    void ClearWindow() {
        // Framebuffer 0 is the window itself. The scissor test goes off because glClear would
        // otherwise fill only the scissor box.
        mBindFramebuffer(GL_FRAMEBUFFER, 0);
        mDisable(GL_SCISSOR_TEST);
        mClearColorCall(mClearColor[0], mClearColor[1], mClearColor[2], mClearColor[3]);
        mClear(GL_COLOR_BUFFER_BIT);
    }
    // The window's back buffer, bottom row first, RGBA8.
    std::vector<std::uint8_t> ReadWindow(int width, int height) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
        // The vector has no room for row padding: 3 by 2 pixels take 24 bytes. Under an alignment
        // of 8 the second 12-byte row would start at byte 16 and run past the end.
        mPixelStorei(GL_PACK_ALIGNMENT, 1);
        mReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

private:
    // The pointer type is deduced from the member passed in, so each address is cast to that
    // member's own signature. A null address stops Init with an exception instead of failing at
    // the first call.
    template <typename Function>
    static void Load(Function& function, const char* name) {
        function = reinterpret_cast<Function>(SDL_GL_GetProcAddress(name));
        if (function == nullptr) throw std::runtime_error(std::string("no OpenGL function ") + name);
    }

    GLuint MakeTexture(const std::uint8_t* rgba8, std::uint32_t width, std::uint32_t height) {
        const GLuint texture = NewTexture();
        SelectTexture(0, texture);
        SetSamplerParameters(0, false, 0, 0);
        UploadTexture(rgba8, width, height);
        return texture;
    }

    void(APIENTRY* mGenTextures)(GLsizei, GLuint*) = nullptr;
    void(APIENTRY* mBindTexture)(GLenum, GLuint) = nullptr;
    void(APIENTRY* mTexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) = nullptr;
    void(APIENTRY* mTexParameteri)(GLenum, GLenum, GLint) = nullptr;
    void(APIENTRY* mDeleteTextures)(GLsizei, const GLuint*) = nullptr;
    void(APIENTRY* mClearColorCall)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
    void(APIENTRY* mClear)(GLbitfield) = nullptr;
    void(APIENTRY* mDisable)(GLenum) = nullptr;
    void(APIENTRY* mReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = nullptr;
    void(APIENTRY* mPixelStorei)(GLenum, GLint) = nullptr;
    void(APIENTRY* mBindFramebuffer)(GLenum, GLuint) = nullptr;
    GLuint mGamePicture = 0;
};

}  // namespace tavro_test

/*
 * Creates, selects, uploads and configures GL textures. mTextures is indexed by GL texture name
 * and remembers each size and filter choice, which the draw code later passes to the shader.
 * SelectTexture or SelectTextureFb must come before an upload, because uploads go to the texture
 * bound on the active unit and find its record through mCurrentUnit and mCurrentTexture.
 */
#include "fast/backends/opengl/gfx_rendering_api_ogl.h"
#include "fast/backends/opengl/ogl_gl.h"
#include "fast/interpreter/gfx_functions.h"

namespace Fast {

namespace {

bool TrackedUnit(int unit) { return unit >= 0 && unit < 6; }

// Returns 0 for an unlisted mode. None of the GL wrap constants is 0, so SetSamplerParameters can
// take it as "leave this axis unchanged".
GLint LegacyWrap(std::uint32_t wrap) {
    switch (wrap) {
        case 0: return GL_REPEAT;
        case 1: return GL_MIRRORED_REPEAT;
        case 2: return GL_CLAMP_TO_EDGE;
        case 3: return GL_MIRROR_CLAMP_TO_EDGE;
        default: return 0;
    }
}

// Modes 2 to 5 read mip levels, which GL accepts for minification only.
GLint NativeFilter(std::uint8_t filter) {
    switch (filter) {
        case 1: return GL_LINEAR;
        case 2: return GL_NEAREST_MIPMAP_NEAREST;
        case 3: return GL_LINEAR_MIPMAP_NEAREST;
        case 4: return GL_NEAREST_MIPMAP_LINEAR;
        case 5: return GL_LINEAR_MIPMAP_LINEAR;
        default: return GL_NEAREST;
    }
}

GLint NativeWrap(std::uint8_t wrap) {
    if (wrap == 0) return GL_CLAMP_TO_EDGE;
    if (wrap == 2) return GL_MIRRORED_REPEAT;
    return GL_REPEAT;
}

}  // namespace

// Grows the record table so that the new name is a valid index: name 7 needs at least 8 entries.
// The table is never shrunk here.
std::uint32_t GfxRenderingAPIOGL::NewTexture() {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (mTextures.size() < static_cast<std::size_t>(texture) + 1) mTextures.resize(static_cast<std::size_t>(texture) + 1);
    mOwnedTextures.insert(texture);
    return texture;
}

// A recycled name must be bound again, so no cache entry may keep naming it.
void GfxRenderingAPIOGL::DeleteTexture(std::uint32_t texture) {
    if (texture == 0) return;
    glDeleteTextures(1, &texture);
    mOwnedTextures.erase(texture);
    // GL itself resets the binding to 0 on units that held the deleted texture, so 0 is also the
    // true state. One texture can be bound on several units, hence the full pass.
    for (std::uint32_t& bound : mBoundTexture) {
        if (bound == texture) bound = 0;
    }
}

// A unit outside 0 to 5 is ignored and the previous selection stays current. The unit is made
// active before the bind, since BindTextureCached does not do that itself.
void GfxRenderingAPIOGL::SelectTexture(int unit, std::uint32_t texture) {
    if (!TrackedUnit(unit)) return;
    SetActiveUnitCached(unit);
    BindTextureCached(unit, texture);
    mCurrentTexture[static_cast<std::size_t>(unit)] = texture;
    mCurrentUnit = static_cast<std::int8_t>(unit);
}

// Replaces level 0 of the selected texture. A zero extent returns early, keeping the old image and
// the recorded size.
void GfxRenderingAPIOGL::UploadTexture(const std::uint8_t* rgba8, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba8);
    const std::uint32_t texture = mCurrentTexture[static_cast<std::size_t>(mCurrentUnit)];
    if (texture < mTextures.size()) {
        mTextures[texture].width = static_cast<std::uint16_t>(width);
        mTextures[texture].height = static_cast<std::uint16_t>(height);
    }
}

// Level 0 is refused because UploadTexture owns it and records the size; this method leaves the
// record alone.
bool GfxRenderingAPIOGL::UploadTextureMipLevel(std::uint32_t level, const std::uint8_t* rgba8, std::uint32_t width,
                                               std::uint32_t height) {
    if (level == 0 || width == 0 || height == 0 || rgba8 == nullptr) return false;
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA8, static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba8);
    return true;
}

void GfxRenderingAPIOGL::SetSamplerParameters(int unit, bool linear, std::uint32_t wrapS, std::uint32_t wrapT) {
    if (!TrackedUnit(unit)) return;
    SetActiveUnitCached(unit);
    // Linear sampling needs both the caller's request and the global filter mode. The record below
    // keeps the caller's request alone: 0 for linear, 1 for nearest.
    const GLint filter = linear && mTextureFilter == FilteringMode::Linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    const std::uint32_t texture = mCurrentTexture[static_cast<std::size_t>(unit)];
    if (texture < mTextures.size()) mTextures[texture].filtering = linear ? 0 : 1;
    if (const GLint wrap = LegacyWrap(wrapS); wrap != 0) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    if (const GLint wrap = LegacyWrap(wrapT); wrap != 0) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

bool GfxRenderingAPIOGL::SetNativeSamplerParameters(int unit, const Renderer3ds::NativeSamplerState& sampler) {
    if (!TrackedUnit(unit)) return false;
    SetActiveUnitCached(unit);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, NativeFilter(sampler.min_filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, NativeFilter(sampler.mag_filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, NativeWrap(sampler.wrap_s));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, NativeWrap(sampler.wrap_t));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Limits sampling to levels 0 to max_level. A mipmapped filter needs all of these levels
    // uploaded, or GL treats the texture as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(sampler.max_level));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, sampler.lod_bias);
    const std::uint32_t texture = mCurrentTexture[static_cast<std::size_t>(unit)];
    if (texture < mTextures.size()) mTextures[texture].filtering = 1;
    return true;
}

// Uses unit 0 in every case. The table may have to grow here too, because the attachment's name
// can lie beyond the names NewTexture has made room for.
void GfxRenderingAPIOGL::SelectTextureFb(int framebuffer) {
    if (!ValidFramebuffer(framebuffer)) return;
    const std::uint32_t texture = mFramebuffers[static_cast<std::size_t>(framebuffer)].colorTexture;
    if (mTextures.size() < static_cast<std::size_t>(texture) + 1) mTextures.resize(static_cast<std::size_t>(texture) + 1);
    SetActiveUnitCached(0);
    BindTextureCached(0, texture);
    mCurrentTexture[0] = texture;
    mCurrentUnit = 0;
}

// The pointer carries the GL name itself as its value and must not be dereferenced.
void* GfxRenderingAPIOGL::GetFramebufferTextureId(int framebuffer) {
    if (!ValidFramebuffer(framebuffer)) return nullptr;
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(mFramebuffers[static_cast<std::size_t>(framebuffer)].colorTexture));
}

void* GfxRenderingAPIOGL::GetTextureById(int texture) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(texture));
}

// SetSamplerParameters reads the mode only when it runs, so a texture that is already set up keeps
// its old filter until its parameters are set again.
void GfxRenderingAPIOGL::SetTextureFilter(FilteringMode mode) {
    gfx_texture_cache_clear();
    mTextureFilter = mode;
}

FilteringMode GfxRenderingAPIOGL::GetTextureFilter() { return mTextureFilter; }

}  // namespace Fast

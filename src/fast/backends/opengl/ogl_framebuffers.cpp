/*
 * Keeps the render targets of the OpenGL backend: creating and sizing them, clearing, copying and
 * resolving them, and reading colour or depth back to the CPU. A framebuffer is named by its index
 * in mFramebuffers, and index 0 stands for the window. CreateFramebuffer only makes the objects;
 * one of the two update methods must attach storage before anything is drawn.
 * StartDrawToFramebuffer records the current target, and the copy, resolve and read methods bind
 * others for a while, then return to it through CurrentFramebufferObject. Scissor, depth mask,
 * active unit and bound textures are mirrored in members, so raw GL calls here must leave those
 * mirrors true.
 */
#include <algorithm>
#include <vector>

#include "fast/backends/opengl/gfx_rendering_api_ogl.h"
#include "fast/backends/opengl/ogl_gl.h"

namespace Fast {

namespace {

// The answer for a point that is not read. DepthFromWord clears the two lowest bits, so no depth
// that was read can equal it.
constexpr std::uint16_t kDepthOutside = 0xFFFF;

// The word is packed as 24 bits of depth above 8 bits of stencil. The shift keeps the top 16 depth
// bits and the mask clears the lowest two: 0x1237AB05 becomes 0x1237, then 0x1234.
std::uint16_t DepthFromWord(std::uint32_t word) { return static_cast<std::uint16_t>((word >> 16) & 0xFFFC); }

}  // namespace

// An index without a record, as when the list is still empty, gives object 0, the default
// framebuffer.
std::uint32_t GfxRenderingAPIOGL::CurrentFramebufferObject() const {
    return mCurrentFramebuffer < mFramebuffers.size() ? mFramebuffers[mCurrentFramebuffer].fbo : 0;
}

// Returns the index of the new record. Nothing is attached to the framebuffer object yet; the 1x1
// storage is a placeholder until an update method gives the real size.
int GfxRenderingAPIOGL::CreateFramebuffer() {
    FramebufferOGL record;
    glGenTextures(1, &record.colorTexture);
    glBindTexture(GL_TEXTURE_2D, record.colorTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minification filter expects mipmaps, and with only level 0 present the texture
    // would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The unbind above leaves the active unit without a texture.
    if (mActiveUnit >= 0 && mActiveUnit < static_cast<int>(kTrackedUnits)) mBoundTexture[static_cast<std::size_t>(mActiveUnit)] = 0;
    // The first is for multisampled colour and gets its storage only when more than one sample is
    // asked for; the second holds depth and stencil.
    GLuint renderbuffers[2] = {0, 0};
    glGenRenderbuffers(2, renderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 1, 1);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    record.msaaColorRenderbuffer = renderbuffers[0];
    record.depthStencilRenderbuffer = renderbuffers[1];
    glGenFramebuffers(1, &record.fbo);
    mFramebuffers.push_back(record);
    return static_cast<int>(mFramebuffers.size() - 1);
}

// For index 0 only the record changes, since the window owns its storage. Other indices get new
// storage or attachments only where something differs from the record. The framebuffer stays bound
// on return while mCurrentFramebuffer keeps its value, so StartDrawToFramebuffer has to follow
// before drawing.
void GfxRenderingAPIOGL::UpdateFramebufferParameters(int framebuffer, std::uint32_t width, std::uint32_t height,
                                                     std::uint32_t msaaLevel, bool invertY, bool, bool hasDepth,
                                                     bool) {
    if (!ValidFramebuffer(framebuffer)) return;
    FramebufferOGL& record = mFramebuffers[static_cast<std::size_t>(framebuffer)];
    width = std::max<std::uint32_t>(width, 1);
    height = std::max<std::uint32_t>(height, 1);
    // A request for 8 samples on a driver limit of 4 gives 4. Both 0 and 1 mean single-sampled in
    // the tests below.
    const std::uint32_t samples = std::min<std::uint32_t>(msaaLevel, static_cast<std::uint32_t>(std::max(mMaxSamples, 1)));
    glBindFramebuffer(GL_FRAMEBUFFER, record.fbo);
    if (framebuffer != 0) {
        const bool sizeChanged = width != record.width || height != record.height || samples != record.samples;
        const GLsizei w = static_cast<GLsizei>(width);
        const GLsizei h = static_cast<GLsizei>(height);
        // A record last used with R32Uint colour needs RGBA8 storage again even when its size is
        // unchanged.
        if (sizeChanged || record.integerColor) {
            if (samples <= 1) {
                glBindTexture(GL_TEXTURE_2D, record.colorTexture);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
                glBindTexture(GL_TEXTURE_2D, 0);
                if (mActiveUnit >= 0 && mActiveUnit < static_cast<int>(kTrackedUnits)) mBoundTexture[static_cast<std::size_t>(mActiveUnit)] = 0;
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record.colorTexture, 0);
            } else {
                // Multisampled colour goes to a renderbuffer that takes the place of the texture
                // on the same attachment point. Drawing then no longer reaches colorTexture; the
                // pixels must be resolved into another framebuffer before they can be sampled.
                glBindRenderbuffer(GL_RENDERBUFFER, record.msaaColorRenderbuffer);
                glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples), GL_RGBA8, w, h);
                glBindRenderbuffer(GL_RENDERBUFFER, 0);
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                          record.msaaColorRenderbuffer);
            }
        }
        if (hasDepth) {
            // Depth must be reallocated with the colour, also when just the sample count changes,
            // because attachments with different sample counts make the framebuffer incomplete.
            if (sizeChanged || !record.hasDepthBuffer) {
                glBindRenderbuffer(GL_RENDERBUFFER, record.depthStencilRenderbuffer);
                if (samples >= 2) {
                    glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples),
                                                     GL_DEPTH24_STENCIL8, w, h);
                } else {
                    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
                }
                glBindRenderbuffer(GL_RENDERBUFFER, 0);
            }
            // Reallocating a renderbuffer's storage does not detach it, so attaching is needed
            // only when depth was off before.
            if (!record.hasDepthBuffer) {
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                          record.depthStencilRenderbuffer);
            }
        } else if (record.hasDepthBuffer) {
            // Attaching 0 detaches the depth buffer. The renderbuffer itself survives and gets
            // fresh storage when depth is turned on again.
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
    }
    // Written last, because the comparisons above need the old values.
    record.width = width;
    record.height = height;
    record.hasDepthBuffer = hasDepth;
    record.samples = samples;
    record.invertY = invertY;
    record.integerColor = false;
}

// Default goes through UpdateFramebufferParameters and reports true. R32Uint is accepted only for
// a valid render target other than index 0 with at most one sample; a refused request returns
// false before the record or any GL state is touched.
bool GfxRenderingAPIOGL::UpdateFramebufferParametersWithColorFormat(int framebuffer, std::uint32_t width,
                                                                    std::uint32_t height, std::uint32_t msaaLevel,
                                                                    bool invertY, bool renderTarget, bool hasDepth,
                                                                    bool canExtractDepth,
                                                                    GfxFramebufferColorFormat colorFormat) {
    if (colorFormat == GfxFramebufferColorFormat::Default) {
        UpdateFramebufferParameters(framebuffer, width, height, msaaLevel, invertY, renderTarget, hasDepth,
                                    canExtractDepth);
        return true;
    }
    if (colorFormat != GfxFramebufferColorFormat::R32Uint || !renderTarget || msaaLevel > 1 || framebuffer == 0 ||
        !ValidFramebuffer(framebuffer)) {
        return false;
    }
    FramebufferOGL& record = mFramebuffers[static_cast<std::size_t>(framebuffer)];
    glBindFramebuffer(GL_FRAMEBUFFER, record.fbo);
    width = std::max<std::uint32_t>(width, 1);
    height = std::max<std::uint32_t>(height, 1);
    const GLsizei w = static_cast<GLsizei>(width);
    const GLsizei h = static_cast<GLsizei>(height);
    // Integer colour is single-sampled here, so a record that was multisampled counts as changed.
    // That puts the texture back on the attachment point in place of the renderbuffer.
    const bool sizeChanged = width != record.width || height != record.height || record.samples != 1;
    if (sizeChanged || !record.integerColor) {
        glBindTexture(GL_TEXTURE_2D, record.colorTexture);
        // An integer internal format needs an integer transfer format too; plain GL_RED would be
        // an error even though no pixels are passed.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, w, h, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
        // An integer texture is incomplete with linear filtering.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (mActiveUnit >= 0 && mActiveUnit < static_cast<int>(kTrackedUnits)) mBoundTexture[static_cast<std::size_t>(mActiveUnit)] = 0;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record.colorTexture, 0);
    }
    if (hasDepth) {
        if (sizeChanged || !record.hasDepthBuffer) {
            glBindRenderbuffer(GL_RENDERBUFFER, record.depthStencilRenderbuffer);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
        }
        if (!record.hasDepthBuffer) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                      record.depthStencilRenderbuffer);
        }
    } else if (record.hasDepthBuffer) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    // Asked while the framebuffer is still bound. The record is updated even when the answer is
    // incomplete, since the storage has changed by then; the caller learns of the failure from the
    // return value.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    record.width = width;
    record.height = height;
    record.hasDepthBuffer = hasDepth;
    record.samples = 1;
    record.invertY = invertY;
    record.integerColor = true;
    return status == GL_FRAMEBUFFER_COMPLETE;
}

// The noise factor is kept as a reciprocal, so a scale of 4 stores 0.25. A scale of 0 keeps the
// previous factor and avoids the division. An invalid index changes nothing.
void GfxRenderingAPIOGL::StartDrawToFramebuffer(int framebuffer, float noiseScale) {
    if (!ValidFramebuffer(framebuffer)) return;
    if (noiseScale != 0.0f) mNoiseScale = 1.0f / noiseScale;
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffers[static_cast<std::size_t>(framebuffer)].fbo);
    mCurrentFramebuffer = static_cast<std::uint64_t>(framebuffer);
}

void GfxRenderingAPIOGL::ClearFramebuffer(bool color, bool depth) {
    // glClear obeys the scissor box, so the test must be off to reach the whole target. It is on
    // afterwards, whatever it was before.
    SetScissorTestCached(false);
    // Depth is cleared only while depth writes are enabled. The mask the draw state asked for is
    // put back from mDepthMask afterwards.
    glDepthMask(GL_TRUE);
    glClearColor(mClearColor[0], mClearColor[1], mClearColor[2], mClearColor[3]);
    glClear((color ? GL_COLOR_BUFFER_BIT : 0u) | (depth ? GL_DEPTH_BUFFER_BIT : 0u));
    glDepthMask(mDepthMask ? GL_TRUE : GL_FALSE);
    SetScissorTestCached(true);
}

// Clears depth inside one rectangle, given in GL window coordinates with the origin at the lower
// left. Scissor state is queried from GL and put back exactly, so the cached scissor value stays
// true without being touched.
void GfxRenderingAPIOGL::ClearDepthRegion(int x, int y, int width, int height) {
    const GLboolean scissorWasOn = glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDepthMask(mDepthMask ? GL_TRUE : GL_FALSE);
    glScissor(box[0], box[1], box[2], box[3]);
    if (!scissorWasOn) glDisable(GL_SCISSOR_TEST);
}

// Blits the full colour area of the source onto the full area of the target. OpenGL refuses to
// scale a multisampled source, so for a resolve both records must have the same size.
void GfxRenderingAPIOGL::ResolveMSAAColorBuffer(int target, int source) {
    if (!ValidFramebuffer(target) || !ValidFramebuffer(source)) return;
    const FramebufferOGL& to = mFramebuffers[static_cast<std::size_t>(target)];
    const FramebufferOGL& from = mFramebuffers[static_cast<std::size_t>(source)];
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to.fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from.fbo);
    SetScissorTestCached(false);
    glBlitFramebuffer(0, 0, static_cast<GLint>(from.width), static_cast<GLint>(from.height), 0, 0,
                      static_cast<GLint>(to.width), static_cast<GLint>(to.height), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Binding GL_FRAMEBUFFER sets the read and the draw target together, which undoes both binds
    // above.
    glBindFramebuffer(GL_FRAMEBUFFER, CurrentFramebufferObject());
    SetScissorTestCached(true);
}

// A multisampled source copied at another size is resolved first, into a framebuffer of the
// backend's own sized to the source (no caller's record is overwritten).
void GfxRenderingAPIOGL::CopyFramebuffer(int destination, int source, int sourceX0, int sourceY0, int sourceX1,
                                         int sourceY1, int destinationX0, int destinationY0, int destinationX1,
                                         int destinationY1) {
    if (!ValidFramebuffer(destination) || !ValidFramebuffer(source)) return;
    const FramebufferOGL& from = mFramebuffers[static_cast<std::size_t>(source)];
    const FramebufferOGL& to = mFramebuffers[static_cast<std::size_t>(destination)];
    const int sourceHeight = static_cast<int>(from.height);
    // Source rows are counted from the top, while GL counts from the bottom unless the record is
    // inverted. With height 240, rows 10 to 50 become 190 to 230; an inverted source keeps 10 to
    // 50.
    int a = from.invertY ? sourceY0 : sourceHeight - sourceY1;
    int b = from.invertY ? sourceY1 : sourceHeight - sourceY0;
    // Swapped ends make the blit mirror the picture vertically, which is needed when source and
    // destination are stored in opposite orientations.
    if (from.invertY != to.invertY) std::swap(a, b);
    SetScissorTestCached(false);

    GLuint readFbo = from.fbo;
    GLenum readBuffer = source != 0 ? GL_COLOR_ATTACHMENT0 : GL_BACK;
    const bool sameSize = (sourceX1 - sourceX0) == (destinationX1 - destinationX0) &&
                          (sourceY1 - sourceY0) == (destinationY1 - destinationY0);
    // A multisampled source cannot be scaled by a blit, so this case takes two steps: resolve at
    // the same size, then scale.
    if (!sameSize && from.samples >= 2) {
        if (mResolveFramebuffer == 0) {
            glGenFramebuffers(1, &mResolveFramebuffer);
            glGenRenderbuffers(1, &mResolveRenderbuffer);
        }
        // The resolve storage is kept between calls and remade only when the source size differs
        // from the last one.
        if (mResolveWidth != from.width || mResolveHeight != from.height) {
            glBindRenderbuffer(GL_RENDERBUFFER, mResolveRenderbuffer);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(from.width),
                                  static_cast<GLsizei>(from.height));
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            glBindFramebuffer(GL_FRAMEBUFFER, mResolveFramebuffer);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mResolveRenderbuffer);
            mResolveWidth = from.width;
            mResolveHeight = from.height;
        }
        // The whole source is resolved one to one, so the rectangle computed above is still valid
        // when the second blit reads from the resolve framebuffer.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, from.fbo);
        glReadBuffer(readBuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mResolveFramebuffer);
        const GLint w = static_cast<GLint>(from.width);
        const GLint h = static_cast<GLint>(from.height);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        readFbo = mResolveFramebuffer;
        readBuffer = GL_COLOR_ATTACHMENT0;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to.fbo);
    // The read buffer belongs to the framebuffer bound for reading, so it can be set only after
    // that bind.
    glReadBuffer(readBuffer);
    glBlitFramebuffer(sourceX0, a, sourceX1, b, destinationX0, destinationY0, destinationX1, destinationY1,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, CurrentFramebufferObject());
    glReadBuffer(CurrentFramebufferObject() != 0 ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    SetScissorTestCached(true);
}

// Fills pixels with width * height 16-bit values, top row first, without padding; the caller
// provides that much room. Each value holds 5 bits each of red, green and blue and one alpha bit.
void GfxRenderingAPIOGL::ReadFramebufferToCPU(int framebuffer, std::uint32_t width, std::uint32_t height,
                                              std::uint16_t* pixels) {
    if (!ValidFramebuffer(framebuffer) || pixels == nullptr) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffers[static_cast<std::size_t>(framebuffer)].fbo);
    glReadBuffer(framebuffer != 0 ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    // If GL rejects the read, the zeros stay and the output is all 0.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0);
    // The row arithmetic below assumes tightly packed rows; an alignment of 8 would pad rows of
    // odd width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    for (std::uint32_t row = 0; row < height; ++row) {
        // GL delivers the bottom row first: with height 240, output row 0 is taken from row 239.
        const std::uint8_t* in = rgba.data() + static_cast<std::size_t>(height - 1 - row) * width * 4;
        std::uint16_t* out = pixels + static_cast<std::size_t>(row) * width;
        for (std::uint32_t x = 0; x < width; ++x, in += 4) {
            // The low three bits of each colour are dropped, and any alpha above 0 sets the last
            // bit. Opaque red (255, 0, 0, 255) gives 31 << 11 | 1, or 0xF801.
            out[x] = static_cast<std::uint16_t>((in[0] >> 3) << 11 | (in[1] >> 3) << 6 | (in[2] >> 3) << 1 |
                                                (in[3] != 0 ? 1 : 0));
        }
    }
    const std::uint32_t current = CurrentFramebufferObject();
    // Only the read binding was changed, so only that one is restored.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, current);
    glReadBuffer(mCurrentFramebuffer != 0 ? GL_COLOR_ATTACHMENT0 : GL_BACK);
}

// A coordinate outside the record answers the far value without reading.
PixelDepthMap GfxRenderingAPIOGL::GetPixelDepth(int framebuffer, const std::set<std::pair<float, float>>& points) {
    PixelDepthMap result;
    if (!ValidFramebuffer(framebuffer) || points.empty()) {
        for (const auto& point : points) result[point] = kDepthOutside;
        return result;
    }
    const FramebufferOGL& record = mFramebuffers[static_cast<std::size_t>(framebuffer)];
    // Pairs the caller's point, which is the key of the result, with the texel it falls on.
    struct Query {
        std::pair<float, float> point;
        GLint x;
        GLint y;
    };
    std::vector<Query> inside;
    for (const auto& point : points) {
        // The cast drops the fraction toward zero, so -0.5 lands on column 0 and counts as inside.
        const GLint x = static_cast<GLint>(point.first);
        GLint y = static_cast<GLint>(point.second);
        // With height 240, row 0 of an inverted record is read at 239.
        if (record.invertY) y = static_cast<GLint>(record.height) - 1 - y;
        if (x < 0 || y < 0 || x >= static_cast<GLint>(record.width) || y >= static_cast<GLint>(record.height)) {
            result[point] = kDepthOutside;
            continue;
        }
        inside.push_back({point, x, y});
    }
    if (inside.empty()) return result;
    // One point of a single-sampled target is read directly. A multisampled target cannot be read
    // with glReadPixels, so even one point goes through the blit below, which resolves it.
    if (inside.size() == 1 && points.size() == 1 && record.samples <= 1) {
        glBindFramebuffer(GL_FRAMEBUFFER, record.fbo);
        std::uint32_t word = 0;
        glReadPixels(inside[0].x, inside[0].y, 1, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, &word);
        result[inside[0].point] = DepthFromWord(word);
    } else {
        const std::uint64_t n = inside.size();
        // The helper framebuffer is a strip one texel high with a column per point. It only grows,
        // so a smaller set reuses it.
        if (mPixelDepthWidth < n) {
            // Bound before the deletion because GL detaches a deleted renderbuffer only from the
            // framebuffer that is currently bound.
            glBindFramebuffer(GL_FRAMEBUFFER, mPixelDepthFramebuffer);
            glDeleteRenderbuffers(1, &mPixelDepthRenderbuffer);
            glGenRenderbuffers(1, &mPixelDepthRenderbuffer);
            glBindRenderbuffer(GL_RENDERBUFFER, mPixelDepthRenderbuffer);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(n), 1);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                      mPixelDepthRenderbuffer);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            mPixelDepthWidth = n;
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, record.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mPixelDepthFramebuffer);
        // An active scissor box would clip writes into the strip.
        glDisable(GL_SCISSOR_TEST);
        // The raw disable makes a cached 1 untrue, so it is marked unknown; a cached 0 still
        // holds.
        if (mScissorEnabled == 1) mScissorEnabled = kUnknown;
        for (std::size_t i = 0; i < inside.size(); ++i) {
            const GLint x = inside[i].x;
            const GLint y = inside[i].y;
            const GLint at = static_cast<GLint>(i);
            // Copies the texel of point i to column i. Equal rectangles allow a multisampled
            // source, and depth and stencil can be blitted only with GL_NEAREST.
            glBlitFramebuffer(x, y, x + 1, y + 1, at, 0, at + 1, 1, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                              GL_NEAREST);
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mPixelDepthFramebuffer);
        std::vector<std::uint32_t> words(inside.size(), 0);
        // A single transfer fetches the whole strip once it is filled, instead of one read per
        // point; words[i] then belongs to inside[i].
        glReadPixels(0, 0, static_cast<GLsizei>(n), 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, words.data());
        for (std::size_t i = 0; i < inside.size(); ++i) result[inside[i].point] = DepthFromWord(words[i]);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, CurrentFramebufferObject());
    return result;
}

// Binds the integer colour texture of a framebuffer for sampling. It accepts only unit 6 and a
// valid index above 0 whose colour was set up as R32Uint; otherwise it returns false without
// touching GL state. On success unit 6 stays active with the texture bound.
bool GfxRenderingAPIOGL::BindTavroShadow2dTexture(int framebuffer, std::uint32_t unit) {
    if (framebuffer <= 0 || unit != 6 || !ValidFramebuffer(framebuffer)) return false;
    const FramebufferOGL& record = mFramebuffers[static_cast<std::size_t>(framebuffer)];
    if (!record.integerColor || record.colorTexture == 0) return false;
    SetActiveUnitCached(6);
    glBindTexture(GL_TEXTURE_2D, record.colorTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Clamping makes lookups outside the texture return its edge texels instead of wrapping to the
    // opposite side.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

}  // namespace Fast

// Display transfers into display images and the window, render-target clears and guest memory fills.

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include "fast/backends/opengl/ogl_gl.h"
#include "fast/backends/opengl/ogl_native_pica_state.h"

namespace Fast {

namespace {

using State = GfxRenderingAPIOGL::NativePicaState;

// Stores the message if the caller wants one and returns false, so that a failing method can
// report and leave in one statement.
bool FailTransfer(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

// Formats other than 0 and 1 take 2 bytes per pixel here. Together with the depth sizes below,
// this decides how much memory a fill must cover to clear a target.
std::uint64_t ColorBytesPerPixel(std::uint8_t format) { return format == 0 ? 4 : format == 1 ? 3 : 2; }
std::uint64_t DepthBytesPerPixel(std::uint8_t format) { return format == 0 ? 2 : format == 2 ? 3 : 4; }

// Whether [address, address + bytes) lies inside [start, end), in 64 bits so that a buffer near the
// top of the address space cannot wrap into a false match.
bool Covers(const Renderer3ds::PicaMemoryFillView& fill, std::uint32_t address, std::uint64_t bytes) {
    // For example, 32 bytes at 0xFFFFFFF0 end at 0x100000010. Cut to 32 bits, that end would be
    // 0x10 and would seem to lie below the end of nearly every fill.
    return fill.start_physical_address <= address &&
           std::uint64_t{address} + bytes <= std::uint64_t{fill.end_physical_address};
}

// Index 0 is the lowest byte: for 0x11223344 it gives 0x44, and index 3 gives 0x11.
std::uint8_t PatternByte(std::uint32_t word, int index) { return static_cast<std::uint8_t>(word >> (8 * index)); }

// Creates the texture and framebuffer of a display image. It overwrites the old handles at once,
// so the caller must delete those objects first or they leak.
void BuildDisplay(PicaGlDisplay& display, std::uint32_t width, std::uint32_t height) {
    display = {};
    glGenTextures(1, &display.texture);
    glBindTexture(GL_TEXTURE_2D, display.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    // The texture has a single level, while GL's default minification filter expects mipmaps and
    // would leave it incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &display.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, display.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, display.texture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &display.framebuffer);
        glDeleteTextures(1, &display.texture);
        // Back to empty handles, so that the next transfer to this address sees a zero framebuffer
        // and builds the image again.
        display = {};
        throw std::runtime_error("PICA OpenGL display image is incomplete");
    }
    // The size is recorded only once the framebuffer is complete, as the caller compares it to
    // decide whether the image can be reused.
    display.width = width;
    display.height = height;
}

}  // namespace

// Repeats the fill value's low 2, 3 or 4 bytes over a 32-bit word, lowest byte first. Control bit
// 9 selects 4 bytes and takes precedence over bit 8, which selects 3. With 3 bytes, 0x00112233
// becomes 0x33112233; with 2 bytes, 0x1234 becomes 0x12341234.
std::uint32_t PicaFillPatternWord(const Renderer3ds::PicaMemoryFillView& fill) {
    const int width = (fill.control & 0x200u) != 0 ? 4 : (fill.control & 0x100u) != 0 ? 3 : 2;
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= std::uint32_t{PatternByte(fill.value, i % width)} << (8 * i);
    return word;
}

// Turns queued memory fills into GL clears of one target. A fill counts only if it is in the
// target's namespace and covers its whole colour or whole depth buffer: a 240 by 400 target of
// colour format 0 needs 384000 bytes. Fills that cover neither stay queued, and one that covers
// either is applied and removed.
void ApplyPendingPicaFills(State& state, const PicaGlTargetKey& key, const PicaGlTarget& target) {
    const std::uint64_t pixels = std::uint64_t{key.width} * key.height;
    for (std::size_t i = 0; i < state.pendingFills.size();) {
        const Renderer3ds::PicaMemoryFillView& fill = state.pendingFills[i];
        if (fill.target_namespace != key.targetNamespace) {
            ++i;
            continue;
        }
        const bool color = Covers(fill, key.colorAddress, pixels * ColorBytesPerPixel(key.colorFormat));
        // A depth address of 0 means the target has no guest depth buffer, so a fill cannot match
        // it.
        const bool depth =
            key.depthAddress != 0 && Covers(fill, key.depthAddress, pixels * DepthBytesPerPixel(key.depthFormat));
        if (!color && !depth) {
            ++i;
            continue;
        }
        // Taken from the fill before the erase below, which ends the life of the reference.
        const std::uint32_t word = PicaFillPatternWord(fill);
        const auto p = [&](int index) { return static_cast<float>(PatternByte(word, index)); };
        GLbitfield bits = 0;
        if (color) {
            glBindFramebuffer(GL_FRAMEBUFFER, target.shadowFramebuffer);
            const GLenum attachment = GL_COLOR_ATTACHMENT0;
            glDrawBuffers(1, &attachment);
            // The shadow buffer gets the pattern word as a raw integer. That needs
            // glClearBufferuiv, because glClear writes a floating-point clear colour that does not
            // suit unsigned integer buffers.
            const GLuint shadow[4] = {word, 0, 0, 0};
            glClearBufferuiv(GL_COLOR, 0, shadow);
            glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
            glDisable(GL_SCISSOR_TEST);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            // The 16-bit formats use just the low half of the word.
            const std::uint32_t h = word & 0xFFFFu;
            switch (key.colorFormat) {
                // The highest byte is red and the lowest alpha, so the word 0x112233FF gives red
                // 0x11, green 0x22, blue 0x33 and full alpha.
                case 0: glClearColor(p(3) / 255.0f, p(2) / 255.0f, p(1) / 255.0f, p(0) / 255.0f); break;
                case 1: glClearColor(p(2) / 255.0f, p(1) / 255.0f, p(0) / 255.0f, 1.0f); break;
                case 2:
                    // Red, green and blue take 5, 6 and 5 bits from the top, each divided by its
                    // own maximum: 0xF800 is pure red. This format has no alpha, so it is set to
                    // 1.
                    glClearColor(static_cast<float>(h >> 11) / 31.0f, static_cast<float>((h >> 5) & 63u) / 63.0f,
                                 static_cast<float>(h & 31u) / 31.0f, 1.0f);
                    break;
                case 3:
                    // Three 5-bit channels with alpha in the lowest bit, so 0x0001 is opaque
                    // black.
                    glClearColor(static_cast<float>(h >> 11) / 31.0f, static_cast<float>((h >> 6) & 31u) / 31.0f,
                                 static_cast<float>((h >> 1) & 31u) / 31.0f, static_cast<float>(h & 1u));
                    break;
                default:
                    // Every other format is read as four 4-bit channels with alpha lowest: 0xF00F
                    // is opaque red.
                    glClearColor(static_cast<float>(h >> 12) / 15.0f, static_cast<float>((h >> 8) & 15u) / 15.0f,
                                 static_cast<float>((h >> 4) & 15u) / 15.0f, static_cast<float>(h & 15u) / 15.0f);
                    break;
            }
            bits |= GL_COLOR_BUFFER_BIT;
        } else {
            // With no colour to clear, the framebuffer still has to be bound for the depth clear
            // below.
            glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
            glDisable(GL_SCISSOR_TEST);
        }
        if (depth) {
            double clearDepth = 0.0;
            GLint stencil = 0;
            if (key.depthFormat == 0) {
                // Depth is scaled from its integer range to 0..1, so 0xFFFF becomes 1.0 here, as
                // 0xFFFFFF does in the 24-bit case.
                clearDepth = static_cast<double>(word & 0xFFFFu) / 65535.0;
            } else {
                clearDepth = static_cast<double>(word & 0xFFFFFFu) / 16777215.0;
                // Format 3 keeps stencil in the top byte: 0x80FFFFFF clears depth to 1.0 and
                // stencil to 128.
                if (key.depthFormat == 3) stencil = PatternByte(word, 3);
            }
            // glClear obeys the write masks, so a mask left behind by an earlier draw would
            // otherwise block the depth or stencil clear.
            glDepthMask(GL_TRUE);
            glStencilMask(0xFF);
            glClearDepth(clearDepth);
            glClearStencil(stencil);
            bits |= GL_DEPTH_BUFFER_BIT;
            if (key.depthFormat == 3) bits |= GL_STENCIL_BUFFER_BIT;
        }
        glClear(bits);
        // The index does not advance, because the next fill has just moved into this position.
        state.pendingFills.erase(state.pendingFills.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Copies a drawn target into a display image kept per namespace and output address, and draws that
// image to the window if the view asks for it. Problems inside the try block are thrown and turned
// into a false result with a message. GL state changes along the way, so the exits that follow GL
// work call InvalidateLegacyStateAfterPica.
bool GfxRenderingAPIOGL::SubmitPicaDisplayTransfer(const Renderer3ds::PicaDisplayTransferView& view,
                                                   std::string* error) {
    if (mNativePica == nullptr || view.input_physical_address == 0 || view.output_physical_address == 0 ||
        view.input_width == 0 || view.input_height == 0 || view.output_width == 0 || view.output_height == 0) {
        if (mNativePica != nullptr) InvalidateLegacyStateAfterPica();
        return FailTransfer(error, "PICA display transfer is incomplete");
    }
    NativePicaState& state = *mNativePica;
    try {
        // Bits 24 and 25 choose the reduction: 0 copies at full size, 1 halves the width, 2 halves
        // both sides, and 3 is refused along with flag bits 3 and 16.
        const std::uint32_t scaling = (view.flags >> 24) & 3u;
        if ((view.flags & (1u << 3)) != 0 || (view.flags & (1u << 16)) != 0 || scaling == 3) {
            throw std::runtime_error("PICA display transfer mode is unsupported");
        }
        // The most recently drawn target at the address: one first in key order can be a stale
        // target of an old size.
        const std::pair<const PicaGlTargetKey, PicaGlTarget>* source = nullptr;
        for (const auto& entry : state.targets) {
            if (entry.first.targetNamespace != view.target_namespace ||
                entry.first.colorAddress != view.input_physical_address) {
                continue;
            }
            if (source == nullptr || entry.second.lastDrawn > source->second.lastDrawn) source = &entry;
        }
        if (source == nullptr) throw std::runtime_error("PICA display transfer source is missing");
        const PicaGlTargetKey& key = source->first;
        if (view.input_width > key.width || view.input_height > key.height) {
            throw std::runtime_error("PICA display transfer exceeds its source");
        }
        // The image takes in the whole target, not just the input area, at the ratio of output to
        // input, rounded to nearest. A target 256 wide with input and output both 240 gives (256 *
        // 240 + 120) / 240 = 256.
        const std::uint32_t width = std::max<std::uint32_t>(
            1, (std::uint32_t{key.width} * view.output_width + view.input_width / 2u) / view.input_width);
        const std::uint32_t height = std::max<std::uint32_t>(
            1, (std::uint32_t{key.height} * view.output_height + view.input_height / 2u) / view.input_height);
        // Works back from the rounded size to the pixels the blit will read. A 240-wide image with
        // halving needs 480 source pixels, so a target only 240 wide is rejected below.
        const std::uint64_t sourceWidth = scaling != 0 ? std::uint64_t{width} * 2 : width;
        const std::uint64_t sourceHeight = scaling == 2 ? std::uint64_t{height} * 2 : height;
        if (sourceWidth > key.width || sourceHeight > key.height) {
            throw std::runtime_error("PICA display transfer samples out of bounds");
        }

        // The lookup creates an empty entry for a new address. Its zero framebuffer leads to a
        // build, as does a change of size, and the old objects are deleted first.
        PicaGlDisplay& display = state.displays[{view.target_namespace, view.output_physical_address}];
        if (display.framebuffer == 0 || display.width != width || display.height != height) {
            if (display.framebuffer != 0) glDeleteFramebuffers(1, &display.framebuffer);
            if (display.texture != 0) glDeleteTextures(1, &display.texture);
            BuildDisplay(display, width, height);
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source->second.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, display.framebuffer);
        // The scissor test also clips blits, so it must be off for the whole image to be written.
        glDisable(GL_SCISSOR_TEST);
        // A target holds guest row 0 (clip y -1) in its first row; a display image holds it in its last,
        // as the Vulkan backend's images do, so the copy reverses the rows and the scanout's flip rule
        // reads the same on both backends.
        glBlitFramebuffer(0, 0, static_cast<GLint>(sourceWidth), static_cast<GLint>(sourceHeight), 0,
                          static_cast<GLint>(height), static_cast<GLint>(width), 0, GL_COLOR_BUFFER_BIT,
                          scaling == 0 ? GL_NEAREST : GL_LINEAR);
        // Set before the window step, so a failure to present still leaves the copied image marked
        // valid.
        display.valid = true;

        if (view.present) {
            SDL_Window* window = SDL_GL_GetCurrentWindow();
            if (window == nullptr) throw std::runtime_error("PICA OpenGL scanout has no SDL window");
            int drawableWidth = 0;
            int drawableHeight = 0;
            SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
            if (drawableWidth <= 0 || drawableHeight <= 0) {
                throw std::runtime_error("PICA OpenGL scanout extent is invalid");
            }
            // The portrait image is shown in landscape: its width runs along the window's height.
            const double scale =
                std::min(static_cast<double>(drawableHeight) / width, static_cast<double>(drawableWidth) / height);
            // For a 240 by 400 image in a 1280 by 720 window the scale is min(720 / 240, 1280 /
            // 400) = 3, which gives a viewport of 1200 by 720 with 40 pixels free on the left and
            // right. The lower bound of 1 keeps a tiny window from giving an empty viewport.
            const int viewportWidth = std::max(1, static_cast<int>(std::lround(height * scale)));
            const int viewportHeight = std::max(1, static_cast<int>(std::lround(width * scale)));
            const int x = (drawableWidth - viewportWidth) / 2;
            const int y = (drawableHeight - viewportHeight) / 2;
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(x, y, viewportWidth, viewportHeight);
            // Leftover draw state could reject or alter the pixels of the image, so each test that
            // might interfere is turned off.
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_STENCIL_TEST);
            glDisable(GL_CULL_FACE);
            glDisable(GL_SCISSOR_TEST);
            glDisable(GL_COLOR_LOGIC_OP);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            // Presentation mode 1 composes the image over what the window shows already.
            if (static_cast<std::uint8_t>(view.presentation_mode) == 1) {
                glEnable(GL_BLEND);
                glBlendEquation(GL_FUNC_ADD);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            } else {
                // Here the image replaces the window's content. The clear covers the full window,
                // so the bars beside the image do not keep pixels from earlier frames.
                glDisable(GL_BLEND);
                glViewport(0, 0, drawableWidth, drawableHeight);
                glClearColor(mClearColor[0], mClearColor[1], mClearColor[2], mClearColor[3]);
                glClear(GL_COLOR_BUFFER_BIT);
                glViewport(x, y, viewportWidth, viewportHeight);
            }
            glBindVertexArray(state.vertexArray);
            glUseProgram(state.scanoutProgram);
            // The location is negative if the program has no such active uniform.
            if (state.flipUniformLocation >= 0) {
                // The flag is 1 when bits 0 and 5 are equal: flags 0 and 0x21 both give 1, while
                // 0x01 or 0x20 alone gives 0.
                glUniform1i(state.flipUniformLocation, ((view.flags & 1u) != 0) == ((view.flags & 0x20u) != 0) ? 1 : 0);
            }
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, display.texture);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
    } catch (const std::exception& failure) {
        // A step can throw after bindings and toggles have already changed, so this exit makes the
        // same call as the successful one.
        InvalidateLegacyStateAfterPica();
        return FailTransfer(error, failure.what());
    }
    InvalidateLegacyStateAfterPica();
    return true;
}

// Clears every target at this address in the namespace, whatever its size, and returns true even
// if none matches. Only a null state or a zero address is an error.
bool GfxRenderingAPIOGL::ClearPicaRenderTarget(std::uint64_t targetNamespace, std::uint32_t colorAddress,
                                               std::string* error) {
    if (mNativePica == nullptr || colorAddress == 0)
        return FailTransfer(error, "PICA render-target clear is incomplete");
    for (const auto& [key, target] : mNativePica->targets) {
        if (key.targetNamespace != targetNamespace || key.colorAddress != colorAddress) continue;
        glBindFramebuffer(GL_FRAMEBUFFER, target.shadowFramebuffer);
        const GLenum attachment = GL_COLOR_ATTACHMENT0;
        glDrawBuffers(1, &attachment);
        // The shadow buffer is set to all ones, unlike the colour buffer, which becomes
        // transparent black. Depth goes to 1.0 and stencil to 0.
        const GLuint ones[4] = {0xFFFFFFFFu, 0, 0, 0};
        glClearBufferuiv(GL_COLOR, 0, ones);
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClearDepth(1.0);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    InvalidateLegacyStateAfterPica();
    return true;
}

// Queues a fill and tries it at once on the existing targets. If it covers none of them, it stays
// queued until ApplyPendingPicaFills is called for a target it covers. A fill with an empty range
// or with control bit 0 unset is refused.
bool GfxRenderingAPIOGL::SubmitPicaMemoryFill(const Renderer3ds::PicaMemoryFillView& fill, std::string* error) {
    if (mNativePica == nullptr || fill.start_physical_address == 0 ||
        fill.end_physical_address <= fill.start_physical_address || (fill.control & 1u) == 0) {
        return FailTransfer(error, "PICA memory fill is incomplete");
    }
    NativePicaState& state = *mNativePica;
    std::vector<Renderer3ds::PicaMemoryFillView>& pending = state.pendingFills;
    // A fill of the same range in the same namespace takes over the queued one's place, so
    // repeated fills of one buffer do not use up the queue.
    const auto same = std::find_if(pending.begin(), pending.end(), [&](const Renderer3ds::PicaMemoryFillView& p) {
        return p.target_namespace == fill.target_namespace && p.start_physical_address == fill.start_physical_address &&
               p.end_physical_address == fill.end_physical_address;
    });
    if (same != pending.end()) {
        *same = fill;
    } else {
        // A full queue gives up its front entry, which keeps memory bounded when fills never meet
        // a matching target.
        if (pending.size() >= NativePicaState::kMaxPendingFills) pending.erase(pending.begin());
        pending.push_back(fill);
    }
    // This can remove the new fill from the queue, so the pending list must not be assumed to
    // contain it afterwards.
    for (const auto& [key, target] : state.targets) ApplyPendingPicaFills(state, key, target);
    InvalidateLegacyStateAfterPica();
    return true;
}

}  // namespace Fast

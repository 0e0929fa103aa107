/*
 * Turns the two vertex buffers of a guest text object into one textured primitive per four
 * vertices. ReadModel follows the object's pointers and validates counts, flags and the buffer
 * range, and ReadGlyphs relies on those checks when it computes addresses inside the buffer.
 * Glyphs gather in a local vector first, so the caller's list keeps its contents when a later
 * glyph fails. No state outlives a call.
 */
#include "tavro_native/ui/topscreen_velluna_text.h"

#include <cmath>

#include "tavro_native/ui/topscreen_hud_guest_words.h"

namespace TavroNativeGame {

namespace {

using topscreen_hud::Fail;
using topscreen_hud::ReadAt;
using topscreen_hud::ReadFloatAt;
using tavro::ui::UiPrimitive;

constexpr std::uint32_t kTextObjectSize = 0x4C;
constexpr std::uint32_t kModelObjectSize = 0x1B8;
constexpr std::uint32_t kDescriptorSize = 0x20;
constexpr std::uint32_t kTextureObjectSize = 0x54;
constexpr std::uint32_t kMaxVertices = 4096;
constexpr std::uint32_t kRejectedFlags = 0x118;
constexpr std::uint32_t kPositionsOnlyFlag = 0x80;
constexpr std::uint32_t kGlyphOwner = 0x5D4A8C;
constexpr auto kGlyphRole = static_cast<tavro::ui::UiPrimitiveRole>(19);

struct Model {
    std::uint32_t texture = 0;  // the texture object
    std::uint32_t data = 0;     // its pixel data
    std::uint32_t vertices = 0;
    std::uint32_t count = 0;
    std::uint32_t stride = 0;  // bytes a vertex before the texture coordinates
};

bool Mapped(NativeA32Memory& memory, std::uint32_t address, std::uint32_t size) {
    return address != 0 && memory.IsMapped(address, size);
}

// The owner starts with two texture pointers at 0 and 4, followed by two model pointers at 8 and
// 12, hence the two offsets built from m. Fields of out are filled while the checks run, so they
// may be used only after a true result.
bool ReadModel(NativeA32Memory& memory, std::uint32_t owner, std::uint32_t m, Model* out, std::string* error) {
    std::uint32_t model = 0, descriptor = 0, flags = 0, state = 0;
    // The order matters: each object is known to be mapped before a field is read from it, and the
    // chain stops at the first failure.
    const bool compatible =
        ReadAt(memory, owner, 8 + 4 * m, &model) && Mapped(memory, model, kModelObjectSize) &&
        ReadAt(memory, model, 0, &descriptor) && Mapped(memory, descriptor, kDescriptorSize) &&
        ReadAt(memory, descriptor, 0xC, &out->count) && out->count >= 1 && out->count <= kMaxVertices &&
        out->count % 4 == 0 && ReadAt(memory, descriptor, 0x1C, &flags) && (flags & 0xFFFF & kRejectedFlags) == 0 &&
        ReadAt(memory, model, 0x128, &state) && state == 1 && ReadAt(memory, model, 0x1A0, &out->vertices) &&
        out->vertices != 0 && ReadAt(memory, owner, 4 * m, &out->texture) &&
        Mapped(memory, out->texture, kTextureObjectSize) && ReadAt(memory, out->texture, 0x4C, &out->data) &&
        out->data != 0;
    if (!compatible) return Fail(error, "incompatible native generated-text model");
    out->stride = (flags & kPositionsOnlyFlag) != 0 ? 12 : 24;
    // Each vertex adds 8 bytes of texture coordinates and 16 of colour to the stride. Eight
    // vertices at stride 12 take (12 + 24) * 8 = 288 bytes; the 64-bit sum below then cannot wrap
    // past the end of guest space unnoticed.
    const std::uint64_t bytes = static_cast<std::uint64_t>(out->stride + 24) * out->count;
    if (out->vertices + bytes > 0x100000000ull || !memory.IsMapped(out->vertices, bytes)) {
        return Fail(error, "native generated-text buffer is unmapped");
    }
    return true;
}

template <std::size_t N>
bool ReadFinite(NativeA32Memory& memory, std::uint64_t address, float* out) {
    for (std::size_t i = 0; i < N; ++i) {
        if (!ReadFloatAt(memory, 0, address + 4 * i, &out[i]) || !std::isfinite(out[i])) return false;
    }
    return true;
}

bool ReadGlyphs(NativeA32Memory& memory, const Model& model, std::uint32_t m, std::uint32_t song,
                std::vector<UiPrimitive>& out, std::string* error) {
    const std::uint64_t n = model.count;
    // The attributes lie in separate blocks, not interleaved. With eight vertices at stride 12,
    // texture coordinates start at byte 96 and colours at 160. A stride of 24 only moves these two
    // blocks back; positions still advance by 12 bytes a vertex.
    const std::uint64_t texcoords = model.vertices + model.stride * n;
    const std::uint64_t colors = model.vertices + (model.stride + 8) * n;
    const auto& tint = kTopScreenVellunaColors[song % 12];
    for (std::uint32_t k = 0; k < model.count / 4; ++k) {
        float p[12], t[8], c[16];
        // All four vertices must be finite, including the depth values and the fourth corner that
        // the primitive does not use.
        if (!ReadFinite<12>(memory, model.vertices + 48ull * k, p) || !ReadFinite<8>(memory, texcoords + 32ull * k, t) ||
            !ReadFinite<16>(memory, colors + 64ull * k, c)) {
            return Fail(error, "invalid native generated-text vertices");
        }
        UiPrimitive g;
        g.subsystem = tavro::ui::UiSubsystem::TouchControls;
        g.role = kGlyphRole;
        g.ownerGuestAddress = kGlyphOwner;
        g.descriptorGuestAddress = 0;
        g.elementIndex = k;
        g.texture = {model.texture, model.data, kTopScreenGeneratedTextKey};
        // Vertices 0, 1, 2: top-left, bottom-left, top-right.
        g.destination = {p[0] + 40.0f, p[1], p[6] - p[0], p[4] - p[1]};
        // The vertical coordinate is flipped: a top of 0.75 and a bottom of 0.5 become an origin
        // of 0.25 and a height of 0.25.
        g.source = {t[0], 1.0f - t[1], t[4] - t[0], t[1] - t[3]};
        // The first vertex's colour stands for the whole quad.
        g.color = {c[0], c[1], c[2], c[3]};
        // The song's colour replaces red, green and blue, while the guest's alpha is kept so that
        // its fades still show.
        if (m == 1) g.color = {tint[0] / 255.0f, tint[1] / 255.0f, tint[2] / 255.0f, c[3]};
        // elementIndex restarts at 0 for the second model, so the layer is what tells the two sets
        // apart.
        g.layer = 22 + m;
        g.visible = true;
        out.push_back(std::move(g));
    }
    return true;
}

}  // namespace

bool ReadTopScreenVellunaTextPrimitives(NativeA32Memory& memory, std::uint32_t owner,
                                        const TopScreenVellunaGeometry& geometry, std::vector<UiPrimitive>& primitives,
                                        std::string* error) {
    if (owner == 0 || geometry.song > 11 || !memory.IsMapped(owner, kTextObjectSize)) {
        return Fail(error, "invalid native velluna text owner");
    }
    // Both models are checked whole before the first glyph is read.
    Model models[2];
    for (std::uint32_t m = 0; m < 2; ++m) {
        if (!ReadModel(memory, owner, m, &models[m], error)) return false;
    }
    std::vector<UiPrimitive> collected;
    for (std::uint32_t m = 0; m < 2; ++m) {
        if (!ReadGlyphs(memory, models[m], m, geometry.song, collected, error)) return false;
    }
    primitives.insert(primitives.end(), std::make_move_iterator(collected.begin()),
                      std::make_move_iterator(collected.end()));
    return true;
}

}  // namespace TavroNativeGame

/*
 * Rebuilds the song guide from guest memory as host pictures. The reader turns the current song
 * state into sixteen sheet entries and a label, and marks the result valid at the end; drawing and
 * the message lookup both test that mark, so a failed or inactive read shows nothing. The
 * navigation arrows take a separate path that needs only a direction and no guest memory. Both
 * paths end in Picture, which converts texel rectangles to fractions of the texture.
 */
#include "tavro_native/ui/topscreen_velluna_geometry.h"

#include <cmath>

#include "tavro_native/ui/topscreen_hud_guest_words.h"

namespace TavroNativeGame {

namespace {

using topscreen_hud::Fail;
using topscreen_hud::ReadAt;
using topscreen_hud::ReadFloatAt;
using tavro::ui::UiColor;
using tavro::ui::UiPrimitive;
using tavro::ui::UiRect;
using tavro::ui::UiTextureIdentity;

// Guest addresses. The four quad tables hold two floats per quad, 8 bytes a row.
constexpr std::uint32_t kQuadPositions = 0x50944C;
constexpr std::uint32_t kQuadSizes = 0x5097AC;
constexpr std::uint32_t kQuadTexelOrigins = 0x509E6C;
constexpr std::uint32_t kQuadTexelSizes = 0x509B0C;
// The two note tables start 20 bytes apart, room for five floats, which matches the note types 0
// to 4 used below.
constexpr std::uint32_t kNotePositions = 0x50A1CC;
constexpr std::uint32_t kNoteAtlasU = 0x50A1E0;
constexpr std::uint32_t kLearnedIndex = 0x50A3B0;
constexpr std::uint32_t kLearnedMasks = 0x53C9D4;
constexpr std::uint32_t kLearnedWord = 0x587A14;
constexpr std::uint32_t kNoteCounts = 0x4D53C8;
constexpr std::uint32_t kNoteLists = 0x4D541C;
constexpr std::uint32_t kMessageBases = 0x4D5480;
constexpr std::uint32_t kMessageOffset = 0x9AD;
// These guest quads become entries 0 to 5. The position in this list, not the quad number, selects
// the shifts and trims applied later.
constexpr std::uint32_t kStaffQuads[6] = {0, 1, 2, 35, 36, 37};
constexpr std::uint32_t kPictureOwner = 0x5D2078;
constexpr std::uint32_t kNavigationOwner = 0x5CBC54;
constexpr auto kSongPictureRole = static_cast<tavro::ui::UiPrimitiveRole>(22);

// The modulo keeps the index inside the twelve colours. Song 0, bytes (216, 130, 230), becomes
// about (0.85, 0.51, 0.90).
UiColor SongColor(std::uint32_t song, float alpha) {
    const auto& rgb = kTopScreenVellunaColors[song % 12];
    return {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, alpha};
}

// Reads one row of a quad table: quad 35 takes the floats at offsets 280 and 284. A NaN or
// infinite value counts as a failed read, so it cannot reach the geometry.
bool ReadPair(NativeA32Memory& memory, std::uint32_t table, std::uint32_t quad, float* a, float* b) {
    return ReadFloatAt(memory, table, 8ull * quad, a) && ReadFloatAt(memory, table, 8ull * quad + 4, b) &&
           std::isfinite(*a) && std::isfinite(*b);
}

UiPrimitive Picture(const TopScreenPictureEntry& entry, const UiTextureIdentity& texture, std::uint32_t owner,
                    std::uint32_t quad, float width, float height, std::uint32_t layer) {
    UiPrimitive p;
    p.subsystem = tavro::ui::UiSubsystem::TouchControls;
    p.role = kSongPictureRole;
    p.ownerGuestAddress = owner;
    p.elementIndex = quad;
    p.texture = texture;
    p.destination = entry.destination;
    // Width and height are those of the whole texture, not of the picture: texel row 160 of the
    // 256-high sheet becomes 0.625. A negative texel width stays negative, which is how the left
    // arrow is mirrored.
    p.source = {entry.texels.x / width, entry.texels.y / height, entry.texels.width / width,
                entry.texels.height / height};
    p.color = entry.color;
    p.layer = layer;
    p.visible = true;
    return p;
}

}  // namespace

bool ReadTopScreenVellunaGeometry(NativeA32Memory& memory, const TopScreenVellunaBrowser& browser,
                                  TopScreenVellunaGeometry* geometry, std::string* error) {
    if (geometry == nullptr) return Fail(error, "TopScreen velluna geometry output is null");
    *geometry = {};
    TopScreenVellunaState state;
    if (!ReadTopScreenVellunaState(memory, &state)) return Fail(error, "cannot read native velluna owner state");
    // Nothing to show is a success: the output was just reset, so valid stays false and later
    // calls add nothing.
    if (!state.active || browser.guide_hidden) return true;

    // In mode 12 the host's selection replaces the title's song and wraps at twelve, so selection
    // 13 shows song 1. A negative selection keeps the title's song.
    const bool browsing = state.mode == 12 && browser.selection >= 0;
    const std::uint32_t song = browsing ? static_cast<std::uint32_t>(browser.selection) % 12 : state.song;
    const bool full = state.mode == 4 || browsing;
    geometry->song = static_cast<std::uint8_t>(song);
    geometry->full = full;

    for (std::size_t i = 0; i < 6; ++i) {
        const std::uint32_t q = kStaffQuads[i];
        float x, y, w, h, u, v, tw, th;
        if (!ReadPair(memory, kQuadPositions, q, &x, &y) || !ReadPair(memory, kQuadSizes, q, &w, &h) ||
            !ReadPair(memory, kQuadTexelOrigins, q, &u, &v) || !ReadPair(memory, kQuadTexelSizes, q, &tw, &th)) {
            return Fail(error, "cannot read native PauseVelluna quad arrays");
        }
        TopScreenPictureEntry& e = geometry->entries[i];
        // The notes below use the same 168 shift as the first three quads, so the two must change
        // together.
        e.destination = {x + 40.0f, i < 3 ? y + 168.0f : y - 182.0f, w, h};
        e.texels = {u, v, tw, th};
        // The first three entries lose their top row in destination and texels alike. The other
        // trims change texels only: entry 3 drops its last column, and entry 5 takes in one more
        // on its left.
        if (i < 3) {
            e.destination.y += 1.0f;
            e.destination.height -= 1.0f;
            e.texels.y += 1.0f;
            e.texels.height -= 1.0f;
        } else if (i == 3) {
            e.texels.width -= 1.0f;
        } else if (i == 5) {
            e.texels.x -= 1.0f;
            e.texels.width += 1.0f;
        }
        e.color = {1.0f, 1.0f, 1.0f, full ? 0.68f : 0.3f};
        // Tested after the trim, so a guest height of 1 in the first three entries becomes 0 and
        // hides the entry.
        e.visible = e.destination.width != 0.0f && e.destination.height != 0.0f;
    }

    std::uint32_t learnedWord = 0, index = 0, mask = 0, noteCount = 0, notes = 0;
    // Whether a song is learned takes two lookups: the song gives an index, and the index gives a
    // mask to test against the learned word. The chain must keep this order because the mask read
    // uses the index.
    if (!memory.Read32(kLearnedWord, &learnedWord) || !memory.Read32(kLearnedIndex + 4 * song, &index) ||
        !ReadAt(memory, kLearnedMasks, 4ull * index, &mask) || !memory.Read32(kNoteCounts + 4 * song, &noteCount) ||
        !memory.Read32(kNoteLists + 4 * song, &notes)) {
        return Fail(error, "cannot read native velluna song tables");
    }
    const bool learned = (mask & learnedWord) != 0;
    geometry->learned = learned;

    // Label and notes exclude each other: the label needs an unlearned song, the notes a learned
    // one.
    geometry->label.visible = !learned && full;
    geometry->label.destination = {173.0f, 26.0f, 54.0f, 24.0f};
    geometry->label.texels = {406.0f, 484.0f, 54.0f, 24.0f};
    geometry->label.color = SongColor(song, 0.85f);

    // All eight slots are filled, and a list longer than eight is cut off. Unused slots get zero
    // size and type 0, so their table reads still happen and can still fail the call.
    for (std::uint32_t j = 0; j < 8; ++j) {
        const bool shown = learned && full && j < noteCount && notes != 0;
        std::uint32_t type = 0;
        if (shown) {
            std::uint32_t raw = 0;
            // Room for all eight words is required even when the count is smaller, so the address
            // cannot wrap: a list at 0xFFFFFFE0 plus 32 passes the 32-bit range and is refused.
            if (static_cast<std::uint64_t>(notes) + 32 > 0xFFFFFFFFull || !memory.Read32(notes + 4 * j, &raw)) {
                return Fail(error, "cannot read native velluna note type");
            }
            type = raw > 4 ? 4 : raw;
        }
        float position = 0.0f, atlasU = 0.0f;
        if (!ReadFloatAt(memory, kNotePositions, 4ull * type, &position)) {
            return Fail(error, "cannot read native velluna note position");
        }
        if (!ReadFloatAt(memory, kNoteAtlasU, 4ull * type, &atlasU)) {
            return Fail(error, "cannot read native velluna note atlas table");
        }
        TopScreenPictureEntry& e = geometry->entries[6 + j];
        // Slots are 24 apart, so the last note spans 290 to 306 and ends just before the right
        // marker at 308. The note type sets the height.
        e.destination = {122.0f + 24.0f * j, position + 168.0f, shown ? 16.0f : 0.0f, shown ? 16.0f : 0.0f};
        e.texels = {atlasU, 160.0f, 16.0f, 16.0f};
        e.color = {1.0f, 1.0f, 1.0f, 0.85f};
        e.visible = shown;
    }

    const float markerX[2] = {308.0f, 68.0f};
    for (std::size_t m = 0; m < 2; ++m) {
        TopScreenPictureEntry& e = geometry->entries[14 + m];
        e.destination = {markerX[m], 24.0f, full ? 24.0f : 0.0f, full ? 28.0f : 0.0f};
        e.texels = {112.0f, 160.0f, 23.0f, 28.0f};
        e.color = SongColor(song, 0.68f);
        e.visible = full;
    }
    // Set after the last read, so an early failure leaves valid false even when some entries are
    // already filled.
    geometry->valid = true;
    return true;
}

std::size_t AppendTopScreenVellunaPresentation(const TopScreenVellunaGeometry& geometry, const UiTextureIdentity& pictures,
                                               std::vector<UiPrimitive>& primitives, const UiTextureIdentity& label) {
    if (!geometry.valid || pictures.semantic.empty()) return 0;
    std::size_t appended = 0;
    for (std::uint32_t i = 0; i < geometry.entries.size(); ++i) {
        const TopScreenPictureEntry& e = geometry.entries[i];
        if (!e.visible || e.destination.width == 0.0f || e.destination.height == 0.0f) continue;
        // The index is the entry's fixed slot, not a running count: note 3 stays element 9 when
        // others are hidden.
        primitives.push_back(Picture(e, pictures, kPictureOwner, i, 512.0f, 256.0f, 20));
        ++appended;
    }
    if (geometry.label.visible && !label.semantic.empty()) {
        // Index 16 follows the sixteen sheet entries. The label has its own 512 x 512 texture, and
        // an empty label identity drops only the label.
        primitives.push_back(Picture(geometry.label, label, kPictureOwner, 16, 512.0f, 512.0f, 21));
        ++appended;
    }
    return appended;
}

bool ReadTopScreenVellunaSongMessage(NativeA32Memory& memory, const TopScreenVellunaGeometry& geometry,
                                     std::uint32_t* message, std::string* error) {
    if (message == nullptr) return false;
    *message = 0;
    if (!geometry.valid || !geometry.full || !geometry.learned) return true;
    std::uint32_t base = 0;
    // The song is checked before it indexes the table, and the sum is formed in 64 bits so that an
    // overflowing id is refused instead of wrapping.
    if (geometry.song > 11 || !memory.Read32(kMessageBases + 4u * geometry.song, &base) ||
        static_cast<std::uint64_t>(base) + kMessageOffset > 0xFFFFFFFFull) {
        return Fail(error, "cannot read native velluna message table");
    }
    *message = base + kMessageOffset;
    return true;
}

// Only the sign of the direction matters. The chosen arrow is drawn at full brightness and two
// units lower; zero leaves both dimmed at 191.
TopScreenVellunaNavigationGeometry BuildTopScreenVellunaNavigationGeometry(std::int8_t direction) {
    TopScreenVellunaNavigationGeometry out;
    const float left = direction < 0 ? 1.0f : 0.6f;
    const float right = direction > 0 ? 1.0f : 0.6f;
    // The left arrow is the right one mirrored.
    out.entries[0] = {true, {37.0f, direction < 0 ? 193.0f : 191.0f, 26.0f, 26.0f}, {74.0f, 124.0f, -26.0f, 26.0f},
                      {left, left, left, 0.8f}};
    // Covers texel columns 48 to 74; the left arrow starts at 74 with width -26 and covers the
    // same columns backwards.
    out.entries[1] = {true, {337.0f, direction > 0 ? 193.0f : 191.0f, 26.0f, 26.0f}, {48.0f, 124.0f, 26.0f, 26.0f},
                      {right, right, right, 0.8f}};
    return out;
}

std::size_t AppendTopScreenVellunaNavigationPresentation(const TopScreenVellunaNavigationGeometry& geometry,
                                                         const UiTextureIdentity& texture,
                                                         std::vector<UiPrimitive>& primitives) {
    if (texture.semantic.empty()) return 0;
    std::size_t appended = 0;
    for (std::uint32_t i = 0; i < geometry.entries.size(); ++i) {
        if (!geometry.entries[i].visible) continue;
        // The separate owner address keeps elements 0 and 1 here distinct from staff entries 0 and
        // 1.
        primitives.push_back(Picture(geometry.entries[i], texture, kNavigationOwner, i, 512.0f, 256.0f, 21));
        ++appended;
    }
    return appended;
}

}  // namespace TavroNativeGame

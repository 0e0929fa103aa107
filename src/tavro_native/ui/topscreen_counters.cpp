/*
 * Turns counts held in guest memory into primitives appended to the caller's list.
 * AppendTopScreenNativeCounters works in two phases: it first gathers the currency count, the key
 * byte and a plan for each of four ammunition slots into locals, then builds primitives from those
 * locals without touching guest memory. Plain numbers go through AppendTopScreenCounterDigits, one
 * primitive per digit, while special slots copy quads the guest laid out. The glyph texture
 * identity must be set before the call, or nothing is read or drawn.
 */
#include "tavro_native/ui/topscreen_counters.h"

#include <algorithm>

#include "tavro_native/ui/topscreen_guest_quads.h"
#include "tavro_native/ui/topscreen_hud_guest_words.h"

namespace TavroNativeGame {

namespace {

using namespace topscreen_hud;
using tavro::ui::UiPrimitive;
using tavro::ui::UiTextureIdentity;

constexpr std::uint32_t kItemRenderer = 0x50AF48;
constexpr std::uint32_t kCurrencyCount = 0x5879A0;
constexpr std::uint32_t kKeyBytes = 0x587A2C;
constexpr float kGlyphSheetWidth = 256.0f;
constexpr float kGlyphSheetHeight = 128.0f;
// Top of each glyph row in sheet texels. The style picks the same index here and in the height
// table, so the two must be edited together.
constexpr float kCounterAtlasY[7] = {0, 12, 24, 42, 60, 84, 108};
constexpr float kCounterGlyphHeight[7] = {12, 12, 14, 14, 21, 21, 21};
// Slot positions form a diamond: slot 0 right, 1 bottom, 2 top, 3 left.
constexpr float kAmmoBaseX[4] = {382, 358, 358, 334};
constexpr float kAmmoBaseY[4] = {44, 68, 20, 44};
// Slots and press offsets are ordered differently: slot 0 moves with press_offsets[2], slot 2 with
// press_offsets[0].
constexpr std::size_t kAmmoPressQuad[4] = {2, 3, 0, 1};

}  // namespace

void AppendTopScreenCounterDigits(std::uint32_t descriptor, std::uint32_t value, std::uint8_t style, float x, float y,
                                  float scale, const UiTextureIdentity& texture, std::vector<UiPrimitive>& out) {
    // Styles above 6 use the last row, which keeps both seven-entry tables in range.
    const std::size_t row = std::min<std::size_t>(style, 6);
    const std::uint32_t digits = style < 4 ? 2 : 3;
    std::uint32_t place = 1;
    for (std::uint32_t k = 0; k < digits; ++k, place *= 10) {
        // The units digit is exempt, so zero still draws "0". Inner zeros survive because the test
        // is on the whole value: 105 passes at place 10 and draws its 0.
        if (k > 0 && value < place) continue;  // no leading zeros
        const std::uint32_t d = (value / place) % 10;
        UiPrimitive p;
        p.subsystem = tavro::ui::UiSubsystem::GameplayHud;
        p.role = static_cast<tavro::ui::UiPrimitiveRole>(6);
        p.ownerGuestAddress = kTouchClusterOwner;
        p.descriptorGuestAddress = descriptor;
        p.elementIndex = k;
        p.texture = texture;
        // Digits are built from the units leftward, with x marking the leftmost cell even when
        // that cell stays empty. With three digits, x = 7 and scale 0.85, the units digit lands at
        // 7 + 20 * 0.85 = 24. Glyphs are 11 wide but advance by 10, so neighbours overlap
        // slightly.
        p.destination = {x + static_cast<float>(digits - 1 - k) * 10.0f * scale, y, 11.0f * scale,
                         kCounterGlyphHeight[row] * scale};
        p.source = {12.0f * static_cast<float>(d) / kGlyphSheetWidth, kCounterAtlasY[row] / kGlyphSheetHeight,
                    12.0f / kGlyphSheetWidth, kCounterGlyphHeight[row] / kGlyphSheetHeight};
        p.layer = 14;
        out.push_back(std::move(p));
    }
}

namespace {

// What one ammunition slot shows, gathered before anything is appended.
struct AmmoSlotPlan {
    // None stays for slots that are hidden or skipped; with quad_count 0 they append nothing.
    enum class Kind : std::uint8_t { None, Digits, Special } kind = Kind::None;
    std::uint32_t value = 0;
    std::uint32_t descriptor = 0;
    std::uint32_t quad_count = 0;  // at most 2
    std::array<GuestQuad, 2> quads{};
};

}  // namespace

bool AppendTopScreenNativeCounters(NativeA32Memory& memory, const std::array<float, 4>& press_offsets,
                                   const UiTextureIdentity& texture, std::vector<UiPrimitive>& out,
                                   std::string* message, const TopScreenUiConfig* config,
                                   const TopScreenExtendedInputFrame* frame) {
    if (texture.semantic.empty()) return Fail(message, "native TopScreen number-glyph texture is unavailable");

    // Every guest word is read first, so a failed read appends nothing.
    std::uint16_t count = 0;
    std::uint32_t walletWord = 0, walletMask = 0;
    std::uint8_t walletShift = 0;
    if (!memory.Read16(kCurrencyCount, &count) || !memory.Read32(0x587A10, &walletWord) ||
        !memory.Read32(0x53CBD4, &walletMask) || !memory.Read8(0x53CB20, &walletShift)) {
        return Fail(message, "cannot read native TopScreen dosca count");
    }
    // A shift of 32 or more leaves no level bits.
    const std::uint32_t level = walletShift < 32 ? ((walletWord & walletMask) >> walletShift) & 3 : 0;
    // The level, 0 to 3, indexes a table of 16-bit capacities, so level 2 reads 0x53CC08.
    std::uint16_t capacity = 0;
    if (!memory.Read16(0x53CC04 + 2 * level, &capacity)) {
        return Fail(message, "cannot read native TopScreen wallet capacity");
    }

    std::uint32_t context = 0, renderer = 0;
    if (!memory.Read32(kPlayStateContext, &context) || !memory.Read32(kItemRenderer, &renderer)) {
        return Fail(message, "cannot read native TopScreen PlayState");
    }

    // A null renderer is not an error: keys and ammunition stay hidden and the currency count is
    // still drawn. A null context hides just the keys.
    bool keysShown = false;
    std::uint8_t key = 0;
    std::uint16_t keyIndex = 0;
    std::array<AmmoSlotPlan, 4> slots{};
    if (renderer != 0) {
        if (context != 0) {
            std::uint8_t mode = 0, variant = 0;
            std::uint16_t scene = 0;
            // The order matters: keyIndex has to be read before it can form the address of the key
            // byte.
            if (!ReadAt(memory, context, kSceneModeOffset, &mode) ||
                !ReadAt(memory, context, kSceneVariantOffset, &variant) || !ReadAt(memory, context, 0x104, &scene) ||
                !memory.Read16(0x588EEA, &keyIndex) || !memory.Read8(kKeyBytes + keyIndex, &key)) {
                return Fail(message, "cannot read native TopScreen dungeon-key gate");
            }
            // The key byte is signed here, so 0xFF (-1) hides the counter while 0 shows a zero.
            keysShown = mode == 3 && variant == 2 && scene >= 3 && scene <= 16 && static_cast<std::int8_t>(key) >= 0;
        }
        std::uint32_t slotCount = 0;
        if (!ReadAt(memory, renderer, 0x224, &slotCount)) {
            return Fail(message, "cannot read native TopScreen ammo slot count");
        }
        const bool restoration = config != nullptr && config->hud_layout == TopScreenHudLayout::Restoration;
        for (std::uint32_t i = 0; i < 4; ++i) {
            if (restoration) {
                const bool upper = i >= 2;
                // This layout shows one pair of slots at a time: 0 and 1 while zr_held is set,
                // otherwise 2 and 3. Without an input frame it shows 2 and 3. Skipped slots are
                // not read, so they cannot cause a failure.
                if (frame != nullptr ? upper == (frame->zr_held != 0) : i < 2) continue;
            }
            std::uint8_t shown = 0;
            std::uint32_t countWord = 0;
            if (!ReadAt(memory, renderer, 0x435ull + i, &shown) ||
                !ReadAt(memory, renderer, 0x32Cull + 4 * i, &countWord)) {
                return Fail(message, "cannot read native TopScreen ammo counter state");
            }
            // A negative count hides the slot; zero is still drawn.
            const std::int32_t ammo = static_cast<std::int32_t>(countWord);
            if (shown == 0 || i >= slotCount || ammo < 0) continue;
            std::uint32_t source = 0;
            if (!ReadAt(memory, renderer, 0x10ull + 4 * i, &source)) {
                return Fail(message, "cannot read native TopScreen source counter");
            }
            AmmoSlotPlan& plan = slots[i];
            GuestQuadArrays arrays;
            std::uint32_t quads = 0;
            bool special = false;
            if (source != 0) {
                std::uint32_t kind = 0, record = 0;
                if (!ReadAt(memory, source, 0, &kind) || !ReadAt(memory, source, 4, &quads) ||
                    !ReadAt(memory, source, 8, &record)) {
                    return Fail(message, "cannot read native TopScreen source-counter owner");
                }
                // Kind 8, no quads, a null record or quad arrays that cannot be read all fall back
                // to plain digits. Once the arrays are accepted, a quad that fails to read below
                // fails the whole call instead.
                special = kind != 8 && quads != 0 && record != 0 && ReadGuestQuadArrays(memory, record, false, &arrays);
            }
            if (!special) {
                plan.kind = AmmoSlotPlan::Kind::Digits;
                plan.value = static_cast<std::uint32_t>(ammo);
                GuestOffset(renderer, 0x32Cull + 4 * i, &plan.descriptor);  // read above, so it is in range
                continue;
            }
            plan.kind = AmmoSlotPlan::Kind::Special;
            plan.descriptor = source;
            // The plan has room for two quads, so a guest count of 5 is cut to 2 before it bounds
            // the loop.
            plan.quad_count = std::min<std::uint32_t>(quads, 2);
            for (std::uint32_t j = 0; j < plan.quad_count; ++j) {
                if (!ReadGuestQuad(memory, arrays, j, false, &plan.quads[j])) {
                    return Fail(message, "cannot read native TopScreen special counter quad");
                }
            }
        }
    }

    {
        const int signedCount = static_cast<std::int16_t>(count);
        const std::uint32_t v = static_cast<std::uint32_t>(std::max(signedCount, 0));
        // Starting further left for short numbers cancels the empty leading cells, so the first
        // visible digit is always at x = 24: 7 + 17 for one digit, 15.5 + 8.5 for two, 24 for
        // three.
        const float x = v < 10 ? 7.0f : v < 100 ? 15.5f : 24.0f;
        const std::size_t first = out.size();
        // Reaching the capacity exactly already switches to glyph row 5.
        AppendTopScreenCounterDigits(kCurrencyCount, v, v >= capacity ? 5 : 4, x, 217.0f, 0.85f, texture, out);
        // Starting at the remembered size dims just the digits added here, leaving the caller's
        // earlier primitives alone. A negative count is drawn as a dimmed 0.
        for (std::size_t i = first; i < out.size(); ++i) out[i].color.a = signedCount <= 0 ? 0.3f : 1.0f;
    }
    if (keysShown) AppendTopScreenCounterDigits(kKeyBytes + keyIndex, key, 4, 22.0f, 198.0f, 0.85f, texture, out);

    // A missing, zero or negative scale becomes 1, since it divides the quad translations below.
    const float hudScale = config != nullptr && config->hud_scale > 0.0f ? config->hud_scale : 1.0f;
    for (std::uint32_t i = 0; i < 4; ++i) {
        const AmmoSlotPlan& plan = slots[i];
        const float baseY = kAmmoBaseY[i] + 3.0f + press_offsets[kAmmoPressQuad[i]];
        if (plan.kind == AmmoSlotPlan::Kind::Digits) {
            AppendTopScreenCounterDigits(plan.descriptor, plan.value, 0, kAmmoBaseX[i], baseY, 0.7f, texture, out);
            continue;
        }
        for (std::uint32_t j = 0; j < plan.quad_count; ++j) {
            const GuestQuad& quad = plan.quads[j];
            UiPrimitive p;
            p.subsystem = tavro::ui::UiSubsystem::GameplayHud;
            p.role = static_cast<tavro::ui::UiPrimitiveRole>(9);
            p.ownerGuestAddress = kTouchClusterOwner;
            p.descriptorGuestAddress = plan.descriptor;
            p.elementIndex = j;
            p.texture = texture;
            // Quad 0 sits 7 units right of quad 1, matching the digit layout at scale 0.7: advance
            // 10 * 0.7 = 7, size 11 * 0.7 = 7.7 by 12 * 0.7 = 8.4.
            p.destination = {quad.translation[0] / hudScale + (10.0f - 10.0f * static_cast<float>(j)) * 0.7f +
                                 kAmmoBaseX[i],
                             quad.translation[1] / hudScale + baseY, 7.7f, 8.4f};
            p.source = CopiedQuadUv(quad.texcoords);
            // The quad's first colour entry tints the whole primitive; at zero alpha it is still
            // appended, but marked invisible.
            p.color = {quad.colors[0][0], quad.colors[0][1], quad.colors[0][2], quad.colors[0][3]};
            p.layer = 14;
            p.visible = p.color.a != 0.0f;
            out.push_back(std::move(p));
        }
    }
    return true;
}

}  // namespace TavroNativeGame

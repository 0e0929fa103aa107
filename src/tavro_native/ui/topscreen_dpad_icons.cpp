/*
 * Reads the player's equipment from guest memory and turns it into the icons drawn around the
 * HUD's D-pad. The reader fills a presentation state, the resolver maps one configured action and
 * that state to an item id, and the append function places the result at four fixed slots. The
 * append function uses the child or the adult action set according to the state. The fades in the
 * state are not read from memory, so the caller has to set them after a read and before drawing.
 */
#include "tavro_native/ui/topscreen_dpad_icons.h"

#include <algorithm>
#include <array>
#include <bit>

#include "tavro_native/ui/topscreen_guest_access.h"
#include "tavro_native/ui/ui_resources.h"

namespace TavroNativeGame {
namespace {

using topscreen_access::Read;
using tavro::ui::UiPrimitive;
using A = TopScreenDpadAction;

// Slot centres in HUD pixels, indexed like the configured action arrays. The same index also
// yields element numbers further down, so both arrays and the actions must keep one order.
constexpr std::array<float, 4> kCenterX{30.0f, 29.0f, 9.0f, 51.0f};
constexpr std::array<float, 4> kCenterY{45.0f, 90.0f, 67.0f, 67.0f};
constexpr std::uint32_t kDpadOwner = 0x005D4A8C;
constexpr auto kRoleButton = tavro::ui::UiPrimitiveRole::Button;

// Bit 8 keeps a shown item apart from the plain 0 that means nothing to show, even for item id 0:
// Shown(0) is 0x100 and Shown(69) is 0x145.
constexpr std::uint16_t Shown(std::uint32_t item) { return static_cast<std::uint16_t>(0x100 | (item & 0xFF)); }

// Looks up which inventory slot belongs to the item, then checks that the slot really holds that
// item. The return value tells whether the reads worked and *owned carries the answer, so a caller
// must test the return first; if the first read fails, *owned is left untouched.
bool Owns(NativeA32Memory& memory, std::uint8_t item, bool* owned) {
    std::uint8_t slot = 0;
    if (!Read(memory, 0x0053CC44ull + item, &slot)) return false;
    *owned = false;
    // A slot number past 23 counts as not owned rather than as a failed read, and it keeps the
    // second read inside the 24 slots.
    if (slot > 23) return true;
    std::uint8_t held = 0;
    if (!Read(memory, 0x005879E4ull + slot, &held)) return false;
    *owned = held == item;
    return true;
}

int Bits(std::uint32_t value) { return std::popcount(value); }

UiPrimitive Quad(const tavro::ui::UiTextureIdentity& texture, std::uint32_t element, std::uint32_t layer,
                 tavro::ui::UiRect destination, tavro::ui::UiRect source, tavro::ui::UiColor color) {
    UiPrimitive p;
    p.subsystem = tavro::ui::UiSubsystem::GameplayHud;
    p.role = kRoleButton;
    p.ownerGuestAddress = kDpadOwner;
    p.elementIndex = element;
    p.texture = texture;
    p.destination = destination;
    p.source = source;
    p.color = color;
    p.layer = layer;
    return p;
}

// Three actions have a fade of their own; the others, the minimap toggle included, share
// otherAlpha.
float AlphaFor(A action, const TopScreenDpadPresentationState& s) {
    switch (action) {
    case A::ItemZr: return s.itemZrAlpha;
    case A::ItemZl: return s.itemZlAlpha;
    case A::Velluna: return s.vellunaAlpha;
    default: return s.otherAlpha;
    }
}

}  // namespace

bool ReadTopScreenDpadPresentationState(NativeA32Memory& memory, TopScreenDpadPresentationState* out) {
    if (out == nullptr) return false;
    // Values are gathered in a local, so a failed read leaves the caller's state as it was. On
    // success the whole struct is replaced, which also puts the four alphas back to 1.
    TopScreenDpadPresentationState s;
    std::uint32_t age = 0;
    bool owns7 = false;
    bool owns8 = false;
    if (!Read(memory, 0x0058795Cull, &age) || !Read(memory, 0x00587A0Eull, &s.ownedEquipment) ||
        !Read(memory, 0x005879E2ull, &s.currentEquipment) || !Read(memory, 0x005879DBull, &s.zrItem) ||
        !Read(memory, 0x005879DCull, &s.zlItem) || !Owns(memory, 7, &owns7) || !Owns(memory, 8, &owns8) ||
        !Owns(memory, 14, &s.ownsItem14) || !Owns(memory, 6, &s.ownsItem6)) {
        return false;
    }
    s.isChild = age != 0;
    s.velluna = owns7 ? 7 : owns8 ? 8 : 255;
    *out = s;
    return true;
}

std::uint16_t ResolveTopScreenDpadItem(TopScreenDpadAction action, const TopScreenDpadPresentationState& s) {
    const bool adult = !s.isChild;
    const std::uint32_t owned = s.ownedEquipment;
    // Current equipment packs four 4-bit values. With 0x2112 the sword is 2, the shield 1, the
    // tunic 1 and the boots 2, which the toggles below turn into items 60, 62, 65 and 69.
    const std::uint32_t sword = s.currentEquipment & 0xF;
    const std::uint32_t shield = (s.currentEquipment >> 4) & 0xF;
    const std::uint32_t tunic = (s.currentEquipment >> 8) & 0xF;
    const std::uint32_t boots = (s.currentEquipment >> 12) & 0xF;
    const auto bit = [owned](int n) { return ((owned >> n) & 1u) != 0; };
    // A nibble of 0 or above 3 names no item in a toggle's group, so those toggles show nothing
    // for it.
    const auto inRange = [](std::uint32_t v) { return v >= 1 && v <= 3; };
    switch (action) {
    // These three pass the stored id on without testing for 255. An empty value gives 0x1FF, which
    // still has bit 8 set, so it is left to the atlas lookup to drop the icon.
    case A::Velluna: return Shown(s.velluna);
    case A::ItemZr: return Shown(s.zrItem);
    case A::ItemZl: return Shown(s.zlItem);
    // Boots count as available when the owned bit is set, when they are being worn, or when they
    // sit on the matching item button.
    case A::IronBoots: return adult && (bit(13) || boots == 2 || s.zrItem == 69) ? Shown(69) : 0;
    case A::HoverBoots: return adult && (bit(14) || boots == 3 || s.zlItem == 70) ? Shown(70) : 0;
    case A::SwordToggle: return adult && bit(1) && bit(2) && inRange(sword) ? Shown(58 + sword) : 0;
    case A::AllBootsToggle: {
        // Owning either special pair is enough here, but the icon shows the pair being worn, so a
        // boots value of 0 hides it.
        const bool any = bit(13) || bit(14) || boots == 2 || boots == 3 || s.zrItem == 69 || s.zlItem == 70;
        return adult && any && inRange(boots) ? Shown(67 + boots) : 0;
    }
    // A toggle needs something to switch to, hence at least two of owned bits 8 to 10. Owned
    // 0x0300 gives 3 after the shift and mask, which has two bits set and passes.
    case A::TunicToggle: return adult && inRange(tunic) && Bits((owned >> 8) & 7u) >= 2 ? Shown(64 + tunic) : 0;
    case A::ShieldToggle: return adult && inRange(shield) && bit(5) && bit(6) ? Shown(61 + shield) : 0;
    case A::Boomerang: return !adult && s.ownsItem14 ? Shown(14) : 0;
    case A::Slingshot: return !adult && s.ownsItem6 ? Shown(6) : 0;
    default: return 0;
    }
}

std::size_t AppendTopScreenDpadPresentation(const TopScreenUiConfig& config, const TopScreenDpadPresentationState& s,
                                            const TopScreenAuxiliaryTouchInputs& inputs, float alpha,
                                            const tavro::ui::UiTextureIdentity& items,
                                            const tavro::ui::UiTextureIdentity& aux, std::vector<UiPrimitive>& out) {
    const std::uint32_t mode = inputs.touch_button_state;
    // Written as a negated comparison so that a NaN alpha is rejected together with zero and
    // negative ones.
    if (!(alpha > 0.0f) || !config.render_hud || (mode >= 12 && mode <= 19) || mode == 23) return 0;
    if (items.semantic.empty() || aux.semantic.empty()) return 0;
    const std::size_t start = out.size();
    const std::array<A, 4>& actions = s.isChild ? config.dpad_child : config.dpad_adult;

    // The view button is the auxiliary touch picture centred on slot 0; other view slots get it moved.
    const TopScreenAuxiliaryTouchGeometry geometry = BuildTopScreenAuxiliaryTouchGeometry(inputs, {}, alpha, config.hud_layout);
    const TopScreenPictureEntry& view = geometry.entries[4];
    const auto viewQuad = [&](std::uint32_t element, float dx, float dy) {
        const tavro::ui::UiRect& t = view.texels;
        out.push_back(Quad(aux, element, 13,
                           {view.destination.x + dx, view.destination.y + dy, view.destination.width,
                            view.destination.height},
                           {t.x / 512.0f, t.y / 256.0f, t.width / 512.0f, t.height / 256.0f}, view.color));
    };
    // With icons on and a View slot configured, the picture is drawn at those slots. Otherwise,
    // which includes icons being off, it appears at its own place and under the scene conditions
    // below.
    const auto firstView = std::find(actions.begin(), actions.end(), A::View);
    const bool anyView = firstView != actions.end();
    std::uint32_t element = 38;
    if (config.render_dpad_icons && anyView) {
        if (view.visible) {
            for (std::size_t i = 0; i < 4; ++i) {
                // The offset is the distance from slot 0, so slot 0 moves by nothing and slot 2 by
                // (-21, 22). Several View slots get consecutive elements from 38.
                if (actions[i] == A::View) viewQuad(element++, kCenterX[i] - 30.0f, kCenterY[i] - 45.0f);
            }
        }
    } else {
        const bool held = inputs.context_present && inputs.scene_mode == 3 && inputs.scene_variant == 2 &&
                          inputs.player_hud_mode != 0;
        if (held && view.visible) viewQuad(element, 0.0f, 0.0f);
    }
    if (!config.render_dpad_icons) return out.size() - start;

    const float a = std::min(alpha, 1.0f);
    std::array<bool, 4> shown{};
    for (std::uint32_t i = 0; i < 4; ++i) {
        const A action = actions[i];
        if (action == A::View) continue;
        const tavro::ui::UiRect destination{kCenterX[i] - 7.0f, kCenterY[i] - 7.0f, 14.0f, 14.0f};
        const tavro::ui::UiColor color{1.0f, 1.0f, 1.0f, AlphaFor(action, s) * a};
        if (action == A::MinimapToggle) {
            out.push_back(Quad(items, i, 13, destination, {0.8203125f, 0.7421875f, 0.08203125f, 0.08203125f}, color));
            continue;
        }
        const std::uint16_t item = ResolveTopScreenDpadItem(action, s);
        if ((item & 0x100) == 0) continue;
        // Recorded before the atlas lookup, so the marker pass below depends on the action having
        // an item and not on its picture being available.
        shown[i] = true;
        const tavro::ui::TavroItemIconAtlasRegionRecord* region =
            tavro::ui::TavroItemIconAtlasRegion(static_cast<tavro::ui::ItemId>(item & 0xFF));
        if (region == nullptr || region->availability != 0) continue;
        const tavro::ui::UiAtlasRegion& r = region->region;
        out.push_back(Quad(items, i, 13, destination,
                           {r.x / 512.0f, r.y / 512.0f, r.width / 512.0f, r.height / 512.0f}, color));
    }
    // Second pass for the marker over the sword and all-boots toggles. It uses elements 4 to 7 and
    // layer 14, one above the icons, and sits one pixel higher; a sword in slot 0 or 1 also moves
    // it two pixels right.
    for (std::uint32_t i = 0; i < 4; ++i) {
        const A action = actions[i];
        if ((action != A::SwordToggle && action != A::AllBootsToggle) || !shown[i]) continue;
        const float dx = action == A::SwordToggle && i < 2 ? 2.0f : 0.0f;
        out.push_back(Quad(aux, i + 4, 14, {kCenterX[i] - 7.0f + dx, kCenterY[i] - 8.0f, 14.0f, 14.0f},
                           {0.625f, 0.01171875f, 0.078125f, 0.15625f}, {1.0f, 1.0f, 1.0f, s.otherAlpha * a}));
    }
    return out.size() - start;
}

}  // namespace TavroNativeGame

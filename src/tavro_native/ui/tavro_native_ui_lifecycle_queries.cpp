// Texture identities and the session's presentation and version-choice questions.

#include <string>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/tavro_native_ui_lifecycle_bridge.h"

namespace TavroNativeGame {

using tavro::ui::UiPauseSharedTextureSlot;
using tavro::ui::UiSubsystem;
using tavro::ui::UiTextureIdentity;

namespace {

// A table word at base + offset; the sum is taken in 64 bits so an address that wraps is unreadable.
bool ReadGuestWord(NativeA32Memory& memory, std::uint64_t base, std::uint64_t offset, std::uint32_t* out) {
    // The last address at which four bytes still fit in 32 bits is 0xFFFFFFFC. An object at
    // 0xFFFFFFC0 gives 0x10000000C for its word at 0x4C, which is refused here before the cast
    // could cut it down to 0x0000000C.
    const std::uint64_t address = base + offset;
    if (address > 0xFFFFFFFCull) return false;
    return memory.Read32(static_cast<std::uint32_t>(address), out);
}

// The texture object in `word` and its surface, both non-zero.
bool ReadTextureObject(NativeA32Memory& memory, std::uint64_t word, std::uint32_t* object, std::uint32_t* surface) {
    // `word` is the address of a pointer, not of the object itself, so two reads are needed. The
    // outputs may already be written when this returns false; callers use them only after true.
    if (!ReadGuestWord(memory, word, 0, object) || *object == 0) return false;
    return ReadGuestWord(memory, *object, 0x4C, surface) && *surface != 0;
}

template <typename T>
bool Positive(const tavro::ui::SemanticValue<T>& value) {
    return value.valid && value.value != 0;
}

}  // namespace

// Table entries are four-byte words, so index 2 is read 8 bytes past the table's start. The range
// check comes first, so an index at or past the slot count never reaches guest memory.
std::optional<UiTextureIdentity> TavroNativeUiLifecycleBridge::NativePauseSharedTextureIdentity(
    UiPauseSharedTextureSlot slot) const {
    const auto index = static_cast<std::uint64_t>(slot);
    if (index >= tavro::ui::kUiPauseSharedTextureSlotCount) return std::nullopt;
    std::uint32_t object = 0, surface = 0;
    if (!ReadTextureObject(*memory_, kPauseSharedTextureTable + 4 * index, &object, &surface)) return std::nullopt;
    const tavro::ui::UiLocalizedMenuTextureDescriptor* descriptor =
        tavro::ui::TavroLocalizedMenuTextureDescriptorFor(tavro::ui::TavroPauseSharedTextureKind(slot));
    if (descriptor == nullptr || descriptor->name.empty()) return std::nullopt;
    UiTextureIdentity identity;
    identity.sourceGuestAddress = object;
    identity.surfaceGuestAddress = surface;
    // ResolveTavroNativeUiTextureDescriptorIn strips this same prefix and looks up the rest by
    // name, so the spelling must change in both places together.
    identity.semantic = "tavro/native/pause_shared/" + std::string(descriptor->name);
    return identity;
}

// Goes through the full identity, so a slot whose descriptor has no name yields nothing even when
// its guest words are readable.
std::optional<std::uint32_t> TavroNativeUiLifecycleBridge::NativePauseSharedTextureGuestAddress(
    UiPauseSharedTextureSlot slot) const {
    const std::optional<UiTextureIdentity> identity = NativePauseSharedTextureIdentity(slot);
    if (!identity) return std::nullopt;
    return identity->surfaceGuestAddress;
}

std::optional<UiTextureIdentity> TavroNativeUiLifecycleBridge::NativeActiveFileSelectTextureIdentity() const {
    std::uint32_t object = 0, surface = 0;
    if (!ReadTextureObject(*memory_, kActiveFileSelectTexture, &object, &surface)) return std::nullopt;
    UiTextureIdentity identity;
    identity.sourceGuestAddress = object;
    identity.surfaceGuestAddress = surface;
    // A fixed semantic that the descriptor resolver handles as a special case, by texture kind;
    // its last part is not looked up as a descriptor name.
    identity.semantic = "tavro/native/localized/file_select_active";
    return identity;
}

// Reads the observed flag alone and, unlike the queries below, does not depend on stateCaptured_.
bool TavroNativeUiLifecycleBridge::NativeGameplayPresentationActive() const {
    return observedSubsystems_[static_cast<std::size_t>(UiSubsystem::GameplayHud)];
}

// Answers for file select and name entry only; any other subsystem gives false, GameplayHud
// included, which has its own query above.
bool TavroNativeUiLifecycleBridge::NativePresentationActive(UiSubsystem subsystem) const {
    if (!stateCaptured_) return false;
    if (subsystem == UiSubsystem::FileSelect) return Positive(state_.fileSelectControllerState);
    if (subsystem == UiSubsystem::NameEntry) return Positive(state_.nameEntryControllerState);
    return false;
}

// Accepts phases 3 to 8; phases 1 and 2 belong to NativeVersionChoicePrompting. It does not look
// at stateCaptured_, so each caller checks that itself.
bool TavroNativeUiLifecycleBridge::SelectorShown() const {
    const std::uint8_t phase = versionSelector_.ownerBytes[0];
    return versionSelector_.active && versionSelector_.owner != 0 && versionSelector_.ownerBytes[2] == 1 &&
           phase >= 3 && phase <= 8;
}

bool TavroNativeUiLifecycleBridge::NativeFrontendPresentationActive() const {
    if (!stateCaptured_) return false;
    if (SelectorShown() && !ChoiceHeldBack()) return true;
    // A controller state counts only once the save word is valid and at least 2; a selector that
    // is shown and not held back has already answered above without it.
    return state_.save_14E4.valid && state_.save_14E4.value >= 2 &&
           (Positive(state_.fileSelectControllerState) || Positive(state_.nameEntryControllerState));
}

bool TavroNativeUiLifecycleBridge::NativeTouchPresentationActive() const {
    if (!stateCaptured_) return false;
    if (state_.pause.pauseAOpen.valid && state_.pause.pauseAOpen.value) return true;
    return NativeFrontendPresentationActive();
}

// Needs phase 3 to 8 where NativeVersionChoicePrompting needs 1 or 2, so the two are never true
// for the same selector state.
bool TavroNativeUiLifecycleBridge::NativeVersionChoiceAwaitingReveal() const {
    return ChoiceHeldBack() && stateCaptured_ && SelectorShown();
}

bool TavroNativeUiLifecycleBridge::NativeVersionChoicePrompting() const {
    const std::uint8_t phase = versionSelector_.ownerBytes[0];
    return ChoiceHeldBack() && stateCaptured_ && versionSelector_.active && versionSelector_.owner != 0 &&
           versionSelector_.ownerBytes[2] == 1 && (phase == 1 || phase == 2);
}

// Has a value only once the choice is no longer held back, so the backdrop address and
// NativeVersionChoiceAwaitingReveal exclude each other.
std::optional<std::uint32_t> TavroNativeUiLifecycleBridge::NativeVersionChoiceBackdropGuestAddress() const {
    if (!stateCaptured_ || !SelectorShown() || ChoiceHeldBack() || versionSelector_.value == 0) return std::nullopt;
    return versionSelector_.value;
}

void TavroNativeUiLifecycleBridge::RevealNativeVersionChoice() {
    const std::uint8_t phase = versionSelector_.ownerBytes[0];
    // Accepts phases 1 to 8, the prompting and shown ranges together. A refused call changes
    // neither the flag nor the counter.
    if (!ChoiceHeldBack() || !stateCaptured_ || !versionSelector_.active || versionSelector_.owner == 0 ||
        versionSelector_.ownerBytes[2] != 1 || phase < 1 || phase > 8) {
        return;
    }
    versionChoiceRevealed_ = true;
    ++stats_.version_choice_reveals;
}

}  // namespace TavroNativeGame

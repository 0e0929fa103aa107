/*
 * Reads a pack of replacement textures and swaps them into texture payloads by hash. LoadBytes
 * validates the whole pack before storing it. In the runtime, Observe resolves the pause-shared
 * slots to physical addresses and Bind records them; Transform then looks up a payload's address,
 * and a payload at an address not yet bound passes through unchanged. Pack and view are held by
 * plain pointer, so both must outlive the runtime.
 */
#include "tavro_native/ui/topscreen_texture_overrides.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/tavro_pica_physical_memory_view.h"
#include "tavro_native/ui/tavro_native_a32_ui_texture_provider.h"
#include "tavro_native/ui/tavro_native_ui_lifecycle_bridge.h"
#include "tavro_native/ui/topscreen_hud_guest_words.h"

namespace TavroNativeGame {

namespace {

constexpr std::uint64_t kFnvBasis = 0xCBF29CE484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;
// An entry header is the source hash (8 bytes), payload hash (8) and payload size (4). A profile
// header is the name length (4), width (2), height (2), format (1), three bytes that are not read,
// payload size (4) and payload hash (8).
constexpr std::size_t kEntryHeader = 20;
constexpr std::size_t kProfileHeader = 24;

using topscreen_hud::Fail;

// Little-endian reads at a position the caller has bounds-checked.
std::uint64_t ReadLe(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
    // Byte i lands at bit 8 * i, so the bytes 34 12 read as 0x1234 whatever the host's byte order.
    // The widening must come before the shift, as a promoted int has too few bits for the upper
    // bytes; width may be at most 8.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
    return value;
}

}  // namespace

std::uint64_t TopScreenFnv1a64(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = kFnvBasis;
    for (const std::uint8_t byte : bytes) {
        // The xor comes before the multiply, as FNV-1a requires; the other order gives different
        // hashes and the pack's stored ones would no longer match. The product wraps modulo 2^64.
        hash ^= byte;
        hash *= kFnvPrime;
    }
    return hash;
}

bool TopScreenTextureOverridePack::Load(const std::filesystem::path& path, std::string* error) {
    std::vector<std::uint8_t> bytes;
    // The stream library reports some read failures (a folder, say) by throwing.
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file) return Fail(error, "cannot open TopScreen texture override pack");
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // Reaching the end of the file does not set the bad state, so this separates a read error
        // from a normal end.
        if (file.bad()) return Fail(error, "cannot open TopScreen texture override pack");
    } catch (const std::exception&) {
        return Fail(error, "cannot open TopScreen texture override pack");
    }
    return LoadBytes(bytes, error);
}

bool TopScreenTextureOverridePack::LoadBytes(std::span<const std::uint8_t> bytes, std::string* error) {
    // The 12 bytes cover the magic, the version and the entry count; testing the size first keeps
    // memcmp and the reads below in range.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "TVTU", 4) != 0) {
        return Fail(error, "invalid TopScreen texture override pack header");
    }
    const std::uint64_t version = ReadLe(bytes, 4, 4);
    if (version != 1 && version != 2) return Fail(error, "unsupported TopScreen texture override pack version");
    if (version == 2 && bytes.size() < 16) return Fail(error, "truncated TopScreen texture override pack header");
    const std::uint64_t entryCount = ReadLe(bytes, 8, 4);
    // Version 1 has no profile section and its entries start at byte 12; version 2 adds the
    // profile count at 12, so its entries start at 16.
    const std::uint64_t profileCount = version == 2 ? ReadLe(bytes, 12, 4) : 0;
    std::size_t pos = version == 2 ? 16 : 12;

    // Reserve only what the remaining bytes could hold, so a huge declared count cannot exhaust memory.
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(entryCount, (bytes.size() - pos) / kEntryHeader)));
    for (std::uint64_t i = 0; i < entryCount; ++i) {
        const std::size_t left = bytes.size() - pos;
        if (left < kEntryHeader) return Fail(error, "truncated TopScreen texture override entry");
        Entry entry;
        entry.source_hash = ReadLe(bytes, pos, 8);
        entry.payload_hash = ReadLe(bytes, pos + 8, 8);
        const std::uint64_t size = ReadLe(bytes, pos + 16, 4);
        // left is at least 20 here, so the subtraction cannot wrap: with 50 bytes left, a payload
        // of 30 fits and one of 31 is refused.
        if (left - kEntryHeader < size) return Fail(error, "truncated TopScreen texture override payload");
        const std::span<const std::uint8_t> payload = bytes.subspan(pos + kEntryHeader, static_cast<std::size_t>(size));
        // Apply later uses the stored payload hash to recognize a texture that already holds the
        // replacement, so it has to be true of these bytes.
        if (TopScreenFnv1a64(payload) != entry.payload_hash) {
            return Fail(error, "TopScreen texture override payload hash mismatch");
        }
        entry.payload.assign(payload.begin(), payload.end());
        entries.push_back(std::move(entry));
        pos += kEntryHeader + static_cast<std::size_t>(size);
    }

    std::vector<TopScreenProfileTextureAsset> profiles;
    profiles.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(profileCount, (bytes.size() - pos) / kProfileHeader)));
    for (std::uint64_t i = 0; i < profileCount; ++i) {
        const std::size_t left = bytes.size() - pos;
        if (left < kProfileHeader) return Fail(error, "truncated TopScreen profile texture entry");
        const std::uint64_t nameLength = ReadLe(bytes, pos, 4);
        TopScreenProfileTextureAsset asset;
        asset.width = static_cast<std::uint16_t>(ReadLe(bytes, pos + 4, 2));
        asset.height = static_cast<std::uint16_t>(ReadLe(bytes, pos + 6, 2));
        asset.format = bytes[pos + 8];
        const std::uint64_t size = ReadLe(bytes, pos + 12, 4);
        const std::uint64_t hash = ReadLe(bytes, pos + 16, 8);
        if (nameLength == 0 || left - kProfileHeader < nameLength) {
            return Fail(error, "invalid TopScreen profile texture semantic");
        }
        const std::span<const std::uint8_t> name =
            bytes.subspan(pos + kProfileHeader, static_cast<std::size_t>(nameLength));
        // The name was checked against the space after the header, so this cannot wrap: 100 bytes
        // left and a 10-byte name leave 66 for the payload.
        const std::uint64_t afterName = left - kProfileHeader - nameLength;
        if (std::ranges::find(name, std::uint8_t{0}) != name.end() || asset.width == 0 || asset.height == 0 ||
            afterName < size) {
            return Fail(error, "invalid TopScreen profile texture payload");
        }
        const std::span<const std::uint8_t> payload =
            bytes.subspan(pos + kProfileHeader + name.size(), static_cast<std::size_t>(size));
        if (TopScreenFnv1a64(payload) != hash) return Fail(error, "TopScreen profile texture payload hash mismatch");
        asset.semantic.assign(name.begin(), name.end());
        // Unique names make FindProfileTexture's first match the only one.
        if (std::ranges::any_of(profiles, [&](const auto& p) { return p.semantic == asset.semantic; })) {
            return Fail(error, "duplicate TopScreen profile texture semantic");
        }
        asset.payload.assign(payload.begin(), payload.end());
        profiles.push_back(std::move(asset));
        pos += kProfileHeader + name.size() + payload.size();
    }

    // Each section advances pos by exactly what it consumed, so a declared count that is too small
    // shows up here as unread bytes.
    if (pos != bytes.size()) return Fail(error, "TopScreen texture override pack has trailing data");
    // The members change only after the last check, which is what keeps the earlier pack intact on
    // failure. A successful load replaces the vectors, so pointers and references into the old
    // contents become invalid.
    entries_ = std::move(entries);
    profileTextures_ = std::move(profiles);
    return true;
}

TopScreenTextureOverridePack::ApplyResult TopScreenTextureOverridePack::Apply(std::span<std::uint8_t> texture) const {
    const std::uint64_t hash = TopScreenFnv1a64(texture);
    for (const Entry& entry : entries_) {
        // Equal length is required before the hashes are compared, and it also guarantees that the
        // copy below fills the texture exactly without running past it.
        if (entry.payload.size() != texture.size()) continue;
        // The first entry in pack order that matches decides. Within an entry the replacement is
        // tested before the source, so a payload seen again after its swap is reported and not
        // copied anew.
        if (entry.payload_hash == hash) return ApplyResult::AlreadyReplaced;
        if (entry.source_hash == hash) {
            std::ranges::copy(entry.payload, texture.begin());
            return ApplyResult::Replaced;
        }
    }
    return ApplyResult::NoMatch;
}

// The result points into the pack's own vector and is valid until the next successful load; the
// search is linear.
const TopScreenProfileTextureAsset* TopScreenTextureOverridePack::FindProfileTexture(std::string_view semantic) const {
    for (const TopScreenProfileTextureAsset& asset : profileTextures_) {
        if (asset.semantic == semantic) return &asset;
    }
    return nullptr;
}

void TopScreenTextureOverrideRuntime::Observe(const TavroNativeUiLifecycleBridge& bridge) {
    ++stats_.observe_calls;
    for (std::size_t slot = 0; slot < tavro::ui::kUiPauseSharedTextureSlotCount; ++slot) {
        const std::optional<tavro::ui::UiTextureIdentity> identity =
            bridge.NativePauseSharedTextureIdentity(static_cast<tavro::ui::UiPauseSharedTextureSlot>(slot));
        // An empty slot, or a name without a descriptor, is passed over and does not count as an
        // observed identity.
        if (!identity) continue;
        const std::optional<TavroNativeUiTextureDescriptor> descriptor =
            ResolveTavroNativeUiTextureDescriptor(identity->semantic.view(), nullptr);
        if (!descriptor) continue;
        ++stats_.identities_observed;
        const std::uint32_t surface = identity->surfaceGuestAddress;
        // Each encoding brings its own base-level size, and the range is translated with that
        // size. A surface may resolve as a guest address, as a physical one, as both or as
        // neither, and each success is bound.
        for (const TavroNativeUiTextureEncoding& encoding : descriptor->encodings) {
            const std::uint64_t size = encoding.baseLevelBytes;
            if (const std::optional<std::uint32_t> physical = view_->TranslateGuest(surface, size)) {
                Bind(*physical, surface, size, identity->semantic.view());
            }
            // Some surfaces are recorded by their physical address already.
            if (view_->Translate(surface, size)) Bind(surface, surface, size, identity->semantic.view());
        }
    }
}

void TopScreenTextureOverrideRuntime::Bind(std::uint32_t physicalAddress, std::uint32_t guestAddress,
                                           std::uint64_t byteCount, std::string_view semantic) {
    // An existing target is found, not recreated, so its counters survive being bound again by
    // every Observe.
    auto [found, created] = targets_.try_emplace(physicalAddress);
    TopScreenTextureOverrideTargetStats& target = found->second;
    if (created) {
        target.physical_address = physicalAddress;
        ++stats_.target_bindings;
    }
    // The latest binding sets the surface address and size, whereas names accumulate: two textures
    // that have used one range are both listed.
    target.guest_surface_address = guestAddress;
    target.byte_count = byteCount;
    if (std::ranges::find(target.semantic_names, semantic) == target.semantic_names.end()) {
        target.semantic_names.emplace_back(semantic);
    }
}

void TopScreenTextureOverrideRuntime::Transform(const TavroPicaTextureState& state, std::span<std::uint8_t> bytes) {
    const auto found = targets_.find(state.physical_address);
    if (found == targets_.end()) return;
    TopScreenTextureOverrideTargetStats& target = found->second;
    // A payload of any other length is left alone and not counted, so payload_checks covers only
    // those handed to the pack.
    if (bytes.size() != target.byte_count) return;
    target.last_width = state.width;
    target.last_height = state.height;
    target.last_format = state.format;
    // Hashed before Apply may overwrite the bytes, so this identifies what came in, not what went
    // out.
    target.last_payload_hash = TopScreenFnv1a64(bytes);
    ++target.payload_checks;
    ++stats_.payload_checks;
    // Each outcome raises one counter in the target and its twin in the totals, so in both the
    // three outcomes add up to payload_checks.
    switch (pack_->Apply(bytes)) {
        case TopScreenTextureOverridePack::ApplyResult::Replaced:
            ++target.applied;
            ++stats_.applied;
            break;
        case TopScreenTextureOverridePack::ApplyResult::AlreadyReplaced:
            ++target.already_applied;
            ++stats_.already_applied;
            break;
        case TopScreenTextureOverridePack::ApplyResult::NoMatch:
            ++target.no_match;
            ++stats_.no_match;
            break;
    }
}

std::vector<TopScreenTextureOverrideTargetStats> TopScreenTextureOverrideRuntime::TargetStats() const {
    std::vector<TopScreenTextureOverrideTargetStats> out;
    out.reserve(targets_.size());
    for (const auto& [address, target] : targets_) out.push_back(target);
    // The map iterates in no fixed order; sorting the copies by address makes the output
    // repeatable. The empty argument selects the default less-than comparison.
    std::ranges::sort(out, {}, &TopScreenTextureOverrideTargetStats::physical_address);
    return out;
}

}  // namespace TavroNativeGame

#pragma once

// Replacement textures for the top-screen interface: a "TVTU" pack of override entries, matched by
// the FNV-1a-64 of the guest texture bytes they replace, and named profile textures (whole images
// such as the HD interface atlas) looked up by semantic.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace TavroNativeGame {

class TavroPicaPhysicalMemoryView;
class TavroNativeUiLifecycleBridge;
struct TavroPicaTextureState;

// Width, height and format are the user's to interpret; the reader does not check the payload
// against them.
struct TopScreenProfileTextureAsset {
    std::string semantic;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t format = 0;
    std::vector<std::uint8_t> payload;
};

class TopScreenTextureOverridePack {
public:
    struct Entry {
        std::uint64_t source_hash = 0;   // of the texture bytes it replaces
        std::uint64_t payload_hash = 0;  // of the replacement bytes
        std::vector<std::uint8_t> payload;
    };

    enum class ApplyResult : std::uint8_t {
        NoMatch = 0,
        AlreadyReplaced = 1,
        Replaced = 2,
    };

    // "cannot open TopScreen texture override pack" when the file cannot be read whole.
    bool Load(const std::filesystem::path& path, std::string* error);
    // On failure the loaded pack stays as it was.
    bool LoadBytes(std::span<const std::uint8_t> bytes, std::string* error);

    ApplyResult Apply(std::span<std::uint8_t> texture) const;
    bool Empty() const { return entries_.empty() && profileTextures_.empty(); }
    // Exact match of length and bytes, or null.
    const TopScreenProfileTextureAsset* FindProfileTexture(std::string_view semantic) const;

    const std::vector<Entry>& Entries() const { return entries_; }
    const std::vector<TopScreenProfileTextureAsset>& ProfileTextures() const { return profileTextures_; }

private:
    std::vector<Entry> entries_;
    std::vector<TopScreenProfileTextureAsset> profileTextures_;
};

// The standard 64-bit FNV-1a; zero bytes hash to the offset basis.
std::uint64_t TopScreenFnv1a64(std::span<const std::uint8_t> bytes);

// One bound target: a PICA physical range that held a pause-shared interface texture.
struct TopScreenTextureOverrideTargetStats {
    std::uint32_t physical_address = 0;
    std::uint32_t guest_surface_address = 0;
    std::uint64_t byte_count = 0;  // the base-level size of the bound encoding
    std::vector<std::string> semantic_names;  // without duplicates, in order of first binding
    std::uint32_t last_width = 0;
    std::uint32_t last_height = 0;
    std::uint32_t last_format = 0;
    std::uint64_t last_payload_hash = 0;
    std::uint64_t payload_checks = 0;
    std::uint64_t applied = 0;
    std::uint64_t already_applied = 0;
    std::uint64_t no_match = 0;
};

struct TopScreenTextureOverrideStats {
    std::uint64_t observe_calls = 0;
    std::uint64_t identities_observed = 0;
    std::uint64_t target_bindings = 0;
    std::uint64_t payload_checks = 0;
    std::uint64_t applied = 0;
    std::uint64_t already_applied = 0;
    std::uint64_t no_match = 0;
};

// Applies the pack where the title's own draws sample the pause-shared textures: each host frame
// binds the physical ranges that hold them, and the submission path hands every texture payload it
// snapshots to Transform. Targets are never removed; a surface that moves binds a second one.
class TopScreenTextureOverrideRuntime {
public:
    TopScreenTextureOverrideRuntime(const TopScreenTextureOverridePack& pack, const TavroPicaPhysicalMemoryView& view)
        : pack_(&pack), view_(&view) {}

    void Observe(const TavroNativeUiLifecycleBridge& bridge);
    void Bind(std::uint32_t physicalAddress, std::uint32_t guestAddress, std::uint64_t byteCount,
              std::string_view semantic);
    // Overrides a bound target's payload in place when the pack has its replacement.
    void Transform(const TavroPicaTextureState& state, std::span<std::uint8_t> bytes);

    const TopScreenTextureOverrideStats& Stats() const { return stats_; }
    // Sorted by physical address.
    std::vector<TopScreenTextureOverrideTargetStats> TargetStats() const;

private:
    const TopScreenTextureOverridePack* pack_;
    const TavroPicaPhysicalMemoryView* view_;
    std::unordered_map<std::uint32_t, TopScreenTextureOverrideTargetStats> targets_;
    TopScreenTextureOverrideStats stats_;
};

}  // namespace TavroNativeGame

/*
 * Turns the manifest's optional alias list into typed entries and hands them to the texture-pack
 * runtime. The whole list is checked first, so one malformed entry throws and none of the list is
 * passed on.
 */
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/frontend_manifest.h"
#include "tavro_native/launcher/harness/frontend_settings.h"
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"

namespace SondrelFrontend {

namespace {

constexpr std::size_t kMaxAliases = 256;

[[noreturn]] void Invalid() { throw std::runtime_error("Invalid texture compatibility manifest"); }

// Takes the full 64-bit range, but a negative number, a fraction or a hash written as a string is
// refused.
std::uint64_t Hash(const nlohmann::json& entry, const char* member) {
    const auto found = entry.find(member);
    if (found == entry.end() || !found->is_number_unsigned()) Invalid();
    return found->get<std::uint64_t>();
}

Tavro::Renderer::TextureHashAlias ReadAlias(const nlohmann::json& entry) {
    if (!entry.is_object()) Invalid();
    const auto modern = entry.find("modern");
    if (modern == entry.end() || !modern->is_boolean()) Invalid();
    return {Hash(entry, "native"), Hash(entry, "original"), modern->get<bool>()};
}

}  // namespace

void LoadTextureAliases(const std::filesystem::path& manifestPath) {
    const nlohmann::json manifest = ReadProcessManifest(manifestPath);
    std::vector<Tavro::Renderer::TextureHashAlias> aliases;
    if (manifest.is_object() && manifest.contains("texture_hash_aliases")) {
        const nlohmann::json& list = manifest["texture_hash_aliases"];
        // A list of 256 entries passes and one of 257 is refused as a whole, not shortened.
        if (!list.is_array() || list.size() > kMaxAliases) Invalid();
        aliases.reserve(list.size());
        for (const nlohmann::json& entry : list) aliases.push_back(ReadAlias(entry));
    }
    // Reached with an empty list too, when the manifest has no aliases.
    Tavro::Renderer::RaziziTexturePackRuntime::Instance().SetHashAliases(std::move(aliases));
}

}  // namespace SondrelFrontend

/*
 * Groups the PBR files of a pack by texture hash and turns each group into one index entry.
 * Describe classifies a file by its name, and the indexing loop gathers the results into one
 * Candidate per hash, noting conflicts as flags instead of failing at once. Finish runs only after
 * all files are seen, since a descriptor may come later than the maps it settles. What it throws
 * becomes that entry's error text, so one broken material does not stop the rest.
 */
#include "tavro_native/texturepack/razizi_pbr_index.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "tavro_native/texturepack/razizi_pbr_descriptor.h"
#include "tavro_native/texturepack/razizi_texture_identity.h"

namespace Tavro::Renderer {
namespace {

std::string LowerAsciiName(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The size test comes first, as the subtraction would wrap for a text shorter than the suffix.
bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

PbrFileDescription Describe(const std::filesystem::path& file) {
    PbrFileDescription description;
    const std::string name = LowerAsciiName(file.filename().string());
    constexpr std::string_view kDescriptor = ".material.json";
    if (name.size() >= 14 && EndsWith(name, kDescriptor)) {
        // "1f.material.json" gives hash 31. When the part before the suffix is not a hash, the
        // description stays empty and the file does not count as a descriptor.
        description.hash = ParseHash(std::string_view(name).substr(0, name.size() - kDescriptor.size()));
        description.isDescriptor = description.hash.has_value();
        return description;
    }

    const std::string foundStem = file.stem().string();
    const std::string stem = LowerAsciiName(foundStem);
    if (stem.size() >= 5 && EndsWith(stem, ".norm")) {
        // The kind is set even if no hash can be parsed from the name, because the pack's
        // "textures" assignments may still supply hashes during indexing.
        description.dottedNormal = true;
        description.mapKind = PbrMapKind::Normal;
        // A fixed extension keeps any dots of the name inside the parsed stem.
        description.hash = ParseRaziziTextureFilenameHash(foundStem.substr(0, foundStem.size() - 5) + ".png");
        return description;
    }
    if (stem.size() < 2) return description;

    std::optional<PbrMapKind> kind;
    std::size_t suffix = 0;
    if (EndsWith(stem, "_n")) {
        kind = PbrMapKind::Normal;
        suffix = 2;
    } else if (stem.size() >= 4 && EndsWith(stem, "_orm")) {
        kind = PbrMapKind::Orm;
        suffix = 4;
    } else if (EndsWith(stem, "_e")) {
        kind = PbrMapKind::Emission;
        suffix = 2;
    } else if (EndsWith(stem, "_h")) {
        kind = PbrMapKind::Height;
        suffix = 2;
    }
    if (!kind) return description;

    // A bare hash is tried first, so "1f_n.png" gives 31 as a regular name. The extension is not
    // examined here; Finish refuses maps that are not PNG files.
    if (const auto hash = ParseHash(std::string_view(stem).substr(0, stem.size() - suffix))) {
        description.hash = hash;
        description.mapKind = kind;
        return description;
    }
    // Older names are recognised only so that Finish can report them or a descriptor can settle
    // them. If this yields no hash either, the kind stays unset and the file is not treated as a
    // sidecar.
    if (const auto hash = ParseRaziziTextureFilenameHash(file)) {
        description.hash = hash;
        description.mapKind = kind;
        description.legacyName = true;
    }
    return description;
}

bool IsRaziziPbrSidecar(const std::filesystem::path& file) {
    const PbrFileDescription description = Describe(file);
    return description.isDescriptor || description.mapKind.has_value();
}

RaziziPbrMaterialIndex IndexRaziziPbrMaterials(
    const std::filesystem::path& packRoot, std::span<const std::filesystem::path> files,
    const std::unordered_map<std::string, std::vector<std::uint64_t>>& textures) {
    std::unordered_map<std::uint64_t, Candidate> candidates;
    candidates.max_load_factor(1.0f);
    std::vector<std::uint64_t> hashes;
    for (const std::filesystem::path& file : files) {
        const PbrFileDescription description = Describe(file);
        if (!description.isDescriptor && !description.mapKind) continue;
        hashes.clear();
        if (description.hash) hashes.push_back(*description.hash);
        if (description.dottedNormal && !textures.empty()) {
            // The normal map serves every hash "textures" assigns to the file it was named after.
            const std::filesystem::path stem = file.stem();
            // Removes the inner ".norm" and keeps the extension: "Door.norm.png" is looked up as
            // "door.png".
            const std::string textureName = LowerAsciiName(stem.stem().string() + file.extension().string());
            if (const auto assigned = textures.find(textureName); assigned != textures.end()) {
                for (const std::uint64_t hash : assigned->second) {
                    // Without this test a hash listed twice would make the file collide with
                    // itself below and be marked ambiguous.
                    if (std::find(hashes.begin(), hashes.end(), hash) == hashes.end()) hashes.push_back(hash);
                }
            }
        }
        for (const std::uint64_t hash : hashes) {
            Candidate& candidate = candidates[hash];
            if (description.isDescriptor) {
                if (!candidate.descriptor.empty()) candidate.duplicateDescriptor = true;
                candidate.descriptor = file;
                continue;
            }
            // The kind is present here: files with neither a kind nor a descriptor were skipped,
            // and descriptors have left the loop body.
            const auto k = static_cast<std::size_t>(*description.mapKind);
            // The check must come before the assignment. "1f_n.png" and "001f_n.png" share hash
            // 31, so the second one sets the flag and replaces the path.
            if (!candidate.maps[k].empty()) candidate.ambiguous[k] = true;
            if (description.legacyName) candidate.legacyName[k] = true;
            candidate.maps[k] = file;
        }
    }

    RaziziPbrMaterialIndex index;
    index.max_load_factor(1.0f);
    index.reserve(candidates.size());
    for (auto& [hash, candidate] : candidates) {
        // Catching std::exception covers JSON and filesystem errors as well as the refusals raised
        // by Finish itself.
        try {
            Finish(packRoot, candidate);
        } catch (const std::exception& failure) {
            candidate.error = failure.what();
            // An empty text would read as a valid material.
            if (candidate.error.empty()) candidate.error = "PBR material could not be read";
        }
        // Moves only the base part; the conflict flags belong to the scan and are dropped. A
        // failed entry may carry partly filled parameters, so its error must be checked before
        // use.
        index.emplace(hash, std::move(static_cast<IndexedRaziziPbrMaterial&>(candidate)));
    }
    return index;
}

}  // namespace Tavro::Renderer

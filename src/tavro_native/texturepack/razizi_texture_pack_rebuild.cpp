/*
 * Scans a pack folder and publishes what it found as the runtime's new index. The slow part
 * (reading pack.json, collecting files, indexing materials and replacements, preparing the dump
 * folder) works on local data, with the lock taken only to copy the aliases. The result is then
 * swapped in under one lock, so other threads see either the old pack or the new one. A serial
 * number drops a result that a later request has overtaken, and a new generation makes material
 * loads still under way void. One error string runs through the steps and decides at the end what
 * is published.
 */
#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "platform/durable_replace.h"
#include "tavro_native/texturepack/razizi_texture_identity.h"
#include "tavro_native/texturepack/razizi_texture_pack_impl.h"

namespace Tavro::Renderer {
namespace {

using ReplacementIndex = std::unordered_map<std::uint64_t, IndexedTexture>;

// Changes A to Z only, whatever the locale; bytes of other characters pass through.
std::string LowerAsciiText(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Whether `inner` lies in `folder` (both canonical), components compared exactly.
bool LiesInside(const std::filesystem::path& inner, const std::filesystem::path& folder) {
    // Parts are compared rather than text, so /packs/ab does not count as inside /packs/a.
    auto innerPart = inner.begin();
    for (auto part = folder.begin(); part != folder.end(); ++part, ++innerPart) {
        if (part->empty()) continue;  // a trailing separator
        if (innerPart == inner.end() || *innerPart != *part) return false;
    }
    return innerPart != inner.end();
}

// The regular files of the pack, in path order. Links whose target lies outside the pack are left
// out; `error` receives a walk failure (the files found so far are kept).
std::vector<std::filesystem::path> CollectPackFiles(const std::filesystem::path& folder, std::string& error) {
    std::vector<std::filesystem::path> files;
    std::error_code code;
    // A failure here does not end the scan: the walk below resets code, and an empty
    // canonicalFolder then leaves out each linked file.
    const std::filesystem::path canonicalFolder = std::filesystem::canonical(folder, code);
    std::size_t escaped = 0;
    std::filesystem::path firstEscaped;
    // Linked folders inside the pack are not entered, as follow_directory_symlink is not asked
    // for, so the link test below has only files to deal with.
    std::filesystem::recursive_directory_iterator walk(
        folder, std::filesystem::directory_options::skip_permission_denied, code);
    for (const std::filesystem::recursive_directory_iterator end; !code && walk != end; walk.increment(code)) {
        const std::filesystem::directory_entry& entry = *walk;
        std::error_code typeError;
        // This test follows links: a link to a file passes and a broken one is skipped.
        if (!entry.is_regular_file(typeError)) continue;
        if (entry.is_symlink(typeError)) {
            std::error_code linkError;
            const std::filesystem::path target = std::filesystem::canonical(entry.path(), linkError);
            if (linkError || canonicalFolder.empty() || !LiesInside(target, canonicalFolder)) {
                if (escaped++ == 0) firstEscaped = entry.path();
                continue;
            }
        }
        files.push_back(entry.path());
    }
    if (code) error = "unable to scan Razizi texture pack: " + code.message();
    if (escaped > 0) {
        spdlog::warn("Razizi texture pack: skipped {} linked file(s) outside the pack, the first {}", escaped,
                     firstEscaped.string());
    }
    // The order of a directory walk is unspecified; sorting makes the same file win each time when
    // two carry the same hash.
    std::sort(files.begin(), files.end());
    return files;
}

ReplacementIndex BuildReplacementIndex(const std::vector<std::filesystem::path>& files, const PackState& pack,
                                       std::uint64_t& compressedFiles) {
    ReplacementIndex index;
    index.max_load_factor(1.0f);
    std::vector<std::uint64_t> hashes;
    for (const std::filesystem::path& file : files) {
        const std::string extension = LowerAsciiText(file.extension().string());
        const bool png = extension == ".png";
        if (!png && extension != ".dds" && extension != ".ktx") continue;
        if (IsRaziziPbrSidecar(file)) continue;
        hashes.clear();
        if (!pack.textures.empty()) {
            if (const auto named = pack.textures.find(LowerAsciiText(file.filename().string()));
                named != pack.textures.end()) {
                hashes = named->second;
            }
        }
        // A file can serve several hashes from pack.textures plus the one in its own name, which
        // is added unless already listed.
        if (const auto own = ParseRaziziTextureFilenameHash(file);
            own && std::find(hashes.begin(), hashes.end(), *own) == hashes.end()) {
            hashes.push_back(*own);
        }
        if (hashes.empty()) continue;
        // Counted once per file, however many hashes it has, and never put in the index.
        if (!png) {
            ++compressedFiles;
            continue;
        }
        // try_emplace keeps an earlier entry, so the first file in path order wins a hash.
        for (const std::uint64_t hash : hashes) index.try_emplace(hash, IndexedTexture{file, pack.flipPngFiles});
    }
    return index;
}

// Aliases copy only entries the scan found, so they never chain; the first alias of a native hash wins.
void ApplyAliases(ReplacementIndex& index, const std::vector<TextureHashAlias>& aliases, bool useNewHash) {
    // Kept apart until the loop ends. With hash 1 in the index, an alias 2 for 1 and then 3 for 2,
    // only 2 is added, since it is not yet in the index when 3 asks for it.
    std::vector<std::pair<std::uint64_t, IndexedTexture>> additions;
    std::unordered_set<std::uint64_t> added;
    for (const TextureHashAlias& alias : aliases) {
        if (alias.native == 0 || alias.original == 0 || alias.modern != useNewHash) continue;
        const auto original = index.find(alias.original);
        // The insert comes last, so an alias whose original is absent does not block a later one
        // for the same native hash.
        if (original == index.end() || index.contains(alias.native) || !added.insert(alias.native).second) continue;
        additions.emplace_back(alias.native, original->second);
    }
    for (auto& [hash, entry] : additions) index.emplace(hash, std::move(entry));
}

// Creates the dump folder and, when it has none, its "pack.json" through a temporary file, so a
// crash never leaves a truncated one that would fail every later rebuild. Returns the dump flavour.
bool PrepareDumpFolder(const std::filesystem::path& dumpFolder, std::string& error) {
    // Read first, so an error in pack.json stops the work before anything is created. The error
    // must be empty on entry, as the next line takes any text for a failure.
    const PackState dumpState = ReadPackState(dumpFolder / "pack.json", &error);
    if (!error.empty()) return true;
    const bool dumpNewHash = !dumpState.exists || dumpState.useNewHash;
    std::error_code code;
    std::filesystem::create_directories(dumpFolder, code);
    if (code) {
        error = "unable to create Razizi dump directory: " + code.message();
        return true;
    }
    const std::filesystem::path file = dumpFolder / "pack.json";
    const std::filesystem::file_status status = std::filesystem::status(file, code);
    if (code && code != std::errc::no_such_file_or_directory) {
        error = "unable to inspect Razizi pack.json: " + code.message();
        return true;
    }
    if (std::filesystem::exists(status)) return dumpNewHash;
    const std::string text = DumpPackJsonText(dumpNewHash);
    tavro_platform::ReplacementFailure failure;
    if (!tavro_platform::ReplaceFileContents(file, {text}, &failure)) {
        error = tavro_platform::DescribeReplacementFailure("Razizi pack.json", failure);
    }
    return dumpNewHash;
}

}  // namespace

// Gathers by value what two rebuilds can be compared by: an image saved again gets a new time, and
// so a different result, even when its path stays the same.
RaziziMaterialSources MaterialSourcesOf(const RaziziTexturePackConfiguration& configuration, const PackState& pack,
                                        const RaziziPbrMaterialIndex& materials, const ReplacementIndex& replacements) {
    RaziziMaterialSources sources;
    if (!configuration.loadCustomTextures || materials.empty()) return sources;
    sources.materials = materials;
    // A file that cannot be read now keeps a zero stamp; its load reports it.
    const auto stamp = [&sources](const std::filesystem::path& path) {
        if (path.empty()) return;
        std::error_code error;
        // The entry is made before the file is read, so even an unreadable image takes part in the
        // comparison.
        RaziziMaterialSources::FileStamp& entry = sources.images[path];
        entry.size = std::filesystem::file_size(path, error);
        // file_size gives the largest possible number on failure, not 0.
        if (error) entry.size = 0;
        entry.written = std::filesystem::last_write_time(path, error);
        if (error) entry.written = {};
    };
    for (const auto& [hash, material] : materials) {
        for (const std::filesystem::path& map : material.maps) stamp(map);
        stamp(material.baseColor);
        // Replacements of textures without a material are left out, so a change to one does not
        // raise the material revision.
        if (const auto replacement = replacements.find(hash); replacement != replacements.end()) {
            sources.baseColors.emplace(hash, replacement->second);
            stamp(replacement->second.path);
        }
    }
    sources.titleId = configuration.titleId;
    sources.useNewHash = pack.useNewHash;
    sources.flipPngFiles = pack.flipPngFiles;
    return sources;
}

// Must be called without the lock, which it takes twice. The serial is compared with rebuildSerial
// at the end; if that has moved on, the result is thrown away.
void RaziziTexturePackRuntime::Impl::Rebuild(const RaziziTexturePackConfiguration& rebuildConfiguration,
                                             std::uint64_t serial, const std::filesystem::path& packFolder,
                                             const std::filesystem::path& dumpFolderCopy) {
    std::string error;
    PackState pack;
    ReplacementIndex index;
    RaziziPbrMaterialIndex materials;
    std::uint64_t compressedFiles = 0;
    bool newDumpHash = true;
    try {
        pack = ReadPackState(packFolder / "pack.json", &error);
        if (error.empty()) {
            std::error_code code;
            const std::filesystem::file_status status = std::filesystem::status(packFolder, code);
            // A pack folder that does not exist is no error: nothing is scanned and an empty index
            // can be published.
            if (code && code != std::errc::no_such_file_or_directory && code != std::errc::not_a_directory) {
                error = "unable to inspect Razizi texture pack: " + code.message();
            } else if (!code && std::filesystem::exists(status)) {
                const std::vector<std::filesystem::path> files = CollectPackFiles(packFolder, error);
                materials = IndexRaziziPbrMaterials(packFolder, files, pack.textures);
                index = BuildReplacementIndex(files, pack, compressedFiles);
            }
            // The alias list is copied under the lock and applied outside it: a changed list requests
            // another rebuild, which makes this result stale.
            std::vector<TextureHashAlias> aliases;
            {
                std::lock_guard lock(mutex);
                aliases = hashAliases;
            }
            ApplyAliases(index, aliases, pack.useNewHash);
        }
        // Left for last, so a pack that failed to load leaves the dump folder untouched.
        if (error.empty() && rebuildConfiguration.dumpTextures) newDumpHash = PrepareDumpFolder(dumpFolderCopy, error);
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    // PrepareDumpFolder can set an error and still return the flavour it read, so the default is
    // restored here.
    if (!error.empty()) newDumpHash = true;
    // Built before the lock is taken; a failed scan publishes no material.
    RaziziMaterialSources materialSources =
        error.empty() ? MaterialSourcesOf(rebuildConfiguration, pack, materials, index) : RaziziMaterialSources{};

    // Whatever the publication drops is destroyed after the lock is released.
    ReplacementIndex retiredIndex;
    RaziziPbrMaterialIndex retiredMaterials;
    std::vector<std::shared_ptr<const RaziziTextureReplacement>> retiredTextures;
    std::vector<std::shared_ptr<const RaziziPbrMaterial>> retiredLoadedMaterials;
    {
        std::lock_guard lock(mutex);
        // Cleared for an overtaken result too, since this run is over either way.
        rebuilding = false;
        // A failure is published only while no index is ready: material requests can then be
        // answered Missing instead of staying Pending. Once there is an index, a failure leaves
        // the old pack in use and changes only lastError.
        if (serial == rebuildSerial && !(!error.empty() && indexReady)) {
            lastError = error;
            if (!error.empty()) {
                // The pack keeps the options it was read with (a failed read already gave the
                // defaults); only the indexes are dropped.
                index.clear();
                materials.clear();
                compressedFiles = 0;
            }
            // Passed over on the first publication, when packState holds just its starting values.
            // The test must stay ahead of the assignment to packState, which would make both sides
            // equal.
            if (indexReady && pack.useNewHash != packState.useNewHash) {
                // The hash identity changed: nothing cached still names the same texture.
                for (auto& [hash, texture] : loadedTextures) retiredTextures.push_back(std::move(texture));
                loadedTextures.clear();
                for (auto& [hash, material] : loadedMaterials) retiredLoadedMaterials.push_back(std::move(material));
                loadedMaterials.clear();
            }
            packState = std::move(pack);
            retiredIndex = std::exchange(replacementIndex, std::move(index));
            retiredMaterials = std::exchange(materialIndex, std::move(materials));
            dumpNewHash = newDumpHash;
            compressedAwaitingUpload = compressedFiles;
            indexReady = true;
            // Material jobs keep the number they were queued with: one of generation 4 that ends
            // after this becomes 5 finds its pending entry gone or newer and stores nothing.
            ++generation;
            seamStatus.clear();
            // Materials made from the same sources look the same: the renderer's history stays valid.
            if (materialSources != publishedMaterialSources) {
                ++materialRevision;
                publishedMaterialSources = std::move(materialSources);
            }
            failedTextures.clear();
            failedMaterials.clear();
            // pendingLoads is not reset with these maps, because a material job of the old
            // generation still lowers it when it ends.
            pendingTextureLoads.clear();
            pendingMaterialLoads.clear();
            for (auto loaded = loadedTextures.begin(); loaded != loadedTextures.end();) {
                if (replacementIndex.contains(loaded->first)) {
                    ++loaded;
                } else {
                    retiredTextures.push_back(std::move(loaded->second));
                    loaded = loadedTextures.erase(loaded);
                }
            }
            // A kept material still has its old generation, so ResolveMaterialOrQueue can show it
            // while a fresh load is queued.
            for (auto loaded = loadedMaterials.begin(); loaded != loadedMaterials.end();) {
                if (materialIndex.contains(loaded->first)) {
                    ++loaded;
                } else {
                    retiredLoadedMaterials.push_back(std::move(loaded->second));
                    loaded = loadedMaterials.erase(loaded);
                }
            }
            // Broken materials are answered Failed; the smallest hash (as an unsigned number) is reported.
            std::optional<std::uint64_t> firstBroken;
            for (const auto& [hash, material] : materialIndex) {
                if (material.error.empty()) continue;
                failedMaterials.insert(hash);
                if (!firstBroken || hash < *firstBroken) firstBroken = hash;
            }
            if (firstBroken) {
                // Reached only after a scan without error, as a failed one has emptied the
                // material index, so no scan error is overwritten.
                lastError = "PBR material " + Hex16(*firstBroken) + ": " + materialIndex.at(*firstBroken).error;
            }
        } else if (serial == rebuildSerial) {
            lastError = error;
        }
        workDone.notify_all();
    }
}

}  // namespace Tavro::Renderer

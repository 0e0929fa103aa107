/*
 * Answers material requests from what is loaded and leaves the decoding to the worker.
 * ResolveMaterialOrQueue looks a hash up in materialIndex and, when no current version is loaded,
 * queues a LoadJob; RunMaterialJob decodes its images without the lock and stores the result in
 * loadedMaterials for a later call to find. The generation ties the two together: a result or
 * report of an older one is dropped. Editor images use the same queue but answer through a future.
 * The methods take the mutex themselves, so callers must not hold it.
 */
#include <algorithm>
#include <exception>
#include <utility>

#include "tavro_native/texturepack/razizi_texture_pack_impl.h"

namespace Tavro::Renderer {

using Impl = RaziziTexturePackRuntime::Impl;

namespace {

constexpr const char* kAwaitingSeams = "Awaiting a native draw with this material";

RaziziMaterialResolveResult MaterialAnswer(RaziziResolveStatus status) {
    RaziziMaterialResolveResult result;
    result.status = status;
    return result;
}

}  // namespace

RaziziMaterialResolveResult Impl::ResolveMaterialOrQueue(std::uint64_t hash, std::uint64_t requested) {
    std::lock_guard lock(mutex);
    if (!configuration.loadCustomTextures) return MaterialAnswer(RaziziResolveStatus::Disabled);
    // Noted before the generation test, so a request with an outdated generation still counts for
    // MaterialAsked.
    askedMaterials.insert(hash);
    if (requested != generation) return MaterialAnswer(RaziziResolveStatus::Disabled);
    if (!indexReady) return MaterialAnswer(RaziziResolveStatus::Pending);
    const auto indexed = materialIndex.find(hash);
    if (indexed == materialIndex.end()) return MaterialAnswer(RaziziResolveStatus::Missing);
    const IndexedRaziziPbrMaterial& material = indexed->second;
    const auto loaded = loadedMaterials.find(hash);
    // A rebuild can keep a loaded material while it raises the generation, so an older version
    // counts as loaded yet not current and is queued again.
    const bool current = loaded != loadedMaterials.end() && loaded->second->generation == requested;
    if (!material.error.empty()) {
        failedMaterials.insert(hash);
    } else if (!current && !failedMaterials.contains(hash) && !pendingMaterialLoads.contains(hash)) {
        // The render thread only queues: every image is decoded on the worker.
        LoadJob job;
        job.hash = hash;
        job.generation = generation;
        if (const auto replacement = replacementIndex.find(hash); replacement != replacementIndex.end()) {
            job.texture = replacement->second;
        } else {
            job.texture = IndexedTexture{{}, packState.flipPngFiles};
        }
        // The material's own colour image takes the place of the replacement's path but keeps its
        // flip setting; with neither, the path stays empty and the material has no base colour.
        if (!material.baseColor.empty()) job.texture.path = material.baseColor;
        job.material = material;
        job.titleId = configuration.titleId;
        job.newHash = packState.useNewHash;
        // Keeps a second request from queueing the same load, and lets RunMaterialJob see whether
        // its result is still wanted.
        pendingMaterialLoads[hash] = generation;
        loadJobs.push_back(std::move(job));
        ++pendingLoads;
        workAvailable.notify_one();
    }
    if (loaded == loadedMaterials.end()) {
        return MaterialAnswer(failedMaterials.contains(hash) ? RaziziResolveStatus::Failed : RaziziResolveStatus::Pending);
    }
    // A material being reloaded, or whose new files are broken, keeps its last loaded version.
    RaziziMaterialResolveResult result = MaterialAnswer(RaziziResolveStatus::Ready);
    result.material = loaded->second;
    if (preview && preview->hash == hash) result.preview = preview->parameters;
    return result;
}

// A loaded version stays in loadedMaterials and is still answered Ready; the failed mark keeps the
// hash from being queued again until a rebuild clears the set.
void Impl::ReportMaterialUploadFailure(std::uint64_t hash, std::uint64_t requested, std::string reason) {
    std::lock_guard lock(mutex);
    if (requested != generation) return;
    failedMaterials.insert(hash);
    lastError = std::move(reason);
}

// Text for a hash that is not being previewed is dropped, since seamStatus has room for one
// material only.
void Impl::ReportMaterialSeams(std::uint64_t hash, std::uint64_t requested, std::string text) {
    std::lock_guard lock(mutex);
    if (requested != generation || !preview || preview->hash != hash) return;
    if (seamStatus != text) seamStatus = std::move(text);
}

std::string Impl::MaterialSeamStatus(std::uint64_t hash) const {
    std::lock_guard lock(mutex);
    if (preview && preview->hash == hash && !seamStatus.empty()) return seamStatus;
    return kAwaitingSeams;
}

bool Impl::MaterialAsked(std::uint64_t hash) const {
    std::lock_guard lock(mutex);
    return askedMaterials.contains(hash);
}

void Impl::SetMaterialPreview(std::optional<RaziziMaterialParameterPreview> requested) {
    std::lock_guard lock(mutex);
    // The editor sets its preview every frame; only a change resets the renderer's history.
    const bool same = preview.has_value() == requested.has_value() &&
                      (!preview || (preview->hash == requested->hash && preview->parameters == requested->parameters));
    if (same) return;
    preview = std::move(requested);
    // The old text described the preview just replaced, so it goes in the same locked step.
    seamStatus.clear();
    ++materialRevision;
}

std::vector<RaziziMaterialCatalogEntry> Impl::MaterialCatalog() const {
    std::vector<RaziziMaterialCatalogEntry> catalog;
    {
        std::lock_guard lock(mutex);
        catalog.reserve(materialIndex.size());
        for (const auto& [hash, material] : materialIndex) catalog.push_back({hash, material});
    }
    std::sort(catalog.begin(), catalog.end(),
              [](const RaziziMaterialCatalogEntry& a, const RaziziMaterialCatalogEntry& b) { return a.hash < b.hash; });
    return catalog;
}

std::future<RaziziImageLoadResult> Impl::LoadEditorImage(const std::filesystem::path& path) {
    auto promise = std::make_shared<std::promise<RaziziImageLoadResult>>();
    // Taken before the promise moves into the job; once that is queued, the worker may already be
    // using it.
    std::future<RaziziImageLoadResult> future = promise->get_future();
    LoadJob job;
    job.texture = IndexedTexture{path, true};
    job.promise = std::move(promise);
    std::lock_guard lock(mutex);
    loadJobs.push_back(std::move(job));
    ++pendingLoads;
    workAvailable.notify_one();
    return future;
}

// The job must hold a material. One image that cannot be decoded fails the whole material, so a
// half-filled one is never stored.
void Impl::RunMaterialJob(const LoadJob& job) {
    const IndexedRaziziPbrMaterial& indexed = *job.material;
    auto material = std::make_shared<RaziziPbrMaterial>();
    material->titleId = job.titleId;
    material->hash = job.hash;
    material->newHash = job.newHash;
    material->generation = job.generation;
    material->parameters = indexed.parameters;
    bool failed = false;
    std::string error;
    try {
        if (!job.texture.path.empty()) {
            {
                // The pack's own replacement of this texture, once decoded, serves as the colour.
                std::lock_guard lock(mutex);
                // Reused only if it is of this generation and from the same path; otherwise a
                // changed file could show its old pixels.
                const auto loaded = loadedTextures.find(job.hash);
                if (loaded != loadedTextures.end() && loaded->second->generation == job.generation &&
                    loaded->second->source == job.texture.path) {
                    material->baseColor = loaded->second;
                }
            }
            if (!material->baseColor) material->baseColor = DecodeReplacement(job.texture, job.hash, job.generation);
        }
        for (std::size_t k = 0; k < kPbrMapKinds; ++k) {
            if (indexed.maps[k].empty()) continue;
            material->maps[k] =
                DecodeReplacement(IndexedTexture{indexed.maps[k], job.texture.flipPngFiles}, job.hash, job.generation);
        }
    } catch (const std::exception& failure) {
        failed = true;
        error = failure.what();
    }

    // Declared before the lock, so destroyed after it is released: the last reference to a large
    // image is not freed while others wait.
    std::shared_ptr<const RaziziPbrMaterial> retired;
    std::shared_ptr<const RaziziTextureReplacement> retiredTexture;
    std::lock_guard lock(mutex);
    const auto pending = pendingMaterialLoads.find(job.hash);
    // A rebuild clears the pending entries, and a newer request may have set one with its own
    // generation. With an entry of 6 and a job of 5, the result is dropped and the entry stays for
    // the newer job.
    if (pending != pendingMaterialLoads.end() && pending->second == job.generation) {
        if (job.generation == generation && configuration.loadCustomTextures) {
            if (!failed) {
                // Without a colour image of its own the material used the pack's replacement, so
                // the decoded image is stored for the texture as well.
                if (material->baseColor && indexed.baseColor.empty()) {
                    retiredTexture = std::exchange(loadedTextures[job.hash], material->baseColor);
                }
                retired = std::exchange(loadedMaterials[job.hash], std::move(material));
            } else {
                failedMaterials.insert(job.hash);
                lastError = std::move(error);
            }
        }
        pendingMaterialLoads.erase(pending);
    }
    // Counted down for dropped results too, since the job was counted when queued.
    --pendingLoads;
    workDone.notify_all();
}

void Impl::RunEditorImageJob(const LoadJob& job) {
    RaziziImageLoadResult result;
    try {
        result.image = DecodeReplacement(job.texture, 0, 0);
    } catch (const std::exception& failure) {
        result.image = nullptr;
        result.error = failure.what();
    }
    // Set before the count falls, so whoever waits for idle finds the future ready.
    job.promise->set_value(std::move(result));
    std::lock_guard lock(mutex);
    --pendingLoads;
    workDone.notify_all();
}

}  // namespace Tavro::Renderer

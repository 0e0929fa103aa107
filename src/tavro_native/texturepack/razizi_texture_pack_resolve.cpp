/*
 * Answers texture lookups without decoding on the calling thread. A resolve hashes the texture,
 * may queue a dump, and queues a load job when the index holds a replacement not yet loaded for
 * the current generation. The worker later decodes it and publishes either the image or a failure,
 * which resolves and polls read through one shared function. The mutex guards the shared maps, but
 * hashing and decoding run outside it, so both sides check the generation again before using their
 * result.
 */
#include <exception>
#include <utility>

#include "tavro_native/texturepack/razizi_texture_identity.h"
#include "tavro_native/texturepack/razizi_texture_pack_impl.h"

namespace Tavro::Renderer {

using Impl = RaziziTexturePackRuntime::Impl;

namespace {

// With `hashKnown` false the hash is only a placeholder. The replacement stays null; PollLocked
// fills it in for Ready.
RaziziTextureResolveResult Answer(RaziziResolveStatus status, std::uint64_t hash = 0, bool hashKnown = false,
                                  bool newHash = true) {
    RaziziTextureResolveResult result;
    result.status = status;
    result.hash = hash;
    result.hashKnown = hashKnown;
    result.newHash = newHash;
    return result;
}

}  // namespace

RaziziTextureResolveResult Impl::ResolveOrQueue(const RaziziTextureRequest& request) {
    bool dumping = false;
    bool loading = false;
    bool dumpFlavour = true;
    bool packFlavour = true;
    std::uint64_t resolveGeneration = 0;
    std::filesystem::path folder;
    {
        std::lock_guard lock(mutex);
        if (!configured) return Answer(RaziziResolveStatus::Disabled);
        if (!indexReady) return Answer(RaziziResolveStatus::Pending);
        dumping = configuration.dumpTextures;
        loading = configuration.loadCustomTextures;
        dumpFlavour = dumpNewHash;
        packFlavour = packState.useNewHash;
        resolveGeneration = generation;
        // Copied under the lock, because Configure may change the member while the hash is being
        // computed.
        if (dumping) folder = dumpFolder;
    }

    // Hashing (and copying pixels for a dump) happens without the lock.
    std::string error;
    std::optional<std::uint64_t> dumpHash;
    if (dumping) {
        dumpHash = ComputeRaziziTextureHash(request, dumpFlavour, &error);
        if (error.empty()) QueueDump(request, *dumpHash, resolveGeneration, folder);
    }
    std::uint64_t hash = 0;
    // The dump's hash is reused when dump and pack use the same flavour. With a new-flavour dump
    // and an old-flavour pack the texture is hashed twice.
    if (error.empty()) hash = dumpHash && dumpFlavour == packFlavour ? *dumpHash
                                                                    : ComputeRaziziTextureHash(request, packFlavour, &error);
    if (!error.empty()) {
        std::lock_guard lock(mutex);
        lastError = std::move(error);
        return Answer(RaziziResolveStatus::Failed);
    }
    if (!loading) return Answer(RaziziResolveStatus::Disabled, hash, true, packFlavour);

    std::lock_guard lock(mutex);
    // Configure may have run while the lock was free, so the hash may have the wrong flavour. The
    // caller gets no hash and has to ask again.
    if (generation != resolveGeneration || !configuration.loadCustomTextures) return Answer(RaziziResolveStatus::Disabled);
    const auto indexed = replacementIndex.find(hash);
    if (indexed == replacementIndex.end()) return Answer(RaziziResolveStatus::Missing, hash, true, packState.useNewHash);
    const auto loaded = loadedTextures.find(hash);
    // A replacement from an older generation is queued again but still served meanwhile: one
    // loaded in generation 4 is answered as Ready in generation 5 until its new decode finishes.
    const bool current = loaded != loadedTextures.end() && loaded->second->generation == generation;
    // Repeated resolves of one texture queue a single job, and a failed one is not retried while
    // its hash stays in `failedTextures`.
    if (!current && !failedTextures.contains(hash) && !pendingTextureLoads.contains(hash)) {
        pendingTextureLoads[hash] = generation;
        LoadJob job;
        job.hash = hash;
        job.generation = generation;
        job.texture = indexed->second;
        loadJobs.push_back(std::move(job));
        ++pendingLoads;
        workAvailable.notify_one();
    }
    return PollLocked(hash);
}

RaziziTextureResolveResult Impl::PollQueued(std::uint64_t hash) {
    std::lock_guard lock(mutex);
    return PollLocked(hash);
}

// The caller holds the mutex. A loaded image wins over everything else, and a hash with no entry
// counts as Missing only once the index is ready.
RaziziTextureResolveResult Impl::PollLocked(std::uint64_t hash) const {
    if (!configured || !configuration.loadCustomTextures) return Answer(RaziziResolveStatus::Disabled);
    const bool flavour = packState.useNewHash;
    if (const auto loaded = loadedTextures.find(hash); loaded != loadedTextures.end()) {
        RaziziTextureResolveResult result = Answer(RaziziResolveStatus::Ready, hash, true, flavour);
        result.replacement = loaded->second;
        return result;
    }
    if (failedTextures.contains(hash)) return Answer(RaziziResolveStatus::Failed, hash, true, flavour);
    if (indexReady) {
        return Answer(pendingTextureLoads.contains(hash) ? RaziziResolveStatus::Pending : RaziziResolveStatus::Missing,
                      hash, true, flavour);
    }
    return Answer(RaziziResolveStatus::Pending, hash, false, flavour);
}

void Impl::RunTextureJob(const LoadJob& job) {
    std::shared_ptr<const RaziziTextureReplacement> replacement;
    std::string error;
    try {
        replacement = DecodeReplacement(job.texture, job.hash, job.generation);
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    // Declared before the lock, so it is destroyed after the unlock and the old pixels are not
    // freed while others wait for the mutex.
    std::shared_ptr<const RaziziTextureReplacement> retired;
    std::lock_guard lock(mutex);
    const auto pending = pendingTextureLoads.find(job.hash);
    // An entry with another generation belongs to a newer job for the same hash and must stay.
    if (pending != pendingTextureLoads.end() && pending->second == job.generation) {
        if (job.generation == generation && configuration.loadCustomTextures) {
            if (replacement) {
                retired = std::exchange(loadedTextures[job.hash], replacement);
            } else {
                // A failed decode stores nothing: an older replacement goes too, so polls answer Failed.
                if (const auto older = loadedTextures.find(job.hash); older != loadedTextures.end()) {
                    retired = std::move(older->second);
                    loadedTextures.erase(older);
                }
                failedTextures.insert(job.hash);
                lastError = error;
            }
        }
        pendingTextureLoads.erase(pending);
    }
    // Runs for dropped results too, since each queued job was counted once; otherwise
    // WaitUntilIdle would never return.
    --pendingLoads;
    workDone.notify_all();
}

}  // namespace Tavro::Renderer

/*
 * Forwards the public runtime calls to one implementation object and runs its worker thread.
 * Callers change settings or queue work under the mutex and signal the worker, which takes one
 * item at a time and releases the mutex while working on it. A change of configuration raises the
 * generation, which marks queued texture and material loads as stale, and asks for a rebuild of
 * the index. Finished work signals a second condition, on which WaitUntilIdle sleeps.
 */
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"

#include <algorithm>
#include <cstdlib>

#include "tavro_native/texturepack/razizi_texture_identity.h"
#include "tavro_native/texturepack/razizi_texture_pack_impl.h"

namespace Tavro::Renderer {

using Impl = RaziziTexturePackRuntime::Impl;

RaziziTexturePackRuntime& RaziziTexturePackRuntime::Instance() {
    // Built on the first call, which the language makes thread-safe; its destruction at exit joins
    // the worker.
    static RaziziTexturePackRuntime runtime;
    return runtime;
}

RaziziTexturePackRuntime::RaziziTexturePackRuntime() : impl_(std::make_unique<Impl>()) {}

// Defined here because the unique_ptr needs the complete Impl to delete it.
RaziziTexturePackRuntime::~RaziziTexturePackRuntime() = default;

void RaziziTexturePackRuntime::Configure(RaziziTexturePackConfiguration configuration) {
    impl_->Configure(std::move(configuration));
}

void RaziziTexturePackRuntime::SetHashAliases(std::vector<TextureHashAlias> aliases) {
    impl_->SetHashAliases(std::move(aliases));
}

void RaziziTexturePackRuntime::Reload() {
    impl_->Reload();
}

RaziziTextureResolveResult RaziziTexturePackRuntime::ResolveOrQueue(const RaziziTextureRequest& request) {
    return impl_->ResolveOrQueue(request);
}

RaziziTextureResolveResult RaziziTexturePackRuntime::PollQueued(std::uint64_t hash) {
    return impl_->PollQueued(hash);
}

RaziziMaterialResolveResult RaziziTexturePackRuntime::ResolveMaterialOrQueue(std::uint64_t textureHash,
                                                                          std::uint64_t generation) {
    return impl_->ResolveMaterialOrQueue(textureHash, generation);
}

void RaziziTexturePackRuntime::ReportMaterialUploadFailure(std::uint64_t textureHash, std::uint64_t revision,
                                                           std::string text) {
    impl_->ReportMaterialUploadFailure(textureHash, revision, std::move(text));
}

void RaziziTexturePackRuntime::ReportMaterialSeams(std::uint64_t textureHash, std::uint64_t generation,
                                                   std::string text) {
    impl_->ReportMaterialSeams(textureHash, generation, std::move(text));
}

std::string RaziziTexturePackRuntime::MaterialSeamStatus(std::uint64_t textureHash) const {
    return impl_->MaterialSeamStatus(textureHash);
}

bool RaziziTexturePackRuntime::MaterialAsked(std::uint64_t textureHash) const {
    return impl_->MaterialAsked(textureHash);
}

void RaziziTexturePackRuntime::SetMaterialPreview(std::optional<RaziziMaterialParameterPreview> preview) {
    impl_->SetMaterialPreview(std::move(preview));
}

std::vector<RaziziMaterialCatalogEntry> RaziziTexturePackRuntime::MaterialCatalog() const {
    return impl_->MaterialCatalog();
}

std::future<RaziziImageLoadResult> RaziziTexturePackRuntime::LoadEditorImage(const std::filesystem::path& path) {
    return impl_->LoadEditorImage(path);
}

std::uint64_t RaziziTexturePackRuntime::Generation() const {
    return impl_->Generation();
}

std::uint64_t RaziziTexturePackRuntime::MaterialRevision() const {
    return impl_->MaterialRevision();
}

RaziziTexturePackStatus RaziziTexturePackRuntime::Snapshot() const {
    return impl_->Snapshot();
}

Impl::Impl(WorkHook workHook, RaziziEnvironmentReader environmentReader)
    : hook(std::move(workHook)),
      environment(environmentReader ? std::move(environmentReader)
                                    : RaziziEnvironmentReader([](const char* name) { return std::getenv(name); })) {
    // Started last, in the constructor body, because the worker uses the mutex, the queues and the
    // hook at once.
    worker = std::thread([this] { WorkerMain(); });
}

Impl::~Impl() {
    {
        // Setting the flag under the mutex keeps the worker from missing it between testing its
        // condition and going to sleep. The lock must be gone before the join, as the worker needs
        // it to finish.
        std::lock_guard lock(mutex);
        stopRequested = true;
    }
    workAvailable.notify_all();
    worker.join();
}

// The caller holds the mutex. Requests made before the worker gets to them merge into one rebuild:
// three reloads during a running rebuild raise the serial by three but cause one further pass.
void Impl::RequestRebuildLocked() {
    ++rebuildSerial;
    rebuildRequested = true;
    workAvailable.notify_one();
}

void Impl::Configure(RaziziTexturePackConfiguration requested) {
    const RaziziTexturePackConfiguration resolved = ResolveRaziziConfiguration(std::move(requested), environment);
    std::lock_guard lock(mutex);
    // Compares the resolved settings, so repeating the same configuration keeps every cache. The
    // `configured` test lets the first call through even if it equals the default settings.
    if (configured && resolved == configuration) return;
    configuration = resolved;
    configured = true;
    // A decode already running sees the new number when it finishes, and RunTextureJob then
    // discards its result.
    ++generation;
    ++materialRevision;
    // Without loading no material is seen from here on, which this revision already tells.
    if (!configuration.loadCustomTextures) publishedMaterialSources = {};
    preview.reset();
    seamStatus.clear();
    // Until the index is ready again, ResolveOrQueue answers Pending instead of calling a texture
    // Missing on the strength of an empty index.
    indexReady = false;
    replacementIndex.clear();
    materialIndex.clear();
    loadedTextures.clear();
    loadedMaterials.clear();
    failedTextures.clear();
    failedMaterials.clear();
    dumpedHashes.clear();
    askedMaterials.clear();
    const std::filesystem::path titleFolder = Hex16(configuration.titleId);
    // A folder given explicitly is used as it stands; the title's subfolder is added only below
    // the user directory.
    loadFolder = !configuration.loadDirectory.empty() ? configuration.loadDirectory
                                                      : configuration.userDirectory / "load" / "textures" / titleFolder;
    dumpFolder = !configuration.dumpDirectory.empty() ? configuration.dumpDirectory
                                                      : configuration.userDirectory / "dump" / "textures" / titleFolder;
    RequestRebuildLocked();
}

void Impl::SetHashAliases(std::vector<TextureHashAlias> aliases) {
    const auto same = [](const TextureHashAlias& a, const TextureHashAlias& b) {
        return a.native == b.native && a.original == b.original && a.modern == b.modern;
    };
    std::lock_guard lock(mutex);
    // Both ranges are bounded, so lists of different length are unequal. Order counts: the same
    // aliases in another order cause a rebuild.
    if (std::equal(aliases.begin(), aliases.end(), hashAliases.begin(), hashAliases.end(), same)) return;
    hashAliases = std::move(aliases);
    // Aliases set before the first Configure are only stored, as that call requests the rebuild
    // itself.
    if (configured) RequestRebuildLocked();
}

// Unlike Configure, this clears nothing itself, so loaded replacements stay available while the
// rebuild waits. Before the first Configure it does nothing.
void Impl::Reload() {
    std::lock_guard lock(mutex);
    if (configured) RequestRebuildLocked();
}

std::uint64_t Impl::Generation() const {
    std::lock_guard lock(mutex);
    return generation;
}

std::uint64_t Impl::MaterialRevision() const {
    std::lock_guard lock(mutex);
    return materialRevision;
}

RaziziTexturePackStatus Impl::Snapshot() const {
    // One lock for all fields, so the counts belong to the same moment.
    std::lock_guard lock(mutex);
    RaziziTexturePackStatus status;
    status.dumpTextures = configuration.dumpTextures;
    status.loadCustomTextures = configuration.loadCustomTextures;
    status.packJsonLoaded = packState.exists;
    status.useNewHash = packState.useNewHash;
    status.generation = generation;
    status.indexedTextures = replacementIndex.size();
    status.loadedTextureCount = loadedTextures.size();
    status.dumpedCount = dumpedCount;
    status.pendingDumps = pendingDumps;
    status.pendingLoads = pendingLoads;
    status.failedTextureCount = failedTextures.size();
    status.compressedAwaitingUpload = compressedAwaitingUpload;
    status.busy = rebuildRequested || rebuilding;
    status.indexedMaterials = materialIndex.size();
    status.loadedMaterialCount = loadedMaterials.size();
    status.failedMaterialCount = failedMaterials.size();
    status.loadFolder = loadFolder;
    status.dumpFolder = dumpFolder;
    status.lastError = lastError;
    return status;
}

void Impl::WaitUntilIdle() {
    std::unique_lock lock(mutex);
    // The queues alone are not enough: a job leaves its queue before it runs, but its pending
    // count drops only afterwards. In the same way `rebuilding` covers a rebuild whose request
    // flag is already cleared.
    workDone.wait(lock, [this] {
        return !rebuildRequested && !rebuilding && loadJobs.empty() && dumpJobs.empty() && pendingLoads == 0 &&
               pendingDumps == 0;
    });
}

// Holds the mutex except while doing work. Each pass takes one item, a rebuild before loads and
// loads before dumps, so a new rebuild request waits for at most the item in progress.
void Impl::WorkerMain() {
    std::unique_lock lock(mutex);
    for (;;) {
        workAvailable.wait(lock, [this] {
            return stopRequested || rebuildRequested || !loadJobs.empty() || !dumpJobs.empty();
        });
        if (rebuildRequested) {
            // Copied because Configure may change the members while Rebuild runs unlocked. The
            // serial identifies the request being served.
            const std::uint64_t serial = rebuildSerial;
            const RaziziTexturePackConfiguration rebuildConfiguration = configuration;
            const std::filesystem::path rebuildLoadFolder = loadFolder;
            const std::filesystem::path rebuildDumpFolder = dumpFolder;
            // Cleared before the unlock, so a request that arrives during the rebuild sets it
            // again and gets its own pass.
            rebuildRequested = false;
            rebuilding = true;
            lock.unlock();
            if (hook) hook(Work::Rebuild);
            Rebuild(rebuildConfiguration, serial, rebuildLoadFolder, rebuildDumpFolder);
            lock.lock();
        } else if (!loadJobs.empty()) {
            LoadJob job = std::move(loadJobs.front());
            loadJobs.pop_front();
            // Editor images are never stale.
            if (!job.promise && job.generation != generation) {
                --pendingLoads;
                workDone.notify_all();
                continue;
            }
            lock.unlock();
            if (hook) hook(Work::Load);
            if (job.promise) {
                RunEditorImageJob(job);
            } else if (job.material) {
                RunMaterialJob(job);
            } else {
                RunTextureJob(job);
            }
            lock.lock();
        } else if (!dumpJobs.empty()) {
            DumpJob job = std::move(dumpJobs.front());
            dumpJobs.pop_front();
            lock.unlock();
            if (hook) hook(Work::Dump);
            RunDumpJob(job);
            lock.lock();
        } else {
            // Reached only when a stop was requested and nothing is left to do, so queued dumps
            // are still written before the destructor returns.
            return;
        }
    }
}

}  // namespace Tavro::Renderer

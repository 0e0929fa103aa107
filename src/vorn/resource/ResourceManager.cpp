/*
 * Loads resources from the mounted archives on a thread pool and caches them by path, owner and
 * parent archive. The blocking calls wait on the asynchronous ones, which answer from the cache or
 * submit LoadResourceProcess; that tries the alternate asset first, reads the file, has the loader
 * build the resource and publishes the result. The cache is guarded by mMutex, which is not held
 * while a file is read or a resource is built, so two threads may load the same identifier and the
 * publishing step settles on one object. Init creates the loader, the archives and the pool, and
 * has to come before any load.
 */
#include "vorn/resource/ResourceManager.h"

#include <cstring>
#include <exception>
#include <functional>
#include <thread>

#include <spdlog/spdlog.h>

#include "vorn/resource/File.h"
#include "vorn/resource/Resource.h"
#include "vorn/resource/ResourceInitData.h"
#include "vorn/resource/ResourceLoader.h"
#include "vorn/resource/archive/Archive.h"
#include "vorn/resource/archive/ArchiveManager.h"
#include "vorn/utils/Math.h"
#include "vorn/utils/ThreadPool.h"

namespace Vorn {
namespace {

constexpr const char* kVkaPrefix = "__VKA__";
// Must equal the length of kVkaPrefix, since it is used both to compare the prefix and to cut it
// off.
constexpr std::size_t kVkaPrefixLength = 7;

// Also what ends the recursion in LoadResourceProcess and CheckCache: a path that has the prefix
// already does not get it again.
bool IsAltPath(const std::string& path) {
    return path.size() >= IResource::gAltAssetPrefix.size() && path.starts_with(IResource::gAltAssetPrefix);
}

// Wraps a known result in a finished future, so that cache hits and refusals look to the caller
// just like pool work.
std::shared_future<std::shared_ptr<IResource>> Ready(std::shared_ptr<IResource> resource) {
    std::promise<std::shared_ptr<IResource>> promise;
    promise.set_value(std::move(resource));
    return promise.get_future().share();
}

}  // namespace

// The hash is taken once, here, from the path, owner and parent. Changing one of them in an
// identifier afterwards would leave the hash stale and its cache entry out of reach.
ResourceIdentifier::ResourceIdentifier(const std::string& path, std::uint64_t owner, std::shared_ptr<Archive> parent)
    : Path(path), Owner(owner), Parent(std::move(parent)), mHash(CalculateHash()) {}

ResourceIdentifier::ResourceIdentifier(std::string&& path, std::uint64_t owner, std::shared_ptr<Archive> parent)
    : Path(std::move(path)), Owner(owner), Parent(std::move(parent)), mHash(CalculateHash()) {}

// Parents are compared by pointer, though the hash uses the archive's path. That keeps the hash
// rule, as the same archive gives the same path; two archive objects with one path merely collide
// and remain separate entries.
bool ResourceIdentifier::operator==(const ResourceIdentifier& other) const {
    return Owner == other.Owner && Path == other.Path && Parent == other.Parent;
}

std::size_t ResourceIdentifier::CalculateHash() const {
    std::uint64_t hash = std::hash<std::string>{}(Path);
    hash = Math::HashCombine(hash, Owner);
    if (Parent) hash = Math::HashCombine(hash, std::hash<std::string>{}(Parent->GetPath()));
    return static_cast<std::size_t>(hash);
}

ResourceFilter::ResourceFilter(const std::vector<std::string>& includeMasks,
                               const std::vector<std::string>& excludeMasks, std::uint64_t owner,
                               std::shared_ptr<Archive> parent)
    : IncludeMasks(includeMasks), ExcludeMasks(excludeMasks), Owner(owner), Parent(std::move(parent)) {}

ResourceManager::ResourceManager() { mResourceCache.max_load_factor(1.0f); }

ResourceManager::~ResourceManager() {
    SPDLOG_INFO("destruct ResourceManager");
    mDefaultCacheArchive.reset();
    // Waits for running tasks, which use this manager.
    mThreadPool.reset();
    // Only after the pool is gone, because a running task still uses the archives, the loader and
    // the cache.
    mArchiveManager.reset();
    mResourceLoader.reset();
    mResourceCache.clear();
}

// Leaves one thread free besides the reserved ones, and returns at least 1: 8 hardware threads
// with 1 reserved give 8 - 1 - 1 = 6 workers, while 2 with 1 reserved give 0, which becomes 1.
std::size_t ResourceManager::WorkerCount(int32_t hardwareThreads, int32_t reservedThreadCount) {
    // Widened to 64 bits so that extreme arguments cannot overflow the subtraction.
    const int64_t workers = int64_t{hardwareThreads} - reservedThreadCount - 1;
    return workers >= 2 ? static_cast<std::size_t>(workers) : 1;
}

void ResourceManager::Init(const std::vector<std::string>& archivePaths,
                           const std::unordered_set<std::uint32_t>& validHashes, int32_t reservedThreadCount) {
    mResourceLoader = std::make_shared<ResourceLoader>();
    // Stored before mounting: archives check their game version through it.
    mArchiveManager = std::make_shared<ArchiveManager>();
    mArchiveManager->Init(archivePaths, validHashes);
    // hardware_concurrency() may return 0 when the number is unknown; with 1 thread reserved that
    // makes -2, and so one worker.
    mThreadPool = std::make_shared<ThreadPool>(
        WorkerCount(static_cast<int32_t>(std::thread::hardware_concurrency()), reservedThreadCount));
    // With nothing mounted the pool starts paused. PoolCanRun wakes it at the first request after
    // an archive has been mounted.
    if (!mArchiveManager->IsLoaded()) mThreadPool->Pause();
}

bool ResourceManager::IsLoaded() { return mArchiveManager && mArchiveManager->IsLoaded(); }

std::shared_ptr<ArchiveManager> ResourceManager::GetArchiveManager() { return mArchiveManager; }

std::shared_ptr<ResourceLoader> ResourceManager::GetResourceLoader() { return mResourceLoader; }

bool ResourceManager::IsAltAssetsEnabled() { return mAltAssetsEnabled; }

void ResourceManager::SetAltAssetsEnabled(bool isEnabled) { mAltAssetsEnabled = isEnabled; }

// Names shorter than the prefix fail the comparison at their terminating zero, so no length check
// is needed.
bool ResourceManager::VkaSignatureCheck(const char* fileName) {
    return fileName != nullptr && std::strncmp(fileName, kVkaPrefix, kVkaPrefixLength) == 0;
}

// Overloads that take a plain path come through here, so they share cache entries with identifiers
// that have the default owner and archive, and with no others.
ResourceIdentifier ResourceManager::ByPath(const std::string& filePath) const {
    return ResourceIdentifier(filePath, mDefaultCacheOwner, mDefaultCacheArchive);
}

ResourceFilter ResourceManager::ByMask(const std::string& fileMask) const {
    return ResourceFilter({fileMask}, {}, mDefaultCacheOwner, mDefaultCacheArchive);
}

// A missing file is logged at trace level only, because it is an ordinary result: alternate assets
// are probed this way.
std::shared_ptr<File> ResourceManager::LoadFileProcess(const std::string& filePath) {
    std::shared_ptr<File> file = mArchiveManager ? mArchiveManager->LoadFile(filePath) : nullptr;
    if (file) {
        SPDLOG_TRACE("Loaded File {} on ResourceManager", filePath);
    } else {
        SPDLOG_TRACE("Could not load File {} in ResourceManager", filePath);
    }
    return file;
}

std::shared_ptr<File> ResourceManager::LoadFileProcess(const ResourceIdentifier& identifier) {
    // With a parent given, that archive alone is asked; a miss there does not fall back to the
    // others.
    if (identifier.Parent) return identifier.Parent->LoadFile(identifier.Path);
    return LoadFileProcess(identifier.Path);
}

void ResourceManager::SetCacheEntry(const ResourceIdentifier& identifier, CachedResource entry) {
    std::lock_guard lock(mMutex);
    mResourceCache.insert_or_assign(identifier, std::move(entry));
}

// Does the whole load on the calling thread, normally a pool worker, and returns null on failure.
// With loadExact set, the alternate asset is not tried for a plain path.
std::shared_ptr<IResource> ResourceManager::LoadResourceProcess(const ResourceIdentifier& identifier, bool loadExact,
                                                                std::shared_ptr<ResourceInitData> initData) {
    // "__VKA__a/b" is loaded and cached as "a/b", so both spellings lead to one entry.
    if (VkaSignatureCheck(identifier.Path.c_str())) {
        return LoadResourceProcess(
            ResourceIdentifier(identifier.Path.substr(kVkaPrefixLength), identifier.Owner, identifier.Parent), false,
            initData);
    }

    const bool isAlt = IsAltPath(identifier.Path);
    // The alternate is loaded under its own identifier and gets its own cache entry. If it cannot
    // be loaded, the plain path is used below.
    if (!loadExact && !isAlt && mAltAssetsEnabled) {
        std::shared_ptr<IResource> alternate = LoadResourceProcess(
            ResourceIdentifier(IResource::gAltAssetPrefix + identifier.Path, identifier.Owner, identifier.Parent),
            false, initData);
        if (alternate) return alternate;
    }

    const CachedResource entry = CheckCache(identifier, loadExact);
    // A dirty resource comes back as null here, so the code goes on and loads it afresh.
    if (std::shared_ptr<IResource> cached = GetCachedResource(entry)) return cached;

    // A failure remembered for an alternate path is final until its entry is removed, which saves
    // a new archive search each time the plain path has to be loaded. Plain paths get no such
    // shortcut and are tried again. A dirty alternate holds a resource, not an error, so it is
    // reloaded.
    if (!loadExact && isAlt && mAltAssetsEnabled && std::holds_alternative<ResourceLoadError>(entry) &&
        std::get<ResourceLoadError>(entry) != ResourceLoadError::CacheMiss) {
        return nullptr;
    }

    const std::shared_ptr<File> file = LoadFileProcess(identifier.Path);
    if (!file) {
        SPDLOG_TRACE("Failed to load resource file at path {}", identifier.Path);
        SetCacheEntry(identifier, ResourceLoadError::LoadFailed);
        return nullptr;
    }

    std::shared_ptr<IResource> resource;
    // Malformed input can throw, for example from a companion's JSON. Caught here, it becomes a
    // null result that is still published as a failure below; otherwise it would reach the caller
    // through the future.
    try {
        resource = mResourceLoader->LoadResource(identifier.Path, file, initData);
    } catch (const std::exception& e) {
        SPDLOG_ERROR("Failed to read resource {}: {}", identifier.Path, e.what());
    }

    {
        // Lookup and store share one lock, or another thread could publish between them and two
        // objects would be handed out for one identifier.
        std::lock_guard lock(mMutex);
        // Another load of the same identifier may have published first: everyone gets that object.
        const auto found = mResourceCache.find(identifier);
        if (found != mResourceCache.end()) {
            // Null for a dirty entry, so a stale object gives way to the new one. A usable entry
            // wins even if this load failed.
            std::shared_ptr<IResource> published = GetCachedResource(found->second);
            if (published) resource = std::move(published);
        }
        mResourceCache.insert_or_assign(identifier,
                                        resource ? CachedResource(resource) : ResourceLoadError::LoadFailed);
    }

    if (resource) {
        SPDLOG_TRACE("Loaded Resource {} on ResourceManager", identifier.Path);
    } else {
        SPDLOG_TRACE("Resource load FAILED {} on ResourceManager", identifier.Path);
    }
    return resource;
}

std::shared_ptr<IResource> ResourceManager::LoadResourceProcess(const std::string& filePath, bool loadExact,
                                                                std::shared_ptr<ResourceInitData> initData) {
    return LoadResourceProcess(ByPath(filePath), loadExact, std::move(initData));
}

// Lets archives that were mounted after Init take effect without a separate wake-up call. The
// callers check that the pool exists before they ask.
bool ResourceManager::PoolCanRun() {
    if (!mThreadPool->IsPaused()) return true;
    if (!IsLoaded()) return false;
    mThreadPool->Unpause();
    return true;
}

std::shared_future<std::shared_ptr<IResource>> ResourceManager::LoadResourceAsync(
    const ResourceIdentifier& identifier, bool loadExact, std::int16_t priority,
    std::shared_ptr<ResourceInitData> initData) {
    if (VkaSignatureCheck(identifier.Path.c_str())) {
        return LoadResourceAsync(
            ResourceIdentifier(identifier.Path.substr(kVkaPrefixLength), identifier.Owner, identifier.Parent),
            loadExact, priority);
    }

    // Looked up on the calling thread, so a hit neither waits for a worker nor needs a running
    // pool.
    if (std::shared_ptr<IResource> cached = GetCachedResource(CheckCache(identifier, loadExact))) {
        return Ready(std::move(cached));
    }

    // Refused at once instead of queued: a task on a paused pool would not run, and LoadResource
    // would block on its future.
    if (!mThreadPool || !PoolCanRun()) {
        SPDLOG_ERROR("Cannot load resource {}: no archive is mounted", identifier.Path);
        return Ready(nullptr);
    }
    // The pool's destruction waits for running tasks, so the manager outlives each one.
    return mThreadPool
        ->Submit([this, identifier, loadExact, initData] { return LoadResourceProcess(identifier, loadExact, initData); },
                 priority)
        .share();
}

std::shared_future<std::shared_ptr<IResource>> ResourceManager::LoadResourceAsync(
    const std::string& filePath, bool loadExact, std::int16_t priority, std::shared_ptr<ResourceInitData> initData) {
    return LoadResourceAsync(ByPath(filePath), loadExact, priority, std::move(initData));
}

// Blocks until the resource is there or has failed. Inside a pool task use LoadResourceProcess
// instead: with a single worker, a cache miss here would wait for the very worker that is waiting.
std::shared_ptr<IResource> ResourceManager::LoadResource(const ResourceIdentifier& identifier, bool loadExact,
                                                         std::shared_ptr<ResourceInitData> initData) {
    std::shared_ptr<IResource> resource =
        LoadResourceAsync(identifier, loadExact, kWaitPriority, std::move(initData)).get();
    if (!resource) SPDLOG_TRACE("Failed to load resource file at path {}", identifier.Path);
    return resource;
}

std::shared_ptr<IResource> ResourceManager::LoadResource(const std::string& filePath, bool loadExact,
                                                         std::shared_ptr<ResourceInitData> initData) {
    return LoadResource(ByPath(filePath), loadExact, std::move(initData));
}

// Goes from hash to path first, then loads by path, so it shares the cache entry of the path
// overload. A hash the archives do not know gives null without touching the pool.
std::shared_ptr<IResource> ResourceManager::LoadResource(std::uint64_t crc, bool loadExact,
                                                         std::shared_ptr<ResourceInitData> initData) {
    const std::string* path = mArchiveManager ? mArchiveManager->HashToString(crc) : nullptr;
    if (path == nullptr || path->empty()) {
        SPDLOG_TRACE("ResourceLoad: Unknown crc {}\n", crc);
        return nullptr;
    }
    return LoadResource(*path, loadExact, std::move(initData));
}

// Returns a copy of the entry, as the map may change once the lock is released. With alternate
// assets on, a plain path gives the alternate's entry if that holds a resource, and its own entry
// otherwise.
ResourceManager::CachedResource ResourceManager::CheckCache(const ResourceIdentifier& identifier, bool loadExact) {
    if (!loadExact && mAltAssetsEnabled && !IsAltPath(identifier.Path)) {
        const CachedResource alternate = CheckCache(
            ResourceIdentifier(IResource::gAltAssetPrefix + identifier.Path, identifier.Owner, identifier.Parent),
            false);
        // A dirty alternate counts too: GetCachedResource turns it into a miss, and the load that
        // follows renews it. Taking the plain entry here would let the older plain resource hide
        // the alternate.
        if (std::holds_alternative<std::shared_ptr<IResource>>(alternate)) return alternate;
    }
    // Taken after the recursive call has returned, so one thread does not lock mMutex twice.
    std::lock_guard lock(mMutex);
    const auto found = mResourceCache.find(identifier);
    if (found == mResourceCache.end()) return ResourceLoadError::CacheMiss;
    return found->second;
}

ResourceManager::CachedResource ResourceManager::CheckCache(const std::string& filePath, bool loadExact) {
    return CheckCache(ByPath(filePath), loadExact);
}

// The one test for whether an entry can be used: a stored error, an empty pointer and a dirty
// resource all give null.
std::shared_ptr<IResource> ResourceManager::GetCachedResource(const CachedResource& cacheEntry) {
    const auto* resource = std::get_if<std::shared_ptr<IResource>>(&cacheEntry);
    if (resource == nullptr || !*resource || (*resource)->IsDirty()) return nullptr;
    return *resource;
}

std::shared_ptr<IResource> ResourceManager::GetCachedResource(const ResourceIdentifier& identifier, bool loadExact) {
    return GetCachedResource(CheckCache(identifier, loadExact));
}

std::shared_ptr<IResource> ResourceManager::GetCachedResource(const std::string& filePath, bool loadExact) {
    return GetCachedResource(ByPath(filePath), loadExact);
}

// Takes over whatever entry the path had. A null resource is stored as an empty pointer, which
// lookups treat as absent.
void ResourceManager::CacheExternalResource(const std::string& filePath, std::shared_ptr<IResource> resource) {
    SetCacheEntry(ByPath(filePath), std::move(resource));
}

std::shared_ptr<IResource> ResourceManager::LoadBatchMember(const ResourceIdentifier& identifier) {
    // Loaded here rather than through the pool: the batch may hold the only worker.
    std::shared_ptr<IResource> resource = LoadResourceProcess(identifier, false);
    if (!resource) SPDLOG_TRACE("Failed to load resource file at path {}", identifier.Path);
    return resource;
}

// The list has one slot for each matching path, in the order ListFiles gave them. A member that
// fails leaves a null in its slot, so callers must check each element.
ResourceManager::ResourceList ResourceManager::LoadResourcesProcess(const ResourceFilter& filter) {
    auto resources = std::make_shared<std::vector<std::shared_ptr<IResource>>>();
    if (!mArchiveManager) return resources;
    const std::shared_ptr<std::vector<std::string>> paths =
        mArchiveManager->ListFiles(filter.IncludeMasks, filter.ExcludeMasks);
    resources->reserve(paths->size());
    for (const std::string& path : *paths) {
        resources->push_back(LoadBatchMember(ResourceIdentifier(path, filter.Owner, filter.Parent)));
    }
    return resources;
}

// The whole batch is a single task, so its members load one after another on one worker. When the
// pool cannot run, the result is an empty list and not a null one, so it can be looped over
// without a check.
std::shared_future<ResourceManager::ResourceList> ResourceManager::LoadResourcesAsync(const ResourceFilter& filter,
                                                                                      std::int16_t priority) {
    if (!mThreadPool || !PoolCanRun()) {
        SPDLOG_ERROR("Cannot load resources: no archive is mounted");
        std::promise<ResourceList> empty;
        empty.set_value(std::make_shared<std::vector<std::shared_ptr<IResource>>>());
        return empty.get_future().share();
    }
    return mThreadPool->Submit([this, filter] { return LoadResourcesProcess(filter); }, priority).share();
}

std::shared_future<ResourceManager::ResourceList> ResourceManager::LoadResourcesAsync(const std::string& fileMask,
                                                                                      std::int16_t priority) {
    return LoadResourcesAsync(ByMask(fileMask), priority);
}

ResourceManager::ResourceList ResourceManager::LoadResources(const ResourceFilter& filter) {
    return LoadResourcesAsync(filter, kWaitPriority).get();
}

ResourceManager::ResourceList ResourceManager::LoadResources(const std::string& fileMask) {
    return LoadResources(ByMask(fileMask));
}

// Returns before the work is done. Marking a resource instead of erasing it leaves current holders
// with a valid object, while the next lookup sees a miss and loads a new one.
void ResourceManager::DirtyResources(const ResourceFilter& filter) {
    if (!mThreadPool || !PoolCanRun()) return;
    mThreadPool->Submit(
        [this, filter] {
            const std::shared_ptr<std::vector<std::string>> paths =
                mArchiveManager->ListFiles(filter.IncludeMasks, filter.ExcludeMasks);
            for (const std::string& path : *paths) {
                const ResourceIdentifier identifier(path, filter.Owner, filter.Parent);
                if (std::shared_ptr<IResource> resource = GetCachedResource(CheckCache(identifier, false))) {
                    resource->Dirty();
                } else {
                    // Reached when there is no usable resource, which includes a remembered
                    // failure: erasing it lets the next load try the file again.
                    UnloadResource(identifier);
                }
            }
        },
        0);
}

void ResourceManager::DirtyResources(const std::string& fileMask) { DirtyResources(ByMask(fileMask)); }

void ResourceManager::UnloadResourcesAsync(const ResourceFilter& filter, std::int16_t priority) {
    if (!mThreadPool || !PoolCanRun()) return;
    mThreadPool->Submit([this, filter] { UnloadResourcesProcess(filter); }, priority);
}

void ResourceManager::UnloadResourcesAsync(const std::string& fileMask, std::int16_t priority) {
    UnloadResourcesAsync(ByMask(fileMask), priority);
}

// Runs on the calling thread, so unlike the asynchronous form the entries are gone when it
// returns, and it works while the pool is paused.
void ResourceManager::UnloadResources(const ResourceFilter& filter) { UnloadResourcesProcess(filter); }

void ResourceManager::UnloadResources(const std::string& fileMask) { UnloadResources(ByMask(fileMask)); }

void ResourceManager::UnloadResourcesProcess(const ResourceFilter& filter) {
    if (!mArchiveManager) return;
    const std::shared_ptr<std::vector<std::string>> paths =
        mArchiveManager->ListFiles(filter.IncludeMasks, filter.ExcludeMasks);
    for (const std::string& path : *paths) UnloadResource(ByPath(path));
}

// Drops only the cache's own reference. A resource still held elsewhere lives on, and a later load
// creates a second object beside it.
void ResourceManager::UnloadResource(const ResourceIdentifier& identifier) {
    std::lock_guard lock(mMutex);
    mResourceCache.erase(identifier);
}

void ResourceManager::UnloadResource(const std::string& filePath) { UnloadResource(ByPath(filePath)); }

// Writes to the identifier's parent archive, or without one to the archive that serves the path
// now. A path that no archive serves therefore needs a parent, or the call returns false.
bool ResourceManager::WriteResource(const ResourceIdentifier& identifier, const std::vector<std::uint8_t>& data,
                                    bool unloadAfterWrite) {
    if (!mArchiveManager) return false;
    std::shared_ptr<Archive> archive = identifier.Parent;
    if (!archive) archive = mArchiveManager->GetArchiveFromFile(identifier.Path);
    if (!archive) return false;
    const bool written = mArchiveManager->WriteFile(archive, identifier.Path, data);
    // Only after a successful write, so a failed one leaves the cached resource in use. Without
    // unloadAfterWrite, loads go on returning the old cached content.
    if (written && unloadAfterWrite) UnloadResource(identifier);
    return written;
}

std::size_t ResourceManager::GetResourceSize(std::shared_ptr<IResource> resource) {
    return resource ? resource->GetPointerSize() : 0;
}

// Asking by name or hash loads the resource if it is not cached, so the call can block on the pool
// and adds to the cache. A size of 0 can also mean that the load failed.
std::size_t ResourceManager::GetResourceSize(const char* name) {
    return name != nullptr ? GetResourceSize(LoadResource(std::string(name))) : 0;
}

std::size_t ResourceManager::GetResourceSize(std::uint64_t crc) { return GetResourceSize(LoadResource(crc)); }

// A missing resource, or one without init data, counts as not custom.
bool ResourceManager::GetResourceIsCustom(std::shared_ptr<IResource> resource) {
    const std::shared_ptr<ResourceInitData> initData = resource ? resource->GetInitData() : nullptr;
    return initData && initData->IsCustom;
}

bool ResourceManager::GetResourceIsCustom(const char* name) {
    return name != nullptr ? GetResourceIsCustom(LoadResource(std::string(name))) : false;
}

bool ResourceManager::GetResourceIsCustom(std::uint64_t crc) { return GetResourceIsCustom(LoadResource(crc)); }

// The raw pointer does not keep the resource alive; the caller has to hold the resource itself for
// as long as the pointer is in use.
void* ResourceManager::GetResourceRawPointer(std::shared_ptr<IResource> resource) {
    return resource ? resource->GetRawPointer() : nullptr;
}

// The reference taken for the load ends with this call, so the cache may be the only owner left.
// The entry must then stay in place, neither unloaded nor replaced after being marked dirty, while
// the pointer is used.
void* ResourceManager::GetResourceRawPointer(const char* name) {
    return name != nullptr ? GetResourceRawPointer(LoadResource(std::string(name))) : nullptr;
}

void* ResourceManager::GetResourceRawPointer(std::uint64_t crc) { return GetResourceRawPointer(LoadResource(crc)); }

}  // namespace Vorn

#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace Vorn {

class Archive;
class ArchiveManager;
class IResource;
class ResourceLoader;
class ThreadPool;
struct File;
struct ResourceInitData;

// One cache entry's key: a path, the caller's owner tag and the archive it belongs to. The hash is
// computed once, on construction.
struct ResourceIdentifier {
    ResourceIdentifier(const std::string& path, std::uint64_t owner, std::shared_ptr<Archive> parent);
    ResourceIdentifier(std::string&& path, std::uint64_t owner, std::shared_ptr<Archive> parent);

    bool operator==(const ResourceIdentifier& other) const;
    std::size_t GetHash() const { return mHash; }

    std::string Path;
    std::uint64_t Owner;
    std::shared_ptr<Archive> Parent;

private:
    std::size_t CalculateHash() const;

    std::size_t mHash;
};

struct ResourceIdentifierHash {
    std::size_t operator()(const ResourceIdentifier& identifier) const { return identifier.GetHash(); }
};

// A batch: paths matching an include mask (every path when there is none) and no exclude mask.
struct ResourceFilter {
    ResourceFilter(const std::vector<std::string>& includeMasks, const std::vector<std::string>& excludeMasks,
                   std::uint64_t owner, std::shared_ptr<Archive> parent);

    std::vector<std::string> IncludeMasks;
    std::vector<std::string> ExcludeMasks;
    std::uint64_t Owner;
    std::shared_ptr<Archive> Parent;
};

// The single entry point for resources: answers from its cache or reads the file through the
// archive manager and makes the resource with the loader, on the calling thread or on its worker
// pool. Loads never throw: what a reader or factory raises is logged and cached as a failed load.
class ResourceManager {
public:
    enum class ResourceLoadError { CacheMiss = 1, LoadFailed = 2 };
    using CachedResource = std::variant<ResourceLoadError, std::shared_ptr<IResource>>;
    using ResourceList = std::shared_ptr<std::vector<std::shared_ptr<IResource>>>;

    static constexpr std::int16_t kWaitPriority = 32767;

    ResourceManager();
    ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    void Init(const std::vector<std::string>& archivePaths, const std::unordered_set<std::uint32_t>& validHashes,
              int32_t reservedThreadCount = 1);
    bool IsLoaded();
    std::shared_ptr<ArchiveManager> GetArchiveManager();
    std::shared_ptr<ResourceLoader> GetResourceLoader();
    bool IsAltAssetsEnabled();
    void SetAltAssetsEnabled(bool isEnabled);
    // The number of workers Init gives the pool for the hardware thread count.
    static std::size_t WorkerCount(int32_t hardwareThreads, int32_t reservedThreadCount);

    std::shared_ptr<File> LoadFileProcess(const std::string& filePath);
    std::shared_ptr<File> LoadFileProcess(const ResourceIdentifier& identifier);

    std::shared_ptr<IResource> LoadResourceProcess(const ResourceIdentifier& identifier, bool loadExact = false,
                                                   std::shared_ptr<ResourceInitData> initData = nullptr);
    std::shared_ptr<IResource> LoadResourceProcess(const std::string& filePath, bool loadExact = false,
                                                   std::shared_ptr<ResourceInitData> initData = nullptr);
    std::shared_future<std::shared_ptr<IResource>> LoadResourceAsync(
        const ResourceIdentifier& identifier, bool loadExact = false, std::int16_t priority = 0,
        std::shared_ptr<ResourceInitData> initData = nullptr);
    std::shared_future<std::shared_ptr<IResource>> LoadResourceAsync(
        const std::string& filePath, bool loadExact = false, std::int16_t priority = 0,
        std::shared_ptr<ResourceInitData> initData = nullptr);
    std::shared_ptr<IResource> LoadResource(const ResourceIdentifier& identifier, bool loadExact = false,
                                            std::shared_ptr<ResourceInitData> initData = nullptr);
    std::shared_ptr<IResource> LoadResource(const std::string& filePath, bool loadExact = false,
                                            std::shared_ptr<ResourceInitData> initData = nullptr);
    std::shared_ptr<IResource> LoadResource(std::uint64_t crc, bool loadExact = false,
                                            std::shared_ptr<ResourceInitData> initData = nullptr);

    CachedResource CheckCache(const ResourceIdentifier& identifier, bool loadExact = false);
    CachedResource CheckCache(const std::string& filePath, bool loadExact = false);
    std::shared_ptr<IResource> GetCachedResource(const CachedResource& cacheEntry);
    std::shared_ptr<IResource> GetCachedResource(const ResourceIdentifier& identifier, bool loadExact = false);
    std::shared_ptr<IResource> GetCachedResource(const std::string& filePath, bool loadExact = false);
    void CacheExternalResource(const std::string& filePath, std::shared_ptr<IResource> resource);

    ResourceList LoadResourcesProcess(const ResourceFilter& filter);
    std::shared_future<ResourceList> LoadResourcesAsync(const ResourceFilter& filter, std::int16_t priority = 0);
    std::shared_future<ResourceList> LoadResourcesAsync(const std::string& fileMask, std::int16_t priority = 0);
    ResourceList LoadResources(const ResourceFilter& filter);
    ResourceList LoadResources(const std::string& fileMask);
    void DirtyResources(const ResourceFilter& filter);
    void DirtyResources(const std::string& fileMask);
    void UnloadResourcesAsync(const ResourceFilter& filter, std::int16_t priority = 0);
    void UnloadResourcesAsync(const std::string& fileMask, std::int16_t priority = 0);
    void UnloadResources(const ResourceFilter& filter);
    void UnloadResources(const std::string& fileMask);
    void UnloadResourcesProcess(const ResourceFilter& filter);
    void UnloadResource(const ResourceIdentifier& identifier);
    void UnloadResource(const std::string& filePath);
    bool WriteResource(const ResourceIdentifier& identifier, const std::vector<std::uint8_t>& data,
                       bool unloadAfterWrite);

    std::size_t GetResourceSize(std::shared_ptr<IResource> resource);
    std::size_t GetResourceSize(const char* name);
    std::size_t GetResourceSize(std::uint64_t crc);
    bool GetResourceIsCustom(std::shared_ptr<IResource> resource);
    bool GetResourceIsCustom(const char* name);
    bool GetResourceIsCustom(std::uint64_t crc);
    void* GetResourceRawPointer(std::shared_ptr<IResource> resource);
    void* GetResourceRawPointer(const char* name);
    void* GetResourceRawPointer(std::uint64_t crc);

    // True when the text begins with "__VKA__".
    static bool VkaSignatureCheck(const char* fileName);

private:
    ResourceIdentifier ByPath(const std::string& filePath) const;
    ResourceFilter ByMask(const std::string& fileMask) const;
    // The synchronous load of one batch member, on whatever thread runs the batch.
    std::shared_ptr<IResource> LoadBatchMember(const ResourceIdentifier& identifier);
    // A paused pool starts no task: resumes it once an archive is mounted, false while there is none.
    bool PoolCanRun();
    void SetCacheEntry(const ResourceIdentifier& identifier, CachedResource entry);

    std::unordered_map<ResourceIdentifier, CachedResource, ResourceIdentifierHash> mResourceCache;
    std::shared_ptr<ResourceLoader> mResourceLoader;
    std::shared_ptr<ArchiveManager> mArchiveManager;
    std::shared_ptr<ThreadPool> mThreadPool;
    std::mutex mMutex;
    bool mAltAssetsEnabled = false;
    const std::uint64_t mDefaultCacheOwner = 0;
    std::shared_ptr<Archive> mDefaultCacheArchive;
};

}  // namespace Vorn

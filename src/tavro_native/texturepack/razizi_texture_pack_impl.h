#pragma once

// The runtime's state and worker. Internal: only the runtime's own files and its tests include it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tavro_native/texturepack/razizi_pack_state.h"
#include "tavro_native/texturepack/razizi_pbr_index.h"
#include "tavro_native/texturepack/razizi_texture_decode.h"
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"

namespace Tavro::Renderer {

// Reads one environment variable; null when unset.
using RaziziEnvironmentReader = std::function<const char*(const char* name)>;

// Folder resolution of Configure: user folder, environment overrides, lexical normalisation and the
// title ID override.
RaziziTexturePackConfiguration ResolveRaziziConfiguration(RaziziTexturePackConfiguration configuration,
                                                         const RaziziEnvironmentReader& environment);

// What the materials a rebuild publishes are made from: the index, the replacements that give their
// base colours, the size and time of every image they read, and what their loads read of the pack and
// the configuration. Empty when no material can be seen, so that every publication without one is the
// same.
struct RaziziMaterialSources {
    struct FileStamp {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type written{};
        bool operator==(const FileStamp&) const = default;
    };

    RaziziPbrMaterialIndex materials;
    std::unordered_map<std::uint64_t, IndexedTexture> baseColors;
    std::map<std::filesystem::path, FileStamp> images;
    std::uint64_t titleId = 0;
    bool useNewHash = false;
    bool flipPngFiles = true;

    bool operator==(const RaziziMaterialSources&) const = default;
};

RaziziMaterialSources MaterialSourcesOf(const RaziziTexturePackConfiguration& configuration, const PackState& pack,
                                        const RaziziPbrMaterialIndex& materials,
                                        const std::unordered_map<std::uint64_t, IndexedTexture>& replacements);

struct RaziziTexturePackRuntime::Impl {
    enum class Work : std::uint8_t { Rebuild, Load, Dump };
    // Called on the worker, without the lock, before every rebuild and every job it runs.
    using WorkHook = std::function<void(Work)>;

    struct LoadJob {
        std::uint64_t hash = 0;
        std::uint64_t generation = 0;
        IndexedTexture texture;
        std::optional<IndexedRaziziPbrMaterial> material;  // engaged for a material job
        std::uint64_t titleId = 0;
        bool newHash = false;
        std::shared_ptr<std::promise<RaziziImageLoadResult>> promise;  // set for an editor image
    };
    struct DumpJob {
        std::uint64_t hash = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::filesystem::path path;
        std::vector<std::uint8_t> rgba8;
    };

    explicit Impl(WorkHook hook = {}, RaziziEnvironmentReader environment = {});
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void Configure(RaziziTexturePackConfiguration configuration);
    void SetHashAliases(std::vector<TextureHashAlias> aliases);
    void Reload();
    RaziziTextureResolveResult ResolveOrQueue(const RaziziTextureRequest& request);
    RaziziTextureResolveResult PollQueued(std::uint64_t hash);
    RaziziMaterialResolveResult ResolveMaterialOrQueue(std::uint64_t hash, std::uint64_t generation);
    void ReportMaterialUploadFailure(std::uint64_t hash, std::uint64_t generation, std::string reason);
    void ReportMaterialSeams(std::uint64_t hash, std::uint64_t generation, std::string text);
    std::string MaterialSeamStatus(std::uint64_t hash) const;
    bool MaterialAsked(std::uint64_t hash) const;
    void SetMaterialPreview(std::optional<RaziziMaterialParameterPreview> preview);
    std::vector<RaziziMaterialCatalogEntry> MaterialCatalog() const;
    std::future<RaziziImageLoadResult> LoadEditorImage(const std::filesystem::path& path);
    std::uint64_t Generation() const;
    std::uint64_t MaterialRevision() const;
    RaziziTexturePackStatus Snapshot() const;

    // Blocks until no rebuild is requested or running and every queued job has finished.
    void WaitUntilIdle();

    // Under the lock.
    RaziziTextureResolveResult PollLocked(std::uint64_t hash) const;
    void RequestRebuildLocked();

    // Worker side.
    void WorkerMain();
    void Rebuild(const RaziziTexturePackConfiguration& configuration, std::uint64_t serial,
                 const std::filesystem::path& loadFolder, const std::filesystem::path& dumpFolder);
    void RunTextureJob(const LoadJob& job);
    void RunMaterialJob(const LoadJob& job);
    void RunEditorImageJob(const LoadJob& job);
    void QueueDump(const RaziziTextureRequest& request, std::uint64_t hash, std::uint64_t queuedGeneration,
                   const std::filesystem::path& folder);
    void RunDumpJob(const DumpJob& job);

    const WorkHook hook;
    const RaziziEnvironmentReader environment;

    mutable std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable workDone;

    bool stopRequested = false;
    bool configured = false;
    bool indexReady = false;
    bool rebuildRequested = false;
    bool rebuilding = false;

    std::uint64_t generation = 1;
    std::uint64_t rebuildSerial = 0;
    std::uint64_t materialRevision = 1;
    // Of the last publication: one that yields the same keeps the material revision.
    RaziziMaterialSources publishedMaterialSources;

    RaziziTexturePackConfiguration configuration;
    std::filesystem::path loadFolder;
    std::filesystem::path dumpFolder;

    PackState packState = [] {
        PackState state;
        state.skipMipmap = false;
        state.useNewHash = true;
        return state;
    }();
    std::vector<TextureHashAlias> hashAliases;
    bool dumpNewHash = true;

    std::unordered_map<std::uint64_t, IndexedTexture> replacementIndex;
    RaziziPbrMaterialIndex materialIndex;
    std::unordered_map<std::uint64_t, std::shared_ptr<const RaziziTextureReplacement>> loadedTextures;
    std::unordered_map<std::uint64_t, std::shared_ptr<const RaziziPbrMaterial>> loadedMaterials;
    std::unordered_map<std::uint64_t, std::uint64_t> pendingTextureLoads;
    std::unordered_map<std::uint64_t, std::uint64_t> pendingMaterialLoads;
    std::optional<RaziziMaterialParameterPreview> preview;
    std::string seamStatus;
    std::unordered_set<std::uint64_t> failedTextures;
    std::unordered_set<std::uint64_t> failedMaterials;
    std::unordered_set<std::uint64_t> dumpedHashes;
    // Textures whose material a draw has asked for since the configuration changed.
    std::unordered_set<std::uint64_t> askedMaterials;

    std::deque<LoadJob> loadJobs;
    std::deque<DumpJob> dumpJobs;
    std::uint64_t pendingLoads = 0;
    std::uint64_t pendingDumps = 0;
    std::uint64_t dumpedCount = 0;
    std::uint64_t compressedAwaitingUpload = 0;
    std::string lastError;

    std::thread worker;  // last: starts once every field above is initialised
};

}  // namespace Tavro::Renderer

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fast/spirv/shaderc_compiler.h"
#include "fast/spirv/spirv_cache.h"
#include "fast/spirv/spirv_stage.h"
#include "tavro_native/pica/records/pass_shader_artifact.h"

namespace Fast::Renderer {

// SPIR-V for render passes: precompiled words that come with the program first (the built-in pass
// pack, then registered tables, then the owner's prebuilt provider), otherwise shaderc through one
// disk cache per define set. Resolve may run on several threads at once (passes prepare their pipelines
// on the backend's preparation workers too): the tables, the per-key caches and the counters share one
// mutex, taken only around their bookkeeping; each per-key cache guards its own files and counters.
class CachedPassShaderCompiler {
public:
    // Answers from the title's own pack; an empty span means the source is not in it.
    using PrebuiltProvider = std::function<std::span<const std::uint32_t>(std::string_view glsl, SpirvStage stage)>;

    // An empty directory disables the disk caches. Drops every per-key cache and zeroes both hit
    // counters; registered tables and the provider stay.
    void Configure(std::filesystem::path directory);
    // Whether compiled shaders are reused from disk: a directory and a compiler contract.
    bool Enabled() const;
    // Registers a table once; it must stay valid as long as the compiler (static tables).
    void AddArtifacts(std::span<const PassShaderArtifact> artifacts);
    void SetPrebuiltProvider(PrebuiltProvider provider);
    // Rewrites each source (by its name) before it is resolved. Only tests and benchmarks set one, to
    // meet a shader that does not compile; the program never does.
    using SourceEdit = std::function<std::string(std::string_view name, std::string_view glsl)>;
    void SetSourceEdit(SourceEdit edit);

    // Throws what the compilation throws.
    std::vector<std::uint32_t> Resolve(std::string_view glsl, SpirvStage stage, const char* name,
                                       const ShaderDefines& defines);

    // Field-by-field sum over the per-key caches.
    SpirvCacheStats Stats() const;
    std::uint64_t BuiltinHits() const;
    std::uint64_t TitleHits() const;

private:
    // A cache that Configure drops stays alive for a resolution still using it.
    std::shared_ptr<SpirvCache> CacheForLocked(const std::string& key);

    mutable std::mutex mutex_;
    std::filesystem::path cacheDirectory_;
    std::vector<std::pair<const PassShaderArtifact*, std::uint64_t>> registeredArtifacts_;
    std::map<std::string, std::shared_ptr<SpirvCache>> caches_;
    PrebuiltProvider prebuiltProvider_;
    SourceEdit sourceEdit_;
    std::uint64_t builtinHits_ = 0;
    std::uint64_t titleHits_ = 0;
};

}  // namespace Fast::Renderer

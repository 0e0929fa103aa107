/*
 * Finds the SPIR-V of a pass shader by trying the built-in artifacts, the registered tables, the
 * title's provider and finally a cache that can compile. The source edit runs before these
 * lookups, so they match against the edited text. One mutex guards the settings, counters and
 * cache map; it is released around the edit, the provider and the compilation.
 */
#include "fast/spirv/cached_pass_shader_compiler.h"

#include <algorithm>
#include <cstdio>

#include "fast/spirv/pass_shader_artifacts.h"
#include "fast/spirv/shaderc_compiler_contract.h"

namespace Fast::Renderer {
namespace {

// Target, optimisation and entry point of pass compilation, then every define length-prefixed so
// that no two define lists share a key.
std::string PassKey(const ShaderDefines& defines) {
    // Becomes part of the cache's contract, so it has to change whenever these compile settings
    // do.
    std::string key = "/pass-vulkan1.2/performance/main/v1";
    for (const auto& [name, value] : defines) {
        // Define A with value 12 adds "/1:A/2:12", while A1 with value 2 adds "/2:A1/1:2"; without
        // the lengths and separators both would read A12.
        key += "/" + std::to_string(name.size()) + ":" + name + "/" + std::to_string(value.size()) + ":" + value;
    }
    return key;
}

}  // namespace

// Caches already made are bound to the old directory, so they are dropped and made again on
// demand. Registered tables, the provider and the source edit stay.
void CachedPassShaderCompiler::Configure(std::filesystem::path directory) {
    const std::lock_guard lock(mutex_);
    cacheDirectory_ = std::move(directory);
    caches_.clear();
    builtinHits_ = 0;
    titleHits_ = 0;
}

// Resolve does not ask this; its lookups run either way.
bool CachedPassShaderCompiler::Enabled() const {
    const std::lock_guard lock(mutex_);
    return !cacheDirectory_.empty() && !ShadercCompilerContract().empty();
}

// Keeps the pointer and size, not a copy, so the artifacts have to outlive their use here. A table
// is recognised by its address alone: registering the same address again with another size changes
// nothing.
void CachedPassShaderCompiler::AddArtifacts(std::span<const PassShaderArtifact> artifacts) {
    if (artifacts.empty()) return;
    const std::lock_guard lock(mutex_);
    const bool known = std::any_of(registeredArtifacts_.begin(), registeredArtifacts_.end(),
                                   [&artifacts](const auto& table) { return table.first == artifacts.data(); });
    if (!known) registeredArtifacts_.emplace_back(artifacts.data(), artifacts.size());
}

// An empty provider removes that step from Resolve.
void CachedPassShaderCompiler::SetPrebuiltProvider(PrebuiltProvider provider) {
    const std::lock_guard lock(mutex_);
    prebuiltProvider_ = std::move(provider);
}

void CachedPassShaderCompiler::SetSourceEdit(SourceEdit edit) {
    const std::lock_guard lock(mutex_);
    sourceEdit_ = std::move(edit);
}

std::vector<std::uint32_t> CachedPassShaderCompiler::Resolve(std::string_view source, SpirvStage stage,
                                                             const char* name, const ShaderDefines& defines) {
    SourceEdit edit;
    {
        const std::lock_guard lock(mutex_);
        // Copied so that the edit runs without the lock: it may then call back into this object,
        // and a slow edit does not hold up other threads.
        edit = sourceEdit_;
    }
    // Owns the text that glsl views below, so it has to stay alive until Resolve returns.
    const std::string edited = edit ? edit(name != nullptr ? name : "", source) : std::string();
    const std::string_view glsl = edit ? std::string_view(edited) : source;
    std::span<const std::uint32_t> precompiled =
        FindBuiltinPassShaderSpirv(glsl, stage, defines, kRenderPassShaderVariant);
    PrebuiltProvider provider;
    {
        const std::lock_guard lock(mutex_);
        // An empty span means not found, so a built-in match skips the loop and the first matching
        // table ends it.
        for (auto table = registeredArtifacts_.begin(); precompiled.empty() && table != registeredArtifacts_.end();
             ++table) {
            precompiled = FindPassShaderArtifact({table->first, static_cast<std::size_t>(table->second)}, glsl, stage,
                                                 defines, kRenderPassShaderVariant);
        }
        if (!precompiled.empty()) {
            // Counts matches in the registered tables as well as in the built-in ones.
            ++builtinHits_;
            return {precompiled.begin(), precompiled.end()};
        }
        // The title's pack holds sources only as the program generates them, without defines.
        if (defines.empty()) provider = prebuiltProvider_;
    }
    if (provider) {
        const std::span<const std::uint32_t> prebuilt = provider(glsl, stage);
        if (!prebuilt.empty()) {
            {
                const std::lock_guard lock(mutex_);
                ++titleHits_;
            }
            return {prebuilt.begin(), prebuilt.end()};
        }
    }

    // Printed before the cache is asked, so a shader the cache already holds is reported too.
    std::fprintf(stderr, "CORVANE_PASS_ARTIFACT_MISS name=%s stage=%d defines=%zu\n", name != nullptr ? name : "",
                 static_cast<int>(stage), defines.size());
    // Shared ownership keeps the cache alive if Configure clears the map while this call is still
    // compiling.
    std::shared_ptr<SpirvCache> cache;
    {
        const std::lock_guard lock(mutex_);
        // Only the map lookup needs the lock; the compilation below runs without it.
        cache = CacheForLocked(PassKey(defines));
    }
    return cache->Resolve(glsl, stage, [&] { return CompilePassShaderSpirv(glsl, stage, name, defines); });
}

// Sums the caches made since the last Configure. Shaders found precompiled do not reach a cache
// and are counted by BuiltinHits and TitleHits instead.
SpirvCacheStats CachedPassShaderCompiler::Stats() const {
    SpirvCacheStats total;
    const std::lock_guard lock(mutex_);
    for (const auto& [key, cache] : caches_) {
        const SpirvCacheStats stats = cache->Stats();
        total.requests += stats.requests;
        total.hits += stats.hits;
        total.misses += stats.misses;
        total.rejected += stats.rejected;
        total.compiled += stats.compiled;
        total.compileFailed += stats.compileFailed;
        total.writes += stats.writes;
        total.writeFailed += stats.writeFailed;
        total.compileNanoseconds += stats.compileNanoseconds;
        total.readNanoseconds += stats.readNanoseconds;
        total.writeNanoseconds += stats.writeNanoseconds;
    }
    return total;
}

std::uint64_t CachedPassShaderCompiler::BuiltinHits() const {
    const std::lock_guard lock(mutex_);
    return builtinHits_;
}

std::uint64_t CachedPassShaderCompiler::TitleHits() const {
    const std::lock_guard lock(mutex_);
    return titleHits_;
}

// The caller holds mutex_, so no other thread sees the null pointer try_emplace inserts before it
// is filled.
std::shared_ptr<SpirvCache> CachedPassShaderCompiler::CacheForLocked(const std::string& key) {
    auto [entry, created] = caches_.try_emplace(key);
    if (created) {
        entry->second = std::make_shared<SpirvCache>();
        const std::string& contract = ShadercCompilerContract();
        // The key is appended only to a non-empty compiler contract; otherwise the cache is given
        // an empty one, since the key alone says nothing about the compiler.
        entry->second->Configure(cacheDirectory_, contract.empty() ? std::string() : contract + key);
    }
    return entry->second;
}

}  // namespace Fast::Renderer

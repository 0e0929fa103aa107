/*
 * Sets up and reports the shader stores of the Vulkan backend from environment variables. The
 * configuring half points the SPIR-V caches at their directory, empties the pack, inventories,
 * manifest and counters, then loads whatever files the variables name and throws when a named file
 * cannot be used. The finishing half writes the recorded inventories and prints counter lines to
 * stderr. Flags in the shader stores link the two: configuring clears three of them, and a report
 * that has been printed sets its own, so a repeated finish does not print it twice.
 */
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_tables.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_preparation_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "fast/pica/pica_preparation_queue.h"
#include "fast/spirv/shaderc_compiler.h"
#include "fast/spirv/shaderc_compiler_contract.h"
#include "fast/tavro/shaders/stores/pica_fragment_artifact_tables.h"

namespace Fast {
namespace {

// On only for exactly "1": "true", "01" and "1 " leave it off.
bool FlagSet(const char* name) {
    // An unset variable gives a null pointer, which must be ruled out before strcmp reads it.
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// A variable that is set but empty counts as absent.
const char* PathVariable(const char* name) {
    // The returned text still belongs to the environment, so callers must not free it and should
    // use it before the environment changes.
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// The count becomes a double before the division so that fractions survive: 2500000 ns gives 2.5,
// where integer division would give 2.
double Milliseconds(std::uint64_t nanoseconds) { return static_cast<double>(nanoseconds) / 1000000.0; }

// uint64_t is unsigned long on some platforms and unsigned long long on others; the cast makes
// each printf argument match %llu on both.
unsigned long long Ull(std::uint64_t value) { return static_cast<unsigned long long>(value); }

}  // namespace

// Order matters here: caches first, then the reset of earlier state, then the flags, then the
// files, and last the check that needs to know which files were loaded. A bad setting leaves by
// exception, so a caller that catches it holds a partly configured backend: the stores are already
// cleared, and files named earlier in the sequence stay loaded.
void GfxRenderingAPIVulkan::ConfigureNativePicaAotShaders() {
    VulkanShaderStores& stores = *mShaderStores;
    // VulkanShaderCacheDirectory throws on a relative override, so such a setting stops
    // configuration before any store is cleared. The compiler contract is handed over beside the
    // directory because stored SPIR-V depends on the compiler as well as on the source.
    stores.mSpirvCache.Configure(VulkanShaderCacheDirectory(), Renderer::ShadercCompilerContract());

    // The pass compiler keeps its own cache and counters, which is why the finish step reports it
    // separately from mSpirvCache. The provider installed below captures this backend by pointer,
    // so the compiler must not call it once the backend is gone.
    Renderer::CachedPassShaderCompiler& passes = mNriInterop.shaderCompiler;
    passes.Configure(VulkanShaderCacheDirectory());
    passes.AddArtifacts(Tavro::CasterFragmentArtifacts());
    // Render passes made from here on may find their fragment programs in the ahead-of-time pack.
    passes.SetPrebuiltProvider(
        [this](std::string_view glsl, Renderer::SpirvStage stage) { return ServeAotPassShader(glsl, stage); });

    // Cleared so that the next finish prints the cache statistics again.
    stores.mStatisticsPrinted = false;
    // A missing cache costs reuse between runs but is not an error, so configuration carries on
    // after the warning.
    if (!stores.mSpirvCache.Enabled()) {
        SPDLOG_WARN("SPIR-V disk reuse disabled: cache directory or compiler identity unavailable");
    }

    // Emptied first, because a variable that is no longer set skips its load below, and an earlier
    // pack, inventory or manifest would otherwise stay active.
    stores.mAotShaderPack.Clear();
    stores.mEffectiveShaderInventory.Clear();
    mPicaPipelines->mNativePicaPipelineInventory.Clear();
    mPicaPipelines->mNativePicaPipelineManifest.Clear();
    mPicaPipelines->mNativePicaPrewarmedProfiles.clear();

    // No shader work may run while the key sets and counters start over.
    JoinStartupPreparation();
    // The queue is optional; without one, joining the startup preparation is all the waiting there
    // is.
    if (mPreparation->mPreparationQueue != nullptr) mPreparation->mPreparationQueue->Drain();

    {
        // The key sets are plain containers guarded by this mutex, while the hit and miss counters
        // below are reset one by one with exchange, whose returned old values are not needed.
        const std::lock_guard lock(stores.mShaderResolutionMutex);
        stores.mAotMissKeys.clear();
        stores.mAotHitKeys.clear();
    }
    stores.mAotHits.exchange(0);
    stores.mBuiltinFragmentHits.exchange(0);
    stores.mBuiltinVertexHits.exchange(0);
    mPicaDraw->mNativePicaDrawProgramCounters.prebuilt_vertex_hits.exchange(0);
    stores.mAotMisses.exchange(0);
    // These two flags hold back repeated reports in the finish step; clearing them lets the counts
    // gathered from here on be printed once more.
    stores.mResolutionReported = false;
    stores.mPrewarmReported = false;
    mPicaPipelines->mNativePicaPrewarm = {};

    // Must be read before the pack is looked up, since the branch for a missing pack depends on
    // it. AdoptNativePicaProgram also passes this flag on later.
    stores.mAotStrict = FlagSet("TAVRO_PICA_AOT_SHADER_STRICT");
    // Only the wish is stored here; whether the files it needs are present can be judged at the
    // end, once both have had their chance to load.
    mPicaPipelines->mNativePicaPrewarmEnabled = FlagSet("TAVRO_PICA_PIPELINE_PREWARM");

    // One string serves every load below; it is read only after a call has reported failure, so
    // text left from an earlier call does not matter.
    std::string error;
    // Three outcomes: a usable path loads the pack, a path that fails to load throws, and no path
    // is accepted unless strict mode is on. With the strict variable at "1" and the pack variable
    // unset or empty, the else branch throws.
    if (const char* path = PathVariable("TAVRO_PICA_AOT_SHADER_PACK")) {
        if (!stores.mAotShaderPack.Load(path, &error)) {
            throw std::runtime_error("could not load native PICA AOT shader pack: " + error);
        }
        SPDLOG_INFO("Native PICA AOT shader pack loaded: {} entries, schema {}, {}", stores.mAotShaderPack.EntryCount(),
                    stores.mAotShaderPack.DescriptorSchemaVersion(), stores.mAotShaderPack.Path().string());
    } else if (stores.mAotStrict) {
        throw std::runtime_error("TAVRO_PICA_AOT_SHADER_STRICT requires TAVRO_PICA_AOT_SHADER_PACK");
    }

    if (const char* path = PathVariable("TAVRO_PICA_EFFECTIVE_SHADER_INVENTORY")) {
        // A recording that was asked for but cannot be set up stops the start, whereas a failure
        // to write it at the end only logs a warning.
        if (!stores.mEffectiveShaderInventory.Configure(path, &error)) {
            throw std::runtime_error("could not configure native PICA shader inventory: " + error);
        }
        SPDLOG_INFO("Native PICA effective shader inventory enabled: {}",
                    stores.mEffectiveShaderInventory.Path().string());
    }

    if (const char* path = PathVariable("TAVRO_PICA_VARIANT_REQUESTS")) {
        if (!stores.mVariantRequests.Configure(path, &error)) {
            throw std::runtime_error("could not configure native PICA variant requests: " + error);
        }
        SPDLOG_INFO("Native PICA variant request recording enabled: {}", path);
    }

    Tavro::PicaGraphicsPipelineInventory& inventory = mPicaPipelines->mNativePicaPipelineInventory;
    if (const char* path = PathVariable("TAVRO_PICA_PIPELINE_INVENTORY")) {
        if (!inventory.Configure(path, &error)) {
            throw std::runtime_error("could not configure native PICA pipeline inventory: " + error);
        }
        SPDLOG_INFO("Native PICA pipeline inventory enabled: {}", inventory.Path().string());
    }

    // The manifest is held by reference because the prewarm check at the end looks at it even when
    // no path was given.
    Tavro::PicaGraphicsPipelineManifest& manifest = mPicaPipelines->mNativePicaPipelineManifest;
    if (const char* path = PathVariable("TAVRO_PICA_PIPELINE_MANIFEST")) {
        if (!manifest.Load(path, &error)) {
            throw std::runtime_error("could not load native PICA pipeline manifest: " + error);
        }
        // Manifest entries and pack entries have to describe descriptors alike to be used
        // together. The comparison needs both files, so a manifest without a pack passes here; it
        // relies on the pack having been loaded further up.
        if (stores.mAotShaderPack.Loaded() &&
            manifest.DescriptorSchemaVersion() != stores.mAotShaderPack.DescriptorSchemaVersion()) {
            throw std::runtime_error(
                "native PICA pipeline manifest and AOT shader pack use different descriptor schemas");
        }
        SPDLOG_INFO("Native PICA pipeline manifest loaded: {} entries, schema {}, {}", manifest.Entries().size(),
                    manifest.DescriptorSchemaVersion(), manifest.Path().string());
    }

    // Prewarming takes the list of pipelines from the manifest and the programs from the pack, so
    // one without the other is refused at once. For example, prewarm at "1" with a manifest but no
    // pack throws here, while the same manifest with prewarm off is accepted.
    if (mPicaPipelines->mNativePicaPrewarmEnabled && (!manifest.Loaded() || !stores.mAotShaderPack.Loaded())) {
        throw std::runtime_error(
            "TAVRO_PICA_PIPELINE_PREWARM requires both a pipeline manifest and an AOT shader pack");
    }
}

// Prints each report once and closes the inventories. The reports have separate flags, so one that
// had nothing to say in an earlier call can still appear in a later one. Failures to write an
// inventory are logged and do not throw, so the reports after them still come out.
void GfxRenderingAPIVulkan::FinishNativePicaAotShaders() {
    VulkanShaderStores& stores = *mShaderStores;
    // Statistics are taken as values up front, so the test below and the printed lines work from
    // the same numbers even if work goes on meanwhile.
    const Renderer::SpirvCacheStats disk = stores.mSpirvCache.Stats();
    const Renderer::CachedPassShaderCompiler& passes = mNriInterop.shaderCompiler;
    const Renderer::SpirvCacheStats pass = passes.Stats();
    const std::uint64_t passArtifactHits = passes.BuiltinHits();
    const std::uint64_t passProviderHits = passes.TitleHits();
    const bool packLoaded = stores.mAotShaderPack.Loaded();

    // Nothing is printed, and the flag stays clear, while there were no requests or hits and no
    // pack. A loaded pack is enough to print even when all counts are zero, which shows that the
    // pack was there but unused.
    if (!stores.mStatisticsPrinted &&
        (disk.requests != 0 || pass.requests != 0 || passArtifactHits != 0 || passProviderHits != 0 || packLoaded)) {
        // The key=value lines on stderr have fixed names and order; keep them stable for whatever
        // reads them, and keep the arguments in the order of the format.
        std::fprintf(stderr, "CORVANE_BUILTIN_PASS_ARTIFACTS hits=%llu title_hits=%llu\n", Ull(passArtifactHits),
                     Ull(passProviderHits));
        std::fprintf(stderr,
                     "CORVANE_PASS_SHADER_CACHE requests=%llu hits=%llu compiled=%llu compile_failed=%llu writes=%llu "
                     "write_failed=%llu compile_ms=%.3f enabled=%d\n",
                     Ull(pass.requests), Ull(pass.hits), Ull(pass.compiled), Ull(pass.compileFailed), Ull(pass.writes),
                     Ull(pass.writeFailed), Milliseconds(pass.compileNanoseconds), passes.Enabled() ? 1 : 0);
        std::fprintf(stderr,
                     "CORVANE_SPIRV_CACHE requests=%llu hits=%llu misses=%llu rejected=%llu compiled=%llu "
                     "compile_failed=%llu writes=%llu write_failed=%llu compile_ms=%.3f read_ms=%.3f write_ms=%.3f "
                     "enabled=%d\n",
                     Ull(disk.requests), Ull(disk.hits), Ull(disk.misses), Ull(disk.rejected), Ull(disk.compiled),
                     Ull(disk.compileFailed), Ull(disk.writes), Ull(disk.writeFailed),
                     Milliseconds(disk.compileNanoseconds), Milliseconds(disk.readNanoseconds),
                     Milliseconds(disk.writeNanoseconds), stores.mSpirvCache.Enabled() ? 1 : 0);
        // This audit comes from a free function rather than from either cache, so its calls need
        // not equal the sum of the two compiled counts.
        const Renderer::ShadercCompilationCounters audit = Renderer::ShadercCompilationAudit();
        std::fprintf(stderr, "CORVANE_SHADERC_AUDIT calls=%llu compile_ms=%.3f\n", Ull(audit.calls),
                     Milliseconds(audit.nanoseconds));
        stores.mStatisticsPrinted = true;
    }

    std::string error;
    Tavro::PicaEffectiveShaderInventory& shaders = stores.mEffectiveShaderInventory;
    if (shaders.Enabled()) {
        // The entry count and path are read after Finish has succeeded, so they describe the file
        // as written.
        if (shaders.Finish(&error)) {
            SPDLOG_INFO("Native PICA effective shader inventory wrote {} modules to {}", shaders.EntryCount(),
                        shaders.Path().string());
            std::fprintf(stderr, "TAVRO_PICA_EFFECTIVE_SHADER_INVENTORY modules=%zu path=%s\n", shaders.EntryCount(),
                         shaders.Path().string().c_str());
        } else {
            SPDLOG_WARN("Native PICA shader inventory was not written: {}", error);
        }
    }
    Tavro::PicaGraphicsPipelineInventory& pipelines = mPicaPipelines->mNativePicaPipelineInventory;
    if (pipelines.Enabled()) {
        if (pipelines.Finish(&error)) {
            SPDLOG_INFO("Native PICA pipeline inventory wrote {} pipelines to {}", pipelines.EntryCount(),
                        pipelines.Path().string());
            std::fprintf(stderr, "TAVRO_PICA_PIPELINE_INVENTORY pipelines=%zu path=%s\n", pipelines.EntryCount(),
                         pipelines.Path().string().c_str());
        } else {
            SPDLOG_WARN("Native PICA pipeline inventory was not written: {}", error);
        }
    }

    // Depends on the prewarm flag alone, so an enabled prewarm that made nothing still reports its
    // zeros.
    if (mPicaPipelines->mNativePicaPrewarmEnabled && !stores.mPrewarmReported) {
        const VulkanPicaPrewarmCounters& prewarm = mPicaPipelines->mNativePicaPrewarm;
        SPDLOG_INFO("Native PICA pipeline prewarm: {} created, {} reused, {} skipped", prewarm.created, prewarm.reused,
                    prewarm.skipped);
        std::fprintf(stderr, "TAVRO_PICA_PIPELINE_PREWARM created=%llu reused=%llu skipped=%llu profiles=%zu\n",
                     Ull(prewarm.created), Ull(prewarm.reused), Ull(prewarm.skipped),
                     mPicaPipelines->mNativePicaPrewarmedProfiles.size());
        stores.mPrewarmReported = true;
    }

    // Each counter is loaded once, so the log line and the stderr line below show the same
    // numbers.
    const std::uint64_t aotHits = stores.mAotHits.load();
    const std::uint64_t aotMisses = stores.mAotMisses.load();
    const std::uint64_t fragmentHits = stores.mBuiltinFragmentHits.load();
    // Vertex programs come built in only with the title's artifacts, which the draw path counts.
    const std::uint64_t vertexHits =
        stores.mBuiltinVertexHits.load() + mPicaDraw->mNativePicaDrawProgramCounters.prebuilt_vertex_hits.load();
    // As with the cache statistics, a loaded pack forces the report even if no shader was
    // resolved, while a run without pack, hits or misses leaves the flag clear.
    if (!stores.mResolutionReported &&
        (vertexHits != 0 || fragmentHits != 0 || aotHits != 0 || aotMisses != 0 || packLoaded)) {
        SPDLOG_INFO("Native PICA AOT shader resolution: {} hits, {} misses", aotHits, aotMisses);
        std::size_t uniqueMisses = 0;
        std::size_t uniqueHits = 0;
        {
            // Held just for reading the two sizes, so threads resolving shaders do not wait for
            // the printing. The unique counts say how many different keys lie behind the totals:
            // one key missed 50 times adds 50 to misses and 1 to unique_misses.
            const std::lock_guard lock(stores.mShaderResolutionMutex);
            uniqueMisses = stores.mAotMissKeys.size();
            uniqueHits = stores.mAotHitKeys.size();
        }
        std::fprintf(stderr,
                     "TAVRO_PICA_AOT_SHADER_RESOLUTION hits=%llu misses=%llu strict=%u entries=%zu unique_hits=%zu "
                     "unique_misses=%zu\n",
                     Ull(aotHits), Ull(aotMisses), stores.mAotStrict ? 1u : 0u, stores.mAotShaderPack.EntryCount(),
                     uniqueHits, uniqueMisses);
        stores.mResolutionReported = true;
        // The size of the built-in fragment set across the three artifact tables, printed beside
        // the hits to show how many modules were on offer.
        const std::size_t modules = Renderer3ds::NativeFragmentArtifacts().size() +
                                    Tavro::TemporalFragmentArtifacts().size() + Tavro::ToonFragmentArtifacts().size();
        std::fprintf(stderr, "CORVANE_NATIVE_FRAGMENT_ARTIFACTS hits=%llu modules=%zu\n", Ull(fragmentHits), modules);
        std::fprintf(stderr, "CORVANE_NATIVE_VERTEX_ARTIFACTS hits=%llu\n", Ull(vertexHits));
        std::fprintf(stderr, "CORVANE_NATIVE_PROGRAM_OWNERS canonical=%zu instrumented=%zu uber=%zu\n",
                     stores.mNativePicaPrograms.canonical.size(), stores.mNativePicaPrograms.instrumented.size(),
                     stores.mUberPrograms.programs.size());
    }

    // Without a queue there is no background preparation to describe, and the flag stays clear. It
    // is set before printing and is separate from the other report flags.
    if (mPreparation->mPreparationQueue != nullptr && !stores.mHybridPrinted) {
        stores.mHybridPrinted = true;
        const Renderer3ds::NriPicaPipelineStatistics bridge =
            mPicaPipelines->mNriPicaPipelineBridge.PipelineStatistics();
        // Read once for the line below. Jobs still waiting are counted as they stand, since
        // nothing here drains the queue.
        const std::uint64_t pending = mPreparation->mPreparationQueue->Pending();
        // Completion times are the draw thread's waits for program jobs; completed draws are the draws
        // that waited for their own pipeline.
        const NativePicaPipelineCounters& draws = mPicaDraw->mNativePicaDrawPipelineCounters;
        // Indexed by reason; the line below prints slots 0 to 5 separated by slashes, so a reason
        // is known by its position. A change to the reasons needs the format and the arguments
        // changed together.
        const std::array<std::uint64_t, kNativePicaUberReasons>& unavailable = draws.uber_unavailable_draws;
        // Completions are worked out as created plus failed: 7 created and 1 failed print as
        // pipeline_completions=8. The four uber_effects values are decision slots 0 to 3 in the
        // order surface, pbr, relief, toon.
        std::fprintf(stderr,
                     "CORVANE_HYBRID_PREPARATION specialized_draws=%llu uber_draws=%llu completed_draws=%llu "
                     "complete_ms=%.3f max_complete_ms=%.3f program_tasks=%llu uber_programs=%llu "
                     "uber_unavailable=%llu/%llu/%llu/%llu/%llu/%llu pipeline_tasks=%llu pipeline_created=%llu "
                     "pipeline_completions=%llu pending=%zu uber_acquire_ms=%.3f max_uber_acquire_ms=%.3f "
                     "uber_effects=surface:%llu,pbr:%llu,relief:%llu,toon:%llu\n",
                     Ull(draws.specialised_draws), Ull(draws.uber_draws), Ull(draws.blocking_draws),
                     stores.mNativePicaProgramWaits.total_ms, stores.mNativePicaProgramWaits.max_ms,
                     Ull(mPicaDraw->mNativePicaDrawProgramCounters.queued_preparations), Ull(stores.mUberPrograms.made),
                     Ull(unavailable[0]), Ull(unavailable[1]), Ull(unavailable[2]), Ull(unavailable[3]),
                     Ull(unavailable[4]), Ull(unavailable[5]), Ull(bridge.creation_attempts), Ull(bridge.created),
                     Ull(bridge.created + bridge.creation_failures), static_cast<std::size_t>(pending),
                     draws.uber_total_ms, draws.uber_max_ms, Ull(draws.uber_decision_draws[0]),
                     Ull(draws.uber_decision_draws[1]), Ull(draws.uber_decision_draws[2]),
                     Ull(draws.uber_decision_draws[3]));
    }
}

}  // namespace Fast

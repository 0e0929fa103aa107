#pragma once

// Native PICA programs: the GPU side of one generated shader pair. The preparation job turns GLSL into
// SPIR-V (vertex program, render-interface form of the fragment program), on a preparation worker when
// there is a queue; adoption takes its results into the program on the draw thread; Vulkan modules are
// made only when a plain Vulkan pipeline needs them. The renderer forwards its members of the same names
// here with its resolver, module functions and counters.

#include <vulkan/vulkan_core.h>

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "fast/pica/pica_preparation_queue.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_stage.h"
#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_output_layout.h"

namespace Fast::Tavro {
class PicaEffectiveShaderInventory;
}

namespace Fast::Renderer3ds {

struct PicaDrawView;

// The key of a program table, compared member by member in this order; the layout by its bytes.
template <typename OutputLayout>
struct PicaShaderModuleIdentity {
    static_assert(std::is_trivially_copyable_v<OutputLayout>);

    Tavro::PicaAotShaderSourceIdentity vertex_source;
    Tavro::PicaAotShaderSourceIdentity fragment_source;
    std::uint32_t descriptor_schema = 0;
    bool nri_bridge_available = false;  // the bridge was available when the program was made
    OutputLayout output_layout{};

    friend bool operator==(const PicaShaderModuleIdentity&, const PicaShaderModuleIdentity&) = default;
    friend bool operator<(const PicaShaderModuleIdentity& left, const PicaShaderModuleIdentity& right) {
        return left.Tied() < right.Tied();
    }

private:
    auto Tied() const {
        return std::tuple(vertex_source.hash_a, vertex_source.hash_b, vertex_source.source_length,
                          fragment_source.hash_a, fragment_source.hash_b, fragment_source.source_length,
                          descriptor_schema, nri_bridge_available,
                          std::bit_cast<std::array<std::uint8_t, sizeof(OutputLayout)>>(output_layout));
    }
};

using NativePicaProgramKey = PicaShaderModuleIdentity<Tavro::PicaFragmentInstrumentationOutputLayout>;

// Why an always-available (uber) program cannot serve a draw.
enum class NativePicaUberUnavailable : std::uint8_t {
    NotPaired = 0,             // no uber program was paired with the draw
    NoVertexArtifact = 1,      // no vertex artifact matches the effective vertex source
    NoFragmentArtifact = 2,    // the render-interface text was made but no table entry matches it
    NoNriFragmentText = 3,     // the render-interface text could not be made
    PipelineNotReady = 4,      // the program exists but its owned pipeline is not ready
    EffectsNotServed = 5,      // the effect decisions cannot be served by an uber program
};

// Shared between the draw thread and the job. The job writes only the outputs, and only until it has
// finished; adoption reads them only after that.
struct NativePicaProgramPreparation {
    std::string vertex_text;    // "!" once the vertex stage failed
    std::string fragment_text;  // set only with prepare_nri_fragment
    std::string label;          // "native_pica_<vertex key>_<fragment key>"
    bool prepare_vertex = false;
    bool prepare_nri_fragment = false;
    std::uint32_t descriptor_schema = 0;  // for the inventory, as the next three
    std::uint64_t canonical_pipeline_id = 0;
    std::uint64_t fragment_shader_key = 0;
    std::uint64_t settings_revision = 0;

    std::vector<std::uint32_t> vertex_spirv;
    std::vector<std::uint32_t> nri_fragment_spirv;
    std::string nri_fragment_text;
    bool nri_fragment_available = false;
    std::string nri_unavailable_reason;
    std::string error;  // message of the first exception the job caught

    std::shared_ptr<PicaPreparationTask> task;  // null when the job ran inline
    // The queue that made `task`, and whether the job has run; both set by
    // SubmitNativePicaProgramPreparation.
    PicaPreparationQueue* queue = nullptr;
    std::atomic<bool> finished{false};
};

struct NativePicaShaderProgram {
    VkShaderModule vertex_module = VK_NULL_HANDLE;
    VkShaderModule fragment_module = VK_NULL_HANDLE;  // of the draw's plain fragment program
    std::uint64_t fragment_module_outputs = ~std::uint64_t{0};  // its output locations, all until read
    std::vector<std::uint32_t> vertex_spirv;
    std::vector<std::uint32_t> nri_fragment_spirv;
    // The output locations last read from nri_fragment_spirv, with the words they were read from: a
    // draw compares the words instead of parsing them again.
    std::vector<std::uint32_t> nri_fragment_read_words;
    std::uint64_t nri_fragment_read_outputs = 0;
    bool nri_fragment_read_valid = false;
    Tavro::PicaAotShaderSourceIdentity vertex_source;
    Tavro::PicaAotShaderSourceIdentity fragment_source;
    Tavro::PicaAotShaderSourceIdentity nri_fragment_source;  // set on adoption
    Tavro::PicaFragmentInstrumentationOutputLayout output_layout;
    bool nri_fragment_available = false;
    std::shared_ptr<NativePicaProgramPreparation> preparation;  // pending job, cleared on adoption
    bool available = true;
    NativePicaUberUnavailable unavailable_reason = NativePicaUberUnavailable::NotPaired;
    bool uber = false;
    // bit i: writes colour attachment i; bit 0 always. An uber effect program's effect bits.
    std::uint8_t guide_writes = 0xFF;
    bool words_ready = false;        // both word vectors hold the program (uber programs)
    bool uses_uber_effects = false;  // the fragment words are the uber effect program's
    std::shared_ptr<void> nri_object;  // the render-interface side's own object; empty until it makes one
};

// The draw keys an uber program is kept under besides its identity: the view's canonical vertex
// program and the state keys of its generated vertex and fragment programs.
using NativePicaUberDrawKeys = std::array<std::uint64_t, 3>;

struct NativePicaUberProgramKey {
    NativePicaProgramKey identity;  // with the flag member set
    NativePicaUberDrawKeys draw_keys{};

    friend bool operator<(const NativePicaUberProgramKey& left, const NativePicaUberProgramKey& right) {
        if (left.identity < right.identity) return true;
        if (right.identity < left.identity) return false;
        return left.draw_keys < right.draw_keys;
    }
};

// The fragment program built for effect draws of one key and switch byte.
struct UberSupersetArtifact {
    std::span<const std::uint32_t> words;  // into the uber fragment table; empty when none matched
    Tavro::PicaAotShaderSourceIdentity identity;  // of the render-interface text
    bool made = false;                            // the render-interface text could be made
};

// Every resolved key, available or not, kept for the renderer's lifetime; draw thread only.
struct NativePicaUberPrograms {
    std::map<NativePicaUberProgramKey, NativePicaShaderProgram> programs;
    std::map<std::pair<NativePicaUberDrawKeys, std::uint8_t>, UberSupersetArtifact> effect_fragments;
    std::uint64_t made = 0;  // available programs made
};

// A program with the initial values, its identities and layout taken from the key.
NativePicaShaderProgram MakeNativePicaShaderProgram(const NativePicaProgramKey& key);

using NativePicaProgramTable = std::map<NativePicaProgramKey, NativePicaShaderProgram>;

// Programs are made on first use and then serve every draw with the same key; map nodes keep them in place.
struct NativePicaProgramTables {
    NativePicaProgramTable canonical;     // shader domain 0
    NativePicaProgramTable instrumented;  // every other domain

    NativePicaProgramTable& ForDomain(std::uint8_t domain) { return domain == 0 ? canonical : instrumented; }
};

// The renderer's SPIR-V resolution (built-in tables, ahead-of-time pack, compilation); throws
// std::exception when no module can be had. Must be safe on several workers at once.
using NativePicaShaderResolver = std::function<std::vector<std::uint32_t>(
    std::string_view text, Tavro::PicaAotShaderStage stage, bool compileAsVertex, const char* name)>;

// The job: vertex SPIR-V, then the render-interface form of the fragment program and its SPIR-V. Every
// std::exception of either stage is recorded in the preparation, never thrown.
void PrepareNativePicaProgram(NativePicaProgramPreparation& preparation, const NativePicaShaderResolver& resolve);

// Queues the job on `queue` (which then must outlive the task), keeping the preparation alive until it has
// run, or runs it here when `queue` is null.
void SubmitNativePicaProgramPreparation(const std::shared_ptr<NativePicaProgramPreparation>& preparation,
                                        PicaPreparationQueue* queue, NativePicaShaderResolver resolve);

// Milliseconds the draw thread spent waiting for preparation jobs.
struct NativePicaProgramWaits {
    double total_ms = 0.0;
    double max_ms = 0.0;
};

struct NativePicaAdoptionContext {
    Tavro::PicaEffectiveShaderInventory* inventory = nullptr;  // observes render-interface texts; may be null
    bool aot_strict = false;  // a render-interface text that failed to resolve is fatal
    NativePicaProgramWaits* waits = nullptr;  // may be null
};

// Takes the job's results into the program; false only when the job is pending and `wait` is false. With
// `wait` a queued job runs on this thread. A failed vertex stage throws std::runtime_error with the job's
// message on this and every later adoption: the program keeps its finished preparation and is never
// prepared again.
bool AdoptNativePicaProgram(NativePicaShaderProgram& program, bool wait, const NativePicaAdoptionContext& context);

// Vulkan module creation for plain pipelines. `create` throws when it cannot make a module.
struct NativePicaModuleFunctions {
    std::function<VkShaderModule(std::span<const std::uint32_t>)> create;
    std::function<void(VkShaderModule)> destroy;
};

// Makes both modules the first time (the vertex module from the program's SPIR-V, the fragment module
// from the draw's plain fragment text) and counts the pair in `pairsCreated`; later calls do nothing.
// Throws std::logic_error "partial native PICA Vulkan shader ownership" when only one module exists, and
// passes on a resolution or creation failure, keeping no module.
void EnsureNativePicaVulkanShaderModules(const PicaDrawView& view, NativePicaShaderProgram& program,
                                         const NativePicaShaderResolver& resolve,
                                         const NativePicaModuleFunctions& modules, std::uint64_t& pairsCreated);

}  // namespace Fast::Renderer3ds

/*
 * Turns PICA shader texts into SPIR-V, on a queue or inline, and then into Vulkan shader modules.
 * A preparation object carries the texts to the job and the results back; its finished flag,
 * stored with release and loaded with acquire, hands them between threads. Adoption moves the
 * results into the program, and module creation follows, as it needs the adopted vertex SPIR-V. A
 * vertex failure makes adoption throw, while a failed NRI fragment normally costs only that
 * variant.
 */
#include "fast/backends/vulkan_pica/gfx_vulkan_pica_programs.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#include "fast/records/pica_draw_view.h"
#include "fast/spirv/spirv_stage_interface.h"
#include "fast/tavro/shaders/stores/pica_effective_shader_inventory.h"
#include "fast/tavro/shaders/variants/pica_nri_fragment_shader_variant.h"

namespace Fast::Renderer3ds {

namespace {

// Replaces the vertex text once its compilation failed; AdoptNativePicaProgram recognises the
// failure by it.
constexpr std::string_view kFailedVertexText = "!";

// The shadow textures effects splice into fragment programs drawn through the bridge.
constexpr PicaNriFragmentShaderExtensions kShadowExtensions{"pica_vsm_atlas", "pica_point_shadow_atlas",
                                                            "pica_contact_shadow"};

void RecordWait(NativePicaProgramWaits* waits, std::chrono::steady_clock::duration elapsed) {
    if (waits == nullptr) return;
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    waits->total_ms += ms;
    waits->max_ms = std::max(waits->max_ms, ms);
}

}  // namespace

// Copies the key's sources and layout only; SPIR-V and modules come later through adoption and
// EnsureNativePicaVulkanShaderModules.
NativePicaShaderProgram MakeNativePicaShaderProgram(const NativePicaProgramKey& key) {
    NativePicaShaderProgram program;
    program.vertex_source = key.vertex_source;
    program.fragment_source = key.fragment_source;
    program.output_layout = key.output_layout;
    return program;
}

// Standard exceptions from the resolver are stored instead of thrown, since the job may run on
// another thread. Failure of the vertex stage skips the fragment.
void PrepareNativePicaProgram(NativePicaProgramPreparation& p, const NativePicaShaderResolver& resolve) {
    if (p.prepare_vertex) {
        try {
            p.vertex_spirv = resolve(p.vertex_text, Tavro::PicaAotShaderStage::Vertex, true, (p.label + ".vert").c_str());
        } catch (const std::exception& error) {
            p.error = error.what();
            p.prepare_vertex = false;
            p.prepare_nri_fragment = false;
            p.vertex_text = kFailedVertexText;
            return;
        }
    }
    if (!p.prepare_nri_fragment) return;

    PicaNriFragmentShaderVariant variant = BuildPicaNriFragmentShaderVariant(p.fragment_text, kShadowExtensions);
    // Stays true even if the compile below fails. Adoption thus tells a variant that could not be
    // built (flag false, with a reason) from one that did not compile (flag true, error set).
    p.nri_fragment_available = variant.valid;
    if (!variant.valid) {
        p.nri_unavailable_reason = std::move(variant.error);
        return;
    }
    p.nri_fragment_text = std::move(variant.source);
    try {
        p.nri_fragment_spirv = resolve(p.nri_fragment_text, Tavro::PicaAotShaderStage::NriFragment, false,
                                       (p.label + "_nri.frag").c_str());
    } catch (const std::exception& error) {
        p.error = error.what();
    }
}

void SubmitNativePicaProgramPreparation(const std::shared_ptr<NativePicaProgramPreparation>& preparation,
                                        PicaPreparationQueue* queue, NativePicaShaderResolver resolve) {
    // Without a queue the work is done before returning and no task is set, so adoption never
    // waits for it.
    if (queue == nullptr) {
        PrepareNativePicaProgram(*preparation, resolve);
        preparation->finished.store(true, std::memory_order_release);
        return;
    }
    preparation->queue = queue;
    // The job holds its own shared_ptr, so the preparation survives even if the program is dropped
    // first.
    preparation->task = queue->Submit([preparation, resolve = std::move(resolve)] {
        // Marked finished even when something other than a std::exception escapes the job.
        struct Finish {
            NativePicaProgramPreparation& p;
            ~Finish() { p.finished.store(true, std::memory_order_release); }
        } finish{*preparation};
        PrepareNativePicaProgram(*preparation, resolve);
    });
}

// Returns false only while the job still runs and the caller will not wait. True means the vertex
// stage is settled, not that the NRI fragment exists; nri_fragment_available tells that.
bool AdoptNativePicaProgram(NativePicaShaderProgram& program, bool wait, const NativePicaAdoptionContext& context) {
    if (program.preparation == nullptr) return true;
    NativePicaProgramPreparation& p = *program.preparation;
    if (p.task != nullptr && !p.finished.load(std::memory_order_acquire)) {
        if (!wait) return false;
        if (p.queue == nullptr) throw std::logic_error("native PICA program task has no preparation queue");
        const auto start = std::chrono::steady_clock::now();
        p.queue->Complete(*p.task);
        RecordWait(context.waits, std::chrono::steady_clock::now() - start);
    }

    // The preparation stays with the program, so every later adoption reports the compiler's message
    // again instead of leaving a program without vertex SPIR-V behind.
    if (p.vertex_text == kFailedVertexText) throw std::runtime_error(p.error);

    // Taking the pointer out of the program makes adoption a one-time step: later calls find null
    // and return true at once. The local copy keeps p valid until the end.
    const std::shared_ptr<NativePicaProgramPreparation> taken = std::move(program.preparation);
    if (p.prepare_vertex) program.vertex_spirv = std::move(p.vertex_spirv);
    if (!p.prepare_nri_fragment) return true;

    if (!p.nri_fragment_available) {
        spdlog::warn("NRI PICA shader contract unavailable for {}: {}", p.label, p.nri_unavailable_reason);
        return true;
    }
    program.nri_fragment_source = Tavro::IdentifyPicaAotShaderSource(p.nri_fragment_text);
    if (context.inventory != nullptr) {
        context.inventory->Observe(Tavro::PicaAotShaderStage::NriFragment, p.nri_fragment_text, p.descriptor_schema,
                                   p.canonical_pipeline_id, p.fragment_shader_key, p.settings_revision);
    }
    if (!p.error.empty()) {
        if (context.aot_strict) throw std::runtime_error(p.error);
        spdlog::warn("NRI PICA shader contract compile failed for {}: {}", p.label, p.error);
        return true;
    }
    program.nri_fragment_spirv = std::move(p.nri_fragment_spirv);
    program.nri_fragment_available = true;
    return true;
}

// A program owns both modules or neither. Call it after adoption, since the vertex module is built
// from the program's vertex SPIR-V.
void EnsureNativePicaVulkanShaderModules(const PicaDrawView& view, NativePicaShaderProgram& program,
                                         const NativePicaShaderResolver& resolve,
                                         const NativePicaModuleFunctions& modules, std::uint64_t& pairsCreated) {
    const bool vertex = program.vertex_module != VK_NULL_HANDLE;
    const bool fragment = program.fragment_module != VK_NULL_HANDLE;
    if (vertex && fragment) return;
    if (vertex || fragment) throw std::logic_error("partial native PICA Vulkan shader ownership");

    const std::vector<std::uint32_t> fallback =
        resolve(view.fragment_source, Tavro::PicaAotShaderStage::Fragment, false, "native_pica_fallback.frag");
    // The vertex stage writes every varying; this fragment may read fewer of them.
    const Renderer::SpirvStageInterface fragmentInterface = Renderer::ReadSpirvStageInterface(fallback);
    // Without a readable fragment interface it is unknown which outputs are consumed, so the
    // vertex words stay whole.
    const std::vector<std::uint32_t> vertexWords =
        fragmentInterface.valid ? Renderer::DropUnconsumedSpirvOutputs(program.vertex_spirv, fragmentInterface.inputs)
                                : program.vertex_spirv;
    const VkShaderModule vertexModule = modules.create(vertexWords);
    VkShaderModule fragmentModule = VK_NULL_HANDLE;
    try {
        fragmentModule = modules.create(fallback);
    } catch (...) {
        modules.destroy(vertexModule);
        throw;
    }
    // Stored only when both modules exist, so an exception never leaves the program with half a
    // pair, and the counter counts complete pairs.
    program.vertex_module = vertexModule;
    program.fragment_module = fragmentModule;
    if (fragmentInterface.valid) program.fragment_module_outputs = fragmentInterface.outputs;
    ++pairsCreated;
}

}  // namespace Fast::Renderer3ds

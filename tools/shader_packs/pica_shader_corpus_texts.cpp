// The regeneration of a corpus entry's texts, through the same functions a run calls: the plan
// builder with a shader source cache, the draw replay's view, the draw's classification and pipeline
// request, the pipeline cache, the render-interface form and the uber effect program.

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_classify.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_programs.h"
#include "fast/backends/vulkan_pica/pica_shader_pipeline_cache.h"
#include "fast/rendering/pica_render_backend.h"
#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_service.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/variants/pica_nri_fragment_shader_variant.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"
#include "fast/tavro/shaders/variants/pica_uber_effect_block.h"
#include "fast/tavro/shaders/variants/pica_uber_effect_program.h"
#include "pica_shader_corpus_texts.h"
#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/planning/tavro_pica_draw_plan_builder.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_replay.h"

namespace Fast::Tavro {
namespace {

using Feature = PicaShaderInstrumentationFeature;

// Passes its false straight through the callers' return statements, up to the public function.
bool Fail(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

// Where effect programs sample the shadow atlases; the run's render-interface forms declare all three.
constexpr Renderer3ds::PicaNriFragmentShaderExtensions kExtensions{"pica_vsm_atlas", "pica_point_shadow_atlas",
                                                                   "pica_contact_shadow"};

// Appends to one table and drops repeats. It holds a reference to the vector, which must therefore
// outlive it and must not be moved away while texts are still being added.
class TableBuilder {
public:
    explicit TableBuilder(std::vector<PicaShaderPackText>& texts) : texts_(texts) {}

    void Add(std::string text, bool renderInterface, const std::string& entry) {
        // The form is part of the key, so one text may appear twice, once per form. The first
        // entry to give a text keeps its name on it: if entries A and B give the same text in the
        // same form, the table holds one item, named A.
        if (!seen_.insert({text, renderInterface}).second) return;
        PicaShaderPackText item;
        // Must come before the move on the next line, which leaves `text` without its contents.
        item.identity = IdentifyPicaAotShaderSource(text);
        item.text = std::move(text);
        item.render_interface = renderInterface;
        item.entry = entry;
        texts_.push_back(std::move(item));
    }

private:
    std::vector<PicaShaderPackText>& texts_;
    std::set<std::pair<std::string, bool>> seen_;
};

// The indexes follow the values of PicaShaderPackTable: Native 0, Temporal 1, Toon 2, Uber 3.
// Reordering that enumeration without changing this constructor would file texts under the wrong
// table.
struct Tables {
    explicit Tables(PicaShaderPackTexts& texts)
        : native(texts.tables[0]), temporal(texts.tables[1]), toon(texts.tables[2]), uber(texts.tables[3]) {}
    TableBuilder native;
    TableBuilder temporal;
    TableBuilder toon;
    TableBuilder uber;
};

// A settings profile the corpus is regenerated under.
struct Profile {
    // Handed to the observer and put into error messages; no choice of table depends on it.
    const char* name;
    GraphicsSettings settings;
};

// The defaults of the enhanced preset (the authentic one instruments nothing), and those with toon
// mode "PicaMaterial".
std::vector<Profile> Profiles() {
    const GraphicsSettings enhanced = GraphicsSettingsService::Preset(GraphicsPreset::Enhanced);
    std::vector<Profile> profiles{{"defaults", enhanced}, {"toon", enhanced}};
    profiles[1].settings.Effects.Toon.Mode = ToonMode::PicaMaterial;
    return profiles;
}

// Both forms of `text` into `table`; false with a message when the render-interface form cannot be made.
bool AddBothForms(TableBuilder& table, const std::string& text, const std::string& entry, const char* what,
                  std::string* error) {
    // Made before either Add, so a failed conversion leaves neither form in the table.
    Renderer3ds::PicaNriFragmentShaderVariant nri = Renderer3ds::BuildPicaNriFragmentShaderVariant(text, kExtensions);
    if (!nri.valid) {
        return Fail(error, "corpus entry \"" + entry + "\": no render-interface form of the " + what + " text: " +
                               nri.error);
    }
    table.Add(text, false, entry);
    table.Add(std::move(nri.source), true, entry);
    return true;
}

// The draw's view exists only inside the replay's call: every text is made there.
class RegeneratingBackend final : public Renderer3ds::PicaRenderBackend {
public:
    // Keeps references only, so the entry, the tables and the observer must outlive the backend.
    // RegenerateEntry makes a new backend, and with it a new pipeline cache, for each entry.
    RegeneratingBackend(const PicaShaderCorpusEntry& entry, Tables& tables, const PicaShaderCorpusObserver& observe)
        : entry_(entry), tables_(tables), observe_(observe) {}

    // Refuses instead of ignoring the draw, so a replay that took the submitting path would fail
    // the entry rather than yield no texts.
    bool SubmitPicaDraw(const Renderer3ds::PicaDrawView&, std::string* error) override {
        return Fail(error, "the corpus tool only prepares draws");
    }
    bool PreparePicaSequenceDraw(const Renderer3ds::PicaDrawView& view, std::string* error) override {
        // Turns an exception from any generator into an ordinary failure that names the entry, so
        // it does not unwind through the replay that made this call. The "corpus entry" prefix is
        // also what RegenerateEntry looks for in the message.
        try {
            return Regenerate(view, error);
        } catch (const std::exception& failure) {
            return Fail(error, "corpus entry \"" + entry_.name + "\": " + failure.what());
        }
    }
    // A corpus entry describes a draw alone, so transfers, clears and fills have nothing to
    // contribute and report success.
    bool SubmitPicaDisplayTransfer(const Renderer3ds::PicaDisplayTransferView&, std::string*) override { return true; }
    bool ClearPicaRenderTarget(std::uint64_t, std::uint32_t, std::string*) override { return true; }
    bool SubmitPicaMemoryFill(const Renderer3ds::PicaMemoryFillView&, std::string*) override { return true; }

private:
    // Adds the canonical pair once, as it does not depend on settings, then runs each profile
    // through classification, pipeline request and cache. An instrumented result adds its own pair
    // and possibly an uber text. The first failure ends the entry.
    bool Regenerate(const Renderer3ds::PicaDrawView& view, std::string* error) {
        const std::string canonical(view.fragment_source);
        if (!AddBothForms(tables_.native, canonical, entry_.name, "canonical", error)) return false;
        std::uint64_t revision = 0;
        for (const Profile& profile : Profiles()) {
            // Only the profile's settings vary here; the other two arguments are default values,
            // the same for each profile and entry.
            const FrameFeatures features = ResolveFrameFeatures(profile.settings, {}, {});
            const EffectsSettings& frameEffects = profile.settings.Effects;
            PicaDrawClassificationContext context;
            context.nativeFidelity = features.nativeFidelity;
            const PicaDrawClassification classification = ClassifyPicaDraw(view, frameEffects, context);
            NativePicaShaderDrawInputs inputs;
            inputs.native_fidelity = features.nativeFidelity;
            inputs.temporal_effects = features.temporalHistory;
            inputs.perspective = classification.perspective;
            inputs.directional_shadow_receiver = classification.directionalShadowReceiver;
            // Comes from the corpus entry, unlike its neighbours, which are derived from the
            // profile or from the draw's classification.
            inputs.surface_lighting_built = entry_.surface_lighting;
            inputs.point_shadow_lighting = classification.pointShadowLighting;
            inputs.unlit_per_pixel = classification.unlitPerPixel;
            inputs.isolated = classification.isolated;
            const EffectsSettings& effects = NativePicaShaderEffects(frameEffects, inputs);
            const PicaShaderPipelineRequest request = BuildNativePicaShaderPipelineRequest(view, inputs, effects);
            // Each profile gets a frame number of its own: 1 for the defaults, 2 for toon.
            // `result` below refers to what the cache returned, and it is used up within this
            // pass, before the next BeginFrame.
            cache_.BeginFrame(++revision);
            const PicaShaderPipelineResult& result = cache_.Resolve(request, effects);
            // Called before the domain test, so an observer also sees draws that add no
            // instrumented text. An empty observer is skipped.
            if (observe_) observe_({entry_, view, profile.name, result});
            // Without instrumentation there is nothing to add for this profile: the canonical pair
            // is already in the native table.
            if (result.domain != PicaShaderDomain::Instrumented) continue;
            const std::string what = std::string(profile.name) + " profile's instrumented";
            // The applied features decide, not the profile. A draw that does not get toon under
            // the toon profile goes to the temporal table, where a text equal to the one from the
            // defaults is dropped as a repeat.
            TableBuilder& table = HasFeature(result.applied_features, Feature::Toon) ? tables_.toon : tables_.temporal;
            if (!AddBothForms(table, result.fragment_source, entry_.name, what.c_str(), error)) return false;
            if (!AddUber(view, result, error)) return false;
        }
        return true;
    }

    // The uber text the always-available path asks for, as its resolution builds the request.
    bool AddUber(const Renderer3ds::PicaDrawView& view, const PicaShaderPipelineResult& result, std::string* error) {
        // Clears the TemporalVertex bit and tests what is left. A result with that feature alone,
        // or with none, gives 0 and needs no uber text.
        if ((result.applied_features & ~ToBits(Feature::TemporalVertex)) == 0) return true;
        PicaUberEffectProgramRequest request;
        request.source = view.fragment_source;
        request.hooks = view.fragment_hook_layout;
        request.clip_motion_inputs = result.vertex_temporal_outputs != 0;
        request.surface_normal_input = result.vertex_surface_outputs != 0;
        // The devices this runs on have geometry shaders.
        request.seams_available = request.surface_normal_input;
        // Identifies the canonical source the uber program is built from. The identity of the
        // finished uber text is a different one, computed in TableBuilder::Add.
        request.source_identity = IdentifyPicaAotShaderSource(view.fragment_source);
        if (!PicaUberEffectSupports(result.fragment_outcome.decisions, request)) return true;
        const std::string text = BuildPicaUberEffectProgram(request);
        if (text.empty()) return true;
        Renderer3ds::PicaNriFragmentShaderVariant nri = Renderer3ds::BuildPicaNriFragmentShaderVariant(text, kExtensions);
        if (!nri.valid) {
            return Fail(error, "corpus entry \"" + entry_.name + "\": no render-interface form of the uber text: " +
                                   nri.error);
        }
        // Unlike AddBothForms, this stores the render-interface form alone.
        tables_.uber.Add(std::move(nri.source), true, entry_.name);
        return true;
    }

    const PicaShaderCorpusEntry& entry_;
    Tables& tables_;
    const PicaShaderCorpusObserver& observe_;
    PicaShaderPipelineCache cache_;
};

// Rebuilds a draw submission from the recorded words, decodes it, plans it with the shared source
// cache and replays the plan into a RegeneratingBackend, which adds the texts. Each step reads
// what the one before it filled in.
bool RegenerateEntry(const PicaShaderCorpusEntry& entry, TavroNativeGame::TavroPicaVulkanShaderSourceCache& cache,
                     Tables& tables, const PicaShaderCorpusObserver& observe, std::string* error) {
    auto submission = std::make_unique<TavroNativeGame::TavroPicaDrawSubmission>();
    TavroNativeGame::TavroPicaDrawPacket& packet = submission->packet;
    // Registers that the entry does not list keep the value they have in a new submission. The
    // index is not tested here: ParsePicaShaderCorpus has done it, and a corpus built in code must
    // keep to the same range.
    for (const auto& [index, value] : entry.registers) packet.registers[index] = value;
    for (std::size_t i = 0; i < entry.vertex_program.size(); ++i) packet.vertex_shader.program[i] = entry.vertex_program[i];
    for (std::size_t i = 0; i < entry.vertex_swizzles.size(); ++i) {
        packet.vertex_shader.swizzles[i] = entry.vertex_swizzles[i];
    }
    packet.vertex_shader.program_word_count = entry.vertex_program.size();
    packet.vertex_shader.swizzle_word_count = entry.vertex_swizzles.size();
    packet.composition_domain = static_cast<TavroNativeGame::TavroPicaCompositionDomain>(entry.composition_domain);
    packet.composition_layer = entry.composition_layer;
    // The corpus records only that a payload was present, not its contents, so a newly made table
    // state takes its place, with its hash computed and marked valid before the packet takes it.
    if (entry.lighting_luts) {
        auto luts = std::make_shared<TavroNativeGame::TavroPicaLightingLutState>();
        luts->content_hash = TavroNativeGame::ComputeTavroPicaLightingLutContentHash(*luts);
        luts->content_hash_valid = true;
        packet.lighting_luts = std::move(luts);
    }
    std::string message;
    // Decodes from the packet, so the packet must be complete by this point.
    if (!TavroNativeGame::DecodeTavroPicaDrawState(packet, submission->draw_state, &message)) {
        return Fail(error, "corpus entry \"" + entry.name + "\": the registers do not decode: " + message);
    }
    TavroNativeGame::TavroPicaVulkanDrawPlan plan;
    if (!TavroNativeGame::BuildTavroPicaVulkanPipelinePlan(*submission, plan, &message, &cache)) {
        return Fail(error, "corpus entry \"" + entry.name + "\": the plan builder refused it: " + message);
    }
    RegeneratingBackend backend(entry, tables, observe);
    if (!TavroNativeGame::PrepareTavroPicaVulkanSequenceDraw(backend, plan, &message, 0)) {
        // Messages from the backend already name the entry and pass through unchanged; those from
        // the replay itself get the name added. Changing the prefix in either place would double
        // it or lose it.
        if (message.rfind("corpus entry", 0) == 0) return Fail(error, message);
        return Fail(error, "corpus entry \"" + entry.name + "\": " + message);
    }
    return true;
}

}  // namespace

bool RegeneratePicaShaderCorpusTexts(const PicaShaderCorpus& corpus, PicaShaderPackTexts& out, std::string* error) {
    // The empty braces make an observer that holds no function, which the backend tests for before
    // calling.
    return RegeneratePicaShaderCorpusTexts(corpus, out, error, {});
}

bool RegeneratePicaShaderCorpusTexts(const PicaShaderCorpus& corpus, PicaShaderPackTexts& out, std::string* error,
                                     const PicaShaderCorpusObserver& observe) {
    // Collected locally, so `out` stays untouched when an entry fails. Declared before `tables`,
    // whose builders refer to its vectors.
    PicaShaderPackTexts texts;
    Tables tables(texts);
    // One per run, as the session keeps it: later entries share the texts earlier ones made.
    TavroNativeGame::TavroPicaVulkanShaderSourceCache cache;
    // Set before the first entry, so all plans of the run are built under the same setting.
    cache.uber_fragments_enabled = true;
    for (const PicaShaderCorpusEntry& entry : corpus.entries) {
        if (!RegenerateEntry(entry, cache, tables, observe, error)) return false;
    }
    // Safe for the builders only because the loop is over: nothing may be added through `tables`
    // after this move.
    out = std::move(texts);
    return true;
}

}  // namespace Fast::Tavro

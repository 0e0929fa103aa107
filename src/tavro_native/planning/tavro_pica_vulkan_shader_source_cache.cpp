/*
 * Fills in the shader programs of a draw plan, reusing generated text through a cache keyed by the
 * state that shaped it. A vertex key computed from the packet, itself remembered in a bounded
 * table, selects the vertex text; a fragment key computed per draw selects the fragment text and,
 * when enabled, a parametric uber program. Cached text is shared by pointer, while uniforms are
 * built again for each draw. Two other paths avoid the cache: one generates both programs directly
 * into the plan, the other attaches one of four fixed uber programs. No function here takes a lock
 * on the cache, so callers must not use one cache from two threads at once.
 */
#include "tavro_native/planning/tavro_pica_vulkan_shader_source_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tavro_native/pica/decode/tavro_pica_canonical_draw_identity.h"
#include "tavro_native/pica/tavro_pica_content_hash.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_shader_generator.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_state_key.h"

namespace TavroNativeGame {

namespace {

// Two yes-or-no choices, lighting and a shadow texture on unit 0, give four programs.
constexpr std::size_t kRestoreBaseCount = 4;
constexpr std::uint8_t kShadowRenderingMode = 3;
constexpr std::uint8_t kShadowTextureType = 2;

bool UberDiagnosticsEnabled() {
    // The environment is read once, on the first call, so later changes have no effect. Just the
    // first character counts: "1" and "10" enable the output, "true" does not.
    static const bool enabled = [] {
        const char* value = std::getenv("CORVANE_UBER_DIAGNOSTICS");
        return value != nullptr && value[0] == '1';
    }();
    return enabled;
}

std::shared_ptr<const std::string> Share(std::string& text) {
    // The text is moved out, which leaves the argument in an unspecified state. Callers that keep
    // the shader record clear its text afterwards.
    return std::make_shared<const std::string>(std::move(text));
}

void ResolveUberFragment(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& state,
                         std::uint64_t fragment_key, TavroPicaVulkanShaderSourceCache& cache,
                         TavroPicaVulkanDrawPlan& plan) {
    // Looked up by the draw's own fragment key. The uber program has a separate key, kept inside
    // the entry and copied to the plan.
    auto found = cache.uber_fragments.find(fragment_key);
    if (found == cache.uber_fragments.end()) {
        TavroPicaGeneratedFragmentShader scratch;
        std::string error;
        TavroPicaVulkanCachedUberFragment entry;
        // Generated into a scratch record so that the plan's fragment program and its uniforms
        // stay as they are.
        entry.available = GenerateTavroPicaFragmentShader(packet, state, scratch, &error,
                                                          TavroPicaShaderBuildPurpose::LiveDraw,
                                                          TavroPicaTevMode::Parametric);
        if (entry.available) {
            entry.key = scratch.state_key;
            entry.source = Share(scratch.source);
            entry.source_identity = scratch.source_identity;
            entry.hook_layout = scratch.hook_layout;
        } else if (UberDiagnosticsEnabled()) {
            std::fprintf(stderr, "CORVANE_UBER_NO_PARAMETRIC key=%016llx error=%s\n",
                         static_cast<unsigned long long>(fragment_key), error.c_str());
        }
        // A failure is stored as well, with the available flag false. Without that, a state that
        // has no parametric form would be generated and reported again on each draw.
        found = cache.uber_fragments.emplace(fragment_key, std::move(entry)).first;
    }
    const TavroPicaVulkanCachedUberFragment& uber = found->second;
    // An unavailable program leaves the plan's uber fields alone and does not fail the draw.
    if (uber.available) {
        plan.uber_fragment_shader.state_key = uber.key;
        plan.uber_fragment_shader.source_identity = uber.source_identity;
        plan.uber_fragment_shader.hook_layout = uber.hook_layout;
        plan.uber_fragment_source = uber.source;
    }
}

struct RestoreBase {
    // Stays null when the program could not be generated; AttachTavroPicaRestoredUberFragment
    // tests this before using the other fields.
    std::shared_ptr<const std::string> source;
    std::uint64_t key = 0;
    Fast::Renderer3ds::PicaShaderSourceIdentity source_identity;
    Fast::Renderer3ds::PicaShaderHookLayout hook_layout;
};

const std::array<RestoreBase, kRestoreBaseCount>& RestoreBases() {
    // Built once, on the first call, then shared by all plans that attach one of these programs.
    static const std::array<RestoreBase, kRestoreBaseCount> bases = [] {
        std::array<RestoreBase, kRestoreBaseCount> built;
        for (std::size_t i = 0; i < kRestoreBaseCount; ++i) {
            TavroPicaGeneratedFragmentShader program;
            // Bit 0 of the index is the lighting flag and bit 1 the shadow texture flag: 1 is
            // lighting alone, 2 shadow alone, 3 both. AttachTavroPicaRestoredUberFragment computes
            // its index the same way, so the two must change together. A failure is not reported;
            // its entry just keeps a null source.
            if (GenerateTavroPicaParametricBaseFragmentShader((i & 1) != 0, i >= 2, program, nullptr)) {
                built[i].key = program.state_key;
                built[i].source_identity = program.source_identity;
                built[i].hook_layout = program.hook_layout;
                built[i].source = Share(program.source);
            }
        }
        return built;
    }();
    return bases;
}

}  // namespace

TavroPicaVulkanVertexStructuralStateKey MakeTavroPicaVulkanVertexStructuralStateKey(const TavroPicaDrawPacket& packet) {
    const auto& r = packet.registers;
    TavroPicaVulkanVertexStructuralStateKey key;
    // The programs and swizzles enter the key through their mutation identities and word counts,
    // so this function does not walk over their words.
    key.vertex_program_identity = packet.vertex_shader.program.MutationIdentity();
    key.vertex_swizzle_identity = packet.vertex_shader.swizzles.MutationIdentity();
    key.geometry_program_identity = packet.geometry_shader.program.MutationIdentity();
    key.geometry_swizzle_identity = packet.geometry_shader.swizzles.MutationIdentity();
    key.vertex_program_word_count = packet.vertex_shader.program_word_count;
    key.vertex_swizzle_word_count = packet.vertex_shader.swizzle_word_count;
    key.geometry_program_word_count = packet.geometry_shader.program_word_count;
    key.geometry_swizzle_word_count = packet.geometry_shader.swizzle_word_count;
    for (std::size_t i = 0; i < key.output_registers.size(); ++i) {
        // Takes consecutive registers from 0x4F on, as many as the key's array holds: entry 0 is
        // 0x4F, entry 1 is 0x50.
        key.output_registers[i] = r[0x4F + i];
    }
    // A register that the cached vertex state comes to depend on has to be added to this key.
    // Otherwise a draw that differs in that register alone would get the entry of an earlier draw.
    key.geometry_stage_register = r[0x229];
    key.input_registers = {r[0x2B9], r[0x2BA]};
    key.permutation_registers = {r[0x2BB], r[0x2BC]};
    key.output_mask_register = r[0x2BD];
    return key;
}

std::size_t TavroPicaVulkanVertexStructuralStateKeyHash::operator()(
    const TavroPicaVulkanVertexStructuralStateKey& key) const {
    // Whole words at once, not bytes: this runs for every draw and only buckets the map.
    std::uint64_t h = kTavroPicaContentHashBasis;
    // Xor followed by multiply makes the result depend on order, so two fields that trade values
    // generally give a different hash.
    const auto mix = [&h](std::uint64_t word) { h = (h ^ word) * kTavroPicaContentHashPrime; };
    for (const std::uint64_t word :
         {key.vertex_program_identity, key.vertex_swizzle_identity, key.geometry_program_identity,
          key.geometry_swizzle_identity, key.vertex_program_word_count, key.vertex_swizzle_word_count,
          key.geometry_program_word_count, key.geometry_swizzle_word_count}) {
        mix(word);
    }
    for (const std::uint32_t word : key.output_registers) {
        mix(word);
    }
    mix(key.geometry_stage_register);
    for (const std::uint32_t word : key.input_registers) {
        mix(word);
    }
    for (const std::uint32_t word : key.permutation_registers) {
        mix(word);
    }
    mix(key.output_mask_register);
    return static_cast<std::size_t>(h);
}

TavroPicaVulkanCachedVertexStructuralState ResolveTavroPicaVertexIdentity(const TavroPicaDrawPacket& packet,
                                                                         const TavroPicaDecodedDrawState& state,
                                                                         TavroPicaVulkanShaderSourceCache& cache) {
    const auto key = MakeTavroPicaVulkanVertexStructuralStateKey(packet);
    // Counts up on hits and misses alike, so each use gets its own stamp and the oldest entry can
    // be found below.
    const std::uint64_t use = ++cache.vertex_structural_clock;
    const auto found = cache.vertex_structural_states.find(key);
    if (found != cache.vertex_structural_states.end()) {
        found->second.last_use = use;
        return found->second.state;
    }
    // Computed just on a miss; a hit returns the stored copy.
    const TavroPicaVulkanCachedVertexStructuralState entry{ComputeTavroPicaVertexShaderStateKey(packet),
                                                           BuildTavroPicaCanonicalVertexProgramId(packet, state)};
    auto& states = cache.vertex_structural_states;
    // Makes room before inserting, so the new entry does not push the table past its limit. The
    // entry with the smallest stamp goes first: of stamps 5, 9 and 7, the one with 5. The search
    // walks the whole table, a cost paid just by a miss on a full table.
    while (states.size() >= kTavroPicaVertexStructuralStateLimit) {
        states.erase(std::ranges::min_element(states, {}, [](const auto& item) { return item.second.last_use; }));
        ++cache.vertex_structural_evictions;
    }
    states.emplace(key, TavroPicaVulkanVertexStructuralStateEntry{entry, use});
    return entry;
}

bool ResolveTavroPicaCachedDrawPrograms(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& state,
                                        std::uint64_t vertex_state_key, TavroPicaVulkanShaderSourceCache& cache,
                                        TavroPicaVulkanDrawPlan& plan, std::string* error) {
    TavroPicaGeneratedVertexShader& vertex = plan.vertex_shader;
    // The caller's key must belong to this packet, because a hit takes the text on the strength of
    // the key alone.
    if (const auto found = cache.vertex_sources.find(vertex_state_key); found != cache.vertex_sources.end()) {
        vertex.key = vertex_state_key;
        plan.vertex_source = found->second.source;
        vertex.source_identity = found->second.source_identity;
        if (const auto temporal = cache.temporal_vertex_programs.find(vertex_state_key);
            temporal != cache.temporal_vertex_programs.end()) {
            vertex.temporal_program = temporal->second;
        }
        // The cached entry holds no uniforms, so a hit builds them from this packet. On a miss
        // they are left to the generator.
        vertex.uniforms = BuildTavroPicaVertexUniformState(packet);
        ++cache.vertex_hits;
    } else {
        // A failure returns before anything is cached or counted, so the next draw with this state
        // tries again.
        if (!GenerateTavroPicaVertexShader(packet, state, vertex, error)) {
            return false;
        }
        plan.vertex_source = Share(vertex.source);
        // Leaves the shader's own text empty, now that the shared pointer holds it.
        vertex.source.clear();
        // Stored under the key the generator wrote, while the lookup above used the caller's key.
        // The two must agree, or the same state would miss each time.
        cache.vertex_sources.emplace(vertex.key, TavroPicaVulkanCachedShaderSource{plan.vertex_source,
                                                                                   vertex.source_identity});
        cache.temporal_vertex_programs.emplace(vertex.key, vertex.temporal_program);
        ++cache.vertex_misses;
    }

    TavroPicaGeneratedFragmentShader& fragment = plan.fragment_shader;
    // The mode is part of the key, so programs generated in different modes can share one map.
    const std::uint64_t fragment_key = ComputeTavroPicaFragmentShaderStateKey(packet, state, cache.tev_mode);
    if (const auto found = cache.fragment_sources.find(fragment_key); found != cache.fragment_sources.end()) {
        fragment.state_key = fragment_key;
        plan.fragment_source = found->second.source;
        fragment.source_identity = found->second.source_identity;
        // Hook layouts live in a map of their own, filled on the miss path next to the text, and
        // have to be put back on a hit because the generator does not run.
        if (const auto hooks = cache.fragment_hook_layouts.find(fragment_key);
            hooks != cache.fragment_hook_layouts.end()) {
            fragment.hook_layout = hooks->second;
        }
        BuildTavroPicaFragmentUniformState(packet, fragment.uniform_state);
        ++cache.fragment_hits;
    } else {
        if (!GenerateTavroPicaFragmentShader(packet, state, fragment, error, TavroPicaShaderBuildPurpose::LiveDraw,
                                             cache.tev_mode)) {
            // The vertex program cached above stays cached and counted, so a retry finds it.
            return false;
        }
        plan.fragment_source = Share(fragment.source);
        fragment.source.clear();
        cache.fragment_sources.emplace(fragment.state_key, TavroPicaVulkanCachedShaderSource{
                                                               plan.fragment_source, fragment.source_identity});
        cache.fragment_hook_layouts.emplace(fragment.state_key, fragment.hook_layout);
        ++cache.fragment_misses;
    }

    // Reached once both programs are in place. The outcome of this step does not affect the
    // result, as the plan can be drawn without an uber program.
    if (cache.uber_fragments_enabled) {
        ResolveUberFragment(packet, state, fragment_key, cache, plan);
    }
    return true;
}

bool GenerateTavroPicaDrawPrograms(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& state,
                                   TavroPicaVulkanDrawPlan& plan, std::string* error) {
    // A vertex failure skips the fragment generator, so the error text is the vertex one. The text
    // stays inside the shader records and the shared pointers are not set, which is the case the
    // plan's source accessors fall back for.
    return GenerateTavroPicaVertexShader(packet, state, plan.vertex_shader, error) &&
           GenerateTavroPicaFragmentShader(packet, state, plan.fragment_shader, error,
                                           TavroPicaShaderBuildPurpose::LiveDraw, TavroPicaTevMode::Specialized);
}

void AttachTavroPicaRestoredUberFragment(TavroPicaVulkanDrawPlan& plan) {
    // Fetched before the mode test, so even a first call that returns early builds the four
    // programs.
    const auto& bases = RestoreBases();
    if (plan.draw_state.fragment_operation_mode == kShadowRenderingMode) {
        return;
    }
    const auto& unit0 = plan.draw_state.textures[0];
    // The && binds before the ?:, so a disabled unit 0 gives 0 whatever its type. An enabled unit
    // of type 2 gives 2, and lighting then adds 1, which selects program 3, built with both flags
    // set.
    std::size_t index = unit0.enabled && unit0.type == kShadowTextureType ? 2 : 0;
    if (plan.fragment_features.fragment_lighting) {
        index += 1;
    }
    const RestoreBase& base = bases[index];
    // This combination could not be generated, so the plan's uber fields stay unchanged.
    if (!base.source) {
        return;
    }
    plan.uber_fragment_shader.state_key = base.key;
    plan.uber_fragment_shader.source_identity = base.source_identity;
    plan.uber_fragment_shader.hook_layout = base.hook_layout;
    // Copies the pointer, not the text, so all plans with this base share one string.
    plan.uber_fragment_source = base.source;
}

}  // namespace TavroNativeGame

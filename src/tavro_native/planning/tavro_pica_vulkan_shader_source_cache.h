#pragma once

// Program texts by shader state key, so each program is generated once per run and later draws only
// refresh their uniform values; also the vertex identity by program storage, and uber fragments.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "tavro_native/pica/shader_state/tavro_pica_shader_build_modes.h"
#include "tavro_native/shader/pica_shader_hook_layout.h"
#include "tavro_native/shader/tavro_pica_shader_source_identity.h"

namespace TavroNativeGame {

struct TavroPicaDrawPacket;
struct TavroPicaDecodedDrawState;
struct TavroPicaTemporalVertexProgram;
struct TavroPicaVulkanDrawPlan;

struct TavroPicaVulkanCachedShaderSource {
    std::shared_ptr<const std::string> source;
    Fast::Renderer3ds::PicaShaderSourceIdentity source_identity;
};

// `available` false records a failed generation, which is never retried.
struct TavroPicaVulkanCachedUberFragment {
    bool available = false;
    std::uint64_t key = 0;
    std::shared_ptr<const std::string> source;
    Fast::Renderer3ds::PicaShaderSourceIdentity source_identity;
    Fast::Renderer3ds::PicaShaderHookLayout hook_layout;
};

// What the vertex identity depends on. Every write to program or swizzle storage gives it a new
// mutation identity, so equal keys mean equal program words. The input permutation (0x2BB, 0x2BC) is
// held too: the canonical vertex program id hashes it, and a cached id must equal a fresh one.
struct TavroPicaVulkanVertexStructuralStateKey {
    std::uint64_t vertex_program_identity = 0;
    std::uint64_t vertex_swizzle_identity = 0;
    std::uint64_t geometry_program_identity = 0;
    std::uint64_t geometry_swizzle_identity = 0;
    std::uint64_t vertex_program_word_count = 0;
    std::uint64_t vertex_swizzle_word_count = 0;
    std::uint64_t geometry_program_word_count = 0;
    std::uint64_t geometry_swizzle_word_count = 0;
    std::array<std::uint32_t, 8> output_registers{};  // 0x4F to 0x56
    std::uint32_t geometry_stage_register = 0;         // 0x229
    std::array<std::uint32_t, 2> input_registers{};    // 0x2B9, 0x2BA
    std::array<std::uint32_t, 2> permutation_registers{};  // 0x2BB, 0x2BC
    std::uint32_t output_mask_register = 0;            // 0x2BD

    friend bool operator==(const TavroPicaVulkanVertexStructuralStateKey&,
                           const TavroPicaVulkanVertexStructuralStateKey&) = default;
};

TavroPicaVulkanVertexStructuralStateKey MakeTavroPicaVulkanVertexStructuralStateKey(const TavroPicaDrawPacket& packet);

struct TavroPicaVulkanVertexStructuralStateKeyHash {
    std::size_t operator()(const TavroPicaVulkanVertexStructuralStateKey& key) const;
};

struct TavroPicaVulkanCachedVertexStructuralState {
    std::uint64_t vertex_state_key = 0;
    std::uint64_t canonical_vertex_program_id = 0;
};

struct TavroPicaVulkanVertexStructuralStateEntry {
    TavroPicaVulkanCachedVertexStructuralState state;
    std::uint64_t last_use = 0;  // the cache's use clock at its last lookup
};

// A title that uploads its vertex program again every frame gives the storage a new identity each time,
// and the old key is never looked up again: past this many, the least recently used entry goes.
inline constexpr std::size_t kTavroPicaVertexStructuralStateLimit = 256;

// One per run, main thread only. The program texts only grow: an entry, once added, is shared by every
// later plan, and there is one per distinct program. The structural states are bounded.
struct TavroPicaVulkanShaderSourceCache {
    TavroPicaTevMode tev_mode = TavroPicaTevMode::Specialized;
    bool uber_fragments_enabled = false;
    std::unordered_map<std::uint64_t, TavroPicaVulkanCachedUberFragment> uber_fragments;
    std::unordered_map<std::uint64_t, TavroPicaVulkanCachedShaderSource> vertex_sources;
    std::unordered_map<std::uint64_t, TavroPicaVulkanCachedShaderSource> fragment_sources;
    std::unordered_map<std::uint64_t, std::shared_ptr<const TavroPicaTemporalVertexProgram>> temporal_vertex_programs;
    std::unordered_map<std::uint64_t, Fast::Renderer3ds::PicaShaderHookLayout> fragment_hook_layouts;
    std::unordered_map<TavroPicaVulkanVertexStructuralStateKey, TavroPicaVulkanVertexStructuralStateEntry,
                       TavroPicaVulkanVertexStructuralStateKeyHash>
        vertex_structural_states;
    std::uint64_t vertex_structural_clock = 0;  // one tick per lookup
    std::uint64_t vertex_structural_evictions = 0;
    std::uint64_t vertex_hits = 0;
    std::uint64_t vertex_misses = 0;
    std::uint64_t fragment_hits = 0;
    std::uint64_t fragment_misses = 0;
};

// The builder's identity stage: the vertex state key and canonical vertex program id, from the cache
// when the structural key is known, else computed and remembered (letting go of the least recently used
// entry when the cache is full).
TavroPicaVulkanCachedVertexStructuralState ResolveTavroPicaVertexIdentity(const TavroPicaDrawPacket& packet,
                                                                         const TavroPicaDecodedDrawState& state,
                                                                         TavroPicaVulkanShaderSourceCache& cache);

// The builder's program stage with a cache: shared texts, fresh uniform values and, when enabled, the
// uber fragment. A generator failure returns false with the generator's message.
bool ResolveTavroPicaCachedDrawPrograms(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& state,
                                        std::uint64_t vertex_state_key, TavroPicaVulkanShaderSourceCache& cache,
                                        TavroPicaVulkanDrawPlan& plan, std::string* error);

// Without a cache: both programs generated for this draw alone, each keeping its own text.
bool GenerateTavroPicaDrawPrograms(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& state,
                                   TavroPicaVulkanDrawPlan& plan, std::string* error);

// Gives a plan restored from a savestate one of the four parametric base programs as its uber
// fragment; shadow-rendering draws, and bases that failed to generate, leave the plan unchanged.
void AttachTavroPicaRestoredUberFragment(TavroPicaVulkanDrawPlan& plan);

}  // namespace TavroNativeGame

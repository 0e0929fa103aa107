#include "tavro_native/planning/tavro_pica_visual_palette_sharing.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <span>
#include <tuple>

#include "tavro_native/planning/tavro_pica_visual_draw_predicates.h"

namespace TavroNativeGame {

namespace {

using Fast::Renderer3ds::PicaAffineUniformGroup;
using Fast::Renderer3ds::PicaMotionMatrix;
using Fast::Renderer3ds::PicaMotionPair;
using Fast::Renderer3ds::PicaUniformRegister;
using FloatUniforms = std::array<PicaUniformRegister, 96>;
// Three registers as bit patterns: matrices are told apart exactly, NaNs and signed zeros included.
using MatrixWords = std::array<std::uint32_t, 12>;

constexpr std::size_t kTransformFirst = 4;
constexpr std::size_t kPaletteFirst = 20;
constexpr std::uint8_t kBoneIndexLocation = 6;
constexpr unsigned kPaletteSlots = 10;
constexpr PicaAffineUniformGroup kCmbTransform{4, 1};
constexpr PicaAffineUniformGroup kCmbPalette{20, 10};

const FloatUniforms& Floats(const TavroPicaVulkanDrawPlan& plan) { return plan.vertex_shader.uniforms.float_uniforms; }

bool Bool(const TavroPicaVulkanDrawPlan& plan, unsigned n) {
    return ((plan.vertex_shader.uniforms.boolean_mask >> n) & 1u) != 0;
}

MatrixWords WordsAt(const FloatUniforms& uniforms, std::size_t first) {
    MatrixWords words{};
    for (std::size_t i = 0; i < 12; ++i) words[i] = std::bit_cast<std::uint32_t>(uniforms[first + i / 4][i % 4]);
    return words;
}

void StoreWords(FloatUniforms& uniforms, std::size_t first, const MatrixWords& words) {
    for (std::size_t i = 0; i < 12; ++i) uniforms[first + i / 4][i % 4] = std::bit_cast<float>(words[i]);
}

PicaMotionMatrix MatrixAt(const FloatUniforms& uniforms, std::size_t first) {
    PicaMotionMatrix m{};
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t column = 0; column < 4; ++column) m[row][column] = uniforms[first + row][column];
    }
    return m;
}

// M⁻¹·C with M rigid: [Rᵀ | −Rᵀp] times C.
PicaMotionMatrix RigidInverseTimes(const PicaMotionMatrix& motion, const PicaMotionMatrix& c) {
    PicaMotionMatrix out{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            double value = 0.0;
            for (std::size_t k = 0; k < 3; ++k) value += motion[k][i] * (c[k][j] - (j == 3 ? motion[k][3] : 0.0));
            out[i][j] = value;
        }
    }
    return out;
}

bool SameComponents(const PicaUniformRegister& a, const PicaUniformRegister& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

const TavroPicaVulkanVertexAttribute* FirstAttribute(const TavroPicaVulkanDrawPlan& plan, std::uint8_t location) {
    for (const TavroPicaVulkanVertexAttribute& attribute : plan.attributes) {
        if (attribute.location == location) return &attribute;
    }
    return nullptr;
}

// Component j of the attribute for vertex n, every offset checked against the data it reads.
std::optional<float> ReadComponent(const TavroPicaVulkanDrawPlan& plan, const TavroPicaVulkanVertexAttribute& attribute,
                                   std::int64_t vertex, std::uint32_t j) {
    const TavroPicaVulkanVertexBinding* binding = nullptr;
    for (const TavroPicaVulkanVertexBinding& candidate : plan.vertex_bindings) {
        if (candidate.binding == attribute.binding) {
            binding = &candidate;
            break;
        }
    }
    if (binding == nullptr || binding->stride == 0 || attribute.format > 3) return std::nullopt;
    static constexpr std::uint64_t kSizes[] = {1, 1, 2, 4};
    const std::uint64_t size = kSizes[attribute.format];
    const std::uint64_t stride = binding->stride;
    const std::uint64_t offset = attribute.byte_offset;
    if (offset > stride || stride - offset < size * attribute.component_count || j >= attribute.component_count) {
        return std::nullopt;
    }
    const std::uint64_t element = binding->input_rate == 1 ? 0 : static_cast<std::uint64_t>(vertex);
    const std::span<const std::uint8_t> data = binding->Bytes();
    if (element >= data.size() / stride) return std::nullopt;
    const std::uint8_t* at = data.data() + element * stride + offset + j * size;
    switch (attribute.format) {
        case 0: return static_cast<float>(static_cast<std::int8_t>(*at));
        case 1: return static_cast<float>(*at);
        case 2: {
            std::int16_t value = 0;
            std::memcpy(&value, at, sizeof value);
            return static_cast<float>(value);
        }
        default: {
            float value = 0.0f;
            std::memcpy(&value, at, sizeof value);
            return value;
        }
    }
}

// (owner, lifetime, c4 to c6 as bit patterns); unsigned comparison member by member.
using InstanceKey = std::tuple<std::uint64_t, std::uint64_t, MatrixWords>;

std::optional<InstanceKey> KeyOf(const TavroPicaVulkanDrawPlan& plan) {
    if (plan.temporal_owner == 0 || plan.temporal_instance == 0 || plan.temporal_part == 0 ||
        plan.temporal_lifetime == 0) {
        return std::nullopt;
    }
    return InstanceKey{plan.temporal_owner, plan.temporal_lifetime, WordsAt(Floats(plan), kTransformFirst)};
}

struct PaletteGroup {
    MatrixWords previous_transform{};
    std::map<MatrixWords, std::optional<MatrixWords>> slot_history;
    std::vector<PicaMotionPair> motion_pairs;
    std::optional<PicaMotionMatrix> shared_motion;
};

}  // namespace

PicaAffineUniformGroup CmbTransformGroup(const TavroPicaTemporalVertexProgram& program) {
    return {program.standard_program_tag[0], program.standard_program_tag[1]};
}

PicaAffineUniformGroup CmbPaletteGroup(const TavroPicaTemporalVertexProgram& program) {
    return {program.standard_program_tag[2], program.standard_program_tag[3]};
}

bool IsCmbSkinnedModelDraw(const TavroPicaVulkanDrawPlan& plan) {
    const TavroPicaTemporalVertexProgram* program = plan.vertex_shader.temporal_program.get();
    return program != nullptr && CmbTransformGroup(*program) == kCmbTransform &&
           CmbPaletteGroup(*program) == kCmbPalette;
}

std::optional<std::uint32_t> CmbPaletteSlots(const TavroPicaVulkanDrawPlan& previous,
                                             const TavroPicaVulkanDrawPlan& current) {
    const TavroPicaVertexUniformState& p = previous.vertex_shader.uniforms;
    const TavroPicaVertexUniformState& c = current.vertex_shader.uniforms;
    if (p.boolean_mask != c.boolean_mask || p.integer_uniforms != c.integer_uniforms) return std::nullopt;
    for (const std::size_t r : {89u, 92u, 93u, 94u, 95u}) {
        if (!SameComponents(p.float_uniforms[r], c.float_uniforms[r])) return std::nullopt;
    }
    const FloatUniforms& f = c.float_uniforms;
    if (!SameComponents(f[93], {0.0f, 1.0f, 2.0f, 3.0f}) || f[95][0] != 3.0f || f[95][1] != 4.0f ||
        (f[89][3] != 0.0f && f[89][3] != 1.0f)) {
        return std::nullopt;
    }
    if (!Bool(current, 2)) return 1u;

    std::uint32_t influences = 1;
    if (Bool(current, 3)) {
        const float w = f[92][3];
        if (w != 2.0f && w != 3.0f && w != 4.0f) return std::nullopt;
        influences = static_cast<std::uint32_t>(w);
    }
    const TavroPicaVulkanVertexAttribute* p_bones = FirstAttribute(previous, kBoneIndexLocation);
    const TavroPicaVulkanVertexAttribute* c_bones = FirstAttribute(current, kBoneIndexLocation);
    if (!p_bones || !c_bones || p_bones->component_count < influences || c_bones->component_count < influences) {
        return std::nullopt;
    }
    if (current.vertex_count == 0 || current.vertex_count != previous.vertex_count ||
        current.indexed != previous.indexed || current.base_vertex != previous.base_vertex ||
        current.indices_are_16_bit != previous.indices_are_16_bit || !EqualIndexBytes(previous, current)) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> indices = current.IndexBytes();
    const std::uint64_t index_size = current.indices_are_16_bit ? 2 : 1;
    if (current.indexed && indices.size() / index_size < current.vertex_count) return std::nullopt;

    std::uint32_t slots = 0;
    for (std::uint64_t i = 0; i < current.vertex_count; ++i) {
        std::int64_t vertex = static_cast<std::int64_t>(i);
        if (current.indexed) {
            const std::uint8_t* at = indices.data() + i * index_size;
            const std::int64_t index = index_size == 2 ? (at[0] | (at[1] << 8)) : at[0];
            vertex = std::int64_t{current.base_vertex} + index;
            if (vertex < 0) return std::nullopt;
        }
        for (std::uint32_t j = 0; j < influences; ++j) {
            const std::optional<float> v = ReadComponent(current, *c_bones, vertex, j);
            const std::optional<float> u = ReadComponent(previous, *p_bones, vertex, j);
            if (!v || !u || !std::isfinite(*v) || std::trunc(*v) != *v || *v < 0.0f || *v >= 10.0f || *u != *v) {
                return std::nullopt;
            }
            slots |= 1u << static_cast<unsigned>(*v);
        }
    }
    return slots;
}

std::vector<VisualFactoredPalette> ShareVisualPaletteMotions(const TavroPicaVisualFrame& previous,
                                                             const TavroPicaVisualFrame& current,
                                                             const std::vector<std::optional<VisualDrawMatch>>& matches) {
    const std::size_t draws = current.plans.size();
    std::vector<VisualFactoredPalette> palettes(draws);
    std::map<InstanceKey, PaletteGroup> groups;
    std::vector<PaletteGroup*> recorded(draws, nullptr);

    for (std::size_t i = 0; i < draws && i < matches.size(); ++i) {
        const std::optional<VisualDrawMatch>& match = matches[i];
        if (!match || match->previous_draw >= previous.plans.size()) continue;
        const TavroPicaVulkanDrawPlan& p = previous.plans[match->previous_draw];
        const TavroPicaVulkanDrawPlan& c = current.plans[i];
        if (!IsCmbSkinnedModelDraw(p) || !IsCmbSkinnedModelDraw(c)) continue;
        VisualFactoredPalette& palette = palettes[i];
        palette.valid = true;
        palette.slots = CmbPaletteSlots(p, c);
        const std::optional<InstanceKey> key = KeyOf(c);
        if (!palette.slots || !key || p.temporal_owner != c.temporal_owner ||
            p.temporal_lifetime != c.temporal_lifetime) {
            continue;
        }
        const MatrixWords p_transform = WordsAt(Floats(p), kTransformFirst);
        auto [found, created] = groups.try_emplace(*key);
        PaletteGroup& group = found->second;
        if (created) {
            group.previous_transform = p_transform;
        } else if (group.previous_transform != p_transform) {
            continue;
        }
        recorded[i] = &group;
        const unsigned count = CmbPaletteGroup(*c.vertex_shader.temporal_program).matrix_count;
        for (unsigned k = 0; k < count; ++k) {
            if (((*palette.slots >> k) & 1u) == 0) continue;
            const std::size_t first = kPaletteFirst + 3 * k;
            const MatrixWords c_slot = WordsAt(Floats(c), first);
            const MatrixWords p_slot = WordsAt(Floats(p), first);
            auto [entry, inserted] = group.slot_history.try_emplace(c_slot, p_slot);
            if (inserted) {
                group.motion_pairs.push_back({MatrixAt(Floats(p), first), MatrixAt(Floats(c), first)});
            } else if (entry->second && *entry->second != p_slot) {
                // Two different previous matrices led here: this slot has no single history.
                entry->second.reset();
            }
        }
    }
    for (auto& [key, group] : groups) group.shared_motion = Fast::Renderer3ds::PicaLeastResidualMotion(group.motion_pairs);
    for (std::size_t i = 0; i < draws; ++i) {
        if (recorded[i]) palettes[i].reference_motion = recorded[i]->shared_motion;
    }

    for (std::size_t i = 0; i < draws; ++i) {
        if (i < matches.size() && matches[i]) continue;
        const TavroPicaVulkanDrawPlan& c = current.plans[i];
        if (!IsCmbSkinnedModelDraw(c)) continue;
        const std::optional<InstanceKey> key = KeyOf(c);
        if (!key) continue;
        const auto found = groups.find(*key);
        if (found == groups.end() || !found->second.shared_motion) continue;
        const PaletteGroup& group = found->second;
        const PicaMotionMatrix& motion = *group.shared_motion;
        const std::optional<std::uint32_t> mask = CmbPaletteSlots(c, c);
        if (!mask) continue;

        FloatUniforms carried = Floats(c);
        StoreWords(carried, kTransformFirst, group.previous_transform);
        for (unsigned k = 0; k < kPaletteSlots; ++k) {
            if (((*mask >> k) & 1u) == 0) continue;
            const std::size_t first = kPaletteFirst + 3 * k;
            const auto history = group.slot_history.find(WordsAt(Floats(c), first));
            if (history != group.slot_history.end() && history->second) {
                StoreWords(carried, first, *history->second);
                continue;
            }
            const PicaMotionMatrix before = RigidInverseTimes(motion, MatrixAt(Floats(c), first));
            for (std::size_t row = 0; row < 3; ++row) {
                for (std::size_t column = 0; column < 4; ++column) {
                    carried[first + row][column] = static_cast<float>(before[row][column]);
                }
            }
        }
        VisualFactoredPalette& palette = palettes[i];
        palette.valid = true;
        palette.slots = mask;
        palette.reference_motion = motion;
        palette.carried_uniforms = carried;
    }
    return palettes;
}

bool InterpolateCarriedVisualDraw(const TavroPicaVulkanDrawPlan& current, const VisualFactoredPalette& palette,
                                  float t, TavroPicaVertexUniformState& out) {
    const TavroPicaTemporalVertexProgram* program = current.vertex_shader.temporal_program.get();
    if (!program || !palette.carried_uniforms || !palette.slots || !palette.reference_motion) return false;
    const FloatUniforms& from = *palette.carried_uniforms;
    const FloatUniforms& to = Floats(current);
    FloatUniforms w = to;
    if (!Fast::Renderer3ds::InterpolatePicaFactoredUniformGroup(from, to, CmbPaletteGroup(*program), *palette.slots, t,
                                                                w, &*palette.reference_motion) ||
        !Fast::Renderer3ds::InterpolatePicaFactoredUniformGroup(from, to, CmbTransformGroup(*program), 1u, t, w,
                                                                nullptr)) {
        return false;
    }
    out.float_uniforms = w;
    return true;
}

}  // namespace TavroNativeGame

/*
 * Scans the words of a vertex program for fixed instruction shapes and records in a hook layout
 * which uniforms, inputs and selectors they use. Texture coordinates are searched on their own.
 * The transform search works back from the clip matrix to the view, model and normal rows, and the
 * skeleton and surface searches start from what it found. Repeated sightings generally have to
 * agree, and a part that is not recognised leaves its flag in the layout untouched. Offsets are
 * word indexes into the program, and ranges are half-open.
 */
#include "tavro_native/shader/vertex/pica_vertex_hook_recognisers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <vector>

#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/shader/vertex/pica_shader_words.h"
#include "tavro_native/shader/vertex/pica_vertex_program_patterns.h"

namespace Fast::Renderer3ds {

namespace {

using nihstro::Bits;

// The compares matched below use operator 0 or 3 for x. That 3-bit field starts at bit 24 and
// shares bit 26 with the opcode, so both values leave the bit clear and 0x2E is the opcode to look
// for.
constexpr std::uint32_t kDp3 = 0x01, kMul = 0x08, kMova = 0x12, kMov = 0x13, kCmp = 0x2E;
constexpr std::uint32_t kCall = 0x24, kIfu = 0x27;
constexpr std::uint8_t kUnset = kPicaVertexLayoutUnset;

// The packet's own word count is capped here, and the scans below take their upper bound from the
// result.
std::uint64_t ProgramLength(const TavroPicaDrawPacket& packet) {
    return std::min<std::uint64_t>(packet.vertex_shader.program_word_count, TavroNativeGame::kTavroPicaShaderWordCount);
}
// Does no range check of its own, so the caller has to keep the offset below ProgramLength.
std::uint32_t WordAt(const TavroPicaDrawPacket& packet, std::uint64_t offset) {
    return packet.vertex_shader.program[offset];
}
std::uint32_t OpcodeAt(const TavroPicaDrawPacket& packet, std::uint64_t offset) {
    return Bits(WordAt(packet, offset), 26, 6);
}
// The 12-bit destination and 8-bit count are widened to 64 bits, so sums such as destination +
// count cannot wrap before they are compared with the program length.
std::uint64_t FlowDestination(std::uint32_t word) { return Bits(word, 10, 12); }
std::uint64_t FlowCount(std::uint32_t word) { return Bits(word, 0, 8); }
// Raw source numbers below 0x10 are inputs, 0x10 to 0x1F temporaries, and those from 0x20 on float
// uniforms.
bool IsFloatUniform(std::uint32_t raw) { return raw >= 0x20; }
// True for the plain xyzw order. Negation is not looked at, so callers that care about the sign
// test Negated as well.
bool ReadsInOrder(const ArithmeticInstructionView& view, unsigned source) {
    for (unsigned component = 0; component < 4; ++component) {
        if (SourceComponent(view, source, component) != component) return false;
    }
    return true;
}
// Source 1 has its sign in descriptor bit 4 and source 2 in bit 13; any source number other than 1
// reads bit 13.
bool Negated(const ArithmeticInstructionView& view, unsigned source) {
    return Bits(view.descriptor, source == 1 ? 4 : 13, 1) != 0;
}

// A value that every sighting must repeat; a differing one spoils it.
template <typename T>
struct Agreed {
    // Keeps the first sighting even after a conflict, so code that reads it directly must test the
    // flag too.
    std::optional<T> value;
    // Never cleared once set: seeing 3, 3, 5 leaves value 3 with a conflict, and another 3 does
    // not repair it.
    bool conflict = false;

    void See(const T& seen) {
        if (value && !(*value == seen)) conflict = true;
        if (!value) value = seen;
    }
    // False both when nothing was seen and when sightings differed; callers that must tell these
    // apart read the two fields themselves.
    bool Usable() const { return value && !conflict; }
};

// What the two bytes mean depends on the user: register and selector, uniform and temporary, or
// destination and source.
struct Pair {
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    friend bool operator==(const Pair&, const Pair&) = default;
};

// --- texture coordinates -------------------------------------------------------------------------

// The temporary and selector that every move into (output, component) copies.
std::optional<Pair> CoordinateTemporary(const TavroPicaDrawPacket& packet, const SemanticSource& slot) {
    Agreed<Pair> source;
    for (std::uint64_t offset = 0; offset < ProgramLength(packet); ++offset) {
        const auto view = DecodeArithmeticInstruction(packet, offset);
        // The destination mask is stored in reverse, so component 0 is tested at bit 3 and
        // component 3 at bit 0.
        if (!view || view->opcode != kMov || view->destination != slot.output_register ||
            Bits(view->descriptor, 3 - slot.component, 1) == 0) {
            continue;
        }
        // Moves from inputs or uniforms, negated moves and indexed ones are passed over without
        // counting as a conflict, so they do not spoil a temporary that the remaining moves agree
        // on.
        if (view->source1 < 0x10 || view->source1 >= 0x20 || Negated(*view, 1) || view->address_register_index != 0) {
            continue;
        }
        source.See({RegisterClassIndex(view->source1), SourceComponent(*view, 1, slot.component)});
    }
    if (!source.Usable()) return std::nullopt;
    return source.value;
}

// Unique refers to the value, not the place: the same uniform and temporary may feed the
// coordinate at several offsets, but one differing pair makes the result empty.
std::optional<MatrixFeed> UniqueMatrixFeed(const TavroPicaDrawPacket& packet, CoordinateFeed feed) {
    Agreed<Pair> found;
    for (std::uint64_t offset = 0; offset < ProgramLength(packet); ++offset) {
        if (const auto match = DecodeMatrixFeed(packet, offset, feed)) found.See({match->uniform, match->temporary});
    }
    if (!found.Usable()) return std::nullopt;
    return MatrixFeed{found.value->first, found.value->second};
}

// An empty feed counts as a mismatch, so a failed decode can be passed in directly.
bool SameFeed(const std::optional<MatrixFeed>& feed, std::uint8_t uniform, std::uint8_t temporary) {
    return feed && feed->uniform == uniform && feed->temporary == temporary;
}

void RecogniseTextureCoordinates(const TavroPicaDrawPacket& packet, const SemanticSourceTable& slots,
                                 PicaVertexShaderHookLayout& layout) {
    const std::uint64_t length = ProgramLength(packet);
    if (!slots[12].mapped || !slots[13].mapped || length == 0) return;
    const auto u = CoordinateTemporary(packet, slots[12]);
    const auto v = CoordinateTemporary(packet, slots[13]);
    // Both coordinates have to sit in one temporary under different selectors, because the two
    // feeds checked below are looked up by that temporary and selector.
    if (!u || !v || u->first != v->first || u->second == v->second) return;
    const std::uint8_t temporary = u->first;
    const auto feed_u = UniqueMatrixFeed(packet, {temporary, u->second});
    const auto feed_v = UniqueMatrixFeed(packet, {temporary, v->second});
    if (!feed_u || !feed_v || feed_u->temporary != feed_v->temporary || length <= 6) return;
    const std::uint8_t source = feed_u->temporary;

    // The window is seven words: move at z, compare at z + 1, branch at z + 2, move at z + 3, call
    // at z + 4 and the two matrix feeds at z + 5 and z + 6. The feeds are tested first and must
    // repeat the pair found for the whole program.
    for (std::uint64_t z = 0; z + 7 <= length; ++z) {
        if (!SameFeed(DecodeMatrixFeed(packet, z + 5, {temporary, u->second}), feed_u->uniform, source) ||
            !SameFeed(DecodeMatrixFeed(packet, z + 6, {temporary, v->second}), feed_v->uniform, source)) {
            continue;
        }
        const auto broadcast_b = DecodeUniformBroadcastMove(packet, z, 0, 1);
        if (!broadcast_b) continue;
        const auto compare_b = DecodeEqualUniformComparison(packet, z + 1, broadcast_b->temporary);
        if (!compare_b || !IsConditionalBranch(packet, z + 2, false, false)) continue;
        const auto broadcast_a = DecodeUniformBroadcastMove(packet, z + 3, 0, 1);
        if (!broadcast_a || OpcodeAt(packet, z + 4) != kCall) continue;
        // b is the first word of the called routine and c its length. More than three words are
        // required so that the branch at b + 2 still has a word after it inside the routine.
        const std::uint64_t b = FlowDestination(WordAt(packet, z + 4));
        const std::uint64_t c = FlowCount(WordAt(packet, z + 4));
        if (c <= 3 || b + c > length) continue;
        const auto enclosing = FindEnclosingBooleanUniform(packet, z, 0);
        if (!enclosing) continue;

        // The temporary compared here was loaded at z + 3, before the call, which ties the routine
        // to this call site.
        const auto compare_a = DecodeEqualUniformComparison(packet, b, broadcast_a->temporary);
        if (!compare_a || !IsConditionalBranch(packet, b + 2, true, false)) continue;
        // The routine is an if with a second if at the start of its else arm. With b = 100, c =
        // 20, e = 107, f = 112 and g = 5, the three routes are words 103 to 106, 108 to 111 and
        // 112 to 116.
        const std::uint64_t e = FlowDestination(WordAt(packet, b + 2));
        if (e >= b + c || !IsConditionalBranch(packet, e, false, true)) continue;
        const std::uint64_t f = FlowDestination(WordAt(packet, e));
        const std::uint64_t g = FlowCount(WordAt(packet, e));
        if (f >= b + c || f + g > b + c) continue;

        const auto route0 = DecodeCoordinateSourceRoute(packet, b + 3, e, source);
        const auto route1 = DecodeCoordinateSourceRoute(packet, e + 1, f, source);
        const auto route2 = DecodeCoordinateSourceRoute(packet, f, f + g, source);
        if (!route0 || !route1 || !route2) continue;
        // The layout has a single uniform and selector for zw, in bytes 14 and 15, so three routes
        // that differ there cannot be expressed.
        const bool same_zw = route0->zw_uniform == route1->zw_uniform && route0->zw_uniform == route2->zw_uniform &&
                             route0->zw_selector == route1->zw_selector && route0->zw_selector == route2->zw_selector;
        if (!same_zw) continue;

        PicaVertexTextureCoordinateLayout found;
        auto& bytes = found.bytes;
        bytes = {1, *enclosing,
                 broadcast_a->uniform, broadcast_a->selector,
                 compare_a->uniform, compare_a->selector_x, compare_a->selector_y,
                 broadcast_b->uniform, broadcast_b->selector,
                 compare_b->uniform, compare_b->selector_x, compare_b->selector_y,
                 feed_u->uniform, feed_v->uniform,
                 route0->zw_uniform, route0->zw_selector};
        // The list above fills bytes 0 to 15. Each route then takes four bytes, starting at 16, 20
        // and 24, which ends at 27 and leaves 28 for the route count.
        std::size_t at = 16;
        for (const auto* route : {&*route0, &*route1, &*route2}) {
            bytes[at++] = route->input;
            bytes[at++] = route->scale_uniform;
            bytes[at++] = route->scale_selector;
            bytes[at++] = route->boolean_uniform;
        }
        bytes[28] = 3;
        // The first window that gives an available layout wins and ends the scan; one that does
        // not lets the search go on at the next offset.
        if (found.Available()) {
            layout.texture_coordinates[0] = found;
            layout.flags |= PicaVertexHookFlag::kTextureCoordinates;
            return;
        }
    }
}

// --- skeleton ------------------------------------------------------------------------------------

std::optional<PicaVertexSkeletonLayout> RecogniseSkeleton(const TavroPicaDrawPacket& packet,
                                                          const DotMatrixChain& model) {
    const auto bones = FindConsistentBoneRows(packet, model);
    const auto bone_normals = FindConsistentBoneNormalRows(packet, model);
    // A start of 0 is refused because the next line steps back one word, which would wrap the
    // unsigned offset.
    if (!bones || bones->start == 0 || !bone_normals) return std::nullopt;
    // The word just before the bone rows must load the address register, and it is also the entry
    // that the bone calls below have to target.
    const std::uint64_t mova = bones->start - 1;
    const auto palette_index = DecodeMovaTemporary(packet, mova);
    if (!palette_index) return std::nullopt;

    const std::uint64_t length = ProgramLength(packet);
    std::vector<std::uint64_t> call_sites;
    for (std::uint64_t offset = 0; offset < length; ++offset) {
        if (OpcodeAt(packet, offset) == kCall && FlowDestination(WordAt(packet, offset)) == mova) {
            call_sites.push_back(offset);
        }
    }
    Agreed<std::uint8_t> index_input;
    Agreed<std::uint8_t> weight_input;
    std::uint8_t index_selectors = 0;
    for (const std::uint64_t call : call_sites) {
        // Looks at no more than three words before the call. The second bound stops at the start
        // of the program: a call at offset 2 checks offsets 1 and 0.
        for (std::uint64_t back = 1; back <= 3 && back <= call; ++back) {
            const auto feed = DecodeInputMultiplyFeed(packet, call - back, *palette_index);
            if (!feed) continue;
            // The two tests are independent, so one multiply that covers both component groups
            // supplies the index input as well as the weight input.
            if (feed->components & 0x3) {
                index_input.See(feed->input);
                index_selectors |= 1u << feed->selector;
            }
            if (feed->components & 0x8) weight_input.See(feed->input);
        }
    }
    if (index_input.conflict || weight_input.conflict || call_sites.empty() || !index_input.value ||
        !weight_input.value) {
        return std::nullopt;
    }
    // Counts distinct index selectors: 0, 1 and 1 set the bits 0b011 and give 2. The branch scan
    // below can raise this number but not lower it.
    unsigned bones_per_vertex = std::popcount(index_selectors);

    std::optional<std::uint8_t> skinning_boolean;
    std::uint8_t bone_count_boolean = kUnset;
    // Counts call instructions in the text of the range, not how often they would run.
    const auto calls_in = [&](std::uint64_t begin, std::uint64_t end) {
        return static_cast<unsigned>(std::count_if(call_sites.begin(), call_sites.end(),
                                                   [&](std::uint64_t site) { return site >= begin && site < end; }));
    };
    for (std::uint64_t offset = 0; offset < length; ++offset) {
        const auto branch = DecodeUniformBranch(packet, offset);
        if (!branch) continue;
        const unsigned then_calls = calls_in(branch->then_begin, branch->then_end);
        const unsigned else_calls = calls_in(branch->then_end, branch->else_end);
        const bool model_in_then = model.start >= branch->then_begin && model.start < branch->then_end;
        const bool model_in_else = model.start >= branch->then_end && model.start < branch->else_end;
        // A branch chooses skinning when one arm calls the bone routine and the other holds the
        // unskinned model chain. If several branches fit, the one with the highest offset stays.
        if ((then_calls > 0 && model_in_else) || (else_calls > 0 && model_in_then)) {
            skinning_boolean = branch->boolean_uniform;
        }
        // One arm with a single call against another with more marks the boolean that picks the
        // bone count. With 1 call in one arm and 3 in the other, the count becomes at least 3.
        if ((then_calls == 1 && else_calls > 1) || (else_calls == 1 && then_calls > 1)) {
            bone_count_boolean = branch->boolean_uniform;
            bones_per_vertex = std::max({bones_per_vertex, then_calls, else_calls});
        }
    }
    // The skinning boolean is required, while the bone count boolean may stay unset, as in a
    // program with a fixed number of bones.
    if (!skinning_boolean || bones_per_vertex < 1 || bones_per_vertex > 4) return std::nullopt;
    // RecogniseSurface reads the index input from byte 5 and the weight input from byte 6, so the
    // order here must stay in step with it.
    const PicaVertexSkeletonLayout skeleton{{1, *skinning_boolean, bone_count_boolean, model.base, 3,
                                             *index_input.value, *weight_input.value,
                                             static_cast<std::uint8_t>(bones_per_vertex)}};
    if (!skeleton.Available()) return std::nullopt;
    return skeleton;
}

// --- surface -------------------------------------------------------------------------------------

struct LightingBranch {
    std::uint64_t offset = 0;
    // First word after the then arm; the search for the nested scale branch stops before it.
    std::uint64_t then_end = 0;
    std::array<std::uint8_t, 8> bytes{};  // layout bytes 1, 2, 3, 8, 9, 10, 11, 12
};

std::optional<LightingBranch> MatchLightingBranch(const TavroPicaDrawPacket& packet, std::uint64_t a,
                                                  std::uint32_t view_normal) {
    const std::uint64_t length = ProgramLength(packet);
    const std::uint32_t word = WordAt(packet, a);
    if (Bits(word, 26, 6) != kIfu) return std::nullopt;
    const std::uint64_t d = FlowDestination(word);
    // Words up to a + 11 are read below, and the arm must hold at least one more. Since d is
    // within the program, this check also bounds those reads.
    if (d + FlowCount(word) > length || a + 12 >= d) return std::nullopt;
    // Accepts a move that copies a float uniform as it stands: no negation, no reordering and no
    // address register.
    const auto uniform_move = [&](std::uint64_t offset) -> std::optional<std::uint8_t> {
        const auto view = DecodeArithmeticInstruction(packet, offset);
        if (!view || view->opcode != kMov || !IsFloatUniform(view->source1) || Negated(*view, 1) ||
            !ReadsInOrder(*view, 1) || view->address_register_index != 0) {
            return std::nullopt;
        }
        return RegisterClassIndex(view->source1);
    };
    const auto first = uniform_move(a + 1);
    const auto second = uniform_move(a + 2);
    if (!first || !second) return std::nullopt;
    std::array<std::uint8_t, 3> lights{};
    // Light k pairs the dot product at a + 3 + k with the move at a + 8 + k, so light 2 uses a + 5
    // and a + 10. Words a + 6 and a + 7 are not examined.
    for (unsigned k = 0; k < 3; ++k) {
        const auto dot = DecodeArithmeticInstruction(packet, a + 3 + k);
        if (!dot || dot->opcode != kDp3 || dot->address_register_index != 0 || !IsFloatUniform(dot->source1) ||
            !Negated(*dot, 1) || !ReadsInOrder(*dot, 1) || dot->source2 != view_normal || !ReadsInOrder(*dot, 2)) {
            return std::nullopt;
        }
        // The move has to read the same uniform as the dot product and place its w, selector 3, in
        // component k, so the three moves gather one w from each light.
        const auto move = DecodeArithmeticInstruction(packet, a + 8 + k);
        if (!move || move->opcode != kMov || move->address_register_index != 0 || move->source1 != dot->source1 ||
            SourceComponent(*move, 1, k) != 3) {
            return std::nullopt;
        }
        lights[k] = RegisterClassIndex(dot->source1);
    }
    const auto compare = DecodeArithmeticInstruction(packet, a + 11);
    // Both operators must be 0, which is equality, and both comparisons must read the same uniform
    // component, because the result has room for one selector.
    if (!compare || compare->opcode != kCmp || Bits(compare->word, 24, 3) != 0 || Bits(compare->word, 21, 3) != 0 ||
        !IsFloatUniform(compare->source1) || SourceComponent(*compare, 1, 0) != SourceComponent(*compare, 1, 1)) {
        return std::nullopt;
    }
    return LightingBranch{
        a,
        d,
        {static_cast<std::uint8_t>(Bits(word, 22, 4)), *first, *second, RegisterClassIndex(compare->source1),
         SourceComponent(*compare, 1, 0), lights[0], lights[1], lights[2]}};
}

// Tells whether the word names the register as its destination. The write mask is ignored, so a
// write to one component counts too.
bool WritesDestination(const TavroPicaDrawPacket& packet, std::uint64_t offset, std::uint32_t raw) {
    const std::uint32_t word = WordAt(packet, offset);
    // These two forms take up opcodes 0x30 to 0x3F and are told apart by the top three bits, as
    // the lower opcode bits belong to their destination, read from bit 24 instead of 21.
    if (Bits(word, 29, 3) == 0x6 || Bits(word, 29, 3) == 0x7) return Bits(word, 24, 5) == raw;  // "mad", "madi"
    const auto view = DecodeArithmeticInstruction(packet, offset);
    // A compare keeps its operators in the bits where other forms have a destination, and mova
    // loads the address register, so neither counts as a write here.
    return view && view->opcode != kMova && view->opcode != kCmp && view->destination == raw;
}

void RecogniseSurface(const TavroPicaDrawPacket& packet, const PicaVertexTransformLayout& transform,
                      const std::optional<PicaVertexSkeletonLayout>& skeleton, PicaVertexShaderHookLayout& layout) {
    const std::uint64_t length = ProgramLength(packet);
    if (length < 3) return;
    // These indexes follow the byte order in which RecogniseTransform fills the layout: view base
    // 3, model base 5, position input 7, normal input 8.
    const std::uint8_t view_base = transform.bytes[3];
    const std::uint8_t model_base = transform.bytes[5];
    const std::uint8_t position_input = transform.bytes[7];
    const std::uint8_t normal_input = transform.bytes[8];

    Agreed<std::uint32_t> world_normal;
    Agreed<Pair> view_normal;  // (destination, source) as raw registers below 0x20
    std::uint64_t view_chain_end = 0;
    // Needs a loop of its own: the world normal has to be settled over the whole program before
    // the next loop can look for view chains that read it.
    for (std::uint64_t start = 0; start + 3 <= length; ++start) {
        const auto chain = DecodeDotMatrixChain(packet, start, PicaDotOpcode::Dp3, 3);
        if (chain && chain->address_register_index == 0 && chain->base == model_base && chain->source == normal_input) {
            world_normal.See(chain->destination);
        }
    }
    // Destinations below 0x10 are outputs, while the same numbers as a source mean inputs, so the
    // next chain could not read the result back.
    if (!world_normal.Usable() || world_normal.value < 0x10) return;
    for (std::uint64_t start = 0; start + 3 <= length; ++start) {
        const auto chain = DecodeDotMatrixChain(packet, start, PicaDotOpcode::Dp3, 3);
        if (chain && chain->address_register_index == 0 && chain->base == view_base &&
            chain->source == *world_normal.value) {
            view_normal.See({static_cast<std::uint8_t>(chain->destination), static_cast<std::uint8_t>(chain->source)});
            view_chain_end = start + 3;
        }
    }
    if (!view_normal.Usable() || view_normal.value->first < 0x10) return;
    const std::uint32_t v = view_normal.value->first;
    // A later write to the register would mean that the lighting code may read something other
    // than the view normal. The scan follows text order from the end of the last chain: one
    // starting at 40 is checked from 43.
    for (std::uint64_t offset = view_chain_end; offset < length; ++offset) {
        if (WritesDestination(packet, offset, v)) return;
    }

    std::optional<LightingBranch> lighting;
    for (std::uint64_t a = 0; a < length; ++a) {
        const auto match = MatchLightingBranch(packet, a, v);
        if (!match) continue;
        // A second match leaves no way to tell which branch is meant, so the surface is given up.
        if (lighting) return;
        lighting = match;
    }
    if (!lighting) return;
    // Starts from the absent state because the scale bytes below are filled just when their
    // pattern is seen.
    PicaVertexSurfaceLayout surface = PicaVertexSurfaceLayout::Absent();
    auto& bytes = surface.bytes;
    bytes[0] = RegisterClassIndex(v);
    bytes[1] = lighting->bytes[0];
    bytes[2] = lighting->bytes[1];
    bytes[3] = lighting->bytes[2];
    bytes[8] = lighting->bytes[3];
    bytes[9] = lighting->bytes[4];
    bytes[10] = lighting->bytes[5];
    bytes[11] = lighting->bytes[6];
    bytes[12] = lighting->bytes[7];

    bool scaled_found = false;
    for (std::uint64_t offset = lighting->offset + 1; offset < lighting->then_end; ++offset) {
        const std::uint32_t word = WordAt(packet, offset);
        // A destination no further than the next word means an empty then arm, so there is no
        // multiply to inspect.
        if (Bits(word, 26, 6) != kIfu || FlowDestination(word) <= offset + 1) continue;
        const auto multiply = DecodeArithmeticInstruction(packet, offset + 1);
        if (!multiply || multiply->opcode != kMul) continue;
        std::optional<std::uint8_t> input;
        // Either operand may be the input. When source 1 is an input read out of order, source 2
        // is not tried and the branch is skipped.
        if (multiply->source1 < 0x10) {
            if (ReadsInOrder(*multiply, 1)) input = static_cast<std::uint8_t>(multiply->source1);
        } else if (multiply->source2 < 0x10 && ReadsInOrder(*multiply, 2)) {
            input = static_cast<std::uint8_t>(multiply->source2);
        }
        if (!input) continue;
        const auto scale = DecodeInputScale(*multiply, *input);
        // An input multiply whose scale cannot be decoded, or a second such branch, abandons the
        // whole surface instead of keeping the first one found.
        if (!scale || scaled_found) return;
        scaled_found = true;
        bytes[4] = static_cast<std::uint8_t>(Bits(word, 22, 4));
        bytes[5] = *input;
        bytes[6] = scale->uniform;
        bytes[7] = scale->selector;
    }
    if (!surface.Available()) return;
    // Without a skeleton there are no index or weight scales to find, so the surface is complete
    // here.
    if (!skeleton) {
        layout.surface = surface;
        layout.flags |= PicaVertexHookFlag::kSurface;
        return;
    }

    const std::uint8_t index_input = skeleton->bytes[5];
    const std::uint8_t weight_input = skeleton->bytes[6];
    Agreed<Pair> index_scale, weight_scale, normal_scale, position_scale, threshold, compare_x, compare_y;
    for (std::uint64_t offset = 0; offset < length; ++offset) {
        const auto view = DecodeArithmeticInstruction(packet, offset);
        if (!view) continue;
        const auto see_scale = [&](Agreed<Pair>& pair, std::uint8_t input) {
            if (const auto scale = DecodeInputScale(*view, input)) pair.See({scale->uniform, scale->selector});
        };
        see_scale(index_scale, index_input);
        see_scale(weight_scale, weight_input);
        see_scale(normal_scale, normal_input);
        see_scale(position_scale, position_input);
        if (view->opcode == kMov && view->destination >= 0x10) {
            // Looks for a scalar uniform moved into a temporary and compared by the very next
            // word. Operator 3 on both components is less-or-equal, with the uniform on the left
            // and the scalar on the right.
            const auto scalar = DecodeScalarUniform(*view, 1);
            const auto next = DecodeArithmeticInstruction(packet, offset + 1);
            if (scalar && next && next->opcode == kCmp && Bits(next->word, 24, 3) == 3 &&
                Bits(next->word, 21, 3) == 3 && IsFloatUniform(next->source1) && next->source2 == view->destination) {
                const std::uint8_t uniform = RegisterClassIndex(next->source1);
                threshold.See({scalar->uniform, scalar->selector});
                compare_x.See({uniform, SourceComponent(*next, 1, 0)});
                compare_y.See({uniform, SourceComponent(*next, 1, 1)});
            }
        }
        // The position scale is left out of this test on purpose of the layout: its conflict is
        // dealt with at the end and does not cost the surface.
        if (index_scale.conflict || weight_scale.conflict || normal_scale.conflict || threshold.conflict ||
            compare_x.conflict || compare_y.conflict) {
            return;
        }
    }
    // Writes a pair to two neighbouring bytes; one that was never seen leaves the absent values in
    // place. The seven pairs start at 13 and end at byte 26.
    const auto put = [&](std::size_t at, const Agreed<Pair>& pair) {
        if (!pair.value) return;
        bytes[at] = pair.value->first;
        bytes[at + 1] = pair.value->second;
    };
    put(13, index_scale);
    put(15, weight_scale);
    put(17, normal_scale);
    put(19, position_scale);
    put(21, threshold);
    put(23, compare_x);
    put(25, compare_y);
    if (!surface.SkinnedNormalsAvailable()) return;
    // The first position scale was already stored by the call for byte 19, so after a conflict it
    // has to be wiped before the surface is published.
    if (position_scale.conflict) bytes[19] = bytes[20] = kUnset;
    layout.surface = surface;
    layout.flags |= PicaVertexHookFlag::kSurface;
}

// --- transform -----------------------------------------------------------------------------------

void RecogniseTransform(const TavroPicaDrawPacket& packet, const SemanticSourceTable& slots,
                        PicaVertexShaderHookLayout& layout) {
    const std::uint64_t length = ProgramLength(packet);
    const std::uint8_t position = slots[0].output_register;
    // The first four slots must be components x, y, z and w of one output register, since the clip
    // chain is matched by that single destination.
    for (std::uint8_t component = 0; component < 4; ++component) {
        const auto& slot = slots[component];
        if (!slot.mapped || slot.output_register != position || slot.component != component) return;
    }
    if (length < 4) return;

    std::optional<DotMatrixChain> clip;
    for (std::uint64_t start = 0; start + 4 <= length; ++start) {
        const auto chain = DecodeDotMatrixChain(packet, start, PicaDotOpcode::Dp4, 4);
        if (!chain || chain->address_register_index != 0 || chain->destination != position) continue;
        // The same clip transform may occur more than once, for instance in two arms of a branch,
        // but a different matrix or source ends the search.
        if (clip && (clip->base != chain->base || clip->source != chain->source)) return;
        if (!clip) clip = chain;
    }
    // The source must not be an input, because the view rows are searched as the producer of that
    // register.
    if (!clip || clip->source < 0x10) return;
    const auto view = FindConsistentViewRows(packet, *clip);
    if (!view) return;
    const auto model = FindConsistentModelRows(packet, *view);
    if (!model) return;
    const auto normal = FindConsistentNormalRows(packet, *model);
    if (!normal) return;

    const PicaVertexTransformLayout transform{{1, clip->base, 4, view->base, 3, model->base, 3,
                                               RegisterClassIndex(model->source), RegisterClassIndex(normal->source)}};
    if (!transform.Available()) return;
    // A missing skeleton does not hold back the transform. It is kept as an optional because the
    // surface search takes a shorter path without it.
    const auto skeleton = RecogniseSkeleton(packet, *model);
    layout.transform = transform;
    layout.flags |= PicaVertexHookFlag::kTransform;
    if (skeleton) {
        layout.skeleton = *skeleton;
        layout.flags |= PicaVertexHookFlag::kSkeleton;
    }
    RecogniseSurface(packet, transform, skeleton, layout);
}

}  // namespace

// The layout is not cleared here, so its starting state is the caller's. The two searches do not
// depend on each other, and a failed transform leaves recognised texture coordinates in place.
void RecognisePicaVertexHookLayout(const TavroNativeGame::TavroPicaDrawPacket& packet, const SemanticSourceTable& slots,
                                   PicaVertexShaderHookLayout& layout) {
    RecogniseTextureCoordinates(packet, slots, layout);
    RecogniseTransform(packet, slots, layout);
}

}  // namespace Fast::Renderer3ds

/*
 * Matches short instruction shapes in a PICA vertex program, such as runs of matrix rows, uniform
 * moves, compares and branches, and returns the registers involved or an empty optional. Program
 * words come through a bounds-checked reader, and arithmetic ones are unpacked with their swizzle
 * descriptor into a view that the matchers test field by field. The matrix searches build on one
 * another: clip rows lead to view rows, view rows to model rows, and the base uniform of the model
 * rows identifies the normal and bone rows. No state is kept between calls.
 */
#include "tavro_native/shader/vertex/pica_vertex_program_patterns.h"

#include <algorithm>
#include <bit>

#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/shader/vertex/pica_shader_words.h"

namespace Fast::Renderer3ds {

namespace {

using nihstro::Bits;

constexpr std::uint32_t kPatternDp4 = 0x02, kPatternMul = 0x08, kPatternMova = 0x12, kPatternMov = 0x13,
                        kPatternCmp = 0x2E;
constexpr std::uint32_t kPatternIfu = 0x27, kPatternIfc = 0x28;
// Both sources read x, y, z, w without negation; the destination mask is outside it.
constexpr std::uint32_t kIdentitySwizzleMask = 0x3FFFF0;
// Selectors 0, 1, 2, 3 packed from the high bits down give 0x1B. Shifted by 5 for the first source
// that is 0x360, shifted by 14 for the second it is 0x6C000, and the negate bits 4 and 13 stay
// clear.
constexpr std::uint32_t kIdentitySwizzle = 0x6C360;

// The count comes from the packet, so it is capped at the word capacity before it bounds any read.
// The 64-bit result also keeps sums such as start + 3 from wrapping.
std::uint64_t PatternProgramLength(const TavroPicaDrawPacket& packet) {
    return std::min<std::uint64_t>(packet.vertex_shader.program_word_count, TavroNativeGame::kTavroPicaShaderWordCount);
}
std::uint64_t DescriptorCount(const TavroPicaDrawPacket& packet) {
    return std::min<std::uint64_t>(packet.vertex_shader.swizzle_word_count, TavroNativeGame::kTavroPicaShaderWordCount);
}
// Empty past the end of the program, which lets matchers look at a following word, such as offset
// + 1, without checking the length themselves.
std::optional<std::uint32_t> Word(const TavroPicaDrawPacket& packet, std::uint64_t offset) {
    if (offset >= PatternProgramLength(packet)) return std::nullopt;
    return packet.vertex_shader.program[offset];
}

// Raw source numbers share one space: 0x00 to 0x0F are inputs, 0x10 to 0x1F temporaries and 0x20
// to 0x7F float uniforms. A five-bit source field therefore cannot name a uniform.
bool IsInput(std::uint32_t raw) { return raw < 0x10; }
bool IsTemporary(std::uint32_t raw) { return raw >= 0x10 && raw < 0x20; }
bool IsPatternFloatUniform(std::uint32_t raw) { return raw >= 0x20 && raw < 0x80; }
std::uint32_t Temporary(std::uint32_t index) { return 0x10 + index; }

// The destination mask is stored in reverse, with x in bit 3 and w in bit 0, so `component` must
// be 0 to 3 or the subtraction wraps.
bool ComponentEnabled(const ArithmeticInstructionView& view, unsigned component) {
    return Bits(view.descriptor, 3 - component, 1) != 0;
}
bool PatternNegated(const ArithmeticInstructionView& view, unsigned source) {
    return Bits(view.descriptor, source == 1 ? 4 : 13, 1) != 0;
}
unsigned EnabledCount(const ArithmeticInstructionView& view) { return std::popcount(Bits(view.descriptor, 0, 4)); }

// The one selector every enabled component reads from `source`, if they agree and any is enabled.
std::optional<std::uint8_t> SharedSelector(const ArithmeticInstructionView& view, unsigned source) {
    std::optional<std::uint8_t> selector;
    for (unsigned component = 0; component < 4; ++component) {
        if (!ComponentEnabled(view, component)) continue;
        const std::uint8_t current = SourceComponent(view, source, component);
        if (selector && *selector != current) return std::nullopt;
        selector = current;
    }
    // Still empty here when the destination mask enables nothing, so callers cannot mistake an
    // instruction without a result for one that reads x.
    return selector;
}

// Narrows the general decoder to one opcode. Both compare encodings are already folded into
// kPatternCmp by then, so asking for that value finds either.
std::optional<ArithmeticInstructionView> Arithmetic(const TavroPicaDrawPacket& packet, std::uint64_t offset,
                                                    std::uint32_t opcode) {
    auto view = DecodeArithmeticInstruction(packet, offset);
    if (!view || view->opcode != opcode) return std::nullopt;
    return view;
}

// Tries a three-row chain at each offset and returns the first that `keep` accepts, but only if
// all later accepted chains use the same registers. A repeated copy of the same transform is fine;
// two different ones make the answer ambiguous and the result empty.
template <typename Predicate>
std::optional<DotMatrixChain> FindConsistent(const TavroPicaDrawPacket& packet, PicaDotOpcode opcode,
                                             bool compare_address_register, Predicate keep) {
    std::optional<DotMatrixChain> candidate;
    // Adding to `start` rather than subtracting from the length keeps programs shorter than three
    // words from underflowing; they simply skip the loop.
    for (std::uint64_t start = 0; start + 3 <= PatternProgramLength(packet); ++start) {
        const auto chain = DecodeDotMatrixChain(packet, start, opcode, 3);
        if (!chain || !keep(*chain)) continue;
        if (!candidate) {
            candidate = chain;
            continue;
        }
        if (chain->base != candidate->base || chain->destination != candidate->destination ||
            chain->source != candidate->source ||
            (compare_address_register && chain->address_register_index != candidate->address_register_index)) {
            return std::nullopt;
        }
    }
    return candidate;
}

}  // namespace

// Drops the class and keeps the number within it: 0x05, 0x15 and 0x25 all become 5. The class
// cannot be recovered from the result, so it has to be tested on the raw value.
std::uint8_t RegisterClassIndex(std::uint32_t raw) {
    return static_cast<std::uint8_t>(raw < 0x10 ? raw : raw < 0x20 ? raw - 0x10 : raw - 0x20);
}

// Unpacks one word into a view, or returns empty for an offset past the end, an opcode outside the
// accepted set or a descriptor index beyond the loaded swizzles.
std::optional<ArithmeticInstructionView> DecodeArithmeticInstruction(const TavroPicaDrawPacket& packet,
                                                                     std::uint64_t offset) {
    const auto word = Word(packet, offset);
    if (!word) return std::nullopt;
    const std::uint32_t opcode = Bits(*word, 26, 6);
    const bool inverted = opcode >= 0x18 && opcode <= 0x1B;
    const bool arithmetic = opcode <= 0x0F || opcode == kPatternMova || opcode == kPatternMov || inverted ||
                            opcode == 0x2E || opcode == 0x2F;
    const std::uint32_t descriptor_index = Bits(*word, 0, 7);
    if (!arithmetic || descriptor_index >= DescriptorCount(packet)) return std::nullopt;
    ArithmeticInstructionView view;
    // A compare's operator field reaches into the lowest opcode bit, so 0x2E and 0x2F are the same
    // instruction. The original bits stay available in `word`.
    view.opcode = opcode == 0x2F ? kPatternCmp : opcode;
    view.word = *word;
    view.descriptor = packet.vertex_shader.swizzles[descriptor_index];
    // For a compare these bits overlap the comparison operators, so `destination` means a register
    // only for the other opcodes.
    view.destination = Bits(*word, 21, 5);
    // The inverted opcodes swap the field widths: the second source gets the seven bits that can
    // name a uniform, and the first gets five.
    view.source1 = inverted ? Bits(*word, 14, 5) : Bits(*word, 12, 7);
    view.source2 = inverted ? Bits(*word, 7, 7) : Bits(*word, 7, 5);
    constexpr std::uint32_t kSingleSource[] = {0x05, 0x06, 0x07, 0x0B, 0x0E, 0x0F, kPatternMova, kPatternMov};
    view.has_second_source =
        std::find(std::begin(kSingleSource), std::end(kSingleSource), opcode) == std::end(kSingleSource);
    view.address_register_index = static_cast<std::uint8_t>(Bits(*word, 19, 2));
    return view;
}

// Selectors are stored with x highest, like the destination mask. For source 1, component 0 sits
// at bit 5 + 2 * 3 = 11 and component 3 at bit 5.
std::uint8_t SourceComponent(const ArithmeticInstructionView& view, unsigned source, unsigned component) {
    const unsigned base = source == 1 ? 5 : 14;
    return static_cast<std::uint8_t>(Bits(view.descriptor, base + 2 * (3 - component), 2));
}

// Requires consecutive instructions in which row r writes only component r and reads uniform base
// + r, for example uniforms 4, 5 and 6 writing x, y and z of one register. `rows` must not exceed
// four, the number of components.
std::optional<DotMatrixChain> DecodeDotMatrixChain(const TavroPicaDrawPacket& packet, std::uint64_t start,
                                                   PicaDotOpcode opcode, unsigned rows) {
    DotMatrixChain chain;
    chain.start = start;
    for (unsigned row = 0; row < rows; ++row) {
        const auto view = Arithmetic(packet, start + row, static_cast<std::uint32_t>(opcode));
        // The whole swizzle has to be the identity, even the w selectors that a three-component
        // dot product does not read.
        if (!view || (view->descriptor & kIdentitySwizzleMask) != kIdentitySwizzle) return std::nullopt;
        if (EnabledCount(*view) != 1 || !ComponentEnabled(*view, row)) return std::nullopt;
        if (!IsPatternFloatUniform(view->source1) || IsPatternFloatUniform(view->source2)) return std::nullopt;
        const std::uint8_t uniform = RegisterClassIndex(view->source1);
        // The first row sets the registers, and the rows after it must repeat them with the
        // uniform index rising by one.
        if (row == 0) {
            chain.base = uniform;
            chain.address_register_index = view->address_register_index;
            chain.destination = view->destination;
            chain.source = view->source2;
        } else if (uniform != chain.base + row || view->address_register_index != chain.address_register_index ||
                   view->destination != chain.destination || view->source2 != chain.source) {
            return std::nullopt;
        }
    }
    return chain;
}

// Steps back from the clip rows: the view rows must write the temporary that the clip rows read.
// Requiring a temporary source separates them from rows that transform an input directly.
std::optional<DotMatrixChain> FindConsistentViewRows(const TavroPicaDrawPacket& packet, const DotMatrixChain& clip) {
    // The filter already fixes the address register index at 0, so comparing it between candidates
    // would add nothing.
    return FindConsistent(packet, PicaDotOpcode::Dp4, false, [&](const DotMatrixChain& chain) {
        return chain.address_register_index == 0 && chain.destination == Temporary(RegisterClassIndex(clip.source)) &&
               IsTemporary(chain.source);
    });
}

// One step further back: these rows write what the view rows read, and take their own source from
// a vertex input, which ends the chain.
std::optional<DotMatrixChain> FindConsistentModelRows(const TavroPicaDrawPacket& packet, const DotMatrixChain& view) {
    return FindConsistent(packet, PicaDotOpcode::Dp4, false, [&](const DotMatrixChain& chain) {
        return chain.address_register_index == 0 && chain.destination == Temporary(RegisterClassIndex(view.source)) &&
               IsInput(chain.source);
    });
}

// Normals are recognised by sharing the model matrix's base uniform while using three-component
// dot products on an input. The destination is left open to the filter but must agree between
// matches.
std::optional<DotMatrixChain> FindConsistentNormalRows(const TavroPicaDrawPacket& packet, const DotMatrixChain& model) {
    return FindConsistent(packet, PicaDotOpcode::Dp3, false, [&](const DotMatrixChain& chain) {
        return chain.address_register_index == 0 && chain.base == model.base && IsInput(chain.source);
    });
}

// Bone rows use the same base uniform as the model rows but with relative addressing, shown by a
// nonzero address register index. Since that index may vary, it is compared too, and chains using
// different ones count as ambiguous.
std::optional<DotMatrixChain> FindConsistentBoneRows(const TavroPicaDrawPacket& packet, const DotMatrixChain& model) {
    return FindConsistent(packet, PicaDotOpcode::Dp4, true, [&](const DotMatrixChain& chain) {
        return chain.address_register_index != 0 && chain.base == model.base && IsTemporary(chain.source);
    });
}

// The three-component counterpart of the bone rows, with the same base and addressing conditions.
std::optional<DotMatrixChain> FindConsistentBoneNormalRows(const TavroPicaDrawPacket& packet,
                                                           const DotMatrixChain& model) {
    return FindConsistent(packet, PicaDotOpcode::Dp3, true, [&](const DotMatrixChain& chain) {
        return chain.address_register_index != 0 && chain.base == model.base && IsTemporary(chain.source);
    });
}

// Matches a single matrix row that produces one coordinate component. Unlike a chain row, it may
// enable other components as well, as long as the wanted one is written.
std::optional<MatrixFeed> DecodeMatrixFeed(const TavroPicaDrawPacket& packet, std::uint64_t offset,
                                           CoordinateFeed feed) {
    const auto view = Arithmetic(packet, offset, kPatternDp4);
    if (!view || view->address_register_index != 0 || view->destination != Temporary(feed.temporary))
        return std::nullopt;
    if ((view->descriptor & kIdentitySwizzleMask) != kIdentitySwizzle || !ComponentEnabled(*view, feed.component)) {
        return std::nullopt;
    }
    if (!IsPatternFloatUniform(view->source1) || !IsTemporary(view->source2)) return std::nullopt;
    return MatrixFeed{RegisterClassIndex(view->source1), RegisterClassIndex(view->source2)};
}

// Finds a move that copies one uniform component into both given components of a temporary.
// Components 2 and 3 reading selectors 1 and 1 match with selector 1; reading 1 and 2 does not.
std::optional<UniformBroadcastMove> DecodeUniformBroadcastMove(const TavroPicaDrawPacket& packet, std::uint64_t offset,
                                                               unsigned component_a, unsigned component_b) {
    const auto view = Arithmetic(packet, offset, kPatternMov);
    if (!view || view->address_register_index != 0 || PatternNegated(*view, 1) || !IsTemporary(view->destination) ||
        !IsPatternFloatUniform(view->source1) || !ComponentEnabled(*view, component_a) ||
        !ComponentEnabled(*view, component_b)) {
        return std::nullopt;
    }
    const std::uint8_t selector = SourceComponent(*view, 1, component_a);
    if (selector != SourceComponent(*view, 1, component_b)) return std::nullopt;
    return UniformBroadcastMove{RegisterClassIndex(view->destination), RegisterClassIndex(view->source1), selector};
}

std::optional<EqualUniformComparison> DecodeEqualUniformComparison(const TavroPicaDrawPacket& packet,
                                                                   std::uint64_t offset, std::uint8_t temporary) {
    // The marker for no temporary must be caught before it is turned into a raw register number
    // below.
    if (temporary == kPicaNoTemporary) return std::nullopt;
    const auto view = Arithmetic(packet, offset, kPatternCmp);
    // Both operator fields, x at bit 24 and y at bit 21, must be zero. The x field includes the
    // low opcode bit, so a compare encoded as 0x2F is rejected here.
    if (!view || view->address_register_index != 0 || Bits(view->word, 24, 3) != 0 || Bits(view->word, 21, 3) != 0 ||
        PatternNegated(*view, 1) || PatternNegated(*view, 2) || !IsPatternFloatUniform(view->source1) ||
        view->source2 != Temporary(temporary)) {
        return std::nullopt;
    }
    return EqualUniformComparison{RegisterClassIndex(view->source1), SourceComponent(*view, 1, 0),
                                  SourceComponent(*view, 1, 1)};
}

// Both reference bits must equal the caller's values, so a branch of the same shape that expects
// the opposite compare result does not match.
bool IsConditionalBranch(const TavroPicaDrawPacket& packet, std::uint64_t offset, bool x_reference, bool y_reference) {
    const auto word = Word(packet, offset);
    return word && Bits(*word, 26, 6) == kPatternIfc && Bits(*word, 22, 2) == 1 &&
           (Bits(*word, 25, 1) != 0) == x_reference && (Bits(*word, 24, 1) != 0) == y_reference;
}

// A uniform branch encloses `position` when it starts earlier and its destination lies beyond it.
// With position 15, a branch at 10 to 20 counts and one at 12 to 14 does not; a position in the
// else block is not counted either.
std::optional<std::uint8_t> FindEnclosingBooleanUniform(const TavroPicaDrawPacket& packet, std::uint64_t position,
                                                        std::uint64_t first) {
    std::optional<std::uint8_t> boolean;
    for (std::uint64_t offset = first; offset < position; ++offset) {
        const auto word = Word(packet, offset);
        if (word && Bits(*word, 26, 6) == kPatternIfu && Bits(*word, 10, 12) > position) {
            // Later matches overwrite earlier ones, so with nested branches the innermost one
            // wins.
            boolean = static_cast<std::uint8_t>(Bits(*word, 22, 4));
        }
    }
    return boolean;
}

// Looks in [first, end) for a multiply that scales an input's x and y into the temporary, directly
// followed by a move that fills z and w from one uniform. The first complete match is returned;
// partial ones are skipped and the scan goes on.
std::optional<CoordinateSourceRoute> DecodeCoordinateSourceRoute(const TavroPicaDrawPacket& packet, std::uint64_t first,
                                                                 std::uint64_t end, std::uint8_t temporary) {
    for (std::uint64_t offset = first; offset < end; ++offset) {
        const auto view = Arithmetic(packet, offset, kPatternMul);
        if (!view || view->address_register_index != 0 || view->destination != Temporary(temporary) ||
            !ComponentEnabled(*view, 0) || !ComponentEnabled(*view, 1) || PatternNegated(*view, 1) ||
            PatternNegated(*view, 2) || !IsPatternFloatUniform(view->source1) || !IsInput(view->source2)) {
            continue;
        }
        // One scale component has to serve both x and y, and the input must be read unswizzled,
        // since the returned route has room for a single scale selector and none for an input
        // swizzle.
        const std::uint8_t scale_selector = SourceComponent(*view, 1, 0);
        if (scale_selector != SourceComponent(*view, 1, 1) || SourceComponent(*view, 2, 0) != 0 ||
            SourceComponent(*view, 2, 1) != 1) {
            continue;
        }
        // The search starts at `first`, so a branch opened before that offset is not seen and the
        // multiply is then passed over.
        const auto boolean = FindEnclosingBooleanUniform(packet, offset, first);
        const auto zw = DecodeUniformBroadcastMove(packet, offset + 1, 2, 3);
        if (!boolean || !zw || zw->temporary != temporary) continue;
        return CoordinateSourceRoute{RegisterClassIndex(view->source2),
                                     RegisterClassIndex(view->source1),
                                     scale_selector,
                                     *boolean,
                                     zw->uniform,
                                     zw->selector};
    }
    return std::nullopt;
}

// Names the temporary loaded into the address registers, so that the instructions which computed
// it can be looked up by number.
std::optional<std::uint8_t> DecodeMovaTemporary(const TavroPicaDrawPacket& packet, std::uint64_t offset) {
    const auto view = Arithmetic(packet, offset, kPatternMova);
    if (!view || !IsTemporary(view->source1) || PatternNegated(*view, 1)) return std::nullopt;
    return RegisterClassIndex(view->source1);
}

std::optional<InputMultiplyFeed> DecodeInputMultiplyFeed(const TavroPicaDrawPacket& packet, std::uint64_t offset,
                                                         std::uint8_t temporary) {
    const auto view = Arithmetic(packet, offset, kPatternMul);
    if (!view || view->address_register_index != 0 || view->destination != Temporary(temporary) ||
        PatternNegated(*view, 1) || PatternNegated(*view, 2) || !IsPatternFloatUniform(view->source1) ||
        !IsInput(view->source2)) {
        return std::nullopt;
    }
    // The written components must all read the same input component, because the result carries
    // one selector; a multiply of x and y by separate input components is rejected.
    const auto selector = SharedSelector(*view, 2);
    if (!selector) return std::nullopt;
    std::uint8_t components = 0;
    for (unsigned component = 0; component < 4; ++component) {
        // Rebuilds the mask with x in bit 0, the reverse of the descriptor: a descriptor mask of
        // 0xC, meaning x and y, becomes 0x3.
        if (ComponentEnabled(*view, component)) components |= 1u << component;
    }
    return InputMultiplyFeed{RegisterClassIndex(view->source2), *selector, components};
}

// Splits a uniform branch into half-open ranges. At offset 10 with destination 20 and count 5, the
// body is 11 to 19, the else block 20 to 24 and the end 25. A count of zero leaves the else block
// empty.
std::optional<UniformBranch> DecodeUniformBranch(const TavroPicaDrawPacket& packet, std::uint64_t offset) {
    const auto word = Word(packet, offset);
    if (!word || Bits(*word, 26, 6) != kPatternIfu) return std::nullopt;
    const std::uint64_t destination = Bits(*word, 10, 12);
    const std::uint64_t else_end = destination + Bits(*word, 0, 8);
    // A destination at or before the branch would give a backward body, and an end past the
    // program would let callers walk off it; an end equal to the length is allowed.
    if (destination <= offset || else_end > PatternProgramLength(packet)) return std::nullopt;
    return UniformBranch{offset, offset + 1, destination, else_end, static_cast<std::uint8_t>(Bits(*word, 22, 4))};
}

// Input registers are encoded as their own number, so `input` compares directly with the raw field
// and must stay below 0x10.
std::optional<ScalarUniform> DecodeInputScale(const ArithmeticInstructionView& view, std::uint8_t input) {
    if (view.opcode != kPatternMul || view.source2 != input || !IsPatternFloatUniform(view.source1) ||
        PatternNegated(view, 1) || PatternNegated(view, 2) || view.address_register_index != 0) {
        return std::nullopt;
    }
    const auto selector = SharedSelector(view, 1);
    if (!selector) return std::nullopt;
    return ScalarUniform{RegisterClassIndex(view.source1), *selector};
}

// Reads either operand as one uniform component. The second can qualify only in the inverted
// encoding, where its field is wide enough to name a uniform.
std::optional<ScalarUniform> DecodeScalarUniform(const ArithmeticInstructionView& view, unsigned source) {
    const std::uint32_t raw = source == 1 ? view.source1 : view.source2;
    if (!IsPatternFloatUniform(raw) || PatternNegated(view, source) || view.address_register_index != 0) {
        return std::nullopt;
    }
    const auto selector = SharedSelector(view, source);
    if (!selector) return std::nullopt;
    return ScalarUniform{RegisterClassIndex(raw), *selector};
}

}  // namespace Fast::Renderer3ds

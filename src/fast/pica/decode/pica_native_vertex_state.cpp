/*
 * Recovers projection and view from a draw's uniform bytes, using a hook layout to find the
 * registers. The layout is checked once, then DecodeFrame runs for the current frame and, if there
 * is one, the previous frame, each writing its own index of the paired arrays. A frame that cannot
 * be read keeps decoded at 0 and does not affect the other.
 */
#include "fast/pica/decode/pica_native_vertex_state.h"

namespace Fast::Tavro {

namespace {

using Renderer3ds::PicaNativeVertexState;
using Renderer3ds::PicaVertexShaderHookLayout;
namespace HookFlag = Renderer3ds::PicaVertexHookFlag;

// A byte offset, not a register number: register r starts at 80 + 16 * r.
constexpr std::size_t kVertexStateFloatRegisters = 80;

// Transform bytes: kind, projection register and rows, view register and rows, model register and
// rows, position input, normal input. Skeleton bytes: kind, skinning boolean, multiple-bones
// boolean, bone base register and rows, index input, weight input, bones per vertex.
struct Range {
    std::uint8_t first;
    std::uint8_t rows;
};

bool LayoutUsable(const PicaVertexShaderHookLayout& layout) {
    if (layout.version != PicaVertexShaderHookLayout::kVersion || layout.text_length == Renderer3ds::kPicaVertexOffsetUnset) {
        return false;
    }
    for (const std::uint64_t offset : layout.offsets) {
        if (offset == Renderer3ds::kPicaVertexOffsetUnset || offset > layout.text_length) return false;
    }
    const auto& o = layout.offsets;
    return o[0] == o[1] && o[1] <= o[2] && o[2] <= o[3] && o[3] <= o[4] && (layout.flags & HookFlag::kTransform) != 0 &&
           layout.transform.Available();
}

// Inside registers 0 to 95 and the bytes, every component finite.
bool RangeValid(PicaUniformBytes bytes, Range range) {
    // The sum is computed as int, so it cannot wrap at 255. First 94 with 3 rows gives 97 and is
    // refused.
    if (range.first >= 96 || range.rows == 0 || range.first + range.rows > 96) return false;
    std::array<float, 4> row;
    for (std::uint8_t k = 0; k < range.rows; ++k) {
        if (!PicaUniformRead::FiniteVec4(bytes, kVertexStateFloatRegisters + 16 * (range.first + k), row)) return false;
    }
    return true;
}

std::array<float, 4> Register(PicaUniformBytes bytes, std::size_t r) {
    std::array<float, 4> row{};
    PicaUniformRead::FiniteVec4(bytes, kVertexStateFloatRegisters + 16 * r, row);
    return row;
}

// An index above 15 counts as a clear boolean, which also keeps the shift in range.
bool BooleanSet(std::uint32_t mask, std::uint8_t index) { return index <= 15 && ((mask >> index) & 1u) != 0; }

void DecodeFrame(PicaUniformBytes bytes, std::size_t frame, PicaNativeVertexState& state) {
    std::uint32_t mask = 0;
    if (!PicaUniformRead::Scalar(bytes, 0, mask)) return;
    const auto& t = state.transform.bytes;
    const auto& s = state.skeleton.bytes;
    const bool skinning = state.skeleton_available != 0 && BooleanSet(mask, s[1]);
    const Range projection{t[1], t[2]};
    const Range view{t[3], t[4]};
    // Bones replace the model matrix in a skinned frame, so only the registers in use have to be
    // finite.
    const Range model_or_bones = skinning ? Range{s[3], s[4]} : Range{t[5], t[6]};
    if (!RangeValid(bytes, projection) || !RangeValid(bytes, view) || !RangeValid(bytes, model_or_bones)) return;

    state.decoded[frame] = 1;
    state.skinning[frame] = skinning;
    std::int32_t flip_viewport = 0;
    // The ranges checked above start at byte 80 or later, so this word is known to be inside the
    // bytes.
    PicaUniformRead::Scalar(bytes, 4, flip_viewport);
    ShadowMatrix p{};
    ShadowMatrix v = IdentityDirectionalShadowMatrix();
    for (std::size_t row = 0; row < 4; ++row) {
        const auto values = Register(bytes, projection.first + row);
        // Depth runs the other way on the PICA; a flipped viewport flips y as well.
        const float sign = row == 2 || (row == 1 && flip_viewport != 0) ? -1.0f : 1.0f;
        // Registers hold rows while the matrix is column-major: row 2, column 3 goes to p[14].
        for (std::size_t column = 0; column < 4; ++column) p[4 * column + row] = sign * values[column];
    }
    // The view supplies three rows; the fourth stays (0, 0, 0, 1) from the identity.
    for (std::size_t row = 0; row < 3; ++row) {
        const auto values = Register(bytes, view.first + row);
        for (std::size_t column = 0; column < 4; ++column) v[4 * column + row] = values[column];
    }
    // A singular matrix only clears its own flag. The frame stays decoded, so test the flag before
    // using the inverse.
    state.view_invertible[frame] = InvertDirectionalShadowMatrix(v, state.view_to_world[frame]);
    const ShadowMatrix clip = MultiplyDirectionalShadowMatrices(p, v);
    state.clip_invertible[frame] = InvertDirectionalShadowMatrix(clip, state.world_from_clip[frame]);

    if (skinning) {
        // The skinning boolean is set here, so at least one bone contributes.
        const std::uint8_t bones = BooleanSet(mask, s[2]) ? s[7] : 1;
        // The layout's bones-per-vertex byte can be 0, in which case skinning is set but skinned
        // is not.
        state.bone_count[frame] = bones;
        state.skinned[frame] = bones != 0;
    }
}

}  // namespace

PicaNativeVertexState DecodePicaNativeVertexState(PicaUniformBytes current, PicaUniformBytes previous,
                                                  bool has_previous, const PicaVertexShaderHookLayout& layout) {
    PicaNativeVertexState state;
    if (!LayoutUsable(layout)) return state;
    state.transform = layout.transform;
    state.transform_available = 1;
    // A missing skeleton is no failure: both frames are then decoded through the model registers.
    if ((layout.flags & HookFlag::kSkeleton) != 0 && layout.skeleton.Available()) {
        state.skeleton = layout.skeleton;
        state.skeleton_available = 1;
    }
    DecodeFrame(current, 0, state);
    if (has_previous) DecodeFrame(previous, 1, state);
    return state;
}

}  // namespace Fast::Tavro

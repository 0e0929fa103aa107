/*
 * Range-checks packed layout records and builds the values that stand for "nothing recognised".
 * Every Absent() record fails its own Available() test, so a default layout offers neither a
 * surface nor a transform program. ValidFor() ties the recorded offsets to one exact shader text
 * and has to pass before they are used to cut it.
 */
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

#include <algorithm>
#include <initializer_list>

namespace Fast::Renderer3ds {

namespace {

constexpr std::uint8_t kLayoutUnset = kPicaVertexLayoutUnset;

// The unset value 255 is above every limit used here (3, 15, 93 and 95), so one comparison rejects
// both unset and out-of-range bytes. Indices are not checked and must be below N.
template <std::size_t N>
bool AllAtMost(const std::array<std::uint8_t, N>& bytes, std::initializer_list<std::size_t> indices,
               std::uint8_t limit) {
    return std::all_of(indices.begin(), indices.end(), [&](std::size_t index) { return bytes[index] <= limit; });
}

// A route takes four bytes from `first`. The third route starts at 24 and ends at 27, which leaves
// byte 28 for the route count.
bool RouteValid(const std::array<std::uint8_t, 29>& bytes, std::size_t first) {
    return bytes[first] <= 15 && bytes[first + 1] <= 95 && bytes[first + 2] <= 3 && bytes[first + 3] <= 15;
}

}  // namespace

PicaVertexTextureCoordinateLayout PicaVertexTextureCoordinateLayout::Absent() {
    PicaVertexTextureCoordinateLayout layout;
    layout.bytes.fill(kLayoutUnset);
    layout.bytes[0] = 0;
    layout.bytes[28] = 0;
    return layout;
}

// Routes beyond the count are not examined: with a count of 1, bytes 20 to 27 may stay 255.
bool PicaVertexTextureCoordinateLayout::Available() const {
    const std::uint8_t routes = bytes[28];
    return bytes[0] != 0 && bytes[1] <= 15 && AllAtMost(bytes, {2, 4, 7, 9, 12, 13, 14}, 95) &&
           AllAtMost(bytes, {3, 5, 6, 8, 10, 11, 15}, 3) && routes >= 1 && routes <= 3 && RouteValid(bytes, 16) &&
           (routes < 2 || RouteValid(bytes, 20)) && (routes < 3 || RouteValid(bytes, 24));
}

PicaVertexTransformLayout PicaVertexTransformLayout::Absent() {
    return {{0, kLayoutUnset, 0, kLayoutUnset, 0, kLayoutUnset, 0, kLayoutUnset, kLayoutUnset}};
}

// A four-row matrix based at 92 ends at uniform 95, and so does a three-row one based at 93, hence
// the two different limits.
bool PicaVertexTransformLayout::Available() const {
    // Every matrix has to fit inside the 96 float uniforms.
    return bytes[0] == 1 && bytes[1] <= 92 && bytes[2] == 4 && bytes[3] <= 93 && bytes[4] == 3 && bytes[5] <= 93 &&
           bytes[6] == 3 && bytes[7] <= 15 && bytes[8] <= 15;
}

PicaVertexSkeletonLayout PicaVertexSkeletonLayout::Absent() {
    return {{0, kLayoutUnset, kLayoutUnset, kLayoutUnset, 0, kLayoutUnset, kLayoutUnset, 0}};
}

// Byte 2 is the only optional one: 0 to 15 or 255 passes, while 16 to 254 fails.
bool PicaVertexSkeletonLayout::Available() const {
    return bytes[0] == 1 && bytes[1] <= 15 && (bytes[2] <= 15 || bytes[2] == kLayoutUnset) && bytes[3] <= 93 &&
           bytes[4] == 3 && bytes[5] <= 15 && bytes[6] <= 15 && bytes[7] >= 1 && bytes[7] <= 4;
}

PicaVertexSurfaceLayout PicaVertexSurfaceLayout::Absent() {
    PicaVertexSurfaceLayout layout;
    layout.bytes.fill(kLayoutUnset);
    return layout;
}

bool PicaVertexSurfaceLayout::Available() const {
    return AllAtMost(bytes, {0, 1, 4, 5}, 15) && AllAtMost(bytes, {2, 3, 6, 8}, 95) && AllAtMost(bytes, {7, 9}, 3) &&
           AllAtMost(bytes, {10, 11, 12}, 93);
}

// Independent of Available(), which does not look past byte 12, so a caller that needs both must
// test both.
bool PicaVertexSurfaceLayout::SkinnedNormalsAvailable() const {
    return AllAtMost(bytes, {13, 15, 17, 21, 23, 25}, 95) && AllAtMost(bytes, {14, 16, 18, 22, 24, 26}, 3);
}

bool PicaVertexShaderHookLayout::ValidFor(std::string_view text) const {
    if (version != kVersion || text_length != text.size()) return false;
    for (const std::uint64_t offset : offsets) {
        if (offset == kPicaVertexOffsetUnset || offset > text_length) return false;
    }
    // This order also keeps differences such as offsets[4] - offsets[3] from wrapping below zero.
    return offsets[0] == offsets[1] && offsets[0] <= offsets[2] && offsets[2] <= offsets[3] && offsets[3] <= offsets[4];
}

// The pointer refers into this layout and must not outlive it.
const PicaVertexSurfaceLayout* PicaVertexShaderHookLayout::SurfaceProgram() const {
    return surface.Available() ? &surface : nullptr;
}

const PicaVertexTransformLayout* PicaVertexShaderHookLayout::TransformProgram() const {
    return transform.Available() ? &transform : nullptr;
}

}  // namespace Fast::Renderer3ds

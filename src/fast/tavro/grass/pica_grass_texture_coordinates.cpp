/*
 * Works out how a draw's raw texture coordinates reach texture unit 0, and turns primitives into
 * triangle lists. The decoder accepts a program through a hook layout that is valid for it or else
 * through fixed pieces of its text, and makes that choice separately for the vertex and fragment
 * programs. Its checks run from programs to uniform size to uniform values, and the first failure
 * gives the code. The resulting matrix can then be applied to coordinates or hashed into a
 * version. The functions keep no state between calls.
 */
#include "fast/tavro/grass/pica_grass_texture_coordinates.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "fast/pica/pica_vertex_pose.h"
#include "fast/tavro/grass/grass_hash.h"
#include "tavro_native/shader/pica_shader_hook_layout.h"
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace Fast::Tavro {

namespace {

// The vertex uniform snapshot: the boolean word, the integer uniforms, then c0..c95 from byte 80.
constexpr std::size_t kCoordinateFloatRegistersOffset = 80;
// 80 + 96 * 16 = 1616 bytes; a snapshot of at least this size makes every register read below fall
// inside it.
constexpr std::size_t kVertexUniformBytes = kCoordinateFloatRegistersOffset + 96 * 16;
// Fragment hook layout: unit 0 samples plain 2D with V read as 1 - v.
constexpr std::uint8_t kSampleFlipped = 1;

// Jumps to each occurrence of the needle's first character and compares the whole needle there.
// The length test must come before the subtraction, which would otherwise wrap around.
bool Contains(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    if (text.size() < needle.size()) return false;
    const char* at = text.data();
    // The last start at which the needle still fits, so the comparison cannot run past the text:
    // for a text of 5 and a needle of 2 characters it is position 3.
    const char* const last = text.data() + (text.size() - needle.size());
    while (at <= last) {
        const void* hit = std::memchr(at, needle[0], static_cast<std::size_t>(last - at) + 1);
        if (hit == nullptr) return false;
        at = static_cast<const char*>(hit);
        if (std::memcmp(at, needle.data(), needle.size()) == 0) return true;
        ++at;
    }
    return false;
}

// `floats` holds all 96 registers (the caller checked the size).
std::array<float, 4> Register(std::span<const std::uint8_t> floats, std::uint32_t reg) {
    // Register 10 starts at byte 160 of `floats`, which is byte 240 of the whole snapshot.
    std::array<float, 4> value{};
    std::memcpy(value.data(), floats.data() + 16 * std::size_t{reg}, sizeof value);
    return value;
}

}  // namespace

PicaGrassTextureCoordinateTransform DecodePicaGrassTextureCoordinateTransform(
    std::string_view vertexProgram, std::string_view fragmentProgram, std::span<const std::uint8_t> vertexUniforms,
    std::uint8_t texcoordLocation, const Renderer3ds::PicaVertexShaderHookLayout* vertexLayout,
    const Renderer3ds::PicaShaderHookLayout* fragmentLayout) {
    PicaGrassTextureCoordinateTransform out;
    // Sets the code and returns a copy of `out`. The matrix is assigned only right before stop(0),
    // so every failure carries the identity.
    const auto stop = [&out](PicaGrassTextureCoordinateEligibility code) {
        out.eligibility = code;
        return out;
    };

    // A layout counts only if it is valid for this very program text; otherwise the text search
    // decides. Once the layout is chosen, a failed check ends the decode and does not fall back to
    // the text.
    const bool hookRoute = vertexLayout != nullptr && vertexLayout->ValidFor(vertexProgram);
    const Renderer3ds::PicaVertexTextureCoordinateLayout* coordinates = nullptr;
    if (hookRoute) {
        coordinates = &vertexLayout->texture_coordinates[0];
        const bool flagged = (vertexLayout->flags & Renderer3ds::PicaVertexHookFlag::kTextureCoordinates) != 0;
        if (!coordinates->Available() || !flagged || coordinates->bytes[0] != 1) {
            return stop(1);
        }
    } else if (!Contains(vertexProgram, "pica_output2.xy = (reg_tmp3.xyyy).xy") ||
               !Contains(vertexProgram, "reg_tmp3.x = dot(uniforms.f[10].xyzw, reg_tmp10.xyzw)") ||
               !Contains(vertexProgram, "reg_tmp3.y = dot(uniforms.f[11].xyzw, reg_tmp10.xyzw)")) {
        return stop(1);
    }

    // A projective lookup divides by a further coordinate, which an affine map cannot express, so
    // the text route also refuses a program containing textureProj on unit 0.
    if (fragmentLayout != nullptr && fragmentLayout->ValidFor(fragmentProgram)) {
        const Renderer3ds::PicaShaderTextureCoordinate& unit0 = fragmentLayout->texture_coordinates[0];
        if ((fragmentLayout->sampled_textures & 1u) == 0 || unit0.coordinate != 0 || unit0.mode != kSampleFlipped) {
            return stop(2);
        }
    } else if (!Contains(fragmentProgram, "texture(pica_texture0") || !Contains(fragmentProgram, "pica_texcoord0.x") ||
               !Contains(fragmentProgram, "1.0 - pica_texcoord0.y") ||
               Contains(fragmentProgram, "textureProj(pica_texture0")) {
        return stop(2);
    }

    // Both routes read the same snapshot, so one size check serves them. Coming after the program
    // tests, it leaves an unsupported program reported as such even when its uniforms are missing.
    if (vertexUniforms.size() < kVertexUniformBytes) return stop(3);
    std::uint32_t booleans = 0;
    std::memcpy(&booleans, vertexUniforms.data(), sizeof booleans);
    const std::span<const std::uint8_t> floats = vertexUniforms.subspan(kCoordinateFloatRegistersOffset);

    if (hookRoute) {
        // Statuses 2 to 6 move up by one, because code 2 here belongs to the fragment check. Even
        // status 0 is refused when the decoded register is not the draw's own texture-coordinate
        // attribute.
        const Renderer3ds::PicaAffineUv affine = Renderer3ds::DecodePicaAffineUv(coordinates, booleans, floats);
        switch (affine.status) {
        case 0:
            if (affine.texcoordRegister != texcoordLocation) return stop(6);
            out.m = affine.matrix;
            return stop(0);
        case 1: return stop(1);
        case 2: return stop(3);
        case 3: return stop(4);
        case 4: return stop(5);
        case 5: return stop(6);
        case 6: return stop(7);
        default: return stop(1);
        }
    }

    // The text route needs bits 1 and 6 of the boolean word: 0x42 passes both tests, while 0x40
    // stops here with code 4.
    if ((booleans & (1u << 1)) == 0) return stop(4);
    const auto f = [&](std::uint32_t reg, std::uint32_t component) { return Register(floats, reg)[component]; };
    // An absolute tolerance of 1e-5; NaN and infinity are near nothing, not even themselves.
    const auto near = [](float a, float b) {
        return std::isfinite(a) && std::isfinite(b) && std::fabs(a - b) <= 1e-5f;
    };
    if (near(f(92, 0), f(95, 0)) || near(f(92, 0), f(95, 1))) return stop(5);
    if (!near(f(89, 0), 0.0f) || (booleans & (1u << 6)) == 0 || texcoordLocation >= 16) return stop(6);
    if (!Contains(vertexProgram, "uniforms.f[91].xxxx * pica_input" + std::to_string(texcoordLocation))) return stop(1);

    const float s = f(91, 0);
    const float o = f(93, 1);
    const std::array<float, 4> c10 = Register(floats, 10);
    const std::array<float, 4> c11 = Register(floats, 11);
    // Multiplies rows c10 and c11 by (u * s, v * s, o, o) and flips the second result to 1 - v.
    // With c10 = (1,0,0,0), c11 = (0,1,0,0), s = 0.5 and o = 1, the coordinate (1,1) maps to (0.5,
    // 0.5). The negated zero in c11 gives a -0 entry, a case the version hash evens out.
    const std::array<float, 6> m{c10[0] * s, c10[1] * s, (c10[2] + c10[3]) * o,
                                 -c11[0] * s, -c11[1] * s, 1.0f - (c11[2] + c11[3]) * o};
    // Finite registers can still overflow when multiplied, so the finished entries are tested as
    // well.
    const bool finite = std::isfinite(s) && std::all_of(m.begin(), m.end(), [](float v) { return std::isfinite(v); });
    if (!finite) return stop(7);
    out.m = m;
    return stop(0);
}

// Does not look at the eligibility; an ineligible transform holds the identity and returns the
// input coordinates.
std::array<float, 2> ApplyPicaGrassTextureCoordinateTransform(const PicaGrassTextureCoordinateTransform& transform,
                                                              const std::array<float, 2>& uv) {
    const std::array<float, 6>& m = transform.m;
    return {m[0] * uv[0] + m[1] * uv[1] + m[2], m[3] * uv[0] + m[4] * uv[1] + m[5]};
}

// Hashes bit patterns, so the smallest change in an entry gives other input to the hash. An
// ineligible transform has the same version as a genuine identity.
std::uint64_t PicaGrassTextureCoordinateTransformVersion(const PicaGrassTextureCoordinateTransform& transform) {
    GrassFnvHasher hash(kGrassFnvStandardBasis);
    for (const float value : transform.m) {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
        if (bits == 0x80000000u) bits = 0;  // -0 and +0 map the same coordinates
        hash.Value(bits);
    }
    return hash.Digest();
}

// Keeps the order of the input and does not drop triangles with repeated indices.
std::vector<std::uint32_t> ExpandGrassPrimitiveIndices(std::span<const std::uint32_t> indices,
                                                       std::uint8_t topology) {
    std::vector<std::uint32_t> out;
    const std::size_t n = indices.size();
    if (n < 3 || topology > 3) return out;
    if (topology == 0 || topology == 3) {
        // Leftover indices that do not fill a triangle are dropped: 10 indices give 9.
        out.assign(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(n / 3 * 3));
        return out;
    }
    // n is at least 3 here, so n - 2 cannot wrap; it is the number of triangles in a strip or fan.
    out.reserve(3 * (n - 2));
    for (std::size_t k = 2; k < n; ++k) {
        // For indices a, b, c, d a fan gives (a,b,c) and (a,c,d), a strip (a,b,c) and (c,b,d).
        // Swapping two indices in every second strip triangle keeps the winding the same
        // throughout.
        if (topology == 2) {
            out.insert(out.end(), {indices[0], indices[k - 1], indices[k]});
        } else if (k % 2 == 1) {
            out.insert(out.end(), {indices[k - 1], indices[k - 2], indices[k]});
        } else {
            out.insert(out.end(), {indices[k - 2], indices[k - 1], indices[k]});
        }
    }
    return out;
}

// A name's position in the table is its code, so the table must keep the order of the numbers
// passed to stop() in the decoder.
const char* PicaGrassTextureCoordinateEligibilityName(PicaGrassTextureCoordinateEligibility eligibility) {
    static constexpr const char* kNames[] = {"applied",
                                             "unsupported vertex program",
                                             "unsupported fragment sampling",
                                             "missing uniforms",
                                             "texture coordinates disabled",
                                             "procedural coordinates",
                                             "unsupported coordinate source",
                                             "invalid transform"};
    return eligibility < 8 ? kNames[eligibility] : "unknown";
}

}  // namespace Fast::Tavro

/*
 * Turns the bytes of one model into a flat list of world-space triangles, or into nothing when the
 * data breaks a rule. Parse checks the header, finds the chunks through a bounds-checked reader,
 * builds a world matrix per bone, then walks the meshes, their shapes and the primitive sets of
 * each shape. Faults and refusals leave Parse as exceptions and end as the same empty result, so a
 * partial list never gets out. Sets of an unsupported kind are skipped and noted in the result
 * instead.
 */
#include "tavro_native/scene/native_room_shadow_cmb.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

namespace TavroNativeGame {
namespace {

using Fast::Renderer3ds::RoomShadowTriangle;

constexpr std::uint32_t kMinBytes = 68;
constexpr std::uint32_t kMaxShapes = 65536;
constexpr std::uint32_t kMaxMeshes = 65536;
constexpr std::uint32_t kMaxMaterials = 256;
constexpr std::uint32_t kMaxBones = 4096;
constexpr std::uint64_t kMaterialBytes = 348;
constexpr std::uint64_t kBoneBytes = 40;
// Limit on the size of each world coordinate after the bone transform; one vertex beyond it
// refuses the whole model.
constexpr float kMaxCoordinate = 1e8f;

// A refusal that needs no message; raised faults carry theirs.
struct CmbRefused {};

[[noreturn]] void CmbFault(const char* text) { throw std::runtime_error(text); }

void RequireFinite(float value) {
    if (!std::isfinite(value)) CmbFault("CMB non-finite value");
}

// Every read is checked against the declared size in 64 bits, so no offset sum can wrap.
class CmbReader {
public:
    explicit CmbReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t Size() const { return bytes_.size(); }

    // The offset is tested first, so the subtraction cannot go below zero. With 100 bytes, offset
    // 98 and length 4 fail because only 2 bytes remain.
    void Require(std::uint64_t offset, std::uint64_t length) const {
        if (offset > bytes_.size() || bytes_.size() - offset < length) CmbFault("CMB out of bounds");
    }
    void Magic(std::uint64_t offset, std::string_view text) const {
        Require(offset, text.size());
        if (std::memcmp(bytes_.data() + offset, text.data(), text.size()) != 0) CmbFault("CMB chunk missing");
    }
    std::uint8_t U8(std::uint64_t offset) const {
        Require(offset, 1);
        return bytes_[offset];
    }
    std::uint16_t U16(std::uint64_t offset) const {
        Require(offset, 2);
        return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    }
    // Assembles little-endian bytes whatever the host order: 06 00 00 00 reads as 6. Each byte is
    // widened before its shift, so a high top byte never lands in the sign bit of an int.
    std::uint32_t U32(std::uint64_t offset) const {
        Require(offset, 4);
        return std::uint32_t{bytes_[offset]} | std::uint32_t{bytes_[offset + 1]} << 8 |
               std::uint32_t{bytes_[offset + 2]} << 16 | std::uint32_t{bytes_[offset + 3]} << 24;
    }
    float F32(std::uint64_t offset) const { return std::bit_cast<float>(U32(offset)); }

private:
    std::span<const std::uint8_t> bytes_;
};

// Rows of a 3x4 affine matrix: columns 0..2 linear, column 3 translation.
using Affine = std::array<std::array<float, 4>, 3>;

// Scales first, then rotates about x, y and z in that order, then translates; angles are in
// radians. With no rotation, scale (2, 1, 1) and translation (5, 0, 0), the point (1, 0, 0) goes
// to (7, 0, 0).
Affine LocalBoneMatrix(const std::array<float, 3>& s, const std::array<float, 3>& r, const std::array<float, 3>& t) {
    const float cx = std::cos(r[0]), sx = std::sin(r[0]);
    const float cy = std::cos(r[1]), sy = std::sin(r[1]);
    const float cz = std::cos(r[2]), sz = std::sin(r[2]);
    Affine m{};
    m[0] = {cy * cz * s[0], (sx * sy * cz - cx * sz) * s[1], (cx * sy * cz + sx * sz) * s[2], t[0]};
    m[1] = {cy * sz * s[0], (sx * sy * sz + cx * cz) * s[1], (cx * sy * sz - sx * cz) * s[2], t[1]};
    m[2] = {-sy * s[0], sx * cy * s[1], cx * cy * s[2], t[2]};
    return m;
}

// Applies local first and parent second. The missing fourth row counts as 0 0 0 1, which is why
// the parent's translation is added in column 3 alone.
Affine Compose(const Affine& parent, const Affine& local) {
    Affine out{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            float value = parent[row][0] * local[0][col] + parent[row][1] * local[1][col] + parent[row][2] * local[2][col];
            if (col == 3) value += parent[row][3];
            // Finite inputs can still multiply past the float range, so the product needs its own
            // check.
            if (!std::isfinite(value)) CmbFault("CMB bone transform overflow");
            out[row][col] = value;
        }
    }
    return out;
}

// Bones may be stored in any order, a child before its parent included, so all local matrices are
// read first and the parent links are resolved afterwards. The caller has already checked that the
// whole bone table is in bounds.
std::vector<Affine> WorldBoneMatrices(const CmbReader& in, std::uint64_t bones, std::uint32_t count) {
    std::vector<Affine> local(count);
    std::vector<std::int32_t> parents(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = bones + i * kBoneBytes;
        // Read as signed, so 0xFFFF becomes -1; any negative parent marks a root.
        const auto parent = static_cast<std::int16_t>(in.U16(at + 2));
        if (parent >= static_cast<std::int32_t>(count)) CmbFault("CMB bone parent out of range");
        parents[i] = parent;
        std::array<float, 9> values{};
        for (int k = 0; k < 9; ++k) {
            values[k] = in.F32(at + 4 + 4 * static_cast<std::uint64_t>(k));
            RequireFinite(values[k]);
        }
        local[i] = LocalBoneMatrix({values[0], values[1], values[2]}, {values[3], values[4], values[5]},
                                   {values[6], values[7], values[8]});
    }

    enum : std::uint8_t { kUnvisited, kOnChain, kDone };
    std::vector<std::uint8_t> state(count, kUnvisited);
    std::vector<Affine> world(count);
    std::vector<std::uint32_t> chain;
    for (std::uint32_t i = 0; i < count; ++i) {
        chain.clear();
        std::int32_t bone = static_cast<std::int32_t>(i);
        // Climbs from the bone to the first finished ancestor or past the root, noting the path. A
        // loop rather than recursion keeps a long chain of bones off the call stack.
        while (bone >= 0 && state[bone] != kDone) {
            // Each chain is fully finished before the next begins, so a bone marked kOnChain can
            // only belong to the present climb. If bone 0 has parent 1 and bone 1 has parent 0,
            // the climb 0, 1, 0 faults here instead of running forever.
            if (state[bone] == kOnChain) CmbFault("CMB bone cycle");
            state[bone] = kOnChain;
            chain.push_back(static_cast<std::uint32_t>(bone));
            bone = parents[bone];
        }
        // Taken from the back, the bone nearest the root comes first, so the parent's world matrix
        // is ready whenever Compose reads it.
        while (!chain.empty()) {
            const std::uint32_t b = chain.back();
            chain.pop_back();
            world[b] = parents[b] < 0 ? local[b] : Compose(world[parents[b]], local[b]);
            state[b] = kDone;
        }
    }
    return world;
}

std::uint32_t ComponentSize(std::uint16_t type) {
    switch (type) {
        case 0x1400:
        case 0x1401: return 1;
        case 0x1402:
        case 0x1403: return 2;
        case 0x1404:
        case 0x1405:
        case 0x1406: return 4;
        default: CmbFault("CMB scalar type");
    }
}

// The default branch stands for 0x1406 alone, because Parse calls ComponentSize first and that
// faults on every other unknown code. Integers are converted by value, not normalised: a signed
// byte of -128 gives -128.0.
float Component(const CmbReader& in, std::uint64_t at, std::uint16_t type) {
    switch (type) {
        case 0x1400: return static_cast<float>(static_cast<std::int8_t>(in.U8(at)));
        case 0x1401: return static_cast<float>(in.U8(at));
        case 0x1402: return static_cast<float>(static_cast<std::int16_t>(in.U16(at)));
        case 0x1403: return static_cast<float>(in.U16(at));
        case 0x1404: return static_cast<float>(static_cast<std::int32_t>(in.U32(at)));
        case 0x1405: return static_cast<float>(in.U32(at));
        default: {
            const float value = in.F32(at);
            RequireFinite(value);
            return value;
        }
    }
}

// Where the positions of a shape come from. While constant is true every vertex takes constants,
// and start, scale and type do not affect the result.
struct Shape {
    bool constant = true;
    std::uint32_t start = 0;
    float scale = 1.0f;
    std::uint16_t type = 0;
    std::array<float, 3> constants{};
};

NativeRoomShadowCmb Parse(std::span<const std::uint8_t> span) {
    // The 12-byte minimum makes the size and version reads below valid.
    if (span.size() < 12 || std::memcmp(span.data(), "cmb ", 4) != 0) throw CmbRefused{};
    const std::uint32_t declared = CmbReader(span).U32(4);
    if (declared < kMinBytes || declared > kNativeRoomShadowCmbMaxBytes || declared > span.size()) throw CmbRefused{};
    if (CmbReader(span).U32(8) != 6) throw CmbRefused{};
    // The reader ends at the declared size, so bytes after it are ignored and an offset pointing
    // there faults.
    const CmbReader in(span.first(declared));
    const std::uint64_t size = in.Size();

    const std::uint64_t indexUnits = in.U32(32);
    const std::uint64_t skl = in.U32(36);
    const std::uint64_t mats = in.U32(40);
    const std::uint64_t sklm = in.U32(48);
    const std::uint64_t vatr = in.U32(56);
    const std::uint64_t indexBuffer = in.U32(60);
    in.Magic(skl, "skl ");
    in.Magic(mats, "mats");
    in.Magic(sklm, "sklm");
    in.Magic(vatr, "vatr");
    // These two offsets count from the sklm chunk, not from the start of the data.
    const std::uint64_t mshs = sklm + in.U32(sklm + 8);
    const std::uint64_t shp = sklm + in.U32(sklm + 12);
    in.Magic(mshs, "mshs");
    in.Magic(shp, "shp ");
    const std::uint64_t indexBytes = indexUnits * 2;
    if (indexBuffer > size || size - indexBuffer < indexBytes) CmbFault("CMB out of bounds");

    const std::uint32_t meshCount = in.U32(mshs + 8);
    const std::uint32_t shapeCount = in.U32(shp + 8);
    const std::uint32_t materialCount = in.U32(mats + 8);
    if (meshCount > kMaxMeshes || shapeCount > kMaxShapes || materialCount > kMaxMaterials) throw CmbRefused{};
    // The counts are capped and the whole tables checked before any matrix or triangle is built,
    // so a truncated table fails early, even if no mesh uses its missing part.
    in.Require(mshs + 16, std::uint64_t{meshCount} * 4);
    in.Require(shp + 16, std::uint64_t{shapeCount} * 2);
    in.Require(mats + 12, std::uint64_t{materialCount} * kMaterialBytes);
    const std::uint32_t boneCount = in.U32(skl + 8);
    if (boneCount > kMaxBones) CmbFault("CMB too many bones");
    in.Require(skl + 16, std::uint64_t{boneCount} * kBoneBytes);

    const std::vector<Affine> world = WorldBoneMatrices(in, skl + 16, boneCount);

    const std::uint64_t positionBytes = in.U32(vatr + 12);
    const std::uint64_t positions = vatr + in.U32(vatr + 16);
    if (positions > size || size - positions < positionBytes) CmbFault("CMB out of bounds");

    NativeRoomShadowCmb out;
    for (std::uint32_t m = 0; m < meshCount; ++m) {
        const std::uint64_t entry = mshs + 16 + std::uint64_t{m} * 4;
        const std::uint16_t shapeIndex = in.U16(entry);
        const std::uint8_t materialIndex = in.U8(entry + 2);
        if (shapeIndex >= shapeCount || materialIndex >= materialCount) throw CmbRefused{};
        const std::uint64_t material = mats + 12 + materialIndex * kMaterialBytes;
        // Such a mesh is left out on purpose and does not clear complete, unlike an unsupported
        // primitive set below.
        if (in.U8(material + 304) != 0 || in.U32(material + 312) != 0) continue;

        const std::uint64_t sepd = shp + in.U16(shp + 16 + std::uint64_t{shapeIndex} * 2);
        in.Magic(sepd, "sepd");
        const std::uint16_t setCount = in.U16(sepd + 8);
        in.Require(sepd + 264, std::uint64_t{setCount} * 2);
        Shape shape;
        // Positions come from the buffer only if bit 0 of the first field is set, bit 0 of the
        // second is clear and the third is zero; otherwise the shape stays constant.
        if ((in.U16(sepd + 10) & 1) != 0 && (in.U16(sepd + 262) & 1) == 0) shape.constant = in.U16(sepd + 46) != 0;
        shape.start = in.U32(sepd + 36);
        shape.scale = in.F32(sepd + 40);
        RequireFinite(shape.scale);
        shape.type = in.U16(sepd + 44);
        for (int k = 0; k < 3; ++k) {
            shape.constants[k] = in.F32(sepd + 48 + 4 * static_cast<std::uint64_t>(k));
            RequireFinite(shape.constants[k]);
        }
        // Runs for constant shapes too, so an unknown type code faults even where no vertex data
        // would be read.
        const std::uint64_t componentBytes = ComponentSize(shape.type);
        const std::uint64_t stride = componentBytes * 3;

        for (std::uint16_t s = 0; s < setCount; ++s) {
            // Offsets are nested: prms counts from sepd, and prm counts from prms.
            const std::uint64_t prms = sepd + in.U16(sepd + 264 + std::uint64_t{s} * 2);
            in.Magic(prms, "prms");
            const std::uint64_t prm = prms + in.U32(prms + 20);
            in.Magic(prm, "prm ");
            if (in.U32(prm + 8) == 0) continue;
            // Only sets bound rigidly to one bone are converted. Others are dropped while the
            // remaining sets go on, so the caller gets a usable list marked as incomplete.
            if (in.U16(prms + 12) != 0 || in.U16(prms + 14) != 1 || in.U32(prm + 12) != 0) {
                out.complete = false;
                continue;
            }
            const std::uint16_t bone = in.U16(prms + in.U32(prms + 16));
            if (bone >= boneCount) throw CmbRefused{};
            std::uint64_t indexSize = 0;
            switch (in.U16(prm + 16)) {
                case 0x1401: indexSize = 1; break;
                case 0x1403: indexSize = 2; break;
                case 0x1405: indexSize = 4; break;
                default: throw CmbRefused{};
            }
            const std::uint64_t count = in.U16(prm + 20);
            // The start is stored in 2-byte units whatever the index width, so a stored 3 means
            // byte 6 even for 1-byte indices.
            const std::uint64_t first = std::uint64_t{in.U16(prm + 22)} * 2;
            // Testing first before the subtraction keeps it from wrapping. Six 2-byte indices
            // starting at byte 6 need an index buffer of at least 18 bytes.
            if (first > indexBytes || count % 3 != 0 || indexSize * count > indexBytes - first) throw CmbRefused{};
            const Affine& matrix = world[bone];

            for (std::uint64_t t = 0; t < count; t += 3) {
                // Reaching the limit with a triangle still to add refuses the model instead of
                // cutting the list short.
                if (out.triangles.size() >= kNativeRoomShadowMaxTriangles) throw CmbRefused{};
                RoomShadowTriangle triangle;
                triangle.materialFlag = in.U8(material + 4) != 0;
                for (std::uint64_t k = 0; k < 3; ++k) {
                    const std::uint64_t at = indexBuffer + first + (t + k) * indexSize;
                    const std::uint64_t index =
                        indexSize == 1 ? in.U8(at) : indexSize == 2 ? in.U16(at) : std::uint64_t{in.U32(at)};
                    std::array<float, 3> p = shape.constants;
                    if (!shape.constant) {
                        // The vertex must end inside the position data. With 2-byte components the
                        // stride is 6, so index 4 needs 30 bytes after start. The index is held in
                        // 64 bits, so adding 1 cannot wrap.
                        if (shape.start > positionBytes || (index + 1) * stride > positionBytes - shape.start) {
                            throw CmbRefused{};
                        }
                        const std::uint64_t vertex = positions + shape.start + index * stride;
                        for (std::uint64_t c = 0; c < 3; ++c) {
                            // The scale applies to buffer positions only; constants are used as
                            // stored.
                            p[c] = Component(in, vertex + c * componentBytes, shape.type) * shape.scale;
                        }
                    }
                    for (int row = 0; row < 3; ++row) {
                        const float v =
                            matrix[row][0] * p[0] + matrix[row][1] * p[1] + matrix[row][2] * p[2] + matrix[row][3];
                        if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) throw CmbRefused{};
                        triangle.vertices[k][row] = v;
                    }
                }
                out.triangles.push_back(triangle);
            }
        }
    }
    return out;
}

}  // namespace

// CmbRefused does not derive from std::exception, so it needs a handler of its own. The second
// handler takes the CmbFault errors and failed allocations.
std::optional<NativeRoomShadowCmb> ParseNativeRoomShadowCmb(std::span<const std::uint8_t> bytes) {
    try {
        return Parse(bytes);
    } catch (const CmbRefused&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace TavroNativeGame

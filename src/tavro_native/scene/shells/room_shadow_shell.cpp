/*
 * Converts a room shadow shell to and from a checksummed binary form and keeps it as a file in the
 * cache directory. Encoding and decoding share one validity test, so a mesh that fails it is
 * neither written nor returned. The form is a fixed header, then vertices, indices and masks, then
 * a checksum over all bytes before it. Loading reports a failure as null, which the caller can
 * treat as a cache miss, and saving reports one as false with a text. Sealing uses the same
 * encoding to give a freshly built shell its checksum.
 */
#include "tavro_native/scene/shells/room_shadow_shell.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "fast/cache_file_writer.h"
#include "tavro_native/scene/shells/room_shadow_shell_seal.h"

namespace Fast::Renderer3ds {
namespace {

// Both constants are part of the file format: changing one makes existing cache files fail their
// checksum.
constexpr std::uint64_t kFnvBasis = 0x14650fb0739d0383ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::uint32_t kMinGrid = 8;
constexpr std::uint32_t kMaxGrid = 2048;
constexpr float kMaxCoordinate = 1e8f;

std::uint64_t Fnv(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = kFnvBasis;
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * kFnvPrime;
    return hash;
}

// An empty mesh passes. The count limits come before the loops, so an oversized mesh is refused
// without being walked.
bool Valid(const RoomShadowShell& shell) {
    if (shell.grid < kMinGrid || shell.grid > kMaxGrid) return false;
    // Each triangle has one mask and three indices, so the number of masks serves as the triangle
    // count.
    if (shell.masks.size() > kRoomShadowShellMaxTriangles || shell.indices.size() != shell.masks.size() * 3) {
        return false;
    }
    if (shell.vertices.size() > kRoomShadowShellMaxVertices) return false;
    for (const std::array<float, 3>& vertex : shell.vertices) {
        for (const float c : vertex) {
            if (!std::isfinite(c) || std::fabs(c) > kMaxCoordinate) return false;
        }
    }
    // Only interior shells may carry masks; in an exterior one each mask must be 0.
    if (!shell.interior && std::any_of(shell.masks.begin(), shell.masks.end(), [](std::uint64_t m) { return m != 0; })) {
        return false;
    }
    return std::all_of(shell.indices.begin(), shell.indices.end(),
                       [&](std::uint32_t index) { return index < shell.vertices.size(); });
}

// Writes the lowest byte first whatever the host's byte order. The value 0x48535352 becomes 52 53
// 53 48, which reads RSSH in the file.
void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int width) {
    for (int k = 0; k < width; ++k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

std::uint64_t Get(std::span<const std::uint8_t> bytes, std::size_t offset, int width) {
    // The remaining length is found by subtraction after the offset test, because offset + width
    // could overflow. The exception is turned into null by DecodeRoomShadowShell.
    if (offset > bytes.size() || bytes.size() - offset < static_cast<std::size_t>(width)) {
        throw std::runtime_error("truncated room shadow cache");
    }
    std::uint64_t value = 0;
    for (int k = 0; k < width; ++k) value |= std::uint64_t{bytes[offset + k]} << (8 * k);
    return value;
}

std::shared_ptr<const RoomShadowShell> Decode(std::span<const std::uint8_t> bytes, std::uint64_t key, bool interior) {
    if (bytes.size() < kRoomShadowShellMinFileBytes || bytes.size() > kRoomShadowShellMaxFileBytes) return nullptr;
    // The key is stored in the file as well, so a file under the wrong name is refused. A change
    // of layout needs a new version number, or old files would be read with the new layout.
    if (Get(bytes, 0, 4) != 0x48535352u /* "RSSH" */ || Get(bytes, 4, 4) != kRoomShadowShellVersion ||
        Get(bytes, 8, 8) != key || Get(bytes, 16, 4) != kRoomShadowShellDirections) {
        return nullptr;
    }
    const auto grid = static_cast<std::uint32_t>(Get(bytes, 20, 4));
    if (grid < kMinGrid || grid > kMaxGrid || Get(bytes, 32, 4) != (interior ? 1u : 0u) || Get(bytes, 36, 4) != 0) {
        return nullptr;
    }
    const std::uint64_t vertexCount = Get(bytes, 24, 4);
    const std::uint64_t triangleCount = Get(bytes, 28, 4);
    if (triangleCount > kRoomShadowShellMaxTriangles || vertexCount > kRoomShadowShellMaxVertices) return nullptr;
    // The size must match exactly. A vertex takes 12 bytes; a triangle takes 20, three indices of
    // 4 and a mask of 8. With 8 vertices and 12 triangles that is 96 + 240 = 336 bytes above the
    // minimum. The counts are 64-bit here and already limited, so the sum can't overflow.
    if (bytes.size() != kRoomShadowShellMinFileBytes + 12 * vertexCount + 20 * triangleCount) return nullptr;
    const std::size_t body = bytes.size() - 8;
    const std::uint64_t checksum = Get(bytes, body, 8);
    // Checked before memory is reserved for the mesh, so a damaged file costs no more than this
    // pass over its bytes.
    if (checksum != Fnv(bytes.first(body))) return nullptr;

    auto shell = std::make_shared<RoomShadowShell>();
    shell->key = key;
    shell->checksum = checksum;
    shell->grid = grid;
    shell->interior = interior;
    std::size_t at = kRoomShadowShellHeaderBytes;
    shell->vertices.resize(vertexCount);
    for (std::array<float, 3>& vertex : shell->vertices) {
        for (float& c : vertex) {
            c = std::bit_cast<float>(static_cast<std::uint32_t>(Get(bytes, at, 4)));
            at += 4;
        }
    }
    shell->indices.resize(triangleCount * 3);
    for (std::uint32_t& index : shell->indices) {
        index = static_cast<std::uint32_t>(Get(bytes, at, 4));
        at += 4;
    }
    shell->masks.resize(triangleCount);
    for (std::uint64_t& mask : shell->masks) {
        mask = Get(bytes, at, 8);
        at += 8;
    }
    // The checksum shows only that the bytes are as written, not that indices are in range or
    // coordinates finite.
    if (!Valid(*shell)) return nullptr;
    // The bounds are not stored in the file, so they are worked out again from the vertices.
    detail::ComputeRoomShadowShellBounds(*shell);
    return shell;
}

}  // namespace

bool RoomShadowShellValid(const RoomShadowShell& shell) { return Valid(shell); }

namespace detail {

// Starts from the first vertex, so no artificial extreme is needed. Without vertices the bounds
// stay at their default and are not marked valid.
void ComputeRoomShadowShellBounds(RoomShadowShell& shell) {
    shell.bounds = {};
    if (shell.vertices.empty()) return;
    shell.bounds.minimum = shell.vertices.front();
    shell.bounds.maximum = shell.vertices.front();
    for (const std::array<float, 3>& vertex : shell.vertices) {
        for (int axis = 0; axis < 3; ++axis) {
            shell.bounds.minimum[axis] = std::min(shell.bounds.minimum[axis], vertex[axis]);
            shell.bounds.maximum[axis] = std::max(shell.bounds.maximum[axis], vertex[axis]);
        }
    }
    shell.bounds.valid = true;
}

// Key, grid and mesh must be final before this call, since the checksum covers them. It equals the
// one in the saved file, so a built shell and the same shell loaded later carry the same value. An
// invalid mesh gives null.
std::shared_ptr<const RoomShadowShell> SealRoomShadowShell(std::shared_ptr<RoomShadowShell> shell) {
    if (!shell) return nullptr;
    const std::vector<std::uint8_t> encoded = EncodeRoomShadowShell(*shell);
    if (encoded.empty()) return nullptr;
    shell->checksum = Get(encoded, encoded.size() - 8, 8);
    return shell;
}

}  // namespace detail

// An empty result means that the mesh is invalid; a valid one yields at least the header and
// checksum. The order of the writes must match the offsets that Decode reads.
std::vector<std::uint8_t> EncodeRoomShadowShell(const RoomShadowShell& shell) {
    if (!Valid(shell)) return {};
    std::vector<std::uint8_t> out;
    out.reserve(kRoomShadowShellMinFileBytes + 12 * shell.vertices.size() + 20 * shell.masks.size());
    Put(out, 0x48535352u, 4);
    Put(out, kRoomShadowShellVersion, 4);
    Put(out, shell.key, 8);
    Put(out, kRoomShadowShellDirections, 4);
    Put(out, shell.grid, 4);
    Put(out, shell.vertices.size(), 4);
    Put(out, shell.masks.size(), 4);
    Put(out, shell.interior ? 1 : 0, 4);
    Put(out, 0, 4);
    for (const std::array<float, 3>& vertex : shell.vertices) {
        for (const float c : vertex) Put(out, std::bit_cast<std::uint32_t>(c), 4);
    }
    for (const std::uint32_t index : shell.indices) Put(out, index, 4);
    for (const std::uint64_t mask : shell.masks) Put(out, mask, 8);
    // The sum is computed before Put appends anything, so it covers exactly the bytes in front of
    // it.
    Put(out, Fnv(out), 8);
    return out;
}

std::shared_ptr<const RoomShadowShell> DecodeRoomShadowShell(std::span<const std::uint8_t> bytes, std::uint64_t key,
                                                             bool interior) {
    try {
        return Decode(bytes, key, interior);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::filesystem::path RoomShadowShellPath(const std::filesystem::path& cacheDirectory, std::uint64_t key,
                                          bool interior) {
    // The longest name has 16 digits, 9 characters of suffix and 4 of extension, 29 in all, so it
    // fits with its terminator.
    char name[48];
    std::snprintf(name, sizeof name, "%016llx%s.bin", static_cast<unsigned long long>(key),
                  interior ? "" : "-exterior");
    return cacheDirectory / "shadow-shells" / name;
}

std::shared_ptr<const RoomShadowShell> LoadRoomShadowShell(const std::filesystem::path& cacheDirectory,
                                                           std::uint64_t key, bool interior) {
    if (cacheDirectory.empty()) return nullptr;
    try {
        // Opening at the end lets tellg give the file size; the read position is then set back to
        // the start.
        std::ifstream file(RoomShadowShellPath(cacheDirectory, key, interior), std::ios::binary | std::ios::ate);
        if (!file) return nullptr;
        const std::streamoff size = file.tellg();
        // The size is checked before anything is allocated for it.
        if (size < 0 || static_cast<std::uint64_t>(size) > kRoomShadowShellMaxFileBytes) return nullptr;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        file.seekg(0);
        if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) return nullptr;
        std::shared_ptr<const RoomShadowShell> shell = DecodeRoomShadowShell(bytes, key, interior);
        // The format allows grids from 8 to 2048, but only the current build grid is accepted
        // here, so shells from another setting are built again.
        if (!shell || shell->grid != kRoomShadowShellBuildGrid) return nullptr;
        return shell;
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool SaveRoomShadowShell(const std::filesystem::path& cacheDirectory, const RoomShadowShell& shell,
                         std::string* error) {
    if (cacheDirectory.empty()) {
        if (error != nullptr) *error = "cache directory is empty";
        return false;
    }
    std::vector<std::uint8_t> encoded;
    try {
        // Running out of memory while encoding is handled like an invalid mesh, so it ends in
        // false and not in an exception.
        encoded = EncodeRoomShadowShell(shell);
    } catch (const std::bad_alloc&) {
        encoded.clear();
    }
    if (encoded.empty()) {
        if (error != nullptr) *error = "invalid shell mesh";
        return false;
    }
    std::string ignored;
    // The path comes from the shell's own key and interior flag, the same pair that
    // LoadRoomShadowShell needs to find the file again.
    return Renderer::WriteCacheFileAtomically(RoomShadowShellPath(cacheDirectory, shell.key, shell.interior), {},
                                              encoded, error != nullptr ? error : &ignored);
}

}  // namespace Fast::Renderer3ds

#pragma once

// A room's opaque geometry welded into one indexed mesh with a sun-sector mask per triangle, and
// its cache file ("RSSH", version 3) below the renderer cache directory.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Fast::Renderer3ds {

struct RoomShadowShellBounds {
    std::array<float, 3> minimum{};
    std::array<float, 3> maximum{};
    bool valid = false;  // false when there are no vertices
};

// Immutable once sealed; handed out as shared pointers to const.
struct RoomShadowShell {
    std::uint64_t key = 0;       // room content fingerprint
    std::uint64_t checksum = 0;  // the trailer of the shell's own encoding
    std::uint32_t grid = 512;    // build parameter, 8..2048
    bool interior = false;
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle
    std::vector<std::uint64_t> masks;    // one per triangle; bit i drops it for sun sector i
    RoomShadowShellBounds bounds;
};

inline constexpr std::uint32_t kRoomShadowShellVersion = 3;
inline constexpr std::uint32_t kRoomShadowShellDirections = 64;
inline constexpr std::uint32_t kRoomShadowShellBuildGrid = 512;
inline constexpr std::uint32_t kRoomShadowShellMaxTriangles = 500000;
inline constexpr std::uint32_t kRoomShadowShellMaxVertices = 1500000;
inline constexpr std::size_t kRoomShadowShellHeaderBytes = 40;
inline constexpr std::size_t kRoomShadowShellMinFileBytes = 48;
inline constexpr std::size_t kRoomShadowShellMaxFileBytes = 28000048;

// Grid in range, one mask per triangle, indices in range, finite coordinates, and masks only inside.
bool RoomShadowShellValid(const RoomShadowShell& shell);

// Empty when the shell is not valid.
std::vector<std::uint8_t> EncodeRoomShadowShell(const RoomShadowShell& shell);

// Null unless the bytes are a valid file for exactly this key and interior flag.
std::shared_ptr<const RoomShadowShell> DecodeRoomShadowShell(std::span<const std::uint8_t> bytes, std::uint64_t key,
                                                             bool interior);

std::filesystem::path RoomShadowShellPath(const std::filesystem::path& cacheDirectory, std::uint64_t key,
                                          bool interior);

// Any unreadable, damaged or foreign file, or one not built with grid 512, is a miss (null).
std::shared_ptr<const RoomShadowShell> LoadRoomShadowShell(const std::filesystem::path& cacheDirectory,
                                                           std::uint64_t key, bool interior);

// `error` may be null.
bool SaveRoomShadowShell(const std::filesystem::path& cacheDirectory, const RoomShadowShell& shell,
                         std::string* error);

}  // namespace Fast::Renderer3ds

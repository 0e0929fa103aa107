#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Fast::Tavro {

// How the march and the filter find their 8x8 tiles: one group per tile of the whole extent, or one
// group per entry of the tile lists the classification writes (dispatched indirectly).
enum class HiZReflectionDispatch : std::uint8_t { Full, Tiles };

// Words of the tile buffer (binding 10): the march's and the filter's indirect group counts (rows of at
// most 65535 groups, what every device takes), the classification's counters (words 6 to 8), the listed
// counts, then per tile its flags (1: marched, 2: filtered) and the two lists of packed tile coordinates
// (x | y << 16).
struct HiZReflectionTileWords {
    static constexpr std::uint32_t kMarchArguments = 0;
    static constexpr std::uint32_t kFilterArguments = 3;
    static constexpr std::uint32_t kMarchListed = 9;
    static constexpr std::uint32_t kFilterListed = 10;
    static constexpr std::uint32_t kHeader = 16;

    static std::uint32_t Tiles(std::uint32_t width, std::uint32_t height) {
        return ((width + 7) / 8) * ((height + 7) / 8);
    }
    static std::uint64_t Bytes(std::uint32_t width, std::uint32_t height) {
        return 4 * (std::uint64_t{kHeader} + 3 * std::uint64_t{Tiles(width, height)});
    }
};

// GLSL of the tile lookups the march and the filter make (`hiz_march_origin`, `hiz_filter_origin`,
// `hiz_tile_marched`) for `dispatch`; after the water library, whose push block it reads.
std::string_view HiZReflectionTilesShaderLibrary(HiZReflectionDispatch dispatch);

// GLSL 450 compute shader (8x8x1, one invocation per tile of the extent) that marks the tiles whose water or
// material may give the march something to write and those where it may give the filter something, lists
// both, writes the indirect group counts, and writes the filter's zero to every pixel of a tile the filter skips.
std::string BuildHiZReflectionTileClassificationShader();
// The same for frames whose water block finds no water (WithoutHiZWater).
std::string BuildHiZReflectionTileClassificationShaderWithoutWater();

}  // namespace Fast::Tavro

#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Fast::Tavro {

// Push constants of the display-transfer compute shader (block `TransferState`, instance `state`).
struct TransferState {
    std::array<std::uint32_t, 2> source_extent{};
    std::array<std::uint32_t, 2> destination_extent{};
    std::array<std::uint32_t, 2> sample_count{};  // the plan's x and y steps
};
static_assert(sizeof(TransferState) == 24, "TransferState is the shader's push block byte for byte");

// GLSL 450 compute shader (8 x 8 x 1) of the downscaling copy: binding 0 texture2D source_image,
// 1 rgba8 image2D destination_image, 2 sampler source_sampler. It averages in 8-bit integers, as the
// guest's box filter does.
std::string BuildPicaDisplayTransferComputeShader();

}  // namespace Fast::Tavro

#pragma once

#include <cstdint>
#include <string>

namespace Fast::Tavro {

// A guest display transfer as the renderer sees it: the guest's extents, the host image that holds the
// rendered input, and the transfer's flags word (scale mode in bits 24-25: 0 none, 1 halve
// horizontally, 2 halve both axes, 3 invalid).
struct PicaDisplayTransferPlanInput {
    std::uint32_t input_width = 0;
    std::uint32_t input_height = 0;
    std::uint32_t output_width = 0;
    std::uint32_t output_height = 0;
    std::uint32_t source_width = 0;
    std::uint32_t source_height = 0;
    std::uint32_t transfer_flags = 0;
    // Keep the extent before the downscale instead of averaging (a 480 x 400 guest surface shown on a
    // host output at least 480 rows high).
    bool keep_full_resolution = false;
};

// The host-side copy: which extent to write and how many source texels each output texel averages.
struct PicaDisplayTransferPlan {
    std::uint32_t source_width = 0;
    std::uint32_t source_height = 0;
    std::uint32_t output_width = 0;
    std::uint32_t output_height = 0;
    std::uint32_t x_step = 0;  // 1 or 2
    std::uint32_t y_step = 0;  // 1 or 2
    std::uint32_t scale_mode = 0;
    bool valid = false;

    // Reading output_width x x_step by output_height x y_step texels stays inside the source image.
    bool SamplingFitsSource() const;
};

// Never throws; a refused transfer comes back with valid false and, when error is given, the reason.
PicaDisplayTransferPlan BuildPicaDisplayTransferPlan(const PicaDisplayTransferPlanInput& input,
                                                     std::string* error = nullptr);

}  // namespace Fast::Tavro

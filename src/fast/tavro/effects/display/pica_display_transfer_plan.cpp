/*
 * Works out the host-side copy that corresponds to a guest display transfer. The checks run in a
 * fixed order: zero extents and unsupported modes first, then the read area in guest units, then
 * the extents scaled to the host image, and last SamplingFitsSource on the rounded result.
 * HostExtent relies on the earlier ones, as it divides by the input extent. A refusal returns a
 * default plan, and valid is set only once everything has passed.
 */
#include "fast/tavro/effects/display/pica_display_transfer_plan.h"

#include <limits>

namespace Fast::Tavro {

namespace {

PicaDisplayTransferPlan Refuse(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
    return {};
}

// Round to nearest of source x wanted / input. The earlier checks keep wanted <= input, so the product
// fits 64 bits; the result is checked against 32 bits anyway before anyone uses it.
std::uint64_t HostExtent(std::uint32_t source, std::uint64_t wanted, std::uint32_t input) {
    // Adding half the divisor rounds a tie up: source 5, wanted 1 and input 2 give (5 + 1) / 2 =
    // 3.
    return (static_cast<std::uint64_t>(source) * wanted + input / 2) / input;
}

bool FitsExtent(std::uint64_t value) {
    return value != 0 && value <= std::numeric_limits<std::uint32_t>::max();
}

}  // namespace

bool PicaDisplayTransferPlan::SamplingFitsSource() const {
    if (source_width == 0 || source_height == 0 || output_width == 0 || output_height == 0) {
        return false;
    }
    if ((x_step != 1 && x_step != 2) || (y_step != 1 && y_step != 2)) {
        return false;
    }
    const std::uint64_t read_width = static_cast<std::uint64_t>(output_width) * x_step;
    const std::uint64_t read_height = static_cast<std::uint64_t>(output_height) * y_step;
    // Step 2 tolerates one texel past an odd edge, which rounding up can produce: source 5 with
    // output 3 reads 6, and 5 + 1 >= 6 holds. The transfer shader clamps that read to the last
    // texel.
    return static_cast<std::uint64_t>(source_width) + x_step - 1 >= read_width &&
           static_cast<std::uint64_t>(source_height) + y_step - 1 >= read_height;
}

PicaDisplayTransferPlan BuildPicaDisplayTransferPlan(const PicaDisplayTransferPlanInput& input, std::string* error) {
    if (input.input_width == 0 || input.input_height == 0 || input.output_width == 0 || input.output_height == 0 ||
        input.source_width == 0 || input.source_height == 0) {
        return Refuse(error, "PICA display transfer has a zero extent");
    }
    const std::uint32_t scale_mode = (input.transfer_flags >> 24) & 3u;
    const bool raw_copy = (input.transfer_flags & (1u << 3)) != 0;
    const bool bit_16 = (input.transfer_flags & (1u << 16)) != 0;
    if (raw_copy || bit_16 || scale_mode == 3) {
        return Refuse(error, "PICA display transfer mode is unsupported");
    }
    const bool halve_x = scale_mode != 0;
    const bool halve_y = scale_mode == 2;
    const std::uint64_t read_width = static_cast<std::uint64_t>(input.output_width) * (halve_x ? 2 : 1);
    const std::uint64_t read_height = static_cast<std::uint64_t>(input.output_height) * (halve_y ? 2 : 1);
    // Also keeps the wanted extents below from exceeding the input, as HostExtent expects.
    if (input.input_width < read_width || input.input_height < read_height) {
        return Refuse(error, "PICA display transfer samples outside its native source image");
    }
    const bool keep = input.keep_full_resolution;
    // Keeping full resolution doubles the output and leaves the step at 1. For input 480, output
    // 240, halved, and source 960, that gives 960 texels at step 1; otherwise it gives 480 at step
    // 2.
    const std::uint64_t wanted_width = static_cast<std::uint64_t>(input.output_width) * (keep && halve_x ? 2 : 1);
    const std::uint64_t wanted_height = static_cast<std::uint64_t>(input.output_height) * (keep && halve_y ? 2 : 1);
    const std::uint64_t width = HostExtent(input.source_width, wanted_width, input.input_width);
    const std::uint64_t height = HostExtent(input.source_height, wanted_height, input.input_height);
    // Rounding can reach zero: source 1, wanted 1 and input 3 give (1 + 1) / 3 = 0.
    if (!FitsExtent(width) || !FitsExtent(height)) {
        return Refuse(error, "PICA display transfer output extent is invalid");
    }
    PicaDisplayTransferPlan plan;
    plan.source_width = input.source_width;
    plan.source_height = input.source_height;
    plan.output_width = static_cast<std::uint32_t>(width);
    plan.output_height = static_cast<std::uint32_t>(height);
    plan.x_step = keep || !halve_x ? 1 : 2;
    plan.y_step = keep || !halve_y ? 1 : 2;
    plan.scale_mode = scale_mode;
    if (!plan.SamplingFitsSource()) {
        return Refuse(error, "PICA display transfer samples outside its source image");
    }
    plan.valid = true;
    return plan;
}

}  // namespace Fast::Tavro

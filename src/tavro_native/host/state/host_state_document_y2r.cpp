// Host state document: the Y2R section (completion event and conversion settings; the dithering
// weights as sixteen halves through the service's own mapping).

#include <nlohmann/json.hpp>

#include "tavro_native/host/state/host_state_document.h"

namespace TavroNativeGame {

using nlohmann::json;

namespace {

// Entry i names the field that Y2rWord returns for index i; index 4 is "width" in both. A field
// added to one list must go to the same place in the other, or values land in the wrong setting.
constexpr const char* kY2rWords[] = {"input",  "output", "rotation",       "tiled",           "width",
                                     "height", "alpha",  "spatial_dither", "temporal_dither", "interrupt"};

// Returns a pointer into `y2r`, so one table serves both writing and reading. The index is not
// checked; callers stay within the size of kY2rWords.
std::uint32_t* Y2rWord(CtrServices::Y2rState& y2r, std::size_t index) {
    std::uint32_t* words[] = {&y2r.input,  &y2r.output, &y2r.rotation,       &y2r.tiled,           &y2r.width,
                              &y2r.height, &y2r.alpha,  &y2r.spatial_dither, &y2r.temporal_dither, &y2r.interrupt};
    return words[index];
}

}  // namespace

// The completion event must have been collected beforehand, or Reference throws. An event not yet
// created is null and is written as 0.
void HostStateDocument::WriteY2r(const Services& services, const CapturedKernelObjects& objects, json& document) {
    document["y2r_completion_event"] = objects.Reference(services.y2r_completion_event_);
    // A copy, because Y2rWord needs a mutable state and `services` is const.
    CtrServices::Y2rState y2r = services.y2r_;
    json record = json::object();
    for (std::size_t i = 0; i < std::size(kY2rWords); ++i) {
        record[kY2rWords[i]] = *Y2rWord(y2r, i);
    }
    record["coefficients"] = y2r.coefficients;
    record["weights"] = CtrServices::Y2rWeightsToHalves(y2r.weights);
    json buffers = json::array();
    for (const CtrServices::Y2rBuffer& buffer : y2r.buffers) {
        // Stored by position, without names; ReadY2r takes elements 0 to 3 in this same order.
        buffers.push_back(json::array({buffer.address, buffer.total_size, buffer.transfer_unit, buffer.gap}));
    }
    record["buffers"] = std::move(buffers);
    document["y2r"] = std::move(record);
}

// The event and the settings are tested for separately, so either may be absent. Settings go
// straight into `fresh` with no check of their meaning: a width of 0 is restored as it is and
// refused later by ConvertY2r.
void HostStateDocument::ReadY2r(const json& document, Services& fresh, const RestoredKernelObjects& objects) {
    if (document.contains("y2r_completion_event")) {
        fresh.y2r_completion_event_ = objects.Resolve(document.at("y2r_completion_event"));
    }
    if (!document.contains("y2r")) {
        return;  // an older document: the construction defaults stay
    }
    const json& record = document.at("y2r");
    CtrServices::Y2rState& y2r = fresh.y2r_;
    for (std::size_t i = 0; i < std::size(kY2rWords); ++i) {
        *Y2rWord(y2r, i) = HostUnsigned<std::uint32_t>(record, kY2rWords[i]);
    }
    // The length is checked first because operator[] on a const json array does no bounds check.
    // Elements beyond the needed ones are ignored.
    const json& coefficients = HostArrayAtLeast(record, "coefficients", y2r.coefficients.size());
    for (std::size_t i = 0; i < y2r.coefficients.size(); ++i) {
        y2r.coefficients[i] = ReadHostSigned<std::int16_t>(coefficients[i], "coefficients");
    }
    std::array<std::uint16_t, 16> halves{};
    const json& weights = HostArrayAtLeast(record, "weights", halves.size());
    for (std::size_t i = 0; i < halves.size(); ++i) {
        halves[i] = ReadHostUnsigned<std::uint16_t>(weights[i], "weights");
    }
    y2r.weights = CtrServices::Y2rWeightsFromHalves(halves);
    const json& buffers = HostArrayAtLeast(record, "buffers", y2r.buffers.size());
    for (std::size_t i = 0; i < y2r.buffers.size(); ++i) {
        // The check above covers only the number of rows, so each row needs its own before its
        // four elements are indexed.
        if (!buffers[i].is_array() || buffers[i].size() < 4) {
            throw std::out_of_range("value of buffers is not an array of at least 4 elements");
        }
        CtrServices::Y2rBuffer& buffer = y2r.buffers[i];
        buffer.address = ReadHostUnsigned<std::uint32_t>(buffers[i][0], "buffers");
        buffer.total_size = ReadHostUnsigned<std::uint32_t>(buffers[i][1], "buffers");
        buffer.transfer_unit = ReadHostUnsigned<std::uint32_t>(buffers[i][2], "buffers");
        buffer.gap = ReadHostUnsigned<std::uint32_t>(buffers[i][3], "buffers");
    }
}

}  // namespace TavroNativeGame

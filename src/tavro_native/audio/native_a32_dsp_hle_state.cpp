// The DSP's state document "tavro_native_dsp_hle_v1": the physical regions it was saved with, the 24
// voice documents and the mixer document.

#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "tavro_native/audio/dsp_hle_impl.h"
#include "tavro_native/audio/state_document.h"

namespace TavroNativeGame {
namespace {

using nlohmann::json;
using namespace AudioCore::StateDocument;

}  // namespace

// The array position of a source is its voice index, and RestoreState relies on that. The regions
// are written so that they can be compared on restore; they are not loaded from the document.
json NativeA32DspHle::CaptureState() const {
    json regions = json::array();
    for (const NativeA32DspPhysicalRegion& region : impl_->regions) {
        regions.push_back(json{{"physical_address", region.physical_address},
                               {"virtual_address", region.virtual_address},
                               {"size", region.size}});
    }
    json sources = json::array();
    for (const AudioCore::HLE::Source& voice : impl_->voices) {
        sources.push_back(voice.CaptureState());
    }
    return json{
        {"schema", kSchema},
        {"physical_regions", std::move(regions)},
        {"sources", std::move(sources)},
        {"mixers", impl_->mixers.CaptureState()},
    };
}

// Checks the schema, then the layout, then builds a full set of new voices and a new mixer beside
// the live ones. The live ones are replaced only when every part has been accepted.
bool NativeA32DspHle::RestoreState(const json& document, std::string* error) {
    auto fail = [error](const std::string& message) {
        if (error != nullptr) {
            *error = message;
        }
        return false;
    };
    if (!document.is_object()) {
        return fail("invalid native DSP HLE state schema");
    }
    // A missing schema counts as an empty one.
    const auto schema = document.find("schema");
    // The tests run left to right: get_ref is reached only for a member that exists and is a
    // string, so a schema of another type gives the same message and no exception.
    if (schema == document.end() || !schema->is_string() || schema->get_ref<const std::string&>() != kSchema) {
        return fail("invalid native DSP HLE state schema");
    }

    std::vector<AudioCore::HLE::Source> voices;
    AudioCore::HLE::Mixers mixers;
    try {
        const json& regions = Member(document, "physical_regions");
        const json& sources = Member(document, "sources");
        // The array tests are needed beside the sizes, because a JSON object also has a size: one
        // with 24 members would pass the count alone.
        if (!regions.is_array() || regions.size() != impl_->regions.size() || !sources.is_array() ||
            sources.size() != DspSharedMemory::kVoiceCount) {
            return fail("native DSP HLE state layout mismatch");
        }
        // Regions are compared by position, so the same regions in another order are refused too.
        for (std::size_t i = 0; i < impl_->regions.size(); ++i) {
            const NativeA32DspPhysicalRegion& own = impl_->regions[i];
            const json& entry = regions[i];
            const auto physical = static_cast<std::uint32_t>(Bits(Member(entry, "physical_address"), "physical_address"));
            const auto virtual_address =
                static_cast<std::uint32_t>(Bits(Member(entry, "virtual_address"), "virtual_address"));
            const std::uint64_t size = Bits(Member(entry, "size"), "size");
            if (physical != own.physical_address || virtual_address != own.virtual_address || size != own.size) {
                return fail("native DSP HLE physical-memory layout mismatch");
            }
        }
        // The resolvers capture this Impl and not the local vector, so they still work after the
        // voices are moved into place below.
        voices = impl_->MakeVoices();
        for (std::size_t i = 0; i < voices.size(); ++i) {
            std::string message;
            // A local string receives the reason, so a null error pointer is not passed on. The
            // voice's own message is reported as it stands, without the prefix used for
            // exceptions.
            if (!voices[i].RestoreState(sources[i], &message)) {
                return fail(message);
            }
        }
        mixers.Reset();
        std::string message;
        if (!mixers.RestoreState(Member(document, "mixers"), &message)) {
            return fail(message);
        }
    } catch (const std::exception& e) {
        return fail(std::string("invalid native DSP HLE state: ") + e.what());
    }
    // Nothing after this point reports a failure. Moving the vector hands over the finished voices
    // and drops the old ones.
    impl_->voices = std::move(voices);
    impl_->mixers = mixers;
    // No frame is in progress after a restore, so the resolvers answer null until ProcessFrame
    // installs an access.
    impl_->frame_access = nullptr;
    return true;
}

}  // namespace TavroNativeGame

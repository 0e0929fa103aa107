// The mixer stage's state document "razizi_hle_mixers_v1".

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tavro_native/audio/mixers.h"
#include "tavro_native/audio/state_document.h"

namespace AudioCore::HLE {
namespace {

using namespace AudioCore::StateDocument;

constexpr const char* kOutputFormatMessage = "invalid output format in HLE mixer state";

// A value outside the known formats, thrown past the reading failures.
struct OutputFormatError {};

// Nesting follows the buffer's own index order, mix, then sample, then channel, so ReadMixerState
// can address an entry as [m][i][c]. One state holds 3 x 160 x 4 = 1920 channel values.
json MixerStateJson(const Mixers::MixerState& state) {
    json mixes = json::array();
    for (const IntermediateMix& mix : state.intermediate_mix_buffer) {
        json samples = json::array();
        for (const auto& sample : mix) {
            samples.push_back(json::array({sample[0], sample[1], sample[2], sample[3]}));
        }
        mixes.push_back(std::move(samples));
    }
    return json{
        {"intermediate_mixer_volume", json::array({state.intermediate_mixer_volume[0], state.intermediate_mixer_volume[1],
                                                   state.intermediate_mixer_volume[2]})},
        {"aux_bus_enable", json::array({state.aux_bus_enable[0], state.aux_bus_enable[1]})},
        {"intermediate_mix_buffer", std::move(mixes)},
        {"output_format", state.output_format},
    };
}

// Fills a local state and throws at the first field that cannot be read, so the caller gets a
// complete state or none. The loops run to the fixed counts 3, 2, 160 and 4, and elements past
// those counts are not copied.
Mixers::MixerState ReadMixerState(const json& object) {
    Mixers::MixerState state;
    const json& volumes = ArrayOfAtLeast(Member(object, "intermediate_mixer_volume"), 3, "intermediate_mixer_volume");
    for (std::size_t i = 0; i < 3; ++i) {
        state.intermediate_mixer_volume[i] = Float(volumes[i], "intermediate_mixer_volume");
    }
    const json& enables = ArrayOfAtLeast(Member(object, "aux_bus_enable"), 2, "aux_bus_enable");
    for (std::size_t i = 0; i < 2; ++i) {
        // The type is tested before get<bool>() so that a number such as 1 is refused under the
        // field's own name.
        if (!enables[i].is_boolean()) {
            throw std::runtime_error("\"aux_bus_enable\" holds a value that is not a boolean");
        }
        state.aux_bus_enable[i] = enables[i].get<bool>();
    }
    const json& mixes = ArrayOfAtLeast(Member(object, "intermediate_mix_buffer"), 3, "intermediate_mix_buffer");
    for (std::size_t m = 0; m < 3; ++m) {
        const json& samples = ArrayOfAtLeast(mixes[m], kSamplesPerFrame, "intermediate_mix_buffer");
        for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
            const json& channels = ArrayOfAtLeast(samples[i], 4, "intermediate_mix_buffer");
            for (std::size_t c = 0; c < 4; ++c) {
                // The cast reinterprets the low 32 bits as signed, so a stored 4294967295 and a
                // stored -1 both mean -1.
                state.intermediate_mix_buffer[m][i][c] =
                    static_cast<std::int32_t>(Bits(channels[c], "intermediate_mix_buffer"));
            }
        }
    }
    const auto format = static_cast<std::uint32_t>(Bits(Member(object, "output_format"), "output_format"));
    // The range test comes before the narrowing to 16 bits. A stored 65537 is therefore refused
    // here instead of being cut down to 1 and accepted as stereo.
    if (format >= 3) {
        throw OutputFormatError{};
    }
    state.output_format = static_cast<std::uint16_t>(format);
    return state;
}

}  // namespace

json Mixers::CaptureState() const {
    return json{
        {"schema", kSchema},
        {"current_frame", FrameJson(current_frame_)},
        {"backup_frame", FrameJson(backup_frame_)},
        {"state", MixerStateJson(state_)},
        {"backup_state", MixerStateJson(backup_state_)},
    };
}

bool Mixers::RestoreState(const json& document, std::string* error) {
    // A caller may pass a null error pointer; the false result is then all it learns.
    auto fail = [error](const std::string& message) {
        if (error != nullptr) {
            *error = message;
        }
        return false;
    };
    if (!document.is_object()) {
        return fail("invalid HLE mixer state schema");
    }
    // Everything is read into locals first. The members are assigned after the last step that can
    // fail, which is what keeps a refused document from leaving a half-restored stage.
    MixerState state;
    MixerState backup_state;
    StereoFrame16 current_frame{};
    StereoFrame16 backup_frame{};
    try {
        if (Schema(document) != kSchema) {
            return fail("invalid HLE mixer state schema");
        }
        // The live state is read before the backup, so when both are bad the message describes the
        // live one.
        state = ReadMixerState(Member(document, "state"));
        backup_state = ReadMixerState(Member(document, "backup_state"));
        current_frame = Frame(document, "current_frame");
        backup_frame = Frame(document, "backup_frame");
    } catch (const OutputFormatError&) {
        // OutputFormatError does not derive from std::exception, so it needs its own handler, and
        // its message goes out without the prefix that the other failures get.
        return fail(kOutputFormatMessage);
    } catch (const std::exception& e) {
        return fail(std::string("invalid HLE mixer state: ") + e.what());
    }
    // From here on there are only assignments from values already read in full.
    state_ = state;
    backup_state_ = backup_state;
    current_frame_ = current_frame;
    backup_frame_ = backup_frame;
    return true;
}

}  // namespace AudioCore::HLE

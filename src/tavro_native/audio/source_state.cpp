// The voice's state document "razizi_hle_source_v1".

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "tavro_native/audio/source.h"
#include "tavro_native/audio/state_document.h"

namespace AudioCore::HLE {
namespace {

using namespace AudioCore::StateDocument;

// A failure with a message of its own rather than a reading failure.
struct Refusal {
    // Holds a string literal, so the pointer stays good after the throw; RestoreState reports it
    // without the "invalid HLE source state: " prefix that reading failures get.
    const char* message;
};
// The filters' own message, passed on unchanged.
struct FilterRefusal {
    // Owned text, because the reason is written into a local of ReadState that is gone by the time
    // RestoreState catches this.
    std::string message;
};

// Shared by the queue and the decoded samples, so a caller can't tell from the message which of
// the two was too long.
constexpr const char* kSizeLimits = "HLE source state exceeds size limits";
constexpr const char* kMonoOrStereo = "invalid mono/stereo value in HLE source state";
constexpr const char* kFormat = "invalid format in HLE source state";

// The keys must match those ReadBuffer looks up, since it reports a missing key as a failure
// instead of falling back to a default.
json BufferJson(const Source::Buffer& b) {
    return json{
        {"physical_address", b.physical_address},
        {"length", b.length},
        {"adpcm_ps", b.adpcm_ps},
        {"adpcm_yn", json::array({b.adpcm_yn[0], b.adpcm_yn[1]})},
        {"adpcm_dirty", b.adpcm_dirty},
        {"is_looping", b.is_looping},
        {"buffer_id", b.buffer_id},
        {"mono_or_stereo", b.mono_or_stereo},
        {"format", b.format},
        {"from_queue", b.from_queue},
        {"play_position", b.play_position},
        {"has_played", b.has_played},
    };
}

// Turns one state into the object that ReadState takes apart again. RestoreState needs this shape
// twice, once for the live state and once for the backup.
json StateJson(const Source::SourceState& s) {
    json gain = json::array();
    for (const auto& mix : s.gain) {
        gain.push_back(json::array({mix[0], mix[1], mix[2], mix[3]}));
    }
    // In the order the voice would take them.
    json queue = json::array();
    // Entries can be listed only by popping them, so a copy is drained and the voice keeps its own
    // queue.
    SourceBufferQueue pending = s.input_queue;
    while (!pending.empty()) {
        queue.push_back(BufferJson(pending.top()));
        pending.pop();
    }
    json current = json::array();
    // Pairs already consumed are left out, and the cursor itself is not stored; ReadState makes up
    // for that by starting at zero.
    for (std::uint64_t k = 0; k < s.current_buffer.Unread(); ++k) {
        current.push_back(PairJson(s.current_buffer.Peek(k)));
    }
    json coeffs = json::array();
    for (const std::int16_t c : s.adpcm_coeffs) {
        coeffs.push_back(c);
    }
    return json{
        {"enabled", s.enabled},
        {"sync_count", s.sync_count},
        {"gain", std::move(gain)},
        {"input_queue", std::move(queue)},
        {"mono_or_stereo", s.mono_or_stereo},
        {"format", s.format},
        {"current_sample_number", s.current_sample_number},
        {"current_buffer_physical_address", s.current_buffer_physical_address},
        {"current_buffer", std::move(current)},
        {"buffer_update", s.buffer_update},
        {"last_buffer_id", s.last_buffer_id},
        {"current_buffer_id", s.current_buffer_id},
        {"adpcm_coeffs", std::move(coeffs)},
        {"adpcm_state", {{"yn1", s.adpcm_state.yn1}, {"yn2", s.adpcm_state.yn2}}},
        {"rate_multiplier", s.rate_multiplier},
        {"interpolation_mode", s.interpolation_mode},
        {"interpolation_state",
         {{"xn1", PairJson(s.interpolation_state.xn1)},
          {"xn2", PairJson(s.interpolation_state.xn2)},
          {"fractional_position", s.interpolation_state.fractional_position}}},
        {"filters", s.filters.CaptureState()},
    };
}

// Keeps just the low bits that fit T, without a range check: 65537 read as a 16-bit field gives 1,
// and a stored -1 comes back as -1 for a signed T. Fields with a restricted range need a check of
// their own before narrowing.
template <typename T>
T Field(const json& object, const char* key) {
    return static_cast<T>(Bits(Member(object, key), key));
}

// Reads all 64 bits before testing, so 65537 is refused; narrowing first would turn it into an
// acceptable 1. Zero is refused too.
std::uint16_t MonoOrStereo(const json& object) {
    const auto value = Field<std::uint64_t>(object, "mono_or_stereo");
    if (value != 1 && value != 2) {
        throw Refusal{kMonoOrStereo};
    }
    return static_cast<std::uint16_t>(value);
}

// Accepts 0, 1 and 2. As with the mono/stereo value, the test comes before the narrowing, so 65536
// can't pass as 0.
std::uint16_t Format(const json& object) {
    const auto value = Field<std::uint64_t>(object, "format");
    if (value > 2) {
        throw Refusal{kFormat};
    }
    return static_cast<std::uint16_t>(value);
}

// Builds a buffer from one queue entry. A bad member throws, which abandons the whole restore, not
// just this entry.
Source::Buffer ReadBuffer(const json& entry) {
    Source::Buffer b;
    b.physical_address = Field<std::uint32_t>(entry, "physical_address");
    b.length = Field<std::uint32_t>(entry, "length");
    b.adpcm_ps = Field<std::uint8_t>(entry, "adpcm_ps");
    // Two values are needed and further ones are ignored; the length check is what makes yn[0] and
    // yn[1] valid to index.
    const json& yn = ArrayOfAtLeast(Member(entry, "adpcm_yn"), 2, "adpcm_yn");
    b.adpcm_yn = {static_cast<std::uint16_t>(Bits(yn[0], "adpcm_yn")),
                  static_cast<std::uint16_t>(Bits(yn[1], "adpcm_yn"))};
    b.adpcm_dirty = Boolean(entry, "adpcm_dirty");
    b.is_looping = Boolean(entry, "is_looping");
    b.buffer_id = Field<std::uint16_t>(entry, "buffer_id");
    b.mono_or_stereo = MonoOrStereo(entry);
    b.format = Format(entry);
    b.from_queue = Boolean(entry, "from_queue");
    b.play_position = Field<std::uint32_t>(entry, "play_position");
    b.has_played = Boolean(entry, "has_played");
    return b;
}

// A value that is not an array gets the same size message as one that is too long, while a missing
// key fails in Member with a reading failure. A length equal to `limit` is accepted and an empty
// array is fine.
const json& BoundedArray(const json& object, const char* key, std::size_t limit) {
    const json& value = Member(object, key);
    if (!value.is_array() || value.size() > limit) {
        throw Refusal{kSizeLimits};
    }
    return value;
}

// Fills `s`, which starts from the reset values.
void ReadState(const json& object, Source::SourceState& s) {
    s.enabled = Boolean(object, "enabled");
    s.sync_count = Field<std::uint16_t>(object, "sync_count");
    const json& gain = ArrayOfAtLeast(Member(object, "gain"), 3, "gain");
    // Three mixes of four channels are read, the same shape StateJson writes. Both levels are
    // checked for length, as a short inner array would otherwise be indexed past its end.
    for (std::size_t mix = 0; mix < 3; ++mix) {
        const json& channels = ArrayOfAtLeast(gain[mix], 4, "gain");
        for (std::size_t c = 0; c < 4; ++c) {
            s.gain[mix][c] = Float(channels[c], "gain");
        }
    }

    // Both lengths are checked before the first entry is pushed, so an oversized sample array is
    // refused before any queue entry is parsed.
    const json& queue = BoundedArray(object, "input_queue", Source::kMaxQueuedBuffers);
    const json& current = BoundedArray(object, "current_buffer", Source::kMaxDecodedPairs);
    for (const json& entry : queue) {
        s.input_queue.push(ReadBuffer(entry));
    }

    s.mono_or_stereo = MonoOrStereo(object);
    s.format = Format(object);
    s.current_sample_number = Field<std::uint32_t>(object, "current_sample_number");
    s.current_buffer_physical_address = Field<std::uint32_t>(object, "current_buffer_physical_address");
    s.current_buffer.samples.clear();
    s.current_buffer.samples.reserve(current.size());  // bounded above
    for (const json& pair : current) {
        s.current_buffer.samples.push_back(Pair(pair, "current_buffer"));
    }
    // The stored array begins at the first unread pair, so reading resumes at index 0. Any other
    // cursor would skip sound that has not been played yet.
    s.current_buffer.cursor = 0;
    s.buffer_update = Boolean(object, "buffer_update");
    s.last_buffer_id = Field<std::uint16_t>(object, "last_buffer_id");
    s.current_buffer_id = Field<std::uint16_t>(object, "current_buffer_id");
    const json& coeffs = ArrayOfAtLeast(Member(object, "adpcm_coeffs"), 16, "adpcm_coeffs");
    // Coefficients are signed 16-bit values; a negative one passes through Bits as a large
    // unsigned number and regains its sign in the cast.
    for (std::size_t i = 0; i < 16; ++i) {
        s.adpcm_coeffs[i] = static_cast<std::int16_t>(Bits(coeffs[i], "adpcm_coeffs"));
    }
    const json& adpcm = Member(object, "adpcm_state");
    s.adpcm_state.yn1 = Field<std::int16_t>(adpcm, "yn1");
    s.adpcm_state.yn2 = Field<std::int16_t>(adpcm, "yn2");

    // Zero, negative, infinite and NaN rates are refused. The value is tested after conversion to
    // float, the precision the voice keeps.
    const float rate = Float(Member(object, "rate_multiplier"), "rate_multiplier");
    if (!std::isfinite(rate) || !(rate > 0.0f)) {
        throw Refusal{"invalid sample rate in HLE source state"};
    }
    s.rate_multiplier = rate;
    // Tested at 32 bits and only then cut to 8, so 256 is refused and does not turn into mode 0.
    const auto mode = Field<std::uint32_t>(object, "interpolation_mode");
    if (mode > 2) {
        throw Refusal{"invalid interpolation mode in HLE source state"};
    }
    s.interpolation_mode = static_cast<std::uint8_t>(mode);
    const json& interpolation = Member(object, "interpolation_state");
    s.interpolation_state.xn1 = Pair(Member(interpolation, "xn1"), "xn1");
    s.interpolation_state.xn2 = Pair(Member(interpolation, "xn2"), "xn2");
    s.interpolation_state.fractional_position = Field<std::uint64_t>(interpolation, "fractional_position");

    std::string filter_error;
    // The filters are restored into a local and copied over only on success; their reason travels
    // up unchanged in FilterRefusal.
    SourceFilters filters;
    if (!filters.RestoreState(Member(object, "filters"), &filter_error)) {
        throw FilterRefusal{std::move(filter_error)};
    }
    s.filters = filters;
}

}  // namespace

// Saves the live state and frame together with their backups. The source id goes in as well,
// because RestoreState accepts a document only for the voice with the same id.
json Source::CaptureState() const {
    return json{
        {"schema", kSchema},
        {"source_id", source_id_},
        {"current_frame", FrameJson(current_frame_)},
        {"backup_frame", FrameJson(backup_frame_)},
        {"state", StateJson(state_)},
        {"backup_state", StateJson(backup_state_)},
    };
}

// Either replaces both states and both frames and returns true, or returns false and leaves the
// voice as it was. `error` may be null; on success it is not written.
bool Source::RestoreState(const json& document, std::string* error) {
    auto fail = [error](const std::string& message) {
        if (error != nullptr) {
            *error = message;
        }
        return false;
    };
    constexpr const char* kIdentity = "invalid HLE source state identity";
    if (!document.is_object()) {
        return fail(kIdentity);
    }
    // Everything is read into these locals first. A failure in the last frame, after both states
    // were read, therefore costs nothing but the locals.
    SourceState state;
    SourceState backup_state;
    StereoFrame16 current_frame{};
    StereoFrame16 backup_frame{};
    try {
        if (Schema(document) != kSchema) {
            return fail(kIdentity);
        }
        // Compared at full width, so an id that matches only in its low bits is refused. A missing
        // or non-numeric id throws and gets the prefixed message instead.
        if (Bits(Member(document, "source_id"), "source_id") != source_id_) {
            return fail(kIdentity);
        }
        ReadState(Member(document, "state"), state);
        ReadState(Member(document, "backup_state"), backup_state);
        current_frame = Frame(document, "current_frame");
        backup_frame = Frame(document, "backup_frame");
    } catch (const Refusal& refusal) {
        return fail(refusal.message);
    } catch (const FilterRefusal& refusal) {
        return fail(refusal.message);
    } catch (const std::exception& e) {
        return fail(std::string("invalid HLE source state: ") + e.what());
    }
    // Nothing is assigned to the voice before this point; a new member that can fail to read
    // belongs inside the try block above.
    state_ = std::move(state);
    backup_state_ = std::move(backup_state);
    current_frame_ = current_frame;
    backup_frame_ = backup_frame;
    return true;
}

}  // namespace AudioCore::HLE

/*
 * Plays back scripted controller input from a JSON file. LoadFile checks the schema, the frame
 * origin and every segment up front, turning each segment into a ready input frame, and throws on
 * the first thing it cannot accept. Segments are kept sorted and without overlap, which lets
 * Sample find the one for a frame with a simple forward scan. Sample reads either the guest or the
 * run frame counter, as the file's frame_origin says, and changes nothing in the timeline.
 */
#include "tavro_native/launcher/harness/native_a32_input_timeline.h"

#include <array>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

namespace TavroNativeGame {

namespace {

using nlohmann::json;
using Quarrow::Input::Button;

// Factor from the file's -1 to 1 axis range to the integer range of the input frame, -154 to 154.
constexpr double kAxisScale = 154.0;
// Largest accepted coordinates, inclusive, so x runs from 0 to 319 and y from 0 to 239.
constexpr std::uint16_t kTouchMaxX = 319;
constexpr std::uint16_t kTouchMaxY = 239;

struct ButtonName {
    std::string_view name;
    Button button;
};

// Names are compared exactly, so "A" is unknown although "a" is listed.
constexpr std::array<ButtonName, 16> kButtonNames{{
    {"a", Button::A},         {"b", Button::B},          {"select", Button::Select}, {"start", Button::Start},
    {"right", Button::Right}, {"left", Button::Left},    {"up", Button::Up},         {"down", Button::Down},
    {"r", Button::R},         {"l", Button::L},          {"x", Button::X},           {"y", Button::Y},
    {"debug", Button::Debug}, {"gpio14", Button::Gpio14}, {"zl", Button::ZL},        {"zr", Button::ZR},
}};

[[noreturn]] void Throw(const std::string& message) { throw std::runtime_error(message); }

// Accepts either integer kind of the library as long as the value is not negative; floats are
// refused, even whole ones. Callers can then read the value as 64-bit unsigned without a sign
// change.
bool IsNonNegativeCount(const json& value) {
    return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

std::uint32_t ReadFrame(const json& segment, const char* name) {
    const auto member = segment.find(name);
    if (member == segment.end() || !IsNonNegativeCount(*member)) {
        Throw(std::string("native input timeline segment requires unsigned ") + name);
    }
    const auto value = member->get<std::uint64_t>();
    // Compared before the cast, which would otherwise turn 4294967296 into frame 0.
    if (value > UINT32_MAX) Throw(std::string("native input timeline ") + name + " exceeds u32 range");
    return static_cast<std::uint32_t>(value);
}

std::int16_t ReadCircleAxis(const json& segment, const char* name) {
    const auto member = segment.find(name);
    // An absent axis rests at the centre.
    if (member == segment.end()) return 0;
    if (!member->is_number()) Throw(std::string("native input timeline ") + name + " must be numeric");
    const auto value = member->get<double>();
    // The finite test is needed besides the range test because a comparison with NaN is false and
    // would let it through.
    if (!std::isfinite(value) || std::fabs(value) > 1.0) {
        Throw(std::string("native input timeline ") + name + " must be in [-1, 1]");
    }
    // The range check above keeps the result well inside 16 bits. Halves round away from zero:
    // 0.25 gives 38.5 and so 39, and -1 gives -154.
    return static_cast<std::int16_t>(std::lround(value * kAxisScale));
}

bool ReadOptionalBool(const json& segment, const char* name) {
    const auto member = segment.find(name);
    if (member == segment.end()) return false;
    if (!member->is_boolean()) Throw(std::string("native input timeline ") + name + " must be boolean");
    return member->get<bool>();
}

// Returns whether the member is present. False leaves out untouched, and a present but malformed
// vector throws, so out is written only with three good values.
bool ReadMotionVector(const json& segment, const char* name, float (&out)[3]) {
    const auto member = segment.find(name);
    if (member == segment.end()) return false;
    if (!member->is_array() || member->size() != 3) {
        Throw(std::string("native input timeline requires a 3-axis ") + name);
    }
    float values[3];
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const json& element = (*member)[axis];
        if (!element.is_number()) Throw(std::string("native input timeline requires numeric ") + name);
        values[axis] = static_cast<float>(element.get<double>());
        // Tested after the conversion to float, since a value such as 1e39 is finite as a double
        // but not as a float.
        if (!std::isfinite(values[axis])) Throw(std::string("native input timeline requires finite ") + name);
    }
    for (std::size_t axis = 0; axis < 3; ++axis) out[axis] = values[axis];
    return true;
}

void ReadButtons(const json& segment, Quarrow::Input::InputFrame& input) {
    const auto buttons = segment.find("buttons");
    if (buttons == segment.end()) return;
    if (!buttons->is_array()) Throw("native input timeline buttons must be an array");
    // Held buttons add up over the list, and a repeated name only sets the same button again.
    for (const json& entry : *buttons) {
        if (!entry.is_string()) Throw("native input timeline button names must be strings");
        const auto& name = entry.get_ref<const std::string&>();
        const ButtonName* match = nullptr;
        for (const ButtonName& row : kButtonNames) {
            // No early exit is needed, as each name occurs once in the table.
            if (row.name == name) match = &row;
        }
        if (match == nullptr) Throw("native input timeline has unknown button: " + name);
        Quarrow::Input::SetButtonHeld(input, match->button, true);
    }
}

// Only sets a trigger that "buttons" did not already hold, and never clears one.
void ReadTrigger(const json& segment, const char* name, Button button, Quarrow::Input::InputFrame& input) {
    // An absent flag reads as false, so without this test it would release a trigger that
    // "buttons" holds.
    if (!Quarrow::Input::IsButtonHeld(input, button)) {
        Quarrow::Input::SetButtonHeld(input, button, ReadOptionalBool(segment, name));
    }
}

void ReadTouch(const json& segment, Quarrow::Input::InputFrame& input) {
    const auto touch = segment.find("touch");
    if (touch == segment.end()) return;
    const auto pressed = touch->find("pressed");
    // A touch that is not an object ends up here too, because find then gives end().
    if (pressed == touch->end() || !pressed->is_boolean()) {
        Throw("native input timeline touch requires boolean pressed");
    }
    // With pressed false, x and y are neither required nor checked, and the frame keeps its
    // default touch fields.
    if (!pressed->get<bool>()) return;
    const auto x = touch->find("x");
    const auto y = touch->find("y");
    if (x == touch->end() || y == touch->end() || !IsNonNegativeCount(*x) || !IsNonNegativeCount(*y)) {
        Throw("native input timeline pressed touch requires unsigned x/y");
    }
    // Compared at full width, because the 16-bit casts below would turn 65536 into 0.
    if (x->get<std::uint64_t>() > kTouchMaxX || y->get<std::uint64_t>() > kTouchMaxY) {
        Throw("native input timeline touch is outside the 320x240 lower screen");
    }
    input.touch_down = true;
    input.touch_x = static_cast<std::uint16_t>(x->get<std::uint64_t>());
    input.touch_y = static_cast<std::uint16_t>(y->get<std::uint64_t>());
}

// `previous_end` is the end of the segment before it, 0 for the first.
NativeA32InputTimeline::Segment ReadSegment(const json& object, std::uint32_t previous_end) {
    if (!object.is_object()) Throw("native input timeline segment must be an object");
    NativeA32InputTimeline::Segment segment;
    segment.start_frame = ReadFrame(object, "start_frame");
    segment.end_frame_exclusive = ReadFrame(object, "end_frame_exclusive");
    // The end frame is not part of the segment, so a segment for frame 5 alone runs from 5 to 6.
    if (segment.end_frame_exclusive <= segment.start_frame) {
        Throw("native input timeline segment has an empty or reversed frame range");
    }
    // A start equal to the previous end is allowed, and so are gaps: 0 to 10 may be followed by 10
    // to 20 or by 15 to 20.
    if (segment.start_frame < previous_end) Throw("native input timeline segments must be sorted and non-overlapping");
    Quarrow::Input::InputFrame& input = segment.input;
    // Has to come before the ReadTrigger calls, which look at what is already held.
    ReadButtons(object, input);
    input.circle_pad_x = ReadCircleAxis(object, "circle_x");
    input.circle_pad_y = ReadCircleAxis(object, "circle_y");
    ReadTrigger(object, "topscreen_zr", Button::ZR, input);
    ReadTrigger(object, "topscreen_zl", Button::ZL, input);
    input.c_stick_x = ReadCircleAxis(object, "right_x");
    input.c_stick_y = ReadCircleAxis(object, "right_y");
    ReadTouch(object, input);
    float vector[3];
    // The assignment is intended: it stores the valid flag and tests it at once. The shared vector
    // is read only when this call has filled it.
    if ((input.gyroscope_valid = ReadMotionVector(object, "gyroscope_dps", vector))) {
        input.gyroscope = {vector[0], vector[1], vector[2]};
    }
    if ((input.accelerometer_valid = ReadMotionVector(object, "accelerometer_g", vector))) {
        input.accelerometer = {vector[0], vector[1], vector[2]};
    }
    return segment;
}

// Guest is the default when the member is absent; anything but the two known strings throws.
NativeA32InputTimelineFrameOrigin ReadFrameOrigin(const json& document) {
    const auto origin = document.find("frame_origin");
    if (origin == document.end() || *origin == "guest") return NativeA32InputTimelineFrameOrigin::Guest;
    if (*origin == "run") return NativeA32InputTimelineFrameOrigin::Run;
    // A value that is not a string is dumped as JSON so that the message can still show it.
    const std::string value = origin->is_string() ? origin->get<std::string>() : origin->dump();
    Throw("native input timeline frame_origin must be guest or run: " + value);
}

}  // namespace

NativeA32InputTimeline NativeA32InputTimeline::LoadFile(const std::filesystem::path& path) {
    NativeA32InputTimeline timeline;
    if (path.empty()) return timeline;
    std::ifstream in(path, std::ios::binary);
    if (!in) Throw("failed to open native input timeline: " + path.string());
    // Syntax errors leave as the library's own exception, without the path that the other messages
    // carry.
    const json document = json::parse(in);

    // A missing or non-string schema is simply not the supported one.
    const auto schema = document.find("schema");
    if (schema == document.end() || *schema != kNativeA32InputTimelineSchema) {
        Throw("unsupported native input timeline schema: " + path.string());
    }
    const auto segments = document.find("segments");
    if (segments == document.end() || !segments->is_array() || segments->empty()) {
        Throw("native input timeline requires at least one segment: " + path.string());
    }
    timeline.frame_origin_ = ReadFrameOrigin(document);
    for (const json& object : *segments) {
        // back() must not be called on an empty vector, so the first segment is checked against 0.
        const std::uint32_t previous_end =
            timeline.segments_.empty() ? 0 : timeline.segments_.back().end_frame_exclusive;
        timeline.segments_.push_back(ReadSegment(object, previous_end));
    }
    timeline.source_path_ = path.string();
    return timeline;
}

// Returns a frame by value: the matching segment's input and index, or default input when the
// frame falls before, between or after the segments.
NativeA32InputFrame NativeA32InputTimeline::Sample(std::uint32_t guest_frame, std::uint32_t run_frame) const {
    NativeA32InputFrame frame;
    // Taken from the timeline as a whole, so a frame in a gap carries the same value as one inside
    // a segment.
    frame.scripted = Enabled();
    const std::uint32_t at = frame_origin_ == NativeA32InputTimelineFrameOrigin::Run ? run_frame : guest_frame;
    // The sorted order allows stopping at the first segment that starts later. With segments 10 to
    // 20 and 30 to 40, frame 25 passes the first, stops at the second and matches none; frame 20
    // already lies outside the first.
    for (std::size_t i = 0; i < segments_.size() && at >= segments_[i].start_frame; ++i) {
        if (at < segments_[i].end_frame_exclusive) {
            // Assigns only the InputFrame base, so scripted, set above, is kept.
            static_cast<Quarrow::Input::InputFrame&>(frame) = segments_[i].input;
            frame.timeline_segment = static_cast<std::int32_t>(i);
            break;
        }
    }
    return frame;
}

}  // namespace TavroNativeGame

// The controls file: a strict reader that fills absent members from the profile's preset, and a writer
// whose output reads back as the same record.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/durable_replace.h"
#include "tavro_native/input/native_control_config.h"
#include "tavro_native/input/native_control_config_names.h"
#include "tavro_native/input/quarrow_controller_selection.h"
#include "tavro_native/input/quarrow_input_names.h"

namespace TavroNativeGame {
namespace {

namespace In = Quarrow::Input;
using json = nlohmann::json;

// Starts the messages for oversized input, bad syntax and members of the wrong kind that throw.
// Rules that fail through FailFile while decoding report their message without it.
constexpr const char* kParsePrefix = "cannot parse native control config: ";

// Returns false so that a caller can report and leave in one statement. The error pointer may be
// null, and the message is then dropped.
bool FailFile(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Out-of-range doubles become infinities, which validation refuses, instead of an undefined narrowing.
float NarrowFloat(double value) {
    // A value such as 1e39 ends here, since the largest float is near 3.4e38.
    if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (value < std::numeric_limits<float>::lowest()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// A value outside 32 bits must not wrap into range: it becomes the largest one, which validation refuses.
std::uint32_t NarrowUnsigned(const json& value) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    // The parser stores non-negative integers as unsigned and negative ones as signed, so each
    // kind is read in its own type. Without the clamp 4294967297 would wrap to 1 and look like a
    // valid percentage.
    if (value.is_number_unsigned()) {
        const auto wide = value.get<std::uint64_t>();
        return wide > kMax ? static_cast<std::uint32_t>(kMax) : static_cast<std::uint32_t>(wide);
    }
    const auto wide = value.get<std::int64_t>();
    // -1 becomes 4294967295, far above the 95 that a dead zone may reach.
    if (wide < 0 || static_cast<std::uint64_t>(wide) > kMax) return static_cast<std::uint32_t>(kMax);
    return static_cast<std::uint32_t>(wide);
}

// One overload per enum, so that ReadNamedField picks the right parser from the type of its
// output.
bool ParseName(std::string_view name, In::KeyboardKey* out) { return In::ParseKeyboardKey(name, out); }
bool ParseName(std::string_view name, In::MouseButton* out) { return In::ParseMouseButton(name, out); }
bool ParseName(std::string_view name, In::GamepadButton* out) { return In::ParseGamepadButton(name, out); }
bool ParseName(std::string_view name, In::AnalogStick* out) { return In::ParseAnalogStick(name, out); }
bool ParseName(std::string_view name, In::MotionSource* out) { return In::ParseMotionSource(name, out); }

// An absent member counts as success and leaves *out alone, which is how the preset's value
// survives. A member that is present must be a known name; null or a number is an error.
template <typename T>
bool ReadNamedField(const json& object, const char* key, T* out, std::string* error) {
    const auto found = object.find(key);
    if (found == object.end()) return true;
    T parsed{};
    // The kind is tested before get_ref, which throws on anything but a string; this way the
    // message can name the field. Parsing into a local keeps *out unchanged on failure.
    if (!found->is_string() || !ParseName(found->get_ref<const std::string&>(), &parsed)) {
        return FailFile(error, std::string("invalid native control field: ") + key);
    }
    *out = parsed;
    return true;
}

// Reads an optional array of exactly three numbers. If a later component is out of range the
// earlier ones are already stored, so the caller must drop the record on failure, as
// DecodeNativeControlConfig does.
bool DecodeVector3(const json& object, const char* key, std::array<float, 3>* out, std::string* error) {
    const auto found = object.find(key);
    if (found == object.end()) return true;
    if (!found->is_array() || found->size() != 3) return FailFile(error, std::string(key) + " must contain three numbers");
    // The kinds are checked in a pass of their own, so get<double> below cannot throw.
    for (const json& component : *found) {
        if (!component.is_number()) return FailFile(error, std::string(key) + " must contain three numbers");
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const double value = (*found)[i].get<double>();
        // This bound is shared by both vectors and also keeps the cast to float in range. The
        // tighter limit of 100 for accelerometer_neutral is not applied here.
        if (!std::isfinite(value) || std::fabs(value) > 10000.0) {
            return FailFile(error, std::string(key) + " contains an invalid component");
        }
        (*out)[i] = static_cast<float>(value);
    }
    return true;
}

// Members of the wrong kind read with get<> throw; the text parser reports them.
void ReadFloat(const json& object, const char* key, float* out) {
    // An integer is accepted as well, so 2 reads as 2.0. An absent member keeps the value already
    // in *out.
    const auto found = object.find(key);
    if (found != object.end()) *out = NarrowFloat(found->get<double>());
}

void ReadBool(const json& object, const char* key, bool* out) {
    const auto found = object.find(key);
    if (found != object.end()) *out = found->get<bool>();
}

// The closed list of top-level names. A new section must be added here as well as to
// DecodeSections and BuildDocument: the serializer decodes its own document, so a name missing
// here would make saving fail, not just loading.
bool IsTopLevelKey(const std::string& key) {
    static constexpr std::string_view kKeys[] = {
        "schema", "profile", "devices", "bindings", "analog", "aim", "free_camera", "controller_guid",
        "controller_serial", "calibration", "capture_mouse", "controller_touchpad"};
    for (std::string_view known : kKeys) {
        if (key == known) return true;
    }
    return false;
}

// Overlays the sections that are present on a record that already holds the preset. On failure the
// record may be half changed, so it must be a working copy. Unknown names inside a section are
// passed over, except in bindings, where an unknown action is an error.
bool DecodeSections(const json& root, NativeControlConfig& config, std::string* error) {
    if (const auto devices = root.find("devices"); devices != root.end()) {
        if (!devices->is_object()) return FailFile(error, "native control devices must be an object");
        const std::pair<const char*, bool*> switches[] = {
            {"keyboard", &config.keyboard}, {"mouse", &config.mouse}, {"controller", &config.controller}};
        // A switch that is left out keeps the preset's value, so a file may turn off the mouse
        // alone.
        for (const auto& [key, member] : switches) {
            const auto found = devices->find(key);
            if (found == devices->end()) continue;
            if (!found->is_boolean()) {
                return FailFile(error, std::string("native control devices.") + key + " must be boolean");
            }
            *member = found->get<bool>();
        }
    }
    if (const auto capture = root.find("capture_mouse"); capture != root.end()) {
        if (!capture->is_boolean()) return FailFile(error, "capture_mouse must be boolean");
        config.capture_mouse = capture->get<bool>();
    }
    if (const auto guid = root.find("controller_guid"); guid != root.end()) {
        if (!guid->is_string()) return FailFile(error, "controller_guid must be a string");
        config.controller_guid = guid->get<std::string>();
    }
    if (const auto serial = root.find("controller_serial"); serial != root.end()) {
        if (!serial->is_string()) return FailFile(error, "controller_serial must be a string");
        // Normalised on reading, so that differently written forms of a serial end up as the one
        // form the record is meant to hold.
        config.controller_serial = In::NormalizeControllerSerial(serial->get_ref<const std::string&>());
    }
    if (const auto touchpad = root.find("controller_touchpad"); touchpad != root.end()) {
        const char* kShape = "controller_touchpad requires boolean enabled and integer index";
        if (!touchpad->is_object()) return FailFile(error, kShape);
        const auto enabled = touchpad->find("enabled");
        const auto index = touchpad->find("index");
        if (enabled != touchpad->end() && !enabled->is_boolean()) return FailFile(error, kShape);
        // A number written as 3.0 is a float to the parser and is refused, although its value is
        // whole.
        if (index != touchpad->end() && !index->is_number_integer()) return FailFile(error, kShape);
        // Unlike the other sections, this one does not fall back on the preset: once it is
        // present, a missing enabled means true and a missing index means 0.
        config.controller_touchpad_enabled = enabled == touchpad->end() || enabled->get<bool>();
        std::uint32_t value = 0;
        if (index != touchpad->end()) {
            // The range is tested in the kind the number is stored in, before it is narrowed: 16
            // arrives as unsigned, -1 as signed, and both are refused.
            const bool inRange = index->is_number_unsigned() ? index->get<std::uint64_t>() <= 15
                                                              : index->get<std::int64_t>() >= 0 &&
                                                                    index->get<std::int64_t>() <= 15;
            if (!inRange) return FailFile(error, "controller_touchpad.index must be in [0,15]");
            value = static_cast<std::uint32_t>(index->get<std::int64_t>());
        }
        config.controller_touchpad_index = value;
    }
    if (const auto bindings = root.find("bindings"); bindings != root.end()) {
        if (!bindings->is_object()) return FailFile(error, "native control bindings must be an object");
        for (const auto& [key, value] : bindings->items()) {
            NativeControlAction action{};
            // The key must name an action and its value must be an object; both failures give the
            // same message with the key.
            if (!ParseNativeControlAction(key, &action) || !value.is_object()) {
                return FailFile(error, "invalid native control action binding: " + key);
            }
            // The enum value is the array index, so the two must stay in step. Editing through the
            // reference changes just the inputs the file names: an action with only "gamepad"
            // keeps its preset keys and mouse button.
            In::HostBinding& binding = config.bindings[static_cast<std::size_t>(action)];
            // The chain stops at the first failure, so the message names the first bad field.
            if (!ReadNamedField(value, "keyboard_primary", &binding.keyboard_primary, error) ||
                !ReadNamedField(value, "keyboard_secondary", &binding.keyboard_secondary, error) ||
                !ReadNamedField(value, "mouse", &binding.mouse, error) ||
                !ReadNamedField(value, "gamepad", &binding.gamepad, error)) {
                return false;
            }
        }
    }
    if (const auto analog = root.find("analog"); analog != root.end()) {
        if (!analog->is_object()) return FailFile(error, "native control analog must be an object");
        if (!ReadNamedField(*analog, "movement_stick", &config.movement_stick, error)) return false;
        const std::pair<const char*, std::uint32_t*> zones[] = {
            {"movement_dead_zone_percent", &config.movement_dead_zone_percent},
            {"look_dead_zone_percent", &config.look_dead_zone_percent},
            {"trigger_dead_zone_percent", &config.trigger_dead_zone_percent}};
        for (const auto& [key, member] : zones) {
            const auto found = analog->find(key);
            if (found == analog->end()) continue;
            // Only the kind is checked here. A whole number out of range passes through
            // NarrowUnsigned and is left for validation to refuse.
            if (!found->is_number_integer()) {
                return FailFile(error, std::string("native control analog.") + key + " must be an integer");
            }
            *member = NarrowUnsigned(*found);
        }
    }
    if (const auto aim = root.find("aim"); aim != root.end()) {
        if (!aim->is_object()) return FailFile(error, "native control aim must be an object");
        if (!ReadNamedField(*aim, "source", &config.aim_source, error)) return false;
        ReadFloat(*aim, "mouse_degrees_per_pixel", &config.mouse_degrees_per_pixel);
        ReadFloat(*aim, "right_stick_max_degrees_per_second", &config.right_stick_max_degrees_per_second);
        ReadFloat(*aim, "gyroscope_sensitivity", &config.gyroscope_sensitivity);
        ReadFloat(*aim, "accelerometer_sensitivity", &config.accelerometer_sensitivity);
        ReadBool(*aim, "invert_x", &config.invert_x);
        ReadBool(*aim, "invert_y", &config.invert_y);
    }
    if (const auto camera = root.find("free_camera"); camera != root.end()) {
        if (!camera->is_object()) return FailFile(error, "native control free_camera must be an object");
        if (!ReadNamedField(*camera, "source", &config.free_camera_source, error)) return false;
        ReadFloat(*camera, "mouse_units_per_pixel", &config.free_camera_mouse_units_per_pixel);
        // Runs even when "source" is absent, so the preset's own source is normalised too.
        // BuildDocument normalises in the same way, which keeps the written and the read value
        // equal.
        config.free_camera_source = In::NormalizeCameraSource(config.free_camera_source);
    }
    if (const auto calibration = root.find("calibration"); calibration != root.end()) {
        if (!calibration->is_object()) return FailFile(error, "native control calibration must be an object");
        if (!DecodeVector3(*calibration, "gyroscope_bias_dps", &config.gyroscope_bias_dps, error) ||
            !DecodeVector3(*calibration, "accelerometer_neutral", &config.accelerometer_neutral, error)) {
            return false;
        }
        // With value() an absent text becomes empty, replacing whatever the preset held, while a
        // member that is not a string throws.
        config.calibration_controller_guid = calibration->value("controller_guid", std::string());
        config.calibration_controller_serial =
            In::NormalizeControllerSerial(calibration->value("controller_serial", std::string()));
    }
    return true;
}

// Builds the record in a local and moves it to *out as the last step, so a failure at any point
// leaves the caller's record intact. Unknown names are refused before the schema is looked at.
bool DecodeNativeControlConfig(const json& root, NativeControlConfig* out, std::string* error) {
    if (!out || !root.is_object()) return FailFile(error, "native control config root/output is invalid");
    for (const auto& [key, value] : root.items()) {
        if (!IsTopLevelKey(key)) return FailFile(error, "unknown native control config field: " + key);
    }
    // A missing schema reads as an empty string and fails the comparison, so the member is
    // required.
    if (root.value("schema", std::string()) != kNativeControlConfigSchema) {
        return FailFile(error, std::string("native control config schema must be ") + kNativeControlConfigSchema);
    }
    // The profile used when the file names none.
    In::ControlProfile profile = In::ControlProfile::KeyboardMouse;
    if (const auto found = root.find("profile"); found != root.end()) {
        if (!found->is_string() || !In::ParseControlProfile(found->get_ref<const std::string&>(), &profile)) {
            return FailFile(error, "invalid native control field: profile");
        }
    }
    // The profile has to be known before the sections are read, because its preset supplies every
    // member the file omits. A custom profile starts from the keyboard and mouse preset.
    NativeControlConfig config =
        NativeControlPreset(profile == In::ControlProfile::Custom ? In::ControlProfile::KeyboardMouse : profile);
    // Restores custom, which the preset chosen above would otherwise have replaced.
    config.profile = profile;
    if (!DecodeSections(root, config, error)) return false;
    // Validation sees the merged record, so values from the preset and from the file are checked
    // together.
    if (!ValidateNativeControlConfig(config, error)) return false;
    *out = std::move(config);
    return true;
}

// Widening a float to double is exact, so the number written narrows back to the same float. The
// price is long digits: 0.35f is written as about 0.34999999404.
json Vector(const std::array<float, 3>& v) {
    return json::array({static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])});
}

// Writes every member, including those equal to the preset, so a saved file does not change
// meaning if a preset does.
json BuildDocument(const NativeControlConfig& config) {
    json bindings = json::object();
    // Actions are written by walking the name table, so an action without a row there would be
    // missing from the file and come back with the preset's binding.
    for (const NativeControlActionRow& row : kActions) {
        const In::HostBinding& binding = config.bindings[static_cast<std::size_t>(row.action)];
        bindings[std::string(row.name)] = {
            {"keyboard_primary", NativeKeyboardKeyName(binding.keyboard_primary)},
            {"keyboard_secondary", NativeKeyboardKeyName(binding.keyboard_secondary)},
            {"mouse", NativeMouseButtonName(binding.mouse)},
            {"gamepad", NativeGamepadButtonName(binding.gamepad)},
        };
    }
    // The listing order has no effect on the file: this json type keeps object keys sorted.
    return {
        {"schema", kNativeControlConfigSchema},
        {"profile", NativeControlProfileName(config.profile)},
        {"devices", {{"keyboard", config.keyboard}, {"mouse", config.mouse}, {"controller", config.controller}}},
        {"capture_mouse", config.capture_mouse},
        {"controller_guid", config.controller_guid},
        {"controller_serial", config.controller_serial},
        {"controller_touchpad",
         {{"enabled", config.controller_touchpad_enabled}, {"index", config.controller_touchpad_index}}},
        {"bindings", std::move(bindings)},
        {"analog",
         {{"movement_stick", NativeAnalogStickName(config.movement_stick)},
          {"movement_dead_zone_percent", config.movement_dead_zone_percent},
          {"look_dead_zone_percent", config.look_dead_zone_percent},
          {"trigger_dead_zone_percent", config.trigger_dead_zone_percent}}},
        {"aim",
         {{"source", NativeMotionSourceName(config.aim_source)},
          {"mouse_degrees_per_pixel", static_cast<double>(config.mouse_degrees_per_pixel)},
          {"right_stick_max_degrees_per_second", static_cast<double>(config.right_stick_max_degrees_per_second)},
          {"gyroscope_sensitivity", static_cast<double>(config.gyroscope_sensitivity)},
          {"accelerometer_sensitivity", static_cast<double>(config.accelerometer_sensitivity)},
          {"invert_x", config.invert_x},
          {"invert_y", config.invert_y}}},
        {"free_camera",
         {{"source", NativeMotionSourceName(In::NormalizeCameraSource(config.free_camera_source))},
          {"mouse_units_per_pixel", static_cast<double>(config.free_camera_mouse_units_per_pixel)}}},
        {"calibration",
         {{"gyroscope_bias_dps", Vector(config.gyroscope_bias_dps)},
          {"accelerometer_neutral", Vector(config.accelerometer_neutral)},
          {"controller_guid", config.calibration_controller_guid},
          {"controller_serial", config.calibration_controller_serial}}},
    };
}

}  // namespace

bool ParseNativeControlConfigText(std::string_view text, NativeControlConfig* out, std::string* error) {
    if (text.size() > kNativeControlConfigMaxBytes) {
        return FailFile(error, std::string(kParsePrefix) + "text is larger than 1 MiB");
    }
    // Decoding stays inside the try as well, because ReadFloat, ReadBool and value() throw on a
    // member of the wrong kind, and that must become a message instead of leaving this function.
    try {
        const json::parser_callback_t bound = [](int depth, json::parse_event_t event, json&) {
            // The root starts at depth 0, so containers at depths 0 to 7 pass and the ninth level
            // is refused.
            if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
                depth >= kNativeControlConfigMaxDepth) {
                // Throwing ends the parse. Returning false would merely discard the value and
                // carry on through the rest of the text.
                throw std::runtime_error("document nests deeper than 8 levels");
            }
            return true;
        };
        const json root = json::parse(text.begin(), text.end(), bound, /*allow_exceptions=*/true,
                                      /*ignore_comments=*/false);
        return DecodeNativeControlConfig(root, out, error);
    } catch (const std::exception& e) {
        return FailFile(error, std::string(kParsePrefix) + e.what());
    }
}

bool LoadNativeControlConfig(const std::filesystem::path& path, NativeControlConfig* out, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    std::error_code sizeError;
    // The error_code overload reports a missing file through sizeError instead of throwing.
    const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
    // A folder opens as a stream on this platform but has no size.
    if (!file || sizeError) return FailFile(error, "cannot open native control config: " + path.string());
    // Tested before the reserve below, so a huge file is refused without allocating memory for it.
    if (size > kNativeControlConfigMaxBytes) {
        return FailFile(error, path.string() + ": " + kParsePrefix + "file is larger than 1 MiB");
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(size));
    // Bounded even when the file grows after its size was taken.
    char buffer[16384];
    // The last read usually comes up short and sets the end and fail flags, yet gcount still gives
    // the bytes that arrived. If the text passes the limit the loop stops, and the parser then
    // refuses it by size.
    while (file && text.size() <= kNativeControlConfigMaxBytes) {
        file.read(buffer, sizeof buffer);
        text.append(buffer, static_cast<std::size_t>(file.gcount()));
    }
    // Only bad() marks a read error; fail() is also set by reaching the end normally.
    if (file.bad()) return FailFile(error, "cannot open native control config: " + path.string());
    // Collected apart from *error so that the path can be put in front of it.
    std::string reason;
    if (!ParseNativeControlConfigText(text, out, &reason)) return FailFile(error, path.string() + ": " + reason);
    return true;
}

bool SerializeNativeControlConfigText(const NativeControlConfig& config, std::string* out, std::string* error) {
    if (!out) return FailFile(error, "native control config text output is null");
    if (!ValidateNativeControlConfig(config, error)) return false;
    const json document = BuildDocument(config);
    NativeControlConfig scratch;
    // Reads the document back before any text is produced, so a record that the reader would
    // refuse is never written. The scratch record itself is thrown away.
    if (!DecodeNativeControlConfig(document, &scratch, error)) return false;
    std::string text;
    try {
        // Non-ASCII text is written as it is, and strict makes invalid UTF-8 throw instead of
        // being replaced, which would silently change the string.
        text = document.dump(2, ' ', /*ensure_ascii=*/false, json::error_handler_t::strict);
    } catch (const json::exception& e) {
        // A string that is not UTF-8, such as a controller's serial.
        return FailFile(error, std::string("cannot serialise native control config: ") + e.what());
    }
    // dump() does not end its output with a newline.
    text += '\n';
    *out = std::move(text);
    return true;
}

bool SaveNativeControlConfig(const std::filesystem::path& path, const NativeControlConfig& config,
                             std::string* error) {
    if (path.empty()) return FailFile(error, "native control config path is empty");
    std::string text;
    // Comes before any work on the disk, so an invalid record neither creates a folder nor touches
    // the existing file.
    if (!SerializeNativeControlConfigText(config, &text, error)) return false;
    // A bare file name has no parent, and there is then no folder to create.
    if (path.has_parent_path()) {
        std::error_code created;
        std::filesystem::create_directories(path.parent_path(), created);
        // The error code is tested and not the return value, which is also false when the folder
        // already exists.
        if (created) return FailFile(error, "cannot create native control config directory: " + created.message());
    }
    tavro_platform::ReplacementFailure failure;
    // The target is replaced as a whole with the finished text, and the failure record supplies
    // the details for the message.
    if (!tavro_platform::ReplaceFileContents(path, {text}, &failure)) {
        return FailFile(error, tavro_platform::DescribeReplacementFailure("native control config", failure));
    }
    return true;
}

}  // namespace TavroNativeGame

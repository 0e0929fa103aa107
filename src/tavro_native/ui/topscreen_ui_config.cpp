/*
 * Turns JSON text or a JSON file into a checked TopScreenUiConfig, and converts its enums to and
 * from their names. Loading reads the file into a string, parsing turns that into a document, and
 * decoding picks one of two schemas by the schema member before it checks fields. Both decoders
 * start from a default config, let small readers overwrite the members that are present, and copy
 * the result out only after the last check. A failure therefore leaves the caller's config as it
 * was and puts the first problem found into the error string. Unknown members are refused, so a
 * new setting needs both a reader and an entry in the field list.
 */
#include "tavro_native/ui/topscreen_ui_config.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tavro_native/ui/topscreen_ui_config_document.h"

namespace TavroNativeGame {

namespace {

using json = nlohmann::json;

// Documents with this schema take the legacy decoder, which has its own field list and converts
// old values to the current settings.
constexpr const char* kLegacySchema = "tavro_topscreen_ui_v1";

// In these tables the index is the enum value: ParseName casts the position it finds and NameOf
// indexes with the value. Reordering a table, or inserting a name in the middle, without the same
// change to the enum would silently remap settings.
constexpr std::array<const char*, 2> kHudLayoutNames{"normal", "restoration"};
constexpr std::array<const char*, 2> kSelectActionNames{"save_screen", "minimap_toggle"};
constexpr std::array<const char*, 5> kSmoothingNames{"off", "light", "medium", "default", "heavy"};
constexpr std::array<const char*, 14> kDpadActionNames{
    "none",      "view",      "velluna",      "iron_boots",       "hover_boots",
    "item_zr",   "item_zl",   "sword_toggle", "all_boots_toggle", "minimap_toggle",
    "boomerang", "slingshot", "tunic_toggle", "shield_toggle"};

// The value arrives as an unsigned 64-bit number, so a negative enum value becomes huge and also
// ends up as "unknown". That word is in none of the tables, so it does not parse back.
template <std::size_t N>
const char* NameOf(const std::array<const char*, N>& names, std::uint64_t value) {
    return value < N ? names[value] : "unknown";
}

// The match is exact and case-sensitive. When nothing matches, the output keeps its old value,
// which lets callers point it straight at a config field.
template <typename Enum, std::size_t N>
bool ParseName(const std::array<const char*, N>& names, std::string_view text, Enum* out) {
    if (!out) return false;
    for (std::size_t i = 0; i < N; ++i) {
        if (text == names[i]) {
            *out = static_cast<Enum>(i);
            return true;
        }
    }
    return false;
}

// Returns false so that a check can report and leave in one statement. A null error pointer only
// drops the text.
bool FailConfig(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Every member name of the version-2 document: `schema` and the 36 fields.
const std::set<std::string, std::less<>>& DocumentFields() {
    static const std::set<std::string, std::less<>> fields{
        "schema", "hud_layout", "hud_scale", "hud_margin_x", "hud_margin_y", "magic_bar_y", "dpad_offset_x",
        "dpad_offset_y", "dpad_size_percent", "button_group_offset_x", "button_group_offset_y",
        "button_group_size_percent", "minimap_visible", "render_hud", "render_dpad_icons", "render_items_hint",
        "select_action", "exit_items_to_save_screen", "camera_zoom_percent", "camera_fov_percent", "dpad_child",
        "dpad_adult", "free_camera_enabled", "free_camera_speed_level", "free_camera_smoothing",
        "free_camera_invert_x", "free_camera_invert_y", "c_stick_aim_speed_level", "c_stick_aim_invert_x",
        "c_stick_aim_invert_y", "quick_put_away", "landing_roll_fix", "roll_dash", "aiming_reticle", "rain_3d",
        "rain_3d_density_percent", "items_shortcut_order"};
    return fields;
}

// Members that exist only in the newer schema, such as hud_margin_x, are refused in a legacy
// document.
const std::set<std::string, std::less<>>& LegacyFields() {
    static const std::set<std::string, std::less<>> fields{
        "schema", "hud_layout", "hud_scale", "minimap_visible", "varmo_camera_zoom", "free_camera_enabled",
        "free_camera_speed", "free_camera_invert_x", "free_camera_invert_y"};
    return fields;
}

// Members come in byte order of their names, so the first unknown one is named.
bool HasOnlyFields(const json& document, const std::set<std::string, std::less<>>& allowed, std::string* error) {
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (!allowed.contains(it.key())) return FailConfig(error, "unknown TopScreen UI config field: " + it.key());
    }
    return true;
}

// A missing key keeps the field; a present one must be a JSON integer (5.0 is not) within min..max.
bool ReadInteger(const json& document, const char* key, std::int64_t min, std::int64_t max, std::int64_t* value,
                 std::string* error) {
    const auto it = document.find(key);
    if (it == document.end()) return true;
    if (!it->is_number_integer()) return FailConfig(error, std::string("TopScreen ") + key + " must be an integer");
    bool inRange = false;
    std::int64_t read = 0;
    // A number above the signed 64-bit maximum must be caught before the cast is trusted:
    // 18446744073709551615 would turn into -1 and pass a range such as -3 to 16.
    if (it->is_number_unsigned()) {
        const std::uint64_t unsignedValue = it->get<std::uint64_t>();
        inRange = unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        read = static_cast<std::int64_t>(unsignedValue);
    } else {
        read = it->get<std::int64_t>();
        inRange = true;
    }
    if (!inRange || read < min || read > max) {
        return FailConfig(error, std::string("TopScreen ") + key + " must be between " + std::to_string(min) + " and " +
                               std::to_string(max));
    }
    *value = read;
    return true;
}

// The current field value goes in first, so a missing key writes the same value back. The
// narrowing cast relies on the bounds: min and max must fit the field's type, since nothing is
// checked after it.
template <typename Field>
bool ReadIntegerField(const json& document, const char* key, std::int64_t min, std::int64_t max, Field* field,
                      std::string* error) {
    std::int64_t value = static_cast<std::int64_t>(*field);
    if (!ReadInteger(document, key, min, max, &value, error)) return false;
    *field = static_cast<Field>(value);
    return true;
}

// An integer member whose distance from the lower bound is a multiple of `step`.
template <typename Field>
bool ReadSteppedField(const json& document, const char* key, std::int64_t min, std::int64_t max, std::int64_t step,
                      const std::string& stepMessage, Field* field, std::string* error) {
    std::int64_t value = static_cast<std::int64_t>(*field);
    if (!ReadInteger(document, key, min, max, &value, error)) return false;
    // The step is tested only for a key that is present, so a default is never refused for being
    // off the grid. With a lower bound of 75 and a step of 5, 80 leaves 5 and passes, while 82
    // leaves 7 and fails.
    if (document.contains(key) && (value - min) % step != 0) return FailConfig(error, stepMessage);
    *field = static_cast<Field>(value);
    return true;
}

// Only true and false are accepted; 0, 1 and "true" are errors. A missing key keeps the default.
bool ReadBoolean(const json& document, const char* key, bool* value, std::string* error) {
    const auto it = document.find(key);
    if (it == document.end()) return true;
    if (!it->is_boolean()) return FailConfig(error, std::string("TopScreen ") + key + " must be boolean");
    *value = it->get<bool>();
    return true;
}

// The list is all or nothing: four names in the order Up, Down, Left, Right. They are gathered in
// a local array, so an unknown name in the last place does not leave the first three applied. The
// same action may appear on several directions.
bool ReadDpadMapping(const json& document, const char* key, std::array<TopScreenDpadAction, 4>* mapping,
                     std::string* error) {
    const auto it = document.find(key);
    if (it == document.end()) return true;
    if (!it->is_array() || it->size() != 4) {
        return FailConfig(error, std::string("TopScreen ") + key + " must contain Up, Down, Left and Right actions");
    }
    std::array<TopScreenDpadAction, 4> read{};
    for (std::size_t i = 0; i < 4; ++i) {
        const json& element = (*it)[i];
        if (!element.is_string() || !ParseName(kDpadActionNames, element.get_ref<const std::string&>(), &read[i])) {
            return FailConfig(error, std::string("TopScreen ") + key + " contains an unknown action");
        }
    }
    *mapping = read;
    return true;
}

bool ReadHudLayout(const json& document, TopScreenHudLayout* layout, std::string* error) {
    const auto it = document.find("hud_layout");
    if (it == document.end()) return true;
    if (!it->is_string() || !ParseTopScreenHudLayout(it->get_ref<const std::string&>(), layout)) {
        return FailConfig(error, "TopScreen hud_layout must be normal or restoration");
    }
    return true;
}

// The single-precision 0.6 and 0.05 widened, so the float values the writer emits sit on the grid.
bool OnHudScaleGrid(double value) {
    // Counts the steps above 0.6 and asks for a nearly whole number. A scale of 1.0 gives about
    // 7.9999994, well within the tolerance, whereas 1.03 gives about 8.6 and is refused. The
    // tolerance also absorbs the difference between 0.65 written as a decimal and the same value
    // widened from a float.
    const double k = (value - 0.6000000238418579) / 0.05000000074505806;
    return std::fabs(k - std::round(k)) <= 0.00001;
}

// Reads `hud_scale` into *value (untouched when missing); false when it is no number.
bool ReadHudScaleNumber(const json& document, bool* present, double* value, std::string* error) {
    const auto it = document.find("hud_scale");
    *present = it != document.end();
    if (!*present) return true;
    if (!it->is_number()) return FailConfig(error, "TopScreen hud_scale must be numeric");
    *value = it->get<double>();
    return true;
}

// Settings that the legacy schema does not have keep the defaults of a new config.
bool DecodeLegacy(const json& document, TopScreenUiConfig* out, std::string* error) {
    if (!HasOnlyFields(document, LegacyFields(), error)) return false;
    TopScreenUiConfig config;
    if (!ReadHudLayout(document, &config.hud_layout, error)) return false;
    bool present = false;
    double scale = 0.0;
    if (!ReadHudScaleNumber(document, &present, &scale, error)) return false;
    if (present) {
        if (!std::isfinite(scale) || scale < 0.6 || scale > 1.25 || !OnHudScaleGrid(scale)) {
            return FailConfig(error, "legacy TopScreen hud_scale must be between 0.60 and 1.25 in 0.05 steps");
        }
        // The legacy range reaches 1.25 but the current one stops at 1.2, so an old 1.25 is
        // accepted and lowered instead of making the whole document fail.
        config.hud_scale = static_cast<float>(std::min(scale, 1.2));
    }
    bool varmoCameraZoom = false;
    if (!ReadBoolean(document, "minimap_visible", &config.minimap_visible, error) ||
        !ReadBoolean(document, "varmo_camera_zoom", &varmoCameraZoom, error) ||
        !ReadBoolean(document, "free_camera_enabled", &config.free_camera_enabled, error) ||
        !ReadBoolean(document, "free_camera_invert_x", &config.free_camera_invert_x, error) ||
        !ReadBoolean(document, "free_camera_invert_y", &config.free_camera_invert_y, error)) {
        return false;
    }
    // The old switch becomes one of two percentages. A missing key counts as off and gives 100.
    config.camera_zoom_percent = varmoCameraZoom ? 130 : 100;
    // The presence test is needed because an absent key would leave speed at 0, which is not in
    // the table and would be refused.
    if (document.contains("free_camera_speed")) {
        std::int64_t speed = 0;
        if (!ReadInteger(document, "free_camera_speed", 0, 16, &speed, error)) return false;
        constexpr std::array<std::int64_t, 7> kLegacySpeeds{2, 3, 4, 6, 8, 12, 16};
        const auto found = std::find(kLegacySpeeds.begin(), kLegacySpeeds.end(), speed);
        if (found == kLegacySpeeds.end())
            return FailConfig(error, "legacy TopScreen free_camera_speed is not a native value");
        // The position in the table is the new level: speed 6 is the fourth entry and becomes
        // level 3, and 16 becomes level 6. A speed of 5 lies within the range but matches no
        // entry, so it fails.
        config.free_camera_speed_level = static_cast<std::uint8_t>(found - kLegacySpeeds.begin());
    }
    *out = config;
    return true;
}

// Accepts only a permutation of the four rows. Four values, each at most 3 and none repeated, must
// cover all of them: [2, 0, 1, 3] passes, while [0, 0, 1, 2] stops at the second element.
bool ReadShortcutOrder(const json& document, std::array<std::uint8_t, 4>* order, std::string* error) {
    const auto it = document.find("items_shortcut_order");
    if (it == document.end()) return true;
    constexpr const char* kMessage = "TopScreen items_shortcut_order must order the rows 0, 1, 2 and 3";
    if (!it->is_array() || it->size() != 4) return FailConfig(error, kMessage);
    std::array<std::uint8_t, 4> read{};
    std::array<bool, 4> seen{};
    for (std::size_t i = 0; i < 4; ++i) {
        const json& element = (*it)[i];
        // Non-negative integers parse as unsigned; a negative or floating number fails here.
        if (!element.is_number_unsigned()) return FailConfig(error, kMessage);
        const std::uint64_t row = element.get<std::uint64_t>();
        // The range test has to come first, because row indexes the four-element seen array.
        if (row > 3 || seen[row]) return FailConfig(error, kMessage);
        seen[row] = true;
        read[i] = static_cast<std::uint8_t>(row);
    }
    *order = read;
    return true;
}

std::string StepMessage(const char* key) { return std::string("TopScreen ") + key + " must use 5 percent steps"; }

}  // namespace

const char* TopScreenHudLayoutName(TopScreenHudLayout layout) {
    return NameOf(kHudLayoutNames, static_cast<std::uint64_t>(layout));
}
const char* TopScreenSelectActionName(TopScreenSelectAction action) {
    return NameOf(kSelectActionNames, static_cast<std::uint64_t>(action));
}
const char* TopScreenDpadActionName(TopScreenDpadAction action) {
    return NameOf(kDpadActionNames, static_cast<std::uint64_t>(action));
}
const char* TopScreenFreeCameraSmoothingName(TopScreenFreeCameraSmoothing smoothing) {
    return NameOf(kSmoothingNames, static_cast<std::uint64_t>(smoothing));
}

bool ParseTopScreenHudLayout(std::string_view text, TopScreenHudLayout* out) {
    return ParseName(kHudLayoutNames, text, out);
}
bool ParseTopScreenSelectAction(std::string_view text, TopScreenSelectAction* out) {
    return ParseName(kSelectActionNames, text, out);
}
bool ParseTopScreenFreeCameraSmoothing(std::string_view text, TopScreenFreeCameraSmoothing* out) {
    return ParseName(kSmoothingNames, text, out);
}

// Missing members take the defaults of a new config, not what *out held before, so decoding a
// partial document does not merge it into the current settings. The error string is not cleared on
// success; the return value is what tells the outcome.
bool DecodeTopScreenUiConfig(const json& document, TopScreenUiConfig* out, std::string* error) {
    if (!out) return FailConfig(error, "TopScreen UI config output is null");
    if (!document.is_object()) return FailConfig(error, "TopScreen UI config root must be an object");
    const auto schema = document.find("schema");
    if (schema == document.end() || !schema->is_string()) {
        return FailConfig(error, "TopScreen UI config schema is missing");
    }
    const std::string& schemaName = schema->get_ref<const std::string&>();
    // The schema is settled before the field names are checked because the two schemas allow
    // different members.
    if (schemaName == kLegacySchema) return DecodeLegacy(document, out, error);
    if (schemaName != kTopScreenUiConfigSchema) {
        return FailConfig(error, std::string("TopScreen UI config schema must be ") + kTopScreenUiConfigSchema);
    }
    if (!HasOnlyFields(document, DocumentFields(), error)) return false;

    TopScreenUiConfig config;
    if (!ReadHudLayout(document, &config.hud_layout, error)) return false;
    bool present = false;
    double scale = 0.0;
    if (!ReadHudScaleNumber(document, &present, &scale, error)) return false;
    if (present) {
        // The upper bound is the single-precision 1.2 widened to double. With a plain 1.2 as the
        // limit, a document holding the widened float would be refused for being about 0.00000005
        // too large.
        if (!std::isfinite(scale) || scale < 0.6 || scale > 1.2000000476837158 || !OnHudScaleGrid(scale)) {
            return FailConfig(error, "TopScreen hud_scale must be between 0.60 and 1.20 in 0.05 steps");
        }
        config.hud_scale = static_cast<float>(scale);
    }
    if (!ReadIntegerField(document, "hud_margin_x", -3, 16, &config.hud_margin_x, error) ||
        !ReadIntegerField(document, "hud_margin_y", -3, 16, &config.hud_margin_y, error) ||
        !ReadIntegerField(document, "magic_bar_y", 0, 10, &config.magic_bar_y, error)) {
        return false;
    }
    // The grid starts at each lower bound. The bounds here are multiples of 5 themselves, so the
    // accepted values are simply the multiples of 5 within the range.
    if (!ReadSteppedField(document, "camera_zoom_percent", 75, 170, 5, StepMessage("camera_zoom_percent"),
                          &config.camera_zoom_percent, error) ||
        !ReadSteppedField(document, "camera_fov_percent", 70, 140, 5, StepMessage("camera_fov_percent"),
                          &config.camera_fov_percent, error) ||
        !ReadSteppedField(document, "dpad_size_percent", 50, 150, 5, StepMessage("dpad_size_percent"),
                          &config.dpad_size_percent, error) ||
        !ReadSteppedField(document, "button_group_size_percent", 50, 150, 5, StepMessage("button_group_size_percent"),
                          &config.button_group_size_percent, error)) {
        return false;
    }
    if (!ReadIntegerField(document, "dpad_offset_x", -50, 80, &config.dpad_offset_x, error) ||
        !ReadIntegerField(document, "dpad_offset_y", -10, 18, &config.dpad_offset_y, error) ||
        !ReadIntegerField(document, "button_group_offset_x", -20, 10, &config.button_group_offset_x, error) ||
        !ReadIntegerField(document, "button_group_offset_y", -10, 40, &config.button_group_offset_y, error)) {
        return false;
    }
    // An unknown name fails the whole document instead of falling back to the default. Parsing
    // directly into config is harmless, since it is a local copy that is dropped on failure.
    if (const auto it = document.find("select_action"); it != document.end()) {
        if (!it->is_string() || !ParseTopScreenSelectAction(it->get_ref<const std::string&>(), &config.select_action)) {
            return FailConfig(error, "TopScreen select_action is unknown");
        }
    }
    if (const auto it = document.find("free_camera_smoothing"); it != document.end()) {
        if (!it->is_string() ||
            !ParseTopScreenFreeCameraSmoothing(it->get_ref<const std::string&>(), &config.free_camera_smoothing)) {
            return FailConfig(error, "TopScreen free_camera_smoothing is unknown");
        }
    }
    // Levels 0 to 6 are the same seven levels that the legacy speed table maps onto, so a change
    // to this range has to be matched there.
    if (!ReadIntegerField(document, "free_camera_speed_level", 0, 6, &config.free_camera_speed_level, error) ||
        !ReadIntegerField(document, "c_stick_aim_speed_level", 0, 8, &config.c_stick_aim_speed_level, error)) {
        return false;
    }
    if (!ReadDpadMapping(document, "dpad_child", &config.dpad_child, error) ||
        !ReadDpadMapping(document, "dpad_adult", &config.dpad_adult, error)) {
        return false;
    }
    // The pointers lead into the local config, so these switches too reach the caller only through
    // the final copy. The array size must match the number of rows: with a larger size the
    // leftover pairs would hold null keys and null pointers, which the loop below would then use.
    const std::array<std::pair<const char*, bool*>, 15> switches{{
        {"minimap_visible", &config.minimap_visible},
        {"render_hud", &config.render_hud},
        {"render_dpad_icons", &config.render_dpad_icons},
        {"render_items_hint", &config.render_items_hint},
        {"exit_items_to_save_screen", &config.exit_items_to_save_screen},
        {"free_camera_enabled", &config.free_camera_enabled},
        {"free_camera_invert_x", &config.free_camera_invert_x},
        {"free_camera_invert_y", &config.free_camera_invert_y},
        {"c_stick_aim_invert_x", &config.c_stick_aim_invert_x},
        {"c_stick_aim_invert_y", &config.c_stick_aim_invert_y},
        {"quick_put_away", &config.quick_put_away},
        {"landing_roll_fix", &config.landing_roll_fix},
        {"roll_dash", &config.roll_dash},
        {"aiming_reticle", &config.aiming_reticle},
        {"rain_3d", &config.rain_3d},
    }};
    for (const auto& [key, field] : switches) {
        if (!ReadBoolean(document, key, field, error)) return false;
    }
    // Accepts 25, 50, 75 and so on up to 300. The message is written out because StepMessage
    // speaks of 5 percent steps.
    if (!ReadSteppedField(document, "rain_3d_density_percent", 25, 300, 25,
                          "TopScreen rain_3d_density_percent must use 25 percent steps",
                          &config.rain_3d_density_percent, error)) {
        return false;
    }
    if (!ReadShortcutOrder(document, &config.items_shortcut_order, error)) return false;
    *out = config;
    return true;
}

// The text is passed as a pair of iterators, so it does not need a terminating zero. Parse
// exceptions are turned into the error string here and do not reach the caller; empty text is one
// such error.
bool ParseTopScreenUiConfigText(std::string_view text, TopScreenUiConfig* out, std::string* error) {
    json document;
    try {
        // Strict: no comments and nothing after the value; a leading byte-order mark is skipped.
        document = json::parse(text.begin(), text.end(), nullptr, true, false);
    } catch (const json::exception& e) {
        return FailConfig(error, std::string("cannot parse TopScreen UI config: ") + e.what());
    }
    return DecodeTopScreenUiConfig(document, out, error);
}

// The file is opened in binary mode so that the parser gets its bytes without line-ending
// translation.
bool LoadTopScreenUiConfig(const std::filesystem::path& path, TopScreenUiConfig* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return FailConfig(error, "cannot open TopScreen UI config: " + path.string());
    // Stream reads turn a failing read (a folder opens here but cannot be read) into the bad bit.
    std::string text;
    char buffer[16384];
    // The last block is usually short, which makes the read fail although bytes have arrived, so
    // the count is tested too. A file of 20000 bytes yields 16384, then 3616, then 0, which ends
    // the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Reaching the end sets the fail and end bits, not the bad bit. Testing for plain failure here
    // would refuse every file, because the loop ends only on a failed read.
    if (in.bad()) return FailConfig(error, "cannot open TopScreen UI config: " + path.string());
    return ParseTopScreenUiConfigText(text, out, error);
}

}  // namespace TavroNativeGame

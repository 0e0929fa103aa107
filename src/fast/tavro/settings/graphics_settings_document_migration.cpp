// Settings of the older configuration layout ("Window" and "CVars" keys), taken over once when the
// configuration has no "Graphics" block yet.

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_document_normalize.h"
#include "fast/tavro/settings/graphics_settings_document_readers.h"

namespace Fast::Tavro {
namespace {

using nlohmann::json;
using Path = std::initializer_list<std::string_view>;
using namespace SettingsDocument;

// A JSON integer in 0..maximum. Negative counts are no sizes.
std::optional<std::uint64_t> IntegerValue(const json* value, std::uint64_t maximum) {
    // Null is accepted so that a failed FindNested lookup can be passed straight in.
    if (value == nullptr) {
        return std::nullopt;
    }
    // The unsigned test comes first because is_number_integer is also true for unsigned values,
    // and one above the signed 64-bit maximum would not survive the signed read below. A float
    // such as 1080.0 passes neither test and counts as absent.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        return number <= maximum ? std::optional(number) : std::nullopt;
    }
    if (value->is_number_integer()) {
        const auto number = value->get<std::int64_t>();
        if (number >= 0 && static_cast<std::uint64_t>(number) <= maximum) {
            return static_cast<std::uint64_t>(number);
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> IntegerAt(const json& root, Path path, std::uint64_t maximum) {
    return IntegerValue(FindNested(root, path), maximum);
}

// The first path wins, and the second is tried only when the first is missing or of an unusable
// type. When both fail, out keeps what the caller put there, so callers seed it with their
// default.
template <typename T>
bool ReadLegacyEither(const json& root, Path first, Path second, T& out) {
    return ReadLegacyValue(root, first, out) || ReadLegacyValue(root, second, out);
}

// What counts is whether a value was found, not what it is: a stored 0 at the first path is
// returned, while a negative or too large number there falls through to the second.
std::optional<std::uint64_t> IntegerEither(const json& root, Path first, Path second, std::uint64_t maximum) {
    if (const std::optional<std::uint64_t> value = IntegerAt(root, first, maximum)) {
        return value;
    }
    return IntegerAt(root, second, maximum);
}

constexpr std::uint64_t kLargestU32 = std::numeric_limits<std::uint32_t>::max();

// A zero in either dimension marks the size as unusable; both functions that apply a size test for
// it before storing anything.
struct OutputSize {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
};

// The free-resolution keys: a vertical pixel count shown at an aspect ratio (16:9 unless stored).
std::optional<OutputSize> FreeResolutionSize(const json& root) {
    // Both switches start false, so a configuration without these keys never takes the
    // free-resolution size.
    bool enabled = false;
    bool verticalToggle = false;
    ReadLegacyEither(root, {"CVars", "gAdvancedResolution", "Enabled"},
                     {"CVars", "gSettings", "AdvancedResolution", "Enabled"}, enabled);
    ReadLegacyEither(root, {"CVars", "gAdvancedResolution", "VerticalResolutionToggle"},
                     {"CVars", "gSettings", "AdvancedResolution", "VerticalResolutionToggle"}, verticalToggle);
    const std::optional<std::uint64_t> count =
        IntegerEither(root, {"CVars", "gAdvancedResolution", "VerticalPixelCount"},
                      {"CVars", "gSettings", "AdvancedResolution", "VerticalPixelCount"}, kLargestU32);
    if (!count || !enabled || !verticalToggle) {
        return std::nullopt;
    }
    float aspectX = 16.0f;
    float aspectY = 9.0f;
    ReadLegacyEither(root, {"CVars", "gAdvancedResolution", "AspectRatioX"},
                     {"CVars", "gSettings", "AdvancedResolution", "AspectRatioX"}, aspectX);
    ReadLegacyEither(root, {"CVars", "gAdvancedResolution", "AspectRatioY"},
                     {"CVars", "gSettings", "AdvancedResolution", "AspectRatioY"}, aspectY);
    // A zero or negative ratio gives up the whole free resolution, which lets the caller fall back
    // to the window keys.
    if (!(aspectX > 0.0f) || !(aspectY > 0.0f)) {
        return std::nullopt;
    }
    const double width = std::round(static_cast<double>(aspectX) * static_cast<double>(*count) /
                                    static_cast<double>(aspectY));
    // A width past 32 bits is no size at all.
    if (!(width <= static_cast<double>(kLargestU32))) {
        // The negated comparison also catches NaN, which two infinite aspect values produce;
        // ReadLegacyValue can deliver infinities. Because a size with zero width is still
        // returned, the caller does not try the window keys and the output size stays as it was.
        return OutputSize{0, static_cast<std::uint32_t>(*count)};
    }
    return OutputSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(*count)};
}

// The window's own size keys: the fullscreen pair unless the window is windowed.
std::optional<OutputSize> WindowSize(const json& root, GraphicsWindowMode mode) {
    // Borderless counts as fullscreen here and reads the fullscreen pair too.
    const bool fullscreen = mode != GraphicsWindowMode::Windowed;
    const json* width = fullscreen ? FindNested(root, {"Window", "Fullscreen", "Width"}) : FindNested(root, {"Window", "Width"});
    const json* height =
        fullscreen ? FindNested(root, {"Window", "Fullscreen", "Height"}) : FindNested(root, {"Window", "Height"});
    // The height alone decides whether a size exists at all; a missing or unusable width yields 0
    // below, which callers refuse.
    if (height == nullptr || !height->is_number_integer()) {
        return std::nullopt;
    }
    const auto sizeOf = [](const json* value) {
        return static_cast<std::uint32_t>(IntegerValue(value, kLargestU32).value_or(0));
    };
    return OutputSize{sizeOf(width), sizeOf(height)};
}

}  // namespace

// Returns base untouched unless the configuration clearly asks for a window: the fullscreen switch
// must be readable and off, and both windowed dimensions must be non-zero. Only the mode and
// output size are taken from root.
GraphicsSettings WithLaunchWindow(const json& root, GraphicsSettings base) {
    bool fullscreen = true;
    if (!ReadLegacyValue(root, {"Window", "Fullscreen", "Enabled"}, fullscreen) || fullscreen) return base;
    const std::optional<OutputSize> size = WindowSize(root, GraphicsWindowMode::Windowed);
    if (!size || size->Width == 0 || size->Height == 0) return base;
    // Normalize works on a load result, so the settings are wrapped in a temporary one; its issues
    // and flags are dropped on return.
    GraphicsSettingsLoadResult start;
    start.Settings = std::move(base);
    start.Settings.Window.Mode = GraphicsWindowMode::Windowed;
    start.Settings.Output.Width = size->Width;
    start.Settings.Output.Height = size->Height;
    // Brought into range as a load would, so that a size the display cannot take is never the start.
    Normalize(start);
    return std::move(start.Settings);
}

// The mere presence of a "Graphics" member, even a null or otherwise malformed one, selects the
// current reader and keeps the legacy keys out. Otherwise the legacy values are laid over base one
// group at a time.
GraphicsSettingsLoadResult LoadGraphicsSettingsConfig(const json& root, GraphicsSettings base) {
    if (const json* block = FindMember(root, "Graphics")) {
        return DeserializeGraphicsSettings(*block, std::move(base));
    }

    GraphicsSettingsLoadResult result;
    result.Settings = std::move(base);
    GraphicsSettings& settings = result.Settings;
    // A key counts only where it changes a value: the launcher writes the window keys on every start,
    // so a configuration this program began holds them too, with the values it already has.
    bool migrated = false;

    bool fullscreen = false;
    if (ReadLegacyValue(root, {"Window", "Fullscreen", "Enabled"}, fullscreen)) {
        bool windowedFullscreen = false;
        ReadLegacyEither(root, {"CVars", "gSdlWindowedFullscreen"}, {"CVars", "gSettings", "SdlWindowedFullscreen"},
                         windowedFullscreen);
        // The windowed-fullscreen key matters only while fullscreen is on; with fullscreen off the
        // mode is Windowed whatever that key says.
        const GraphicsWindowMode mode = !fullscreen           ? GraphicsWindowMode::Windowed
                                        : windowedFullscreen ? GraphicsWindowMode::Borderless
                                                             : GraphicsWindowMode::ExclusiveFullscreen;
        migrated = migrated || mode != settings.Window.Mode;
        settings.Window.Mode = mode;
    }

    // This has to follow the mode step, since WindowSize picks its pair of keys by the mode just
    // settled, or by base's mode when no fullscreen key was readable. The free resolution takes
    // precedence over either pair.
    std::optional<OutputSize> size = FreeResolutionSize(root);
    if (!size) {
        size = WindowSize(root, settings.Window.Mode);
    }
    if (size && size->Width != 0 && size->Height != 0) {
        migrated = migrated || size->Width != settings.Output.Width || size->Height != settings.Output.Height;
        settings.Output.Width = size->Width;
        settings.Output.Height = size->Height;
    }

    float renderScale = settings.RenderScale;
    if (ReadLegacyEither(root, {"CVars", "gInternalResolution"}, {"CVars", "gSettings", "InternalResolution"},
                         renderScale)) {
        migrated = migrated || renderScale != settings.RenderScale;
        settings.RenderScale = renderScale;
    }

    // The limit of 255 makes the narrowing to eight bits lossless; a larger number is treated as
    // absent instead of wrapping.
    if (const std::optional<std::uint64_t> samples =
            IntegerEither(root, {"CVars", "gMSAAValue"}, {"CVars", "gSettings", "MSAAValue"}, 255)) {
        const auto count = static_cast<std::uint8_t>(*samples);
        // Fewer than two samples means no multisampling: 4 gives MSAA with 4 samples, while 1
        // gives Off and still stores the count 1. A stored count therefore also replaces another
        // anti-aliasing mode held by base.
        const AntiAliasingMode mode = *samples >= 2 ? AntiAliasingMode::MSAA : AntiAliasingMode::Off;
        migrated = migrated || count != settings.AA.MsaaSamples || mode != settings.AA.Mode;
        settings.AA.MsaaSamples = count;
        settings.AA.Mode = mode;
    }

    bool vsync = false;
    if (ReadLegacyEither(root, {"CVars", "gVsyncEnabled"}, {"CVars", "gSettings", "VsyncEnabled"}, vsync)) {
        migrated = migrated || vsync != settings.Presentation.VSync;
        settings.Presentation.VSync = vsync;
    }
    // Without a difference the settings still equal base, and they go back without an issue and
    // without passing through Normalize.
    if (!migrated) {
        return result;
    }

    // Set before Normalize, so that the migrated values are validated under Custom and not under
    // the preset base came with.
    settings.Preset = GraphicsPreset::Custom;
    result.Loaded = true;
    result.Changed = true;
    result.Migrated = true;
    result.Issues.push_back({"Graphics", "legacy Window/CVar settings migrated", true, true});
    Normalize(result);
    return result;
}

}  // namespace Fast::Tavro

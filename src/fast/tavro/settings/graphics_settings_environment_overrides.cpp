/*
 * Turns environment variables into changes to a GraphicsSettings object. Each variable is a row in
 * ApplyGraphicsSettingsOverrides: OverrideRows asks the lookup for the text, a parser accepts or
 * rejects it, and an effect writes the settings, so a rejected value leaves them as they were.
 * Rows run top to bottom on the same object, which makes their order part of the behaviour.
 * HasGraphicsSettingsOverride looks at presence alone and parses nothing. GraphicsOverrideAsks
 * reuses the same rows, one variable at a time on a fresh copy, to find which settings each
 * variable changes.
 */
#include "fast/tavro/settings/graphics_settings_environment_overrides.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <type_traits>
#include <utility>

#include "fast/tavro/settings/graphics_setting_names.h"
#include "fast/tavro/settings/reflection_material_profiles.h"

namespace Fast::Tavro {
namespace {

// A number must be the whole value: from_chars takes no sign prefix, spaces or trailing text.
template <typename Number>
std::optional<Number> ParseWhole(std::string_view text, int base = 10) {
    // The value is meaningful only after the check below: from_chars leaves it untouched when it
    // fails.
    Number value{};
    const char* const end = text.data() + text.size();
    std::from_chars_result result;
    if constexpr (std::is_floating_point_v<Number>) {
        result = std::from_chars(text.data(), end, value, std::chars_format::general);
    } else {
        result = std::from_chars(text.data(), end, value, base);
    }
    // Three ways to fail: nothing to read, a malformed or out-of-range number, and unread
    // characters after a valid one. "60fps" parses as 60 but stops at the "f", so ptr differs from
    // end and the text is rejected.
    if (text.empty() || result.ec != std::errc{} || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<float> ParseFiniteFloat(std::string_view text) {
    const std::optional<float> value = ParseWhole<float>(text);
    // from_chars accepts "inf" and "nan". A NaN would slip through range tests written as `x < low
    // || x > high`, since both comparisons are false for it, so it is stopped here for every
    // caller.
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint64_t> ParseOverrideHexHash(std::string_view text) {
    // from_chars does not know the prefix even in base 16: it would read "0x1F" as 0 and stop at
    // the "x". A bare "0x" becomes empty here and is then rejected by ParseWhole.
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    }
    const std::optional<std::uint64_t> value = ParseWhole<std::uint64_t>(text, 16);
    // Zero is refused like malformed text, as is a value too large for 64 bits. "0x1F" gives 31,
    // and so does "1f".
    if (!value || *value == 0) {
        return std::nullopt;
    }
    return value;
}

// Matching is exact and case-sensitive: "60", "2x" and "Fixed60" all give Interpolated2x, while
// "uncapped" or "60 " gives nothing. Note that "0" means Uncapped, not an off state.
std::optional<FrameRateMode> ParseFrameRate(std::string_view text) {
    static constexpr std::pair<std::string_view, FrameRateMode> kNames[] = {
        {"0", FrameRateMode::Uncapped},
        {"30", FrameRateMode::Original30},
        {"Original30", FrameRateMode::Original30},
        {"2x", FrameRateMode::Interpolated2x},
        {"60", FrameRateMode::Interpolated2x},
        {"Interpolated2x", FrameRateMode::Interpolated2x},
        {"Fixed60", FrameRateMode::Interpolated2x},
        {"3x", FrameRateMode::Interpolated3x},
        {"90", FrameRateMode::Interpolated3x},
        {"Interpolated3x", FrameRateMode::Interpolated3x},
        {"Uncapped", FrameRateMode::Uncapped},
    };
    for (const auto& [name, mode] : kNames) {
        if (text == name) {
            return mode;
        }
    }
    return std::nullopt;
}

// Unlike the other parsers this one has no rejection: an empty optional compares unequal to each
// name, so an unset variable and an unknown word both end at Polished.
ReflectionMaterialProfile ParseReflectionProfile(const std::optional<std::string>& text) {
    if (text == "water") return ReflectionMaterialProfile::Water;
    if (text == "metal") return ReflectionMaterialProfile::Metal;
    if (text == "custom") return ReflectionMaterialProfile::Custom;
    return ReflectionMaterialProfile::Polished;
}

void UseUpscaler(GraphicsSettings& settings, UpscalerProvider provider) {
    settings.AA.Mode = AntiAliasingMode::Upscaler;
    // Clears a sample count left by the base settings or by the MSAA row, which runs earlier. With
    // MSAA=4 and FSR=1 both set, the result is Upscaler mode with 1 sample, not 4.
    settings.AA.MsaaSamples = 1;
    settings.AA.Upscaler.Provider = provider;
    settings.AA.Upscaler.Quality = UpscalerQuality::Quality;
}

// Overwrites Quality as well, so when this variable is set together with TAVRO_GRAPHICS_AO_QUALITY
// "0", the later stress row wins and Quality ends at 1.
void UseAoStress(AmbientOcclusionSettings& ao) {
    ao.Mode = AmbientOcclusionMode::GTAO;
    ao.Quality = 1;
    ao.Radius = 12.0f;
    ao.DetailRadius = 3.0f;
    ao.Strength = 4.0f;
    ao.ShadowPower = 4.0f;
    ao.ShadowClamp = 0.72f;
    ao.FadeOutFrom = 0.0f;
    ao.FadeOutTo = 5000.0f;
    ao.Sharpness = 0.25f;
    ao.DetailStrength = 2.0f;
}

// Leaves the outline fields alone, so it can be combined with UseToonOutlineStress, which in turn
// leaves the band, shadow and rim fields alone. Both choose the same Mode.
void UseToonStress(ToonSettings& toon) {
    toon.Mode = ToonMode::PostProcessPreview;
    toon.LightBands = 2;
    toon.BandSoftness = 0.0f;
    toon.Saturation = 0.0f;
    toon.ShadowTint = {0.0f, 0.0f, 0.0f};
    toon.ShadowStrength = 1.0f;
    toon.RimStrength = 2.0f;
    toon.RimWidth = 0.25f;
    toon.RimTint = {1.0f, 0.0f, 1.0f};
}

void UseToonOutlineStress(ToonSettings& toon) {
    toon.Mode = ToonMode::PostProcessPreview;
    toon.OutlineEnabled = true;
    toon.OutlineWidth = 3.0f;
    toon.OutlineDepthSensitivity = 8.0f;
    toon.OutlineTint = {1.0f, 0.0f, 1.0f};
    toon.OutlineOpacity = 1.0f;
}

// Runs the rows in order and remembers whether any took effect.
class OverrideRows {
public:
    OverrideRows(GraphicsSettings& settings, const GraphicsEnvironmentLookup& environment)
        : settings_(settings), environment_(environment) {}

    // A row whose value is exactly `accepted`.
    template <typename Effect>
    void Exactly(const char* name, std::string_view accepted, Effect&& effect) {
        const std::optional<std::string> value = environment_(name);
        if (value && *value == accepted) {
            effect(settings_);
            // Records that the value was accepted, not that a setting differs: writing a value the
            // settings already had still counts.
            applied_ = true;
        }
    }

    // A row whose value is parsed; `effect` gets the settings and the parsed value.
    template <typename Parse, typename Effect>
    void Parsed(const char* name, Parse&& parse, Effect&& effect) {
        const std::optional<std::string> value = environment_(name);
        if (!value) {
            return;
        }
        // Tests whether the optional holds something, not what it holds. For a switch set to "0"
        // the parser returns an optional containing false, which passes, so the effect runs and
        // turns the flag off. The view handed to the parser points into `value` and is valid until
        // this call returns.
        if (const auto parsed = parse(std::string_view(*value))) {
            effect(settings_, *parsed);
            applied_ = true;
        }
    }

    // "0" or "1" into a flag.
    void Switch(const char* name, bool RaziziTexturePackSettings::*field) {
        Parsed(name,
               [](std::string_view text) -> std::optional<bool> {
                   // Anything but these two digits, such as "true" or an empty value, leaves the
                   // flag as it was instead of turning it off.
                   if (text == "0") return false;
                   if (text == "1") return true;
                   return std::nullopt;
               },
               [field](GraphicsSettings& settings, bool on) {
                   settings.TexturePacks.Razizi.*field = on;
               });
    }

    void Directory(const char* name, std::string RaziziTexturePackSettings::*field) {
        Parsed(name,
               [](std::string_view text) -> std::optional<std::string> {
                   // An empty value is rejected, so a variable set to nothing cannot blank out a
                   // configured directory.
                   if (text.empty()) return std::nullopt;
                   return std::string(text);
               },
               [field](GraphicsSettings& settings, std::string directory) {
                   settings.TexturePacks.Razizi.*field = std::move(directory);
               });
    }

    // Reads without touching applied_, for a variable that modifies another row. Setting such a
    // variable alone does not make Applied() true.
    std::optional<std::string> Value(const char* name) const { return environment_(name); }
    bool Applied() const { return applied_; }

private:
    GraphicsSettings& settings_;
    const GraphicsEnvironmentLookup& environment_;
    bool applied_ = false;
};

// An integer within [minimum, maximum].
auto IntegerIn(int minimum, int maximum) {
    // The bounds are captured by value because the returned parser is used after this function has
    // ended. Both ends are inclusive: IntegerIn(0, 4) accepts "0" and "4" and rejects "5" and
    // "-1".
    return [minimum, maximum](std::string_view text) -> std::optional<int> {
        const std::optional<int> value = ParseWhole<int>(text);
        if (!value || *value < minimum || *value > maximum) {
            return std::nullopt;
        }
        return value;
    };
}

// A named function rather than a lambda: the compiler names a lambda's type inside a function that
// returns a std::string-bearing type differently depending on what the translation unit defined before
// it, so the same source compiled alone or with other files would give the type two names.
std::optional<std::string> ReadProcessEnvironment(const char* name) {
    // The settings runtime asks only while it is constructed.
    const char* value = std::getenv(name);
    // Null means not set. A variable that is set but empty yields an optional holding an empty
    // string, which still counts as present for HasGraphicsSettingsOverride.
    if (value == nullptr) {
        return std::nullopt;
    }
    // Copied because the storage getenv points to belongs to the environment and may change when
    // the environment is modified.
    return std::string(value);
}

}  // namespace

GraphicsEnvironmentLookup ProcessEnvironmentLookup() { return &ReadProcessEnvironment; }

// Being listed here is what makes a variable count for HasGraphicsSettingsOverride; its effect, if
// it has a row, is in ApplyGraphicsSettingsOverrides, so a new variable usually needs both. The
// size must be changed along with the list, here and in the header: too few names would leave null
// entries, which are passed to the lookup and turned into string views.
const std::array<const char*, 38> kGraphicsSettingsOverrideVariables = {
    "TAVRO_GRAPHICS_FXAA",
    "TAVRO_GRAPHICS_SMAA",
    "TAVRO_GRAPHICS_MSAA",
    "TAVRO_GRAPHICS_TAA",
    "TAVRO_GRAPHICS_NIS",
    "TAVRO_GRAPHICS_FSR",
    "TAVRO_GRAPHICS_DLSS",
    "TAVRO_GRAPHICS_FRAME_RATE",
    "TAVRO_GRAPHICS_RENDER_SCALE",
    "TAVRO_GRAPHICS_FOV_MULTIPLIER",
    "TAVRO_GRAPHICS_GRASS_AUTO",
    "TAVRO_GRAPHICS_GRASS_HASH",
    "TAVRO_GRAPHICS_AO",
    "TAVRO_GRAPHICS_AO_QUALITY",
    "TAVRO_GRAPHICS_AO_STRESS",
    "TAVRO_GRAPHICS_HIZ",
    "TAVRO_GRAPHICS_SSSR",
    "TAVRO_GRAPHICS_REFLECTION_TEXTURE_HASH",
    "TAVRO_GRAPHICS_REFLECTION_TEXTURE_PROFILE",
    "TAVRO_GRAPHICS_HIZ_DEBUG",
    "TAVRO_GRAPHICS_TOON",
    "TAVRO_GRAPHICS_TOON_STRESS",
    "TAVRO_GRAPHICS_TOON_MATERIAL",
    "TAVRO_GRAPHICS_TOON_OUTLINE",
    "TAVRO_GRAPHICS_TOON_OUTLINE_STRESS",
    "TAVRO_RAZIZI_DUMP_TEXTURES",
    "TAVRO_RAZIZI_CUSTOM_TEXTURES",
    "TAVRO_RAZIZI_LOAD_DIRECTORY",
    "TAVRO_RAZIZI_DUMP_DIRECTORY",
    "TAVRO_RAZIZI_USER_DIRECTORY",
    "TAVRO_RAZIZI_TITLE_ID",
    "TAVRO_GRAPHICS_TEST_BORDERLESS_AFTER_FRAMES",
    "TAVRO_GRAPHICS_TEST_PRESENTATION_ROLLBACK_AFTER_FRAMES",
    "TAVRO_GRAPHICS_TEST_FAIL_PRESENTATION_APPLY",
    "TAVRO_GRAPHICS_TEST_AO_AFTER_FRAMES",
    "TAVRO_GRAPHICS_TEST_AO_OFF_AFTER_FRAMES",
    "TAVRO_GRAPHICS_TEST_RENDER_SCALE_AFTER_FRAMES",
    "TAVRO_GRAPHICS_TEST_UPSCALER_QUALITY_AFTER_FRAMES",
};

bool HasGraphicsSettingsOverride(const GraphicsEnvironmentLookup& environment) {
    // A variable with a value no row accepts still counts: TAVRO_GRAPHICS_FXAA set to "0" makes
    // this true although ApplyGraphicsSettingsOverrides ignores it.
    return std::any_of(kGraphicsSettingsOverrideVariables.begin(),
                       kGraphicsSettingsOverrideVariables.end(),
                       [&](const char* name) { return environment(name).has_value(); });
}

bool ApplyGraphicsSettingsOverrides(GraphicsSettings& settings,
                                    const GraphicsEnvironmentLookup& environment) {
    using S = GraphicsSettings;
    OverrideRows rows(settings, environment);

    rows.Parsed(
        "TAVRO_GRAPHICS_RENDER_SCALE",
        [](std::string_view text) -> std::optional<float> {
            const std::optional<float> scale = ParseFiniteFloat(text);
            // Out-of-range scales are dropped, not clamped: "2.5" leaves RenderScale as it was,
            // and "0.33" is just below the lower bound and is dropped too.
            if (!scale || *scale < 0.33333334f || *scale > 2.0f) {
                return std::nullopt;
            }
            return scale;
        },
        [](S& s, float scale) { s.RenderScale = scale; });
    rows.Parsed("TAVRO_GRAPHICS_FRAME_RATE", ParseFrameRate,
                [](S& s, FrameRateMode mode) { s.FrameRate.Mode = mode; });
    // The anti-aliasing rows from here to DLSS all write AA.Mode, so the last accepted one
    // decides. FXAA=1 with TAA=1 ends as TAA.
    rows.Exactly("TAVRO_GRAPHICS_FXAA", "1", [](S& s) { s.AA.Mode = AntiAliasingMode::FXAA; });
    rows.Exactly("TAVRO_GRAPHICS_SMAA", "1", [](S& s) { s.AA.Mode = AntiAliasingMode::SMAA1x; });
    rows.Parsed(
        "TAVRO_GRAPHICS_MSAA",
        [](std::string_view text) -> std::optional<int> {
            const std::optional<int> samples = ParseWhole<int>(text);
            // An empty optional is unequal to all three numbers, so unparsable text is rejected by
            // this same test, as is a count of 1.
            if (samples != 2 && samples != 4 && samples != 8) {
                return std::nullopt;
            }
            return samples;
        },
        [](S& s, int samples) {
            s.AA.Mode = AntiAliasingMode::MSAA;
            s.AA.MsaaSamples = static_cast<std::uint8_t>(samples);
        });
    rows.Exactly("TAVRO_GRAPHICS_TAA", "1", [](S& s) {
        s.AA.Mode = AntiAliasingMode::TAA;
        s.AA.MsaaSamples = 1;
    });
    rows.Exactly("TAVRO_GRAPHICS_NIS", "1", [](S& s) { UseUpscaler(s, UpscalerProvider::NIS); });
    rows.Exactly("TAVRO_GRAPHICS_FSR", "1", [](S& s) { UseUpscaler(s, UpscalerProvider::FSR); });
    rows.Exactly("TAVRO_GRAPHICS_DLSS", "1", [](S& s) { UseUpscaler(s, UpscalerProvider::DLSS); });
    rows.Parsed("TAVRO_GRAPHICS_FOV_MULTIPLIER", ParseFiniteFloat, [](S& s, float multiplier) {
        // Here out-of-range numbers are pulled to the nearest bound instead of rejected: "2"
        // becomes 1.5 and "0.5" becomes 1.0, and either counts as applied.
        s.Camera.FovMultiplier = std::clamp(multiplier, 1.0f, 1.5f);
    });
    rows.Switch("TAVRO_RAZIZI_DUMP_TEXTURES", &RaziziTexturePackSettings::DumpTextures);
    rows.Switch("TAVRO_RAZIZI_CUSTOM_TEXTURES", &RaziziTexturePackSettings::LoadCustomTextures);
    rows.Directory("TAVRO_RAZIZI_LOAD_DIRECTORY", &RaziziTexturePackSettings::LoadDirectory);
    rows.Directory("TAVRO_RAZIZI_DUMP_DIRECTORY", &RaziziTexturePackSettings::DumpDirectory);
    rows.Exactly("TAVRO_GRAPHICS_AO", "1",
                 [](S& s) { s.Effects.AO.Mode = AmbientOcclusionMode::GTAO; });
    // Two rows on one variable, of which at most one can match; any other value leaves Quality
    // alone. Neither row switches ambient occlusion on.
    rows.Exactly("TAVRO_GRAPHICS_AO_QUALITY", "0", [](S& s) { s.Effects.AO.Quality = 0; });
    rows.Exactly("TAVRO_GRAPHICS_AO_QUALITY", "1", [](S& s) { s.Effects.AO.Quality = 1; });
    rows.Exactly("TAVRO_GRAPHICS_AO_STRESS", "1", [](S& s) { UseAoStress(s.Effects.AO); });
    rows.Exactly("TAVRO_GRAPHICS_HIZ", "1",
                 [](S& s) { s.Effects.Reflections.Mode = ReflectionMode::HiZ; });
    rows.Exactly("TAVRO_GRAPHICS_SSSR", "1",
                 [](S& s) { s.Effects.Reflections.Mode = ReflectionMode::FidelityFXSSSR; });
    // Read before the hash row because that row's effect captures it. Without an accepted hash the
    // profile has no effect here.
    const ReflectionMaterialProfile profile =
        ParseReflectionProfile(rows.Value("TAVRO_GRAPHICS_REFLECTION_TEXTURE_PROFILE"));
    rows.Parsed("TAVRO_GRAPHICS_REFLECTION_TEXTURE_HASH", ParseOverrideHexHash,
                [profile](S& s, std::uint64_t hash) {
                    ReflectionMaterialRule rule;
                    rule.RuleId = 1;
                    rule.Target.ContentHash = hash;
                    rule.Target.Width = 0;
                    rule.Target.Height = 0;
                    rule.Target.MapperSlotMask = 7;
                    ApplyReflectionMaterialProfileDefaults(rule, profile);
                    // Appended, so rules already in the settings stay and keep their places ahead
                    // of this one.
                    s.Effects.Reflections.Materials.push_back(rule);
                });
    rows.Parsed("TAVRO_GRAPHICS_HIZ_DEBUG", IntegerIn(0, 4), [](S& s, int view) {
        // Any accepted view, "0" included, also selects HiZ. As this runs after the SSSR row, it
        // replaces FidelityFXSSSR when both variables are set.
        s.Effects.Reflections.Mode = ReflectionMode::HiZ;
        s.Effects.Reflections.DebugView = static_cast<std::uint8_t>(view);
    });
    rows.Parsed("TAVRO_GRAPHICS_MXAO_DEBUG", IntegerIn(0, 12), [](S& s, int view) {
        // Sets the view alone; AO.Mode stays whatever the base settings or the rows above made it.
        s.Effects.AO.MxaoDebugView = static_cast<std::uint8_t>(view);
    });
    rows.Exactly("TAVRO_GRAPHICS_TOON", "1",
                 [](S& s) { s.Effects.Toon.Mode = ToonMode::PostProcessPreview; });
    rows.Exactly("TAVRO_GRAPHICS_TOON_STRESS", "1", [](S& s) { UseToonStress(s.Effects.Toon); });
    rows.Exactly("TAVRO_GRAPHICS_TOON_MATERIAL", "1", [](S& s) {
        // The two outline rows below set Mode back to PostProcessPreview if they also match, but
        // they leave the Custom preset in place.
        s.Preset = GraphicsPreset::Custom;
        s.Effects.Toon.Mode = ToonMode::PicaMaterial;
    });
    rows.Exactly("TAVRO_GRAPHICS_TOON_OUTLINE", "1", [](S& s) {
        s.Effects.Toon.Mode = ToonMode::PostProcessPreview;
        s.Effects.Toon.OutlineEnabled = true;
    });
    rows.Exactly("TAVRO_GRAPHICS_TOON_OUTLINE_STRESS", "1",
                 [](S& s) { UseToonOutlineStress(s.Effects.Toon); });
    return rows.Applied();
}

std::vector<GraphicsOverrideAsk> GraphicsOverrideAsks(const GraphicsEnvironmentLookup& environment,
                                                      const GraphicsSettings& base) {
    // What these steer does not show in the settings document: they are read by the part of the renderer
    // that acts on them, or (the MXAO debug view) kept out of the document.
    static constexpr std::pair<std::string_view, const char*> kReadElsewhere[] = {
        {"TAVRO_GRAPHICS_GRASS_AUTO", "Graphics.Grass"},
        {"TAVRO_GRAPHICS_GRASS_HASH", "Graphics.Grass"},
        {"TAVRO_GRAPHICS_REFLECTION_TEXTURE_PROFILE", "Graphics.Effects.Reflections"},
        {"TAVRO_GRAPHICS_MXAO_DEBUG", "Graphics.Effects.AO"},
        {"TAVRO_GRAPHICS_TEST_FAIL_PRESENTATION_APPLY", "Graphics.Output"},
    };
    std::vector<std::string_view> names(kGraphicsSettingsOverrideVariables.begin(),
                                        kGraphicsSettingsOverrideVariables.end());
    // Applied like the listed ones, though alone it does not keep the settings out of the file.
    names.push_back("TAVRO_GRAPHICS_MXAO_DEBUG");
    std::vector<GraphicsOverrideAsk> asks;
    for (const std::string_view name : names) {
        // Skips the TAVRO_RAZIZI_ names, which share the list but are not reported.
        if (!name.starts_with("TAVRO_GRAPHICS_")) continue;
        const std::optional<std::string> value = environment(std::string(name).c_str());
        if (!value) continue;
        GraphicsOverrideAsk ask{std::string(name), {}};
        const auto elsewhere = std::find_if(std::begin(kReadElsewhere), std::end(kReadElsewhere),
                                            [&](const auto& entry) { return entry.first == name; });
        if (elsewhere != std::end(kReadElsewhere)) {
            ask.Settings.push_back(elsewhere->second);
        } else {
            // A lookup in which this one variable exists and all others are unset, so the real
            // rows show its effect in isolation. It captures the loop's locals by reference and
            // must not outlive this iteration. The reflection hash is therefore tried with the
            // Polished profile, whatever profile variable is set.
            const GraphicsEnvironmentLookup alone = [&](const char* asked) -> std::optional<std::string> {
                if (name == asked) return value;
                return std::nullopt;
            };
            // Each variable starts from a fresh copy of `base`, not from the previous result. With
            // TAA and FSR both set, each is compared with `base`, even though FSR would overwrite
            // TAA's mode in a real run.
            GraphicsSettings asked = base;
            if (ApplyGraphicsSettingsOverrides(asked, alone)) ask.Settings = ChangedSettings(base, asked);
        }
        // Drops variables whose value was rejected, those without a row, and those for which
        // ChangedSettings finds no difference from `base`.
        if (!ask.Settings.empty()) asks.push_back(std::move(ask));
    }
    return asks;
}

}  // namespace Fast::Tavro

/*
 * Checks the rules behind the settings page without a window or device: which resolutions are
 * listed, how stored or typed numbers are bounded, which labels are shown and which options can be
 * picked. Capability maps stand in for hardware, and the option tests run over an empty map, a
 * full one and one recorded from the software device. A pick goes through SelectAntiAliasingMode,
 * which may adjust the sample count or provider, and then through validation, which may still turn
 * the mode off. Small helpers wrap that path, so each test states only the choice and the outcome
 * it expects.
 */
#include "fast/tavro/settings/window/settings_page_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_settings_service.h"

namespace Fast::Tavro {
namespace {

using Id = GraphicsCapability;

// What the Vulkan backend published on the software device (lavapipe) in a run of the settings window
// pictures, before its first frame: ids it did not publish are left out.
GraphicsCapabilities SoftwareDeviceCapabilities() {
    struct Entry {
        Id id;
        bool available;
        const char* reason;
    };
    GraphicsCapabilities map;
    // Availability comes from the flag, not the text: 4x and the depth resolve are available here
    // and still carry a reason. ViewMetadata is among the ids left out, which is enough to rule
    // out TAA and ambient occlusion on this map.
    for (const Entry& e : {Entry{Id::NriInterop, true, ""},
                           Entry{Id::NriDirectionalShadows, true, ""},
                           Entry{Id::SampledColor, true, ""},
                           Entry{Id::SampledDepth, true, ""},
                           Entry{Id::NormalGuides, true, ""},
                           Entry{Id::MaterialGuides, true, ""},
                           Entry{Id::Msaa2x, false, "2x color/depth sampling is unavailable"},
                           Entry{Id::Msaa4x, true, "4x color/depth sampling is unavailable"},
                           Entry{Id::Msaa8x, false, "8x color/depth sampling is unavailable"},
                           Entry{Id::MsaaDepthResolve, true, "multisampled depth resolve is unavailable"},
                           Entry{Id::MotionVectors, false, "not built in this version"},
                           Entry{Id::LinearSceneColor, false, "not built in this version"},
                           Entry{Id::TemporalAa, false, "not built in this version"},
                           Entry{Id::Smaa1x, false, "not built in this version"},
                           Entry{Id::FidelityFxSssr, false, "FidelityFX SSSR support was not compiled"},
                           Entry{Id::Cacao, false, "FidelityFX CACAO support was not compiled into this build"},
                           Entry{Id::UpscalerNis, false, "not built in this version"},
                           Entry{Id::UpscalerFsr, false, "NRI was built without a Vulkan FSR provider"},
                           Entry{Id::UpscalerXess, false, "NRI XeSS is unavailable on the Vulkan backend"},
                           Entry{Id::UpscalerDlss, false, "the DLSS module (corvane_dlss.so) is not installed"},
                           Entry{Id::VSyncOff, true, ""},
                           Entry{Id::ExclusiveFullscreen, true, ""},
                           Entry{Id::SurfaceLighting, true, ""},
                           Entry{Id::GlobalIllumination, false, "experimental, not part of this build"},
                           Entry{Id::Mxao, false, "not built in this version"},
                           Entry{Id::ScreenSpaceGlobalIllumination, false, "experimental, not part of this build"}}) {
        map.Set(e.id, e.available, e.reason);
    }
    return map;
}

// The name is used only for the trace message, so a failure inside the loop over the maps tells
// which one it came from.
struct NamedMap {
    const char* name;
    GraphicsCapabilities map;
};

// Nothing, everything and a realistic mix. The mixed map is the one where the lowest MSAA count is
// 4 and not 2.
std::vector<NamedMap> Maps() {
    return {{"empty", GraphicsCapabilities{}},
            {"all", GraphicsCapabilities::AllAvailable()},
            {"software device", SoftwareDeviceCapabilities()}};
}

// Drops the scales so that a whole list can be compared in one expectation, order included.
std::vector<std::string> Labels(const std::vector<GameplayResolutionItem>& items) {
    std::vector<std::string> labels;
    for (const GameplayResolutionItem& item : items) labels.push_back(item.label);
    return labels;
}

TEST(SettingsPageRules, GameplayItemsKeepTheHeightsWithinAThirdToTwiceTheDisplay) {
    // For 1080 lines the allowed heights run from 360 to 2160, both ends included, so all four
    // entries appear.
    EXPECT_EQ(Labels(GameplayResolutionItems({1920, 1080})),
              (std::vector<std::string>{"1280 x 720 (720p)", "1920 x 1080 (1080p)", "2560 x 1440 (1440p)",
                                        "3840 x 2160 (2160p)"}));
    // Twice the display is kept; 1080p and up would be 3, 4 and 6 times.
    const std::vector<GameplayResolutionItem> small = GameplayResolutionItems({640, 360});
    EXPECT_EQ(Labels(small), (std::vector<std::string>{"1280 x 720 (720p)"}));
    EXPECT_FLOAT_EQ(small[0].renderScale, 2.0f);
    // A third of the display is kept and shown at a third.
    const std::vector<GameplayResolutionItem> wide = GameplayResolutionItems({6480, 2160});
    ASSERT_FALSE(wide.empty());
    // The width follows the display's own shape: 6480 / 2160 is 3, so 720 lines give 2160 columns.
    EXPECT_EQ(wide.front().label, "2160 x 720 (720p)");
    EXPECT_EQ(wide.back().label, "6480 x 2160 (2160p)");
    // Picking 1440p on a 1080-line display stores the ratio as computed.
    EXPECT_FLOAT_EQ(GameplayResolutionItems({1920, 1080})[2].renderScale, 1.3333334f);
    // A display height of 0 gives an empty list, since no ratio to it can be formed.
    EXPECT_TRUE(GameplayResolutionItems({1920, 0}).empty());
}

TEST(SettingsPageRules, TheEffectiveScaleIsClampedAndSetByTheUpscalerQuality) {
    // One stored scale with the anti-aliasing choice that goes with it, and the scale that must
    // actually be used.
    struct Case {
        float stored;
        AntiAliasingMode mode;
        UpscalerQuality quality;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Finite values are clamped to a third and to 2, so 5.0 becomes 2.0 and 0.1 becomes 1/3. NaN
    // and infinity both give 1.0, so infinity does not end up at the upper bound. With the
    // upscaler the stored number is ignored: 1.7 at Quality still yields 2/3.
    for (const Case c : {Case{5.0f, AntiAliasingMode::Off, UpscalerQuality::Quality, 2.0f},
                         Case{0.1f, AntiAliasingMode::MSAA, UpscalerQuality::Quality, 1.0f / 3.0f},
                         Case{nan, AntiAliasingMode::Off, UpscalerQuality::Quality, 1.0f},
                         Case{inf, AntiAliasingMode::TAA, UpscalerQuality::Quality, 1.0f},
                         Case{1.25f, AntiAliasingMode::FXAA, UpscalerQuality::Quality, 1.25f},
                         Case{1.7f, AntiAliasingMode::Upscaler, UpscalerQuality::Quality, 2.0f / 3.0f},
                         Case{nan, AntiAliasingMode::Upscaler, UpscalerQuality::Native, 1.0f},
                         Case{1.0f, AntiAliasingMode::Upscaler, UpscalerQuality::UltraPerformance, 1.0f / 3.0f}}) {
        GraphicsSettings settings;
        settings.RenderScale = c.stored;
        settings.AA.Mode = c.mode;
        settings.AA.Upscaler.Quality = c.quality;
        EXPECT_FLOAT_EQ(EffectiveRenderScale(settings), c.expected) << c.stored << " " << int(c.mode);
    }
    // Quality on a 1920 x 1080 display renders two thirds of it, rounded half away from zero.
    EXPECT_EQ(GameplaySize(2.0f / 3.0f, {1920, 1080}), (PixelSize{1280, 720}));
    // A third of one pixel would round to 0, so each axis is held at 1 or more.
    EXPECT_EQ(GameplaySize(1.0f / 3.0f, {1, 1}), (PixelSize{1, 1}));
}

TEST(SettingsPageRules, PreviewsAndTheOutputFieldFloor) {
    // A size outside the known list is marked custom, while a listed one shows its usual short
    // name.
    EXPECT_EQ(OutputResolutionPreview(1920, 1200), "1920 x 1200 (custom)");
    EXPECT_EQ(OutputResolutionPreview(1600, 900), "1600 x 900 (900p)");
    EXPECT_EQ(OutputResolutionPreview(3840, 2160), "3840 x 2160 (4K)");
    // Enum values beyond the known range, as a damaged settings file might hold, get the label of
    // a real entry, so the page always has text to show.
    EXPECT_STREQ(WindowModeLabel(static_cast<GraphicsWindowMode>(7)), "Exclusive fullscreen");
    EXPECT_STREQ(WindowModeLabel(GraphicsWindowMode::Borderless), "Borderless");
    EXPECT_STREQ(AntiAliasingModeLabel(static_cast<AntiAliasingMode>(9)), "NRI Upscaler");
    EXPECT_STREQ(UpscalerProviderLabel(static_cast<UpscalerProvider>(9)), "NVIDIA DLSS");
    // One sample means no multisampling and has no entry of its own, so it is shown as the lowest
    // one, 2x.
    EXPECT_STREQ(MsaaSamplesLabel(1), "2x");
    EXPECT_STREQ(MsaaSamplesLabel(8), "8x");

    // The floor of 320 x 240 applies to each axis and also catches negative input. One pixel above
    // it, 321 x 241, is left alone.
    EXPECT_EQ(CommitOutputResolution(100, 100), (PixelSize{320, 240}));
    EXPECT_EQ(CommitOutputResolution(321, 241), (PixelSize{321, 241}));
    EXPECT_EQ(CommitOutputResolution(-5, -70000), (PixelSize{320, 240}));

    // A framebuffer axis that is 0 falls back to the UI's size times its scale.
    EXPECT_EQ(DisplaySizeFor(0, 0, 800.0f, 450.4f, 2.0f, 2.0f), (PixelSize{1600, 901}));
    // The axes fall back separately: the width of 2560 is kept, while the height has 0 from both
    // sources and is raised to 1.
    EXPECT_EQ(DisplaySizeFor(2560, 0, 0.0f, 0.0f, 1.0f, 1.0f), (PixelSize{2560, 1}));
}

TEST(SettingsPageRules, TypedValuesAreClampedAndNotANumberKeepsTheOldOne) {
    // NaN compares false with everything, so a plain clamp could let it through. The previous
    // value, 0.4, is returned instead. Infinity is ordered and simply lands on the maximum, unlike
    // in EffectiveRenderScale, where it gives 1.
    EXPECT_EQ(ClampTypedValue(std::numeric_limits<float>::quiet_NaN(), 0.4f, 0.0f, 1.0f), 0.4f);
    EXPECT_EQ(ClampTypedValue(std::numeric_limits<float>::infinity(), 0.4f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(ClampTypedValue(-3.0f, 0.4f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(ClampTypedValue(0.75f, 0.4f, 0.0f, 1.0f), 0.75f);
}

// What an option of the mode list does once picked and validated.
GraphicsSettingsValidation Picked(GraphicsSettings settings, AntiAliasingMode mode,
                                  const GraphicsCapabilities& capabilities) {
    settings.Preset = GraphicsPreset::Custom;
    // The settings came in by value, so the caller's copy keeps its old choice and can be used for
    // further picks.
    SelectAntiAliasingMode(settings, mode, capabilities);
    return GraphicsSettingsService::Validate(settings, capabilities);
}

SettingsOptionCheck ModeCheck(const GraphicsSettings& settings, AntiAliasingMode mode,
                              const GraphicsCapabilities& capabilities) {
    // The first lambda makes the pick on a candidate, and the second says whether the pick
    // survived validation. The option counts as offered only if it did.
    return CheckSettingsOption(
        settings, capabilities, [&](GraphicsSettings& c) { SelectAntiAliasingMode(c, mode, capabilities); },
        [mode](const GraphicsSettings& r) { return r.AA.Mode == mode; });
}

SettingsOptionCheck SamplesCheck(GraphicsSettings settings, std::uint8_t samples,
                                 const GraphicsCapabilities& capabilities) {
    // The mode is set up front because a sample count matters only under MSAA. The parameter is a
    // copy, so the caller's mode does not change.
    settings.AA.Mode = AntiAliasingMode::MSAA;
    return CheckSettingsOption(
        settings, capabilities, [samples](GraphicsSettings& c) { c.AA.MsaaSamples = samples; },
        [samples](const GraphicsSettings& r) {
            // Both parts are compared, since validation can drop the mode to Off or change the
            // count.
            return r.AA.Mode == AntiAliasingMode::MSAA && r.AA.MsaaSamples == samples;
        });
}

SettingsOptionCheck ProviderCheck(const GraphicsSettings& settings, UpscalerProvider provider,
                                  const GraphicsCapabilities& capabilities) {
    return CheckSettingsOption(
        settings, capabilities,
        [provider](GraphicsSettings& c) {
            // The provider is tried together with the upscaler mode, so the check works whatever
            // mode is currently stored.
            c.AA.Mode = AntiAliasingMode::Upscaler;
            c.AA.Upscaler.Provider = provider;
        },
        [provider](const GraphicsSettings& r) {
            return r.AA.Mode == AntiAliasingMode::Upscaler && r.AA.Upscaler.Provider == provider;
        });
}

bool HasIssue(const SettingsOptionCheck& check, const std::string& path) {
    for (const GraphicsSettingsIssue& issue : check.issues) {
        // Paths must match exactly, so an issue on a nested or parent setting does not count.
        if (issue.Path == path) return true;
    }
    return false;
}

TEST(SettingsPageRules, TheModeSelectionKeepsTheChoiceUsableOnEveryMap) {
    for (const NamedMap& named : Maps()) {
        SCOPED_TRACE(named.name);
        const GraphicsCapabilities& caps = named.map;
        const bool resolve = caps.Has(Id::MsaaDepthResolve);
        // The lowest sample count the device has, 0 for none.
        const int lowest = !resolve                 ? 0
                           : caps.Has(Id::Msaa2x) ? 2
                           : caps.Has(Id::Msaa4x) ? 4
                           : caps.Has(Id::Msaa8x) ? 8
                                                  : 0;
        const bool msaa = lowest != 0;
        GraphicsSettings settings;

        // MSAA from Off stores 2 samples, or the lowest count the device has (4 on the software
        // device, which lacks 2x); a value already at 8 keeps 8.
        const GraphicsSettingsValidation fromOff = Picked(settings, AntiAliasingMode::MSAA, caps);
        EXPECT_EQ(fromOff.Settings.AA.Mode, msaa ? AntiAliasingMode::MSAA : AntiAliasingMode::Off);
        // Where MSAA is refused, validation also puts the sample count back to 1.
        EXPECT_EQ(fromOff.Settings.AA.MsaaSamples, msaa ? lowest : 1);
        EXPECT_EQ(ModeCheck(settings, AntiAliasingMode::MSAA, caps).offered, msaa);
        GraphicsSettings eight = settings;
        eight.AA.MsaaSamples = 8;
        // Only the selection runs here, without validation, so 8 stays even on the software
        // device, which lacks 8x. Refusing it is left to the validator.
        SelectAntiAliasingMode(eight, AntiAliasingMode::MSAA, caps);
        EXPECT_EQ(eight.AA.MsaaSamples, 8);

        // FSR stored: the upscaler keeps it where it validates, else the first provider that does.
        GraphicsSettings fsr = settings;
        fsr.AA.Upscaler.Provider = UpscalerProvider::FSR;
        const GraphicsSettingsValidation upscaled = Picked(fsr, AntiAliasingMode::Upscaler, caps);
        // In these three maps NIS and FSR are either both present or both missing, so the stored
        // FSR is kept or the mode goes off. The case where only one of them exists has its own
        // test below.
        if (!caps.Has(Id::UpscalerNis) && !caps.Has(Id::UpscalerFsr)) {
            EXPECT_EQ(upscaled.Settings.AA.Mode, AntiAliasingMode::Off);
            const SettingsOptionCheck refused = ModeCheck(fsr, AntiAliasingMode::Upscaler, caps);
            EXPECT_FALSE(refused.offered);
            EXPECT_TRUE(HasIssue(refused, "Graphics.AA.Upscaler"));
        } else {
            EXPECT_EQ(upscaled.Settings.AA.Mode, AntiAliasingMode::Upscaler);
            EXPECT_EQ(upscaled.Settings.AA.Upscaler.Provider, UpscalerProvider::FSR);
        }

        // Off and FXAA need nothing.
        EXPECT_TRUE(ModeCheck(settings, AntiAliasingMode::Off, caps).offered);
        EXPECT_TRUE(ModeCheck(settings, AntiAliasingMode::FXAA, caps).offered);
        const SettingsOptionCheck taa = ModeCheck(settings, AntiAliasingMode::TAA, caps);
        // TAA needs all three capabilities. The software device has none of them and the full map
        // has all.
        EXPECT_EQ(taa.offered, caps.Has(Id::MotionVectors) && caps.Has(Id::TemporalAa) && caps.Has(Id::ViewMetadata));
        if (!taa.offered) {
            EXPECT_TRUE(HasIssue(taa, "Graphics.AA.Mode"));
        }

        // XeSS passes only where its capability is published available, which no backend does.
        EXPECT_EQ(ProviderCheck(settings, UpscalerProvider::XeSS, caps).offered, caps.Has(Id::UpscalerXess));
        for (const std::uint8_t samples : {2, 4, 8}) {
            // Each count needs its own capability as well as the depth resolve, so the software
            // device offers 4x alone.
            EXPECT_EQ(SamplesCheck(settings, samples, caps).offered, resolve && caps.Has(MsaaGraphicsCapability(samples)))
                << int(samples);
        }
    }
}

TEST(SettingsPageRules, FsrUnavailableWithNisAvailablePicksNis) {
    GraphicsCapabilities caps = GraphicsCapabilities::AllAvailable();
    // Every other provider stays available, so the result also shows that NIS comes before XeSS
    // and DLSS in the order of choice.
    caps.Set(Id::UpscalerFsr, false, "FSR pass missing");
    GraphicsSettings settings;
    settings.AA.Upscaler.Provider = UpscalerProvider::FSR;
    const GraphicsSettingsValidation picked = Picked(settings, AntiAliasingMode::Upscaler, caps);
    EXPECT_EQ(picked.Settings.AA.Mode, AntiAliasingMode::Upscaler);
    EXPECT_EQ(picked.Settings.AA.Upscaler.Provider, UpscalerProvider::NIS);

    // With no provider at all the stored one is left for validation to turn the mode off.
    for (const Id id : {Id::UpscalerNis, Id::UpscalerXess, Id::UpscalerDlss}) caps.Set(id, false, "gone");
    // The settings still hold FSR because Picked worked on a copy. With no provider left, the
    // selection changes only the mode and does not put an arbitrary provider in its place.
    SelectAntiAliasingMode(settings, AntiAliasingMode::Upscaler, caps);
    EXPECT_EQ(settings.AA.Upscaler.Provider, UpscalerProvider::FSR);
    const SettingsOptionCheck check = ModeCheck(settings, AntiAliasingMode::Upscaler, caps);
    EXPECT_FALSE(check.offered);
    // The refusal must come with an issue on the upscaler path, so that there is a reason to give
    // for the disabled entry.
    EXPECT_TRUE(HasIssue(check, "Graphics.AA.Upscaler"));
}

TEST(SettingsPageRules, WithoutDepthResolveNoMsaaEntryIsOffered) {
    GraphicsCapabilities caps = GraphicsCapabilities::AllAvailable();
    // The 2x, 4x and 8x capabilities stay available, so the missing resolve alone must be what
    // blocks every entry.
    caps.Set(Id::MsaaDepthResolve, false, "no depth resolve");
    GraphicsSettings settings;
    EXPECT_FALSE(ModeCheck(settings, AntiAliasingMode::MSAA, caps).offered);
    for (const std::uint8_t samples : {2, 4, 8}) {
        const SettingsOptionCheck check = SamplesCheck(settings, samples, caps);
        EXPECT_FALSE(check.offered) << int(samples);
        EXPECT_TRUE(HasIssue(check, "Graphics.AA.MsaaSamples")) << int(samples);
    }
}

TEST(SettingsPageRules, SteppedListsAndTheHighlightClamp) {
    struct Case {
        std::uint32_t stored;
        std::uint16_t radialShown;
        std::uint16_t sectorsShown;
    };
    // The list shows the first item not below the stored value, or the last one if there is none.
    // So 40 sectors show as 64 although 32 is nearer, 500 shows as 128, and an exact 20 stays 20.
    for (const Case c : {Case{12, 16, 32}, Case{40, 32, 64}, Case{100, 32, 128}, Case{0, 8, 32},
                         Case{500, 32, 128}, Case{20, 20, 32}}) {
        // The last argument is the length of the list, so the returned index must lie inside it
        // for every stored value, 0 and 500 included.
        EXPECT_EQ(kRadialCandidateItems[SteppedItemIndex(c.stored, kRadialCandidateItems, 5)], c.radialShown)
            << c.stored;
        EXPECT_EQ(kSectorItems[SteppedItemIndex(c.stored, kSectorItems, 3)], c.sectorsShown) << c.stored;
    }
    // The result is used as a printf-style format: 0 prints the word Off, and 0.5 prints as 0.50.
    EXPECT_STREQ(HighlightClampFormat(0.0f), "Off");
    EXPECT_STREQ(HighlightClampFormat(0.5f), "%.2f");
}

TEST(SettingsPageRules, TheLightingModelWritesByItsClass) {
    GraphicsCapabilities without;
    // The classic choice depends on the device: plain Native where nothing is available, NativePBR
    // where everything is. The modern choice is PerPixelPBR even on an empty map.
    EXPECT_EQ(LightingModelValue(false, without), SurfaceLightingMode::Native);
    EXPECT_EQ(LightingModelValue(false, GraphicsCapabilities::AllAvailable()), SurfaceLightingMode::NativePBR);
    EXPECT_EQ(LightingModelValue(true, without), SurfaceLightingMode::PerPixelPBR);
    // The class covers more than the one value the page writes: PerPixel counts as modern too,
    // while NativePBR does not, in spite of its PBR name.
    EXPECT_TRUE(IsModernLighting(SurfaceLightingMode::PerPixel));
    EXPECT_FALSE(IsModernLighting(SurfaceLightingMode::NativePBR));
    // The software device publishes view metadata only once frames run.
    EXPECT_FALSE(AmbientOcclusionAvailable(SoftwareDeviceCapabilities()));
    EXPECT_TRUE(AmbientOcclusionAvailable(GraphicsCapabilities::AllAvailable()));
    EXPECT_FALSE(AmbientOcclusionAvailable(without));
}

}  // namespace
}  // namespace Fast::Tavro

// The top-level sections of the "Graphics" document: Preset, Window, Output, RenderScale, AA,
// FrameRate, Presentation, Camera and TexturePacks.

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_document_readers.h"
#include "fast/tavro/settings/graphics_settings_document_sections.h"
#include "fast/tavro/settings/graphics_settings_document_values.h"

namespace Fast::Tavro::SettingsDocument {

using nlohmann::json;

// Sets members by key, so an existing member of the same name is replaced and others, such as the
// grass sections, are left alone. The document has to be an object or null: operator[] with a key
// turns null into an object and throws for other types.
void WriteTopLevelSections(const GraphicsSettings& settings, json& document) {
    document["Preset"] = Name(kPresetNames, settings.Preset);
    document["Window"] = {{"Mode", Name(kWindowNames, settings.Window.Mode)},
                          {"Display", Unsigned(settings.Window.Display)}};
    document["Output"] = {{"Width", Unsigned(settings.Output.Width)},
                          {"Height", Unsigned(settings.Output.Height)},
                          {"RefreshRate", Unsigned(settings.Output.RefreshRate)}};
    document["RenderScale"] = Float(settings.RenderScale);

    const AntiAliasingSettings& aa = settings.AA;
    // The TAA and Upscaler parts are written whatever Mode is, so the values of a technique not in
    // use survive a save and load.
    document["AA"] = {
        {"Mode", Name(kAaNames, aa.Mode)},
        {"MsaaSamples", Unsigned(aa.MsaaSamples)},
        {"TAA",
         {{"HistoryWeight", Float(aa.TAA.HistoryWeight)},
          {"ClampExpansion", Float(aa.TAA.ClampExpansion)},
          {"Sharpness", Float(aa.TAA.Sharpness)}}},
        {"Upscaler",
         {{"Provider", Name(kUpscalerProviderNames, aa.Upscaler.Provider)},
          {"Quality", Name(kUpscalerQualityNames, aa.Upscaler.Quality)},
          {"Sharpness", Float(aa.Upscaler.Sharpness)},
          {"DlssModel", Name(kDlssModelNames, aa.Upscaler.DlssModel)}}},
    };
    // Both pairs of braces matter: the inner one is a key with its value, the outer one the object
    // around it. With a single pair, nlohmann/json would build the array ["Mode", name].
    document["FrameRate"] = {{"Mode", Name(kFrameRateNames, settings.FrameRate.Mode)}};
    document["Presentation"] = {{"VSync", settings.Presentation.VSync}};
    document["Camera"] = {{"FovMultiplier", Float(settings.Camera.FovMultiplier)},
                          {"ExtendedDrawDistance", settings.Camera.ExtendedDrawDistance}};

    const RaziziTexturePackSettings& razizi = settings.TexturePacks.Razizi;
    // One level deeper than the other sections: the pack's name is a key inside TexturePacks, and
    // its settings sit below that.
    document["TexturePacks"] = {{"Razizi",
                                 {{"DumpTextures", razizi.DumpTextures},
                                  {"LoadCustomTextures", razizi.LoadCustomTextures},
                                  {"AdaptiveTextureMemory", razizi.AdaptiveTextureMemory},
                                  {"LoadDirectory", razizi.LoadDirectory},
                                  {"DumpDirectory", razizi.DumpDirectory}}}};
}

namespace {

// Expects the AA object, already checked by the caller. The two nested objects are independent, so
// an unusable TAA does not keep Upscaler from being read, and Mode does not decide which of them
// is read.
void ReadAntiAliasing(const json& aaObject, GraphicsSettingsLoadResult& result) {
    AntiAliasingSettings& aa = result.Settings.AA;
    ReadEnum(aaObject, "Mode", aa.Mode, kAaNames, "Graphics.AA.Mode", result);
    ReadScalar(aaObject, "MsaaSamples", aa.MsaaSamples, "Graphics.AA.MsaaSamples", result);
    if (const json* taa = RequireObject(aaObject, "TAA", "Graphics.AA.TAA", result)) {
        ReadScalar(*taa, "HistoryWeight", aa.TAA.HistoryWeight, "Graphics.AA.TAA.HistoryWeight", result);
        ReadScalar(*taa, "ClampExpansion", aa.TAA.ClampExpansion, "Graphics.AA.TAA.ClampExpansion", result);
        ReadScalar(*taa, "Sharpness", aa.TAA.Sharpness, "Graphics.AA.TAA.Sharpness", result);
    }
    if (const json* upscaler = RequireObject(aaObject, "Upscaler", "Graphics.AA.Upscaler", result)) {
        ReadEnum(*upscaler, "Provider", aa.Upscaler.Provider, kUpscalerProviderNames, "Graphics.AA.Upscaler.Provider",
                 result);
        ReadEnum(*upscaler, "Quality", aa.Upscaler.Quality, kUpscalerQualityNames, "Graphics.AA.Upscaler.Quality",
                 result);
        ReadScalar(*upscaler, "Sharpness", aa.Upscaler.Sharpness, "Graphics.AA.Upscaler.Sharpness", result);
        // A document without DlssModel keeps the value already in the settings. No issue is
        // recorded, but the result is marked as changed, unlike for the optional members of Camera
        // and TexturePacks.
        if (FindMember(*upscaler, "DlssModel") != nullptr) {
            ReadEnum(*upscaler, "DlssModel", aa.Upscaler.DlssModel, kDlssModelNames, "Graphics.AA.Upscaler.DlssModel",
                     result);
        } else {
            result.Changed = true;
        }
    }
}

// Knows three ages of document: below version 8 nothing is read, version 8 gives the switches but
// not the directories, and version 9 and later give both.
void ReadTexturePacks(const json& document, std::uint32_t version, GraphicsSettingsLoadResult& result) {
    RaziziTexturePackSettings& razizi = result.Settings.TexturePacks.Razizi;
    // Version 0, an unusable version, is included. The members are assigned one by one, so they do
    // not depend on what the settings held on entry, and a TexturePacks section in such a document
    // is ignored.
    if (version < 8) {
        // Texture packs came later: what they hold starts at its defaults.
        razizi.AdaptiveTextureMemory = true;
        razizi.DumpTextures = false;
        razizi.LoadCustomTextures = false;
        razizi.LoadDirectory.clear();
        razizi.DumpDirectory.clear();
        return;
    }
    const json* packs = RequireObject(document, "TexturePacks", "Graphics.TexturePacks", result);
    // When either this object or the one inside it is unusable, reading stops and all pack
    // settings stay as they were on entry, the directories included.
    if (packs == nullptr) {
        return;
    }
    const json* raziziObject = RequireObject(*packs, "Razizi", "Graphics.TexturePacks.Razizi", result);
    if (raziziObject == nullptr) {
        return;
    }
    const std::string prefix = "Graphics.TexturePacks.Razizi.";
    ReadScalar(*raziziObject, "DumpTextures", razizi.DumpTextures, prefix + "DumpTextures", result);
    ReadScalar(*raziziObject, "LoadCustomTextures", razizi.LoadCustomTextures, prefix + "LoadCustomTextures", result);
    // Optional: if it is absent, the value held on entry stays and no issue is recorded.
    if (FindMember(*raziziObject, "AdaptiveTextureMemory") != nullptr) {
        ReadScalar(*raziziObject, "AdaptiveTextureMemory", razizi.AdaptiveTextureMemory,
                   prefix + "AdaptiveTextureMemory", result);
    }
    // Directories found in a version 8 document are not used. With DumpTextures true and a
    // LoadDirectory present, the switch is loaded but both directories end up empty.
    if (version == 8) {
        razizi.LoadDirectory.clear();
        razizi.DumpDirectory.clear();
        return;
    }
    ReadScalar(*raziziObject, "LoadDirectory", razizi.LoadDirectory, prefix + "LoadDirectory", result);
    ReadScalar(*raziziObject, "DumpDirectory", razizi.DumpDirectory, prefix + "DumpDirectory", result);
}

}  // namespace

// Takes the sections one after another, in the order the writer puts them out, and issues are
// recorded in that order. Each section has its own check, so an unusable one leaves only its own
// settings untouched and the rest are still read.
void ReadTopLevelSections(const json& document, std::uint32_t version, GraphicsSettingsLoadResult& result) {
    GraphicsSettings& settings = result.Settings;
    ReadEnum(document, "Preset", settings.Preset, kPresetNames, "Graphics.Preset", result);
    if (const json* window = RequireObject(document, "Window", "Graphics.Window", result)) {
        ReadEnum(*window, "Mode", settings.Window.Mode, kWindowNames, "Graphics.Window.Mode", result);
        ReadScalar(*window, "Display", settings.Window.Display, "Graphics.Window.Display", result);
    }
    if (const json* output = RequireObject(document, "Output", "Graphics.Output", result)) {
        ReadScalar(*output, "Width", settings.Output.Width, "Graphics.Output.Width", result);
        ReadScalar(*output, "Height", settings.Output.Height, "Graphics.Output.Height", result);
        ReadScalar(*output, "RefreshRate", settings.Output.RefreshRate, "Graphics.Output.RefreshRate", result);
    }
    // A plain number directly in the document, so there is no enclosing object to require first.
    ReadScalar(document, "RenderScale", settings.RenderScale, "Graphics.RenderScale", result);
    if (const json* aa = RequireObject(document, "AA", "Graphics.AA", result)) {
        ReadAntiAliasing(*aa, result);
    }
    if (const json* frameRate = RequireObject(document, "FrameRate", "Graphics.FrameRate", result)) {
        ReadEnum(*frameRate, "Mode", settings.FrameRate.Mode, kFrameRateNames, "Graphics.FrameRate.Mode", result);
    }
    if (const json* presentation = RequireObject(document, "Presentation", "Graphics.Presentation", result)) {
        ReadScalar(*presentation, "VSync", settings.Presentation.VSync, "Graphics.Presentation.VSync", result);
    }
    if (const json* camera = RequireObject(document, "Camera", "Graphics.Camera", result)) {
        ReadScalar(*camera, "FovMultiplier", settings.Camera.FovMultiplier, "Graphics.Camera.FovMultiplier", result);
        // An absent ExtendedDrawDistance is accepted: the setting keeps its value, with neither an
        // issue nor a change mark.
        if (FindMember(*camera, "ExtendedDrawDistance") != nullptr) {
            ReadScalar(*camera, "ExtendedDrawDistance", settings.Camera.ExtendedDrawDistance,
                       "Graphics.Camera.ExtendedDrawDistance", result);
        }
    }
    // Called without first requiring the section, because documents below version 8 need their
    // pack settings assigned even when they have no TexturePacks member. It is the only step here
    // that uses the version.
    ReadTexturePacks(document, version, result);
}

}  // namespace Fast::Tavro::SettingsDocument

/*
 * Draws the PBR material editor and carries out its actions: opening a material of the texture
 * pack as a draft, editing its parameters and images, saving it and removing it. All state between
 * frames lives in the caller's PbrMaterialEditorState, whose optional document is the open draft.
 * DrawPbrMaterialEditor runs once a frame: it takes one pack status, refreshes the material list,
 * collects finished image loads, draws the tabs that edit the draft and sends valid parameters to
 * the renderer as a live preview. Buttons do not open dialogs themselves; they set
 * confirmSelection, confirmRemoval or browserSlot, and the dialog functions at the end of the
 * frame act on those.
 */
#include "fast/tavro/settings/window/pbr_material_editor.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>

#include <imgui.h>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/window/settings_layout_report.h"
#include "fast/tavro/settings/window/settings_ui.h"
#include "fast/tavro/settings/window/texture_catalog_viewer.h"
#include "tavro_native/texturepack/pica_pbr_material_validation.h"
#include "vorn/window/gui/Tooltip.h"

namespace Fast::Tavro {
namespace {

namespace fs = std::filesystem;
using ::Tavro::Renderer::RaziziMaterialParameterPreview;
using ::Tavro::Renderer::RaziziTexturePackRuntime;
using ::Tavro::Renderer::RaziziTexturePackStatus;
using Slot = PbrMaterialImageSlot;

// Indexed by slot number, so the order must follow PbrMaterialImageSlot. The last three must stay
// adjacent and in R, G, B order, because the ORM code reaches them by adding 0, 1 or 2 to
// Occlusion. DrawImage also uses the names as ImGui ids, so they must differ.
constexpr std::array<const char*, kPbrMaterialImageSlots> kImageNames{
    "Normal", "Packed ORM", "Emissive", "Height", "Base color", "Occlusion", "Roughness", "Metallic"};
constexpr float kPreviewWidth = 260.0f;
constexpr float kPreviewHeight = 190.0f;

std::size_t Index(Slot slot) { return static_cast<std::size_t>(slot); }

std::string Hex16(std::uint64_t value) {
    // Sixteen digits and the terminator. The zero padding keeps the width fixed: 0xAB becomes
    // 00000000000000AB.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIX64, value);
    return text;
}

std::string PathText(const fs::path& path) {
    // Goes through UTF-8 explicitly, because ImGui takes UTF-8 while path::string() gives the
    // platform's narrow encoding. PathFromText is the way back, and text from the edit fields must
    // take it.
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

fs::path PathFromText(const char* text) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text)));
}

void SetText(std::array<char, kMaterialEditorTextBytes>& buffer, std::string_view text) {
    SetMaterialEditorText(buffer, text);
}

// The weakly canonical folder, as the document keeps its pack root.
fs::path Canonical(const fs::path& folder) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(folder, ec);
    if (ec) return folder.lexically_normal();
    // A folder written with a trailing separator can keep an empty file name, so "/packs/new/" is
    // cut to "/packs/new" and compares equal to the form without it. A bare root has no relative
    // part and is left alone.
    if (!canonical.has_filename() && canonical.has_relative_path()) canonical = canonical.parent_path();
    return canonical;
}

// Only the status side is made canonical here, since packRoot is stored that way already. An unset
// load folder matches no document, which also stops saving and the live preview.
bool SamePack(const RaziziTexturePackStatus& status, const PbrMaterialDocument& document) {
    return !status.loadFolder.empty() && Canonical(status.loadFolder) == document.packRoot;
}

bool MaterialSlider(const char* label, float& value, float minimum, float maximum, const char* format,
                    const char* tooltip = nullptr) {
    // AlwaysClamp holds typed values to the range as well; without it ImGui limits only dragging.
    const bool changed = ImGui::SliderFloat(label, &value, minimum, maximum, format, ImGuiSliderFlags_AlwaysClamp);
    SettingsUi::ReportItem(std::string("slider/") + label);
    Vorn::ItemTooltip(tooltip);
    return changed;
}

// Replaces the open draft without asking, so a caller must have dealt with unsaved changes before.
// It is also the way to throw edits away: opening the same hash again builds the document anew.
void SelectMaterial(PbrMaterialEditorState& state, std::uint64_t hash, const RaziziTexturePackStatus& status) {
    try {
        // Stays null when the hash is not in the list, as for a texture picked in the create tab
        // that has no material yet.
        const ::Tavro::Renderer::IndexedRaziziPbrMaterial* material = nullptr;
        for (const auto& entry : state.materials) {
            if (entry.hash == hash) {
                material = &entry.material;
                break;
            }
        }
        // Opened into a local first: if this throws, the assignment below never runs, the earlier
        // draft stays as it was and only the status message tells of the failure.
        PbrMaterialDocument opened = OpenMaterialDocument(status.loadFolder, hash, material);
        state.document = std::move(opened);
        // Each path field is filled again, empty ones included. A text left from the previous
        // material would otherwise be loaded into this one by the Load image button.
        for (std::size_t slot = 0; slot < kPbrMaterialImageSlots; ++slot) {
            SetText(state.pathText[slot], PathText(state.document->images[slot].path));
        }
        // The packed preview was made from the previous document's images.
        state.ormPreview.reset();
        state.statusMessage.clear();
        RaziziTexturePackRuntime::Instance().SetMaterialPreview(
            RaziziMaterialParameterPreview{hash, state.document->parameters});
    } catch (const std::exception& failure) {
        state.statusMessage = std::string("Cannot open material: ") + failure.what();
    }
}

// Three outcomes: the material already open in the same pack is left alone, a draft with unsaved
// work is kept while the user is asked, and otherwise the new material opens at once. The same
// hash in another pack folder counts as a different material.
void RequestSelection(PbrMaterialEditorState& state, std::uint64_t hash, const RaziziTexturePackStatus& status) {
    if (state.document && state.document->hash == hash && SamePack(status, *state.document)) return;
    // An image still loading counts as unsaved work even when dirty is not set, since opening
    // another material would lose its result.
    if (state.document && (state.document->dirty || MaterialImagesPending(*state.document))) {
        // The wanted hash is parked here until DrawUnsavedDialog gets an answer; the present draft
        // remains open meanwhile.
        state.pendingSelection = hash;
        state.confirmSelection = true;
        return;
    }
    SelectMaterial(state, hash, status);
}

// True only once the document has been saved, which DrawUnsavedDialog relies on before it leaves
// the draft. The two refusals here put their reason in document.error, shown in the status lines
// and in that dialog.
bool Save(PbrMaterialEditorState& state, const RaziziTexturePackStatus& status) {
    if (!state.document) return false;
    PbrMaterialDocument& document = *state.document;
    // The draft belongs to the pack it was opened from. After the load folder has been switched,
    // saving would write to a pack other than the one the user now sees.
    if (!SamePack(status, document)) {
        document.error = "The texture pack folder changed. Reload or discard this draft before editing the new pack.";
        return false;
    }
    if (status.busy) {
        document.error = "Wait for texture pack indexing before saving";
        return false;
    }
    if (!SaveMaterialDocument(document)) return false;
    // Saving can give images new paths inside the pack, so the fields are filled from the document
    // again. The loop covers only the slots a descriptor refers to; the fields of later slots keep
    // their text.
    for (std::size_t slot = 0; slot < kPbrMaterialDescriptorSlots; ++slot) {
        SetText(state.pathText[slot], PathText(document.images[slot].path));
    }
    state.statusMessage =
        "Material saved. Texture pack reload requested; the renderer keeps the last valid bundle until publication "
        "completes.";
    return true;
}

// Reads the folder once into state.browserEntries. DrawChooser draws from that list on later
// frames, so files added meanwhile appear only when a folder is opened again.
void RefreshBrowser(PbrMaterialEditorState& state, const fs::path& folder) {
    state.browserEntries.clear();
    state.browserError.clear();
    SetText(state.browserFolder, PathText(folder));
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // The error_code forms keep a missing or unreadable folder from throwing. The first error ends
    // the loop; entries found before it stay listed beside the message.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code kind;
        const bool isFolder = entry.is_directory(kind);  // through links
        if (kind) {
            ec = kind;
            break;
        }
        if (!isFolder) {
            std::string extension = entry.path().extension().string();
            // Lowers ASCII letters only, so that ".PNG" and ".Jpg" pass the test below. Other
            // bytes of the extension are not changed.
            for (char& c : extension) {
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            }
            if (extension != ".png" && extension != ".jpg" && extension != ".jpeg" && extension != ".bmp" &&
                extension != ".tga") {
                continue;
            }
        }
        state.browserEntries.push_back(entry);
    }
    if (ec) state.browserError = ec.message();
    // Folders come first, then names in path order: b.png, art/ and a.tga become art/, a.tga,
    // b.png.
    std::stable_sort(state.browserEntries.begin(), state.browserEntries.end(),
                     [](const fs::directory_entry& a, const fs::directory_entry& b) {
                         std::error_code ignored;
                         const bool aFolder = a.is_directory(ignored);
                         const bool bFolder = b.is_directory(ignored);
                         if (aFolder != bFolder) return aFolder;
                         return a.path().filename() < b.path().filename();
                     });
}

// Needs an open document; the callers check for one. It serves both the image tabs and the
// separate ORM channels, which differ only in the slot number.
void DrawImage(PbrMaterialEditorState& state, std::size_t slot) {
    PbrMaterialDocument& document = *state.document;
    PbrMaterialImage& image = document.images[slot];
    // The widget labels are the same for each slot, so the slot's name is pushed to keep their
    // ImGui ids apart. The PopID at the end must be reached on every path, so do not return early
    // in between.
    ImGui::PushID(kImageNames[slot]);
    const bool entered = ImGui::InputText("Image path", state.pathText[slot].data(), state.pathText[slot].size(),
                                          ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::Button("Browse image")) {
        state.browserSlot = static_cast<int>(slot);
        const fs::path typed = PathFromText(state.pathText[slot].data());
        // The browser opens where the typed path lies: "maps/rock.png" starts it in "maps", and an
        // empty field starts it in the pack's root.
        RefreshBrowser(state, typed.empty() ? document.packRoot : typed.parent_path());
    }
    ImGui::SameLine();
    // Enter in the path field does the same as the button. Typing alone changes only the text; the
    // document takes the path here.
    if (ImGui::Button("Load image") || entered) {
        LoadMaterialEditorImage(document, slot, PathFromText(state.pathText[slot].data()));
        // Any image may feed the packed ORM preview, so it is dropped whichever slot was loaded.
        state.ormPreview.reset();
    }
    ImGui::SameLine();
    if (ImGui::Button("Clear image")) {
        // The pending load and both export flags go along with the picture. Otherwise a load under
        // way could fill the slot again after clearing, or a save could still try to export it.
        image.path.clear();
        image.image.reset();
        image.pendingLoad = {};
        image.exportOnSave = image.exportWhenLoaded = false;
        image.error.clear();
        state.pathText[slot][0] = '\0';
        document.dirty = true;
        state.ormPreview.reset();
    }
    if (image.pendingLoad.valid()) ImGui::TextDisabled("Loading image on texture pack worker...");
    if (!image.error.empty()) ImGui::TextWrapped("Image error: %s", image.error.c_str());
    // Both pointers are tested, as an image may be present without its pixels.
    if (image.image && image.image->rgba8) {
        ImGui::Text("%u x %u", image.image->width, image.image->height);
        DrawTexturePixelPreview(*image.image->rgba8, image.image->width, image.image->height, kPreviewWidth,
                                kPreviewHeight);
    } else {
        ImGui::TextDisabled(slot == Index(Slot::BaseColor)
                                ? "Uses the bound native texture or its ordinary pack replacement."
                                : "No image assigned.");
    }
    ImGui::PopID();
}

// changed is the caller's running flag: it is only ever raised here, and the caller turns it into
// document.dirty. Seam edits therefore count like those of the other parameters.
void DrawSeamControls(PbrMaterialDocument& document, Renderer3ds::PicaPbrMaterialParameters& p, bool& changed) {
    if (!ImGui::TreeNode("UV seam softening")) return;
    changed = ImGui::Checkbox("Enable UV seam softening", &p.seamSofteningEnabled) || changed;
    changed = MaterialSlider("Seam strength", p.seamStrength, 0.0f, 1.0f, "%.3f") || changed;
    // The field holds a fraction and the slider a percentage: 0.05 shows as 5.00%, and the range
    // 0.1 to 25 is stored as 0.001 to 0.25. Writing back only after a move keeps rounding from
    // altering a value nobody touched.
    float percent = p.seamWidth * 100.0f;
    if (MaterialSlider("Seam width (% edge)", percent, 0.1f, 25.0f, "%.2f%%")) {
        p.seamWidth = percent * 0.01f;
        changed = true;
    }
    ImGui::TextWrapped(
        "Blends auxiliary maps along connected native UV seams. Width is a percentage of each seam edge, not screen "
        "pixels. Hard edges, open edges and ambiguous connections remain separate. Requires typed affine UVs.");
    using Renderer3ds::PbrSeamChannel;
    static constexpr std::array<std::pair<const char*, PbrSeamChannel>, 6> kFlags{
        {{"Soften normals", PbrSeamChannel::Normal},
         {"Soften occlusion", PbrSeamChannel::Occlusion},
         {"Soften roughness", PbrSeamChannel::Roughness},
         {"Soften metallic", PbrSeamChannel::Metallic},
         {"Soften emission", PbrSeamChannel::Emissive},
         {"Soften height", PbrSeamChannel::Height}}};
    for (const auto& [label, flag] : kFlags) {
        // CheckboxFlags works on an unsigned mask, so the channels pass through a copy. Each box
        // switches its own bit and leaves the other five as they are.
        unsigned channels = p.seamChannels;
        if (ImGui::CheckboxFlags(label, &channels, Renderer3ds::SeamChannelBit(flag))) {
            p.seamChannels = channels;
            changed = true;
        }
    }
    ImGui::TextWrapped(
        "Base color is never blended. Height smoothing affects auxiliary-map parallax only; base-color relief and "
        "native alpha keep their original sampling.");
    if (p.seamSofteningEnabled) {
        const std::string seams = RaziziTexturePackRuntime::Instance().MaterialSeamStatus(document.hash);
        ImGui::TextWrapped("Last native draw: %s", seams.c_str());
    }
    ImGui::TreePop();
}

// Edits go straight into the draft's parameters. changed gathers them and marks the document dirty
// once at the end, so a new control has to feed changed or its edit counts as saved.
void DrawMaterialTab(PbrMaterialEditorState& state) {
    if (!state.document) {
        ImGui::TextWrapped("Select an existing material, or create one from a texture in Create from texture.");
        return;
    }
    PbrMaterialDocument& document = *state.document;
    Renderer3ds::PicaPbrMaterialParameters& p = document.parameters;
    bool changed = false;
    changed = ImGui::ColorEdit3("Base color factor", p.baseColorFactor.data()) || changed;
    SettingsUi::ReportItem("color/Base color factor");
    changed = MaterialSlider("Normal strength", p.normalStrength, 0.0f, 8.0f, "%.2f") || changed;
    // Only the sign of the stored value decides the entry shown; a pick stores exactly 1 or -1.
    int convention = p.normalConvention < 0.0f ? 1 : 0;
    if (ImGui::Combo("Normal convention", &convention, "+Y\0-Y\0")) {
        p.normalConvention = convention == 1 ? -1.0f : 1.0f;
        changed = true;
    }
    changed = MaterialSlider("Occlusion strength", p.occlusionStrength, 0.0f, 1.0f, "%.3f") || changed;
    changed = MaterialSlider("Roughness factor", p.roughnessFactor, 0.0f, 1.0f, "%.3f") || changed;
    changed = MaterialSlider("Metallic factor", p.metallicFactor, 0.0f, 1.0f, "%.3f") || changed;
    changed = MaterialSlider("Glossiness strength", p.glossinessStrength, 0.0f, 2.0f, "%.2fx") || changed;
    changed = MaterialSlider("Minimum roughness", p.minimumRoughness, 0.045f, 1.0f, "%.3f",
                             "Limits only the smoothest areas. Shared by direct GGX lighting and reflection guides.\n0.045 "
                             "preserves the previous minimum.") ||
              changed;
    changed = MaterialSlider("Dielectric reflectance", p.specularLevel, 0.0f, 2.0f, "%.2fx",
                             "Non-metal base reflectance: 1x = 4%%, 2x = 8%%.\n0x removes the base, not grazing Fresnel "
                             "reflection. Metallic response is unchanged.") ||
              changed;
    changed = MaterialSlider("Specular weight", p.specularWeight, 0.0f, 1.0f, "%.3f",
                             "Attenuates the complete specular response, including grazing Fresnel and metals.\nZero removes "
                             "direct highlights and screen-space reflections; diffuse and emission stay unchanged.") ||
              changed;
    changed = MaterialSlider("Screen-space reflection weight", p.screenSpaceReflectionWeight, 0.0f, 2.0f, "%.2fx",
                             "Scales only this material's Hi-Z/SSSR contribution after filtering.\nZero leaves direct "
                             "highlights intact. Multiplied by Specular weight.") ||
              changed;
    changed = MaterialSlider("Height depth (UV)", p.heightDepth, 0.0f, 0.1f, "%.4f",
                             "Authored parallax depth, not a scene multiplier. Zero disables relief.\nRequires a height map; "
                             "geometry, collision and native alpha remain unchanged.") ||
              changed;
    changed = ImGui::DragFloat3("Emissive factor", p.emissiveFactor.data(), 0.01f, 0.0f, 65504.0f, "%.3f",
                                ImGuiSliderFlags_AlwaysClamp) ||
              changed;
    DrawSeamControls(document, p, changed);

    // The list has Automatic in front, so entries are one higher than slots: slot 2 shows as entry
    // 3, and entry 3 is stored as 2 again. Automatic has its own constant and must be tested
    // before adding one.
    int slot = p.textureSlot == Renderer3ds::kAutomaticTextureSlot ? 0 : p.textureSlot + 1;
    // The literal is split on purpose. In one piece, "\0" followed by the digit 1 would be read as
    // the octal escape "\01", and the entry would lose both its separator and its digit.
    if (ImGui::Combo("Native texture slot", &slot, "Automatic\0" "0\0" "1\0" "2\0")) {
        p.textureSlot = slot == 0 ? Renderer3ds::kAutomaticTextureSlot : static_cast<std::uint8_t>(slot - 1);
        changed = true;
    }
    int view = p.materialView;
    if (ImGui::Combo("Material view", &view, "Shaded\0Surface normals\0Roughness\0")) {
        p.materialView = static_cast<std::uint8_t>(view);  // a preview only: not a change of the material
    }
    ImGui::TextDisabled("Material view is a selected-material preview, not saved in JSON.");
    if (ImGui::Button("Reset material parameters")) {
        // This resets the whole structure, so seam settings, texture slot and material view go
        // back to their defaults too. The images belong to the document and stay.
        p = {};
        // Maps still assigned need a factor that lets them through, so metallic and emissive are
        // put to 1 when their images are in use. The separate channel mode counts as having an ORM
        // map even with no packed path.
        if (document.separateOrmChannels || !document.images[Index(Slot::PackedOrm)].path.empty()) {
            p.metallicFactor = 1.0f;
        }
        if (!document.images[Index(Slot::Emissive)].path.empty()) p.emissiveFactor = {1.0f, 1.0f, 1.0f};
        changed = true;
    }
    SettingsUi::ReportItem("button/Reset material parameters");
    // Default parameters are a material still, lit as one: the texture looks as it does without a
    // material only once its descriptor is gone.
    ImGui::SameLine();
    // A new document has not been saved yet, so there is no descriptor to delete.
    ImGui::BeginDisabled(document.isNew);
    if (ImGui::Button("Remove material")) state.confirmRemoval = true;
    ImGui::EndDisabled();
    SettingsUi::ReportItem("button/Remove material");
    if (changed) document.dirty = true;
}

// Run at the first switch to separate channels, so that they start out equal to the packed image:
// occlusion reads R (0), roughness G (1) and metallic B (2) of the same picture. Packing them at
// once gives the same three channels back.
void SeedOrmChannels(PbrMaterialEditorState& state) {
    PbrMaterialDocument& document = *state.document;
    const PbrMaterialImage& packed = document.images[Index(Slot::PackedOrm)];
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const std::size_t slot = Index(Slot::Occlusion) + channel;
        document.images[slot].path = packed.path;
        document.images[slot].image = packed.image;
        // Without a loaded picture all three start at source channel 0, as there is nothing to
        // take G or B from.
        document.ormChannels[channel] = packed.image ? static_cast<std::uint32_t>(channel) : 0u;
        SetText(state.pathText[slot], PathText(packed.path));
    }
    if (packed.path.empty()) document.parameters.metallicFactor = 1.0f;
    // Set once per document, so going to packed input and back does not overwrite the channel
    // images and sources chosen since.
    document.ormChannelsSeeded = true;
}

void DrawOrmTab(PbrMaterialEditorState& state) {
    PbrMaterialDocument& document = *state.document;
    ImGui::TextWrapped(
        "Linear data: R = occlusion, G = roughness, B = metallic. No gamma conversion. Separate images must have "
        "identical dimensions.");
    const bool loading = MaterialImagesPending(document);
    // The input mode is locked during a load because seeding copies the packed slot's path and
    // picture as they are now; a picture arriving later would not reach the three channels.
    ImGui::BeginDisabled(loading);
    int input = document.separateOrmChannels ? 1 : 0;
    if (ImGui::Combo("ORM input", &input, "Packed ORM image\0Separate channels\0")) {
        document.separateOrmChannels = input == 1;
        document.dirty = true;
        state.ormPreview.reset();
        if (document.separateOrmChannels && !document.ormChannelsSeeded) SeedOrmChannels(state);
    }
    ImGui::EndDisabled();
    if (!document.separateOrmChannels) {
        DrawImage(state, Index(Slot::PackedOrm));
        return;
    }
    if (ImGui::BeginTabBar("##OrmChannels")) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            const std::size_t slot = Index(Slot::Occlusion) + channel;
            // BeginTabItem is true only for the open tab, so the others draw nothing. EndTabItem
            // must be called only after a true result, hence the continue.
            if (!ImGui::BeginTabItem(kImageNames[slot])) continue;
            int source = static_cast<int>(document.ormChannels[channel]);
            if (ImGui::Combo("Source channel", &source, "R\0G\0B\0A\0")) {
                document.ormChannels[channel] = static_cast<std::uint32_t>(source);
                document.dirty = true;
                state.ormPreview.reset();
            }
            if (MaterialSlider("Constant without image", document.ormConstants[channel], 0.0f, 1.0f, "%.3f")) {
                document.dirty = true;
                state.ormPreview.reset();
            }
            DrawImage(state, slot);
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    // Asked again instead of using loading from above, because DrawImage may have started a load
    // in between.
    ImGui::BeginDisabled(MaterialImagesPending(document));
    if (ImGui::Button("Preview packed ORM")) {
        try {
            // PackMaterialOrm reports failure by throwing. The message goes to document.error,
            // which the status lines above the tabs show from the next frame on.
            state.ormPreview = PackMaterialOrm(document);
            document.error.clear();
        } catch (const std::exception& failure) {
            document.error = failure.what();
        }
    }
    ImGui::EndDisabled();
    if (state.ormPreview) {
        DrawTexturePixelPreview(*state.ormPreview->rgba8, state.ormPreview->width, state.ormPreview->height,
                                kPreviewWidth, kPreviewHeight);
    }
    ImGui::TextWrapped("Save material exports one packed ORM PNG and references it from the descriptor.");
}

void DrawImagesTab(PbrMaterialEditorState& state) {
    if (!state.document) {
        ImGui::TextDisabled("Select a material first.");
        return;
    }
    ImGui::TextWrapped(
        "Imports are copied into this pack as PNG files when saved. Map edits apply after Save material and "
        "asynchronous reload. Numeric parameters preview live on the selected existing material.");
    if (!ImGui::BeginTabBar("##MaterialImageSlots", ImGuiTabBarFlags_FittingPolicyScroll)) return;
    // The order here is that of the tabs, not of the slot numbers. Occlusion, roughness and
    // metallic are left out because the ORM tab shows them when separate channels are chosen.
    for (Slot slot : {Slot::BaseColor, Slot::Normal, Slot::PackedOrm, Slot::Emissive, Slot::Height}) {
        const bool orm = slot == Slot::PackedOrm;
        if (!ImGui::BeginTabItem(orm ? "ORM" : kImageNames[Index(slot)])) continue;
        if (orm) {
            DrawOrmTab(state);
        } else {
            DrawImage(state, Index(slot));
        }
        ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
}

void DrawCreateTab(PbrMaterialEditorState& state, const RaziziTexturePackStatus& status) {
    const std::vector<TextureCatalogEntry> catalog = TextureCatalogRuntime::Instance().Snapshot();
    std::vector<TextureCatalogTag> tags;
    for (const TextureCatalogEntry& entry : catalog) {
        // Hashes are compared only within the scheme the pack uses now. An entry hashed the other
        // way could not be matched to the pack's materials.
        if (!entry.hasRaziziHash || entry.raziziHashIsNew != status.useNewHash) continue;
        const bool known = std::any_of(state.materials.begin(), state.materials.end(),
                                       [&](const auto& material) { return material.hash == entry.raziziHash; });
        // Marks textures that already have a material. The tag carries the catalog's own hash and
        // size, while the material was looked up by the Razizi hash.
        if (known) tags.push_back({entry.hash, entry.width, entry.height, "PBR"});
    }
    const TextureCatalogViewerResult selected = DrawTextureCatalogViewer(state.catalogSelection, tags, 12);
    // The texture must be hashed in the pack's current scheme, and the pack must have a folder and
    // be done indexing; before that the material list could miss one that exists.
    const bool ready = selected.selection && selected.selection->hasRaziziHash &&
                       selected.selection->raziziHashIsNew == status.useNewHash && !status.busy &&
                       !status.loadFolder.empty();
    ImGui::BeginDisabled(!ready);
    // selected.selection is read without a test here: a disabled button never returns true, and
    // ready includes that a selection exists.
    if (ImGui::Button("Create / edit selected texture")) RequestSelection(state, selected.selection->raziziHash, status);
    ImGui::EndDisabled();
    SettingsUi::ReportItem("button/Create / edit selected texture", ready ? "enabled" : "disabled");
    if (ready) {
        const std::string line = "Razizi material hash: " + Hex16(selected.selection->raziziHash);
        ImGui::TextUnformatted(line.c_str());
        SettingsUi::ReportItem("status/material identity", line);
    } else {
        const char* line =
            "Waiting for the native texture's pack identity. Render the texture after the current pack has finished "
            "indexing.";
        ImGui::TextWrapped("%s", line);
        SettingsUi::ReportItem("status/material identity", line);
    }
}

// A saved material shows only on draws that ask for it; say so while none in view does.
void DrawMaterialUse(const PbrMaterialEditorState& state, const RaziziTexturePackStatus& status, bool pbrLighting) {
    // Stays silent in cases that have a reason of their own for nothing showing: no saved
    // material, indexing under way, custom textures off or no PBR lighting. What is left is a
    // saved material that no draw has asked for.
    if (!state.document || state.document->isNew || status.busy || !status.loadCustomTextures || !pbrLighting) return;
    const std::uint64_t hash = state.document->hash;
    const bool indexed = std::any_of(state.materials.begin(), state.materials.end(),
                                     [hash](const auto& entry) { return entry.hash == hash; });
    // A hash missing from the list is not reported as unused, since the pack does not hold it yet.
    if (!indexed || RaziziTexturePackRuntime::Instance().MaterialAsked(hash)) return;
    const std::string line = "No draw shows material " + Hex16(hash) +
                             ": a material shows on the lit 3D scene's draws that combine its texture into their "
                             "colour, and no such draw of this texture has been drawn under this pack. It is kept "
                             "and shows once one is.";
    ImGui::TextWrapped("%s", line.c_str());
    SettingsUi::ReportItem("status/material use", line);
}

void DrawUnsavedDialog(PbrMaterialEditorState& state, const RaziziTexturePackStatus& status) {
    if (!state.confirmSelection) return;
    constexpr const char* kDialog = "Unsaved material changes";
    // The flag, not ImGui, decides whether the dialog is up. If the popup gets closed some other
    // way while confirmSelection is set, it is opened again on the next frame.
    if (!ImGui::IsPopupOpen(kDialog)) ImGui::OpenPopup(kDialog);
    if (!ImGui::BeginPopupModal(kDialog, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextWrapped("Save or discard this material before selecting another one.");
    if (state.document && !state.document->error.empty()) ImGui::TextWrapped("%s", state.document->error.c_str());
    bool select = false;
    // A failed save leaves select false, so the dialog stays with the draft intact, and the line
    // above shows the reason on the next frame.
    if (ImGui::Button("Save and select")) select = Save(state, status);
    ImGui::SameLine();
    if (ImGui::Button("Discard and select")) select = true;
    ImGui::SameLine();
    if (ImGui::Button("Keep editing")) {
        state.confirmSelection = false;
        ImGui::CloseCurrentPopup();
    }
    if (select) {
        // The flag is cleared before opening, so a material that cannot be opened does not bring
        // the question back. The old draft then stays, with the failure in the status message.
        state.confirmSelection = false;
        SelectMaterial(state, state.pendingSelection, status);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Deletes the open material's descriptor and has the pack indexed again: its texture then draws as it
// does without a material. The images it imported stay in the pack's material-images folder.
void RemoveMaterial(PbrMaterialEditorState& state) {
    PbrMaterialDocument& document = *state.document;
    std::error_code failed;
    // remove gives false without an error when the file does not exist, so both results are
    // tested. In either failure the draft stays open and the pack is not reloaded.
    const bool removed = fs::remove(document.descriptorPath, failed);
    if (failed || !removed) {
        // Gone already (deleted or renamed by hand): the pack indexed again says what holds the material.
        document.error = "Cannot remove " + PathText(document.descriptorPath) + ": " +
                         (failed ? failed.message() : "the file is no longer there; Refresh material list reads the pack again");
        return;
    }
    // Taken before the reset on the next line, which ends the life of the object document refers
    // to. Nothing below may use that reference.
    const std::string hash = Hex16(document.hash);
    state.document.reset();
    state.ormPreview.reset();
    for (std::array<char, kMaterialEditorTextBytes>& text : state.pathText) text[0] = '\0';
    // The preview still holds the removed material's parameters. It is withdrawn before the reload
    // so that the renderer is not left with parameters for a material that is gone.
    RaziziTexturePackRuntime::Instance().SetMaterialPreview(std::nullopt);
    RaziziTexturePackRuntime::Instance().Reload();
    state.statusMessage = "Material " + hash +
                          " removed: its texture shows as it does without a material once the pack is indexed again.";
}

void DrawRemovalDialog(PbrMaterialEditorState& state) {
    if (!state.confirmRemoval) return;
    // The document can be gone while the question is pending; the text below reads its hash and
    // path, so the request is dropped.
    if (!state.document) {
        state.confirmRemoval = false;
        return;
    }
    constexpr const char* kDialog = "Remove material";
    if (!ImGui::IsPopupOpen(kDialog)) ImGui::OpenPopup(kDialog);
    if (!ImGui::BeginPopupModal(kDialog, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // An auto-sized window has no width of its own to wrap at, so the limit is given in font
    // sizes: 468 pixels at size 13.
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 36.0f);
    ImGui::TextWrapped("Remove material %s? Its descriptor %s is deleted, and its texture shows as it does without "
                       "a material. The images it imported stay in the pack.",
                       Hex16(state.document->hash).c_str(), PathText(state.document->descriptorPath).c_str());
    ImGui::PopTextWrapPos();
    bool answered = false;
    if (ImGui::Button("Remove")) {
        // On success this empties state.document, so nothing after it in this dialog may read the
        // draft. The dialog closes on failure too, and the error appears in the status lines.
        RemoveMaterial(state);
        answered = true;
    }
    SettingsUi::ReportItem("button/Remove");
    ImGui::SameLine();
    if (ImGui::Button("Keep material")) answered = true;
    SettingsUi::ReportItem("button/Keep material");
    if (answered) {
        state.confirmRemoval = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void DrawChooser(PbrMaterialEditorState& state) {
    // browserSlot is both the open flag and the target: -1 means closed, any other value the slot
    // that receives the file.
    if (state.browserSlot < 0) return;
    constexpr const char* kDialog = "Choose material image";
    if (!ImGui::IsPopupOpen(kDialog)) ImGui::OpenPopup(kDialog);
    ImGui::SetNextWindowSize(ImVec2(720.0f, 520.0f), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal(kDialog, nullptr, ImGuiWindowFlags_NoSavedSettings)) return;
    const std::size_t slot = static_cast<std::size_t>(state.browserSlot) % kPbrMaterialImageSlots;
    ImGui::Text("Import %s (PNG, JPEG, BMP or TGA)", kImageNames[slot]);
    const bool entered = ImGui::InputText("Folder", state.browserFolder.data(), state.browserFolder.size(),
                                          ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    // Picks are only noted here and carried out after the list is drawn. RefreshBrowser clears
    // browserEntries, which would break the loop still running over it.
    std::optional<fs::path> next;
    if (ImGui::Button("Open folder") || entered) next = PathFromText(state.browserFolder.data());
    if (ImGui::Button("Parent folder")) next = PathFromText(state.browserFolder.data()).parent_path();
    if (!state.browserError.empty()) ImGui::TextWrapped("Folder error: %s", state.browserError.c_str());
    std::optional<fs::path> chosen;
    // The negative height leaves 40 pixels below the list for the cancel button.
    ImGui::BeginChild("##MaterialFiles", ImVec2(0.0f, -40.0f), true);
    for (const fs::directory_entry& entry : state.browserEntries) {
        std::error_code ec;
        const bool isFolder = entry.is_directory(ec);
        if (ec) continue;
        const std::string name = PathText(entry.path().filename());
        if (ImGui::Selectable(isFolder ? ("[Folder] " + name).c_str() : name.c_str())) {
            (isFolder ? next : chosen) = entry.path();
        }
    }
    ImGui::EndChild();
    // A chosen file takes the same way as the Load image button, and wins over a change of folder
    // in the same frame. Setting browserSlot to -1 keeps the dialog from opening again.
    if (chosen && state.document) {
        SetText(state.pathText[slot], PathText(*chosen));
        LoadMaterialEditorImage(*state.document, slot, *chosen);
        state.ormPreview.reset();
        state.browserSlot = -1;
        ImGui::CloseCurrentPopup();
    } else if (next) {
        RefreshBrowser(state, *next);
    }
    if (ImGui::Button("Cancel file selection")) {
        state.browserSlot = -1;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Either PBR model counts. The answer decides only what the window tells the user; editing and
// saving work without it.
bool PbrLighting() {
    const SurfaceLightingMode lighting =
        GraphicsSettingsRuntime::Instance().SnapshotForRendering().Settings.Effects.SurfaceLighting;
    return lighting == SurfaceLightingMode::PerPixelPBR || lighting == SurfaceLightingMode::NativePBR;
}

}  // namespace

void SetMaterialEditorText(std::array<char, kMaterialEditorTextBytes>& buffer, std::string_view text) {
    // Never inside a UTF-8 sequence: back off over continuation bytes.
    std::size_t length = std::min(text.size(), buffer.size() - 1);
    // text[length] is the first byte left out; if it is a continuation byte, the cut lies inside a
    // character. With room for 4 bytes, "abc" and a three-byte character are first cut at 4, then
    // moved back to 3, leaving "abc".
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u) {
        --length;
    }
    std::memcpy(buffer.data(), text.data(), length);
    buffer[length] = '\0';
}

void DrawPbrMaterialEditor(PbrMaterialEditorState& state) {
    RaziziTexturePackRuntime& runtime = RaziziTexturePackRuntime::Instance();
    // One snapshot serves the whole frame, so all parts judge the same folder, hash scheme and
    // busy state even if the pack worker moves on meanwhile.
    const RaziziTexturePackStatus status = runtime.Snapshot();
    // The list is fetched only when the pack's generation has moved, not on each frame.
    if (status.generation != state.materialsGeneration) {
        state.materials = runtime.MaterialCatalog();
        state.materialsGeneration = status.generation;
    }
    const std::string folder = PathText(status.loadFolder);
    ImGui::TextWrapped("Pack: %s", folder.c_str());
    ImGui::TextDisabled("Pack folder and loading are set in Advanced > Texture packs.");
    const bool pbrLighting = PbrLighting();
    if (!status.loadCustomTextures || !pbrLighting) {
        ImGui::TextWrapped(
            "Editing remains available. To render these materials, enable Load custom textures and a PBR lighting "
            "model. Native/F2 bypasses material previews.");
    }

    const std::string current = state.document ? Hex16(state.document->hash) : "Select a PBR material";
    if (ImGui::BeginCombo("Existing PBR material", current.c_str())) {
        std::optional<std::uint64_t> chosen;
        for (const auto& entry : state.materials) {
            const bool selected = state.document && state.document->hash == entry.hash;
            if (ImGui::Selectable(Hex16(entry.hash).c_str(), selected)) chosen = entry.hash;
        }
        ImGui::EndCombo();
        if (chosen) RequestSelection(state, *chosen, status);
    }
    if (ImGui::Button("Refresh material list")) runtime.Reload();
    SettingsUi::ReportItem("button/Refresh material list");
    if (state.document) {
        // Finished loads are taken in before the test below, so the save button is enabled in the
        // same frame as the last image arrives.
        PollMaterialEditorImages(*state.document);
        ImGui::SameLine();
        ImGui::BeginDisabled(MaterialImagesPending(*state.document));
        if (ImGui::Button("Save material")) (void)Save(state, status);
        ImGui::EndDisabled();
        SettingsUi::ReportItem("button/Save material");
        ImGui::SameLine();
        // Opens the same material again without a question, as the label already says that edits
        // go. The hash is passed by value, so it outlives the document being replaced.
        if (ImGui::Button("Discard changes / reload")) SelectMaterial(state, state.document->hash, status);
    }

    // What comes and goes with the document, its saves and the pack's indexing stands in a band of its
    // own, so that the tabs below stay where the player clicks them: opening a material, a first change
    // and a save move none of them.
    SettingsUi::BeginStatusBand("##MaterialEditorLines", 4);
    if (state.document && !state.document->error.empty()) {
        ImGui::TextWrapped("Material error: %s", state.document->error.c_str());
        SettingsUi::ReportItem("status/material error", state.document->error);
    }
    if (!state.statusMessage.empty()) {
        ImGui::TextWrapped("%s", state.statusMessage.c_str());
        SettingsUi::ReportItem("status/material editor", state.statusMessage);
    }
    if (state.document && state.document->dirty) {
        ImGui::TextWrapped(
            "Unsaved material changes. Save to keep them; selecting another material requires confirmation.");
    }
    if (state.document && state.document->isNew) {
        ImGui::TextDisabled("New material: save once to publish its first renderable bundle.");
    }
    DrawMaterialUse(state, status, pbrLighting);
    if (status.busy) ImGui::TextDisabled("Indexing material descriptors...");
    std::error_code absent;
    // The error is ignored on purpose: a folder that cannot be examined is treated like one that
    // does not exist.
    if (!status.loadFolder.empty() && !fs::is_directory(status.loadFolder, absent)) {
        ImGui::TextWrapped("The pack folder does not exist yet: Save material makes it.");
        SettingsUi::ReportItem("status/material pack folder");
    }
    if (!status.lastError.empty()) ImGui::TextWrapped("Pack error: %s", status.lastError.c_str());
    if (state.document) {
        ImGui::TextWrapped("JSON: %s", PathText(state.document->descriptorPath).c_str());
    } else {
        ImGui::TextDisabled("No material open: choose one above, or make one in Create from texture.");
    }
    SettingsUi::EndStatusBand();

    if (ImGui::BeginTabBar("##MaterialEditorSections", ImGuiTabBarFlags_FittingPolicyScroll)) {
        // The result is kept so that the tab is reported whether it is open or not, and directly
        // after it was drawn, before its contents add further items.
        const bool material = ImGui::BeginTabItem("Material");
        SettingsUi::ReportItem("tab/Material");
        if (material) {
            DrawMaterialTab(state);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Images")) {
            DrawImagesTab(state);
            ImGui::EndTabItem();
        }
        const bool create = ImGui::BeginTabItem("Create from texture");
        SettingsUi::ReportItem("tab/Create from texture");
        if (create) {
            DrawCreateTab(state, status);
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }

    if (state.document) {
        const std::string invalid = ValidateMaterialParameters(state.document->parameters);
        // Parameters that fail validation are not sent, so the renderer keeps the last preview it
        // was given until they are valid again. After a change of pack folder nothing is sent
        // either, as the hash belongs to the old pack.
        if (!invalid.empty()) {
            ImGui::TextWrapped("Parameter error: %s", invalid.c_str());
        } else if (SamePack(status, *state.document)) {
            runtime.SetMaterialPreview(RaziziMaterialParameterPreview{state.document->hash, state.document->parameters});
        }
    }
    // Drawn after the tabs, so a flag set by a button above gets its dialog in the same frame,
    // whichever tab is open. Each of them checks for the document itself, because the one before
    // may have replaced or removed it.
    DrawUnsavedDialog(state, status);
    DrawRemovalDialog(state);
    DrawChooser(state);
}

}  // namespace Fast::Tavro

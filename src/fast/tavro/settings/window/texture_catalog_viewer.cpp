/*
 * Draws the shared texture picker and returns the entry it ends the frame with. Each call takes a
 * fresh catalogue snapshot, sorts it by the mode kept in the selection state, resolves the current
 * selection against it, and then lets the popup or the step buttons replace that selection. The
 * preview comes last, so it shows a texture picked earlier in the same frame. The caller's state
 * object carries the sort mode, the selection and the open popup's list from one frame to the
 * next.
 */
#include "fast/tavro/settings/window/texture_catalog_viewer.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <vector>

#include <imgui.h>

#include "fast/tavro/grass/grass_texture_source_cache.h"

namespace Fast::Tavro {

namespace {

// Texts are cut to this many characters.
constexpr std::size_t kTextCapacity = 224;

// The position of a name is the numeric value of its TextureCatalogSortMode, because the combo
// index is cast straight to the enum. A new mode also needs the literal 3 and 4 in
// DrawTextureCatalogViewer raised.
constexpr const char* kSortModes[] = {"Most observed", "Largest first", "Hash", "Assigned first"};

// A zero width or height in the tag matches any size on that axis: a 64 x 0 tag covers a 64 x 32
// entry but not a 32 x 64 one. The format takes no part.
bool TagApplies(const TextureCatalogTag& tag, const TextureCatalogEntry& entry) {
    return tag.hash == entry.hash && (tag.width == 0 || tag.width == entry.width) &&
           (tag.height == 0 || tag.height == entry.height);
}

// One hash can be listed with several sizes or formats, so all of these fields go into the ImGui
// ID. PushID takes an int, hence the 64-bit hash goes in as two halves.
void PushEntryIds(const TextureCatalogEntry& entry) {
    ImGui::PushID(static_cast<int>(entry.hash >> 32));
    ImGui::PushID(static_cast<int>(entry.hash & 0xffffffffu));
    ImGui::PushID(entry.width);
    ImGui::PushID(entry.height);
    ImGui::PushID(entry.format);
}

// The count must equal the number of pushes in PushEntryIds, or ImGui's ID stack is left
// unbalanced.
void PopEntryIds() {
    for (int i = 0; i < 5; ++i) ImGui::PopID();
}

}  // namespace

// Labels keep the order of the tags: GRASS, WATER, GRASS gives "GRASS+WATER". The list of used
// labels points into the caller's tags, which stay in place during the call.
std::string TagsForHash(std::span<const TextureCatalogTag> tags, const TextureCatalogEntry& entry) {
    std::vector<const std::string*> used;
    std::string text;
    for (const TextureCatalogTag& tag : tags) {
        if (tag.label.empty() || !TagApplies(tag, entry)) continue;
        if (std::any_of(used.begin(), used.end(), [&](const std::string* label) { return *label == tag.label; })) {
            continue;
        }
        if (!text.empty()) text += '+';
        text += tag.label;
        used.push_back(&tag.label);
    }
    return text.empty() ? std::string("UNASSIGNED") : text;
}

// Samples one texel per cell without filtering, so a large image costs at most 3136 rectangles a
// frame however many pixels it has.
void DrawTexturePixelPreview(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                             float maxWidth, float maxHeight) {
    // In 64 bits: a 65535 x 65535 texture's byte count does not fit 32.
    if (width == 0 || height == 0 || rgba.size() < std::uint64_t{width} * std::uint64_t{height} * 4u) {
        ImGui::TextDisabled("Texture preview is waiting for decoded RGBA pixels.");
        return;
    }
    // The smaller ratio makes both sides fit, and it may exceed 1: a 16 x 16 image in a 260 x 190
    // area is scaled by 11.875 to 190 x 190.
    const float scale = std::min(maxWidth / static_cast<float>(width), maxHeight / static_cast<float>(height));
    // A very flat image would shrink below a pixel, and ImGui asserts on an invisible button with
    // a zero side, so each side is at least 1.
    const ImVec2 box(std::max(1.0f, static_cast<float>(width) * scale),
                     std::max(1.0f, static_cast<float>(height) * scale));
    // Read before the button, which moves the cursor past the box.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##shared_texture_catalog_preview", box);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const std::uint32_t cols = std::min<std::uint32_t>(width, 56);
    const std::uint32_t rows = std::min<std::uint32_t>(height, 56);
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint64_t texelRow = std::uint64_t{r} * height / rows;
        for (std::uint32_t c = 0; c < cols; ++c) {
            // For a width of 128 and 56 columns, column 1 reads texel 2 and column 55 reads texel
            // 125. The result stays below the width because c stays below cols.
            const std::uint64_t texelCol = std::uint64_t{c} * width / cols;
            const std::size_t at = static_cast<std::size_t>((texelRow * width + texelCol) * 4u);
            // Red goes in the lowest byte, as in ImGui's default packed colour layout.
            const ImU32 color = ImU32{rgba[at]} | ImU32{rgba[at + 1]} << 8 | ImU32{rgba[at + 2]} << 16 |
                                ImU32{rgba[at + 3]} << 24;
            const ImVec2 min(origin.x + static_cast<float>(c) * box.x / static_cast<float>(cols),
                             origin.y + static_cast<float>(r) * box.y / static_cast<float>(rows));
            // Computed with the same formula as the next cell's left and top edges, so
            // neighbouring cells meet without a gap.
            const ImVec2 max(origin.x + static_cast<float>(c + 1) * box.x / static_cast<float>(cols),
                             origin.y + static_cast<float>(r + 1) * box.y / static_cast<float>(rows));
            draw->AddRectFilled(min, max, color, 0.0f);
        }
    }
    draw->AddRect(origin, ImVec2(origin.x + box.x, origin.y + box.y), 0xA0FFFFFFu, 0.0f, 0, 1.0f);
}

TextureCatalogViewerResult DrawTextureCatalogViewer(TextureCatalogSelectionState& state,
                                                    std::span<const TextureCatalogTag> tags,
                                                    std::uint64_t visibleRows) {
    TextureCatalogViewerResult result;
    // Distinct hashes of the tags, whatever their sizes or labels. The count shown as assigned can
    // therefore include textures that were not observed.
    std::vector<std::uint64_t> assigned;
    assigned.reserve(tags.size());
    for (const TextureCatalogTag& tag : tags) {
        if (std::find(assigned.begin(), assigned.end(), tag.hash) == assigned.end()) assigned.push_back(tag.hash);
    }
    // The sort mode is read before the combo below can change it, so a newly chosen order appears
    // in the next frame.
    const std::vector<TextureCatalogEntry> entries =
        SortTextureCatalogEntries(TextureCatalogRuntime::Instance().Snapshot(), state.sortMode, assigned);
    result.selection = ResolveTextureCatalogSelection(state, entries, assigned);

    ImGui::Text("Observed textures: %zu | assigned: %zu", entries.size(), assigned.size());
    ImGui::TextDisabled("Select a texture, then configure it in the current feature.");
    int sortMode = static_cast<int>(state.sortMode);
    // A stored value outside the names is displayed as the first one; the state itself is written
    // only when the user picks.
    if (sortMode < 0 || sortMode > 3) sortMode = 0;
    if (ImGui::Combo("Order texture catalog by", &sortMode, kSortModes, 4)) {
        state.sortMode = static_cast<TextureCatalogSortMode>(sortMode);
    }

    char text[kTextCapacity];
    if (result.selection) {
        const TextureCatalogEntry& selected = *result.selection;
        std::snprintf(text, sizeof(text), "%016llX | %ux%u | fmt %u", static_cast<unsigned long long>(selected.hash),
                      unsigned{selected.width}, unsigned{selected.height}, unsigned{selected.format});
    } else {
        std::snprintf(text, sizeof(text), "%s", "No observed texture");
    }
    const std::uint64_t rows = std::clamp<std::uint64_t>(visibleRows, 1, 32);
    const float maxHeight = ImGui::GetTextLineHeightWithSpacing() * static_cast<float>(rows) +
                            ImGui::GetStyle().WindowPadding.y * 2.0f;
    // Applies to the next window begun, which is the combo's popup, so it has to stay ahead of
    // BeginCombo with no other window between.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, maxHeight));
    if (ImGui::BeginCombo("Texture catalog selection", text)) {
        // The open list keeps the order and content it had when it opened.
        if (ImGui::IsWindowAppearing()) state.popupEntries = entries;
        const std::vector<TextureCatalogEntry>& listed = state.popupEntries;
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(listed.size()));
        // The clipper skips rows out of view. Forcing the selected row in, before the first Step,
        // lets SetItemDefaultFocus reach it even when it lies far down the list.
        for (std::size_t i = 0; i < listed.size(); ++i) {
            if (IsTextureCatalogEntrySelected(state, listed[i])) {
                clipper.ForceDisplayRangeByIndices(static_cast<int>(i), static_cast<int>(i) + 1);
                break;
            }
        }
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const TextureCatalogEntry& entry = listed[static_cast<std::size_t>(row)];
                const std::string tagText = TagsForHash(tags, entry);
                char line[kTextCapacity];
                std::snprintf(line, sizeof(line), "[%-20s] %016llX | %ux%u | fmt %u | seen %llu", tagText.c_str(),
                              static_cast<unsigned long long>(entry.hash), unsigned{entry.width},
                              unsigned{entry.height}, unsigned{entry.format},
                              static_cast<unsigned long long>(entry.observations));
                // ImGui takes the ID from "###" onwards, so a growing "seen" count does not change
                // the row's identity. The suffix is added after snprintf has cut the text, so a
                // long tag list cannot push it out.
                const std::string label = std::string(line) + "###catalog_entry";
                PushEntryIds(entry);
                const bool selected = IsTextureCatalogEntrySelected(state, entry);
                if (ImGui::Selectable(label.c_str(), selected)) {
                    SelectTextureCatalogEntry(state, entry);
                    result.selection = entry;
                    result.changed = true;
                }
                if (selected) ImGui::SetItemDefaultFocus();
                PopEntryIds();
            }
        }
        ImGui::EndCombo();
    } else {
        // Drops the frozen list while the popup is closed; the next opening copies the current
        // entries again.
        state.popupEntries.clear();
    }

    if (!entries.empty()) {
        if (ImGui::Button("Previous texture")) {
            // Steps through this frame's sorted entries, not the list frozen for the popup.
            result.selection = MoveTextureCatalogSelection(state, entries, -1);
            result.changed = result.selection.has_value();
        }
        ImGui::SameLine();
        if (ImGui::Button("Next texture")) {
            result.selection = MoveTextureCatalogSelection(state, entries, 1);
            result.changed = result.selection.has_value();
        }
    }

    if (result.selection) {
        const TextureCatalogEntry& selected = *result.selection;
        ImGui::Text("Selected %016llX | %ux%u | %s", static_cast<unsigned long long>(selected.hash),
                    unsigned{selected.width}, unsigned{selected.height}, TagsForHash(tags, selected).c_str());
        // The preview button has a fixed label, so the hash is pushed to give each texture its own
        // ID.
        ImGui::PushID(static_cast<int>(selected.hash >> 32));
        ImGui::PushID(static_cast<int>(selected.hash & 0xffffffffu));
        // The lookup uses the hash alone, so the image size is taken from the preview rather than
        // from the selected entry.
        const GrassTexturePreview preview = GrassTextureSourceCache::Instance().AcquirePreview(selected.hash);
        DrawTexturePixelPreview(preview.rgba8, preview.width, preview.height, 260.0f, 190.0f);
        ImGui::PopID();
        ImGui::PopID();
    } else {
        ImGui::TextDisabled("No texture has been observed in the current scene.");
    }
    return result;
}

}  // namespace Fast::Tavro

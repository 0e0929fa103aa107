/*
 * Edits one grass placement rule through ImGui widgets that write straight into it, and OR-s their
 * results into a single flag telling the caller whether anything changed. The scalar mask comes
 * from the texture source cache by the target's hash and the rule's channel, once for the status
 * line and once more for the preview after the channel combo has run. The preview turns drags and
 * right clicks into active rectangles before it evaluates its cells, so an edit is visible in the
 * same frame. The numeric rows drawn after it work on that same list.
 */
#include "fast/tavro/settings/window/grass_texture_rule_controls.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fast/tavro/settings/window/grass_settings_panel_rules.h"
#include "vorn/window/gui/ImGuiCompat.h"

namespace Fast::Tavro {

namespace {

constexpr ImU32 kRectangleColor = IM_COL32(255, 200, 40, 255);
// Bound by reference when the cache returns a null pointer, so the code below can read a mask
// without testing the pointer again.
const GrassScalarMask kNoMask{};

// The item index is the enum's numeric value, so the labels must follow the enum's order from 0. A
// value outside the list shows as item 0, but the field keeps it until the combo reports a pick.
template <typename Enum>
bool EnumCombo(const char* label, Enum& value, const char* const* items, int count) {
    int item = static_cast<int>(value);
    if (item < 0 || item >= count) item = 0;
    if (!ImGui::Combo(label, &item, items, count)) return false;
    value = static_cast<Enum>(item);
    return true;
}

ImVec2 PreviewPoint(const ImVec2& origin, const ImVec2& size, float u, float v) {
    return ImVec2(origin.x + u * size.x, origin.y + v * size.y);
}

bool DrawRectangleRows(GrassPlacementRule& rule) {
    bool changed = false;
    Vorn::ImGuiCompat::SeparatorText("Active rectangles");
    if (rule.ActiveRects.empty()) {
        ImGui::TextDisabled("None: the whole mask applies. Drag on the preview to add one.");
    } else {
        ImGui::TextDisabled("Only inside them the mask applies; elsewhere it is 0 (right-click removes).");
    }
    for (std::size_t i = 0; i < rule.ActiveRects.size(); ++i) {
        GrassMaskRect& rect = rule.ActiveRects[i];
        // The rows reuse the same labels, so the index keeps their ImGui IDs apart.
        ImGui::PushID(static_cast<int>(i));
        // AlwaysClamp holds typed values within 0..1 as well as dragged ones. With |= the widget
        // call runs even when `changed` is already true, so no row goes undrawn.
        changed |= ImGui::DragFloatRange2("U", &rect.MinU, &rect.MaxU, 0.002f, 0.0f, 1.0f, "%.3f", "%.3f",
                                          ImGuiSliderFlags_AlwaysClamp);
        changed |= ImGui::DragFloatRange2("V", &rect.MinV, &rect.MaxV, 0.002f, 0.0f, 1.0f, "%.3f", "%.3f",
                                          ImGuiSliderFlags_AlwaysClamp);
        const bool remove = ImGui::SmallButton("Remove rectangle");
        ImGui::PopID();
        // Removal waits for PopID to keep the ID stack balanced. Erasing shifts the later
        // rectangles and invalidates `rect`, so the loop stops; their rows are drawn again next
        // frame.
        if (remove) {
            rule.ActiveRects.erase(rule.ActiveRects.begin() + static_cast<std::ptrdiff_t>(i));
            changed = true;
            break;
        }
    }
    if (rule.ActiveRects.size() < kMaximumGrassMaskRects && ImGui::Button("Add rectangle")) {
        rule.ActiveRects.push_back({0.25f, 0.25f, 0.75f, 0.75f});
        changed = true;
    }
    if (!rule.ActiveRects.empty()) {
        if (rule.ActiveRects.size() < kMaximumGrassMaskRects) ImGui::SameLine();
        if (ImGui::Button("Clear rectangles")) {
            rule.ActiveRects.clear();
            changed = true;
        }
    }
    return changed;
}

}  // namespace

bool DrawMaskPreview(const GrassScalarMask& mask, GrassPlacementRule& rule, float previewStrength) {
    // Leaving here keeps a mask with a zero side or too few bytes away from the measuring and
    // sampling below.
    if (!GrassScalarMaskReadable(mask)) {
        ImGui::TextDisabled("Mask preview unavailable");
        return false;
    }
    const GrassMaskPreviewExtent extent =
        MeasureGrassMaskPreview(ImGui::GetContentRegionAvail().x, mask.width, mask.height);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 size(extent.width, extent.height);
    // Reserves the preview's area and captures the mouse, so a drag draws a rectangle rather than
    // moving the window. Both buttons are named because the default accepts only the left one.
    ImGui::InvisibleButton("##GrassMaskPreview", size,
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    const ImGuiIO& io = ImGui::GetIO();
    // With the origin at x = 100 and a width of 320, a mouse at x = 260 maps to 0.5. Clamping lets
    // a drag that ends outside the preview stop at its edge.
    const auto map = [&](const ImVec2& point) {
        return MapGrassMaskPreviewPoint(point.x, point.y, origin.x, origin.y, size.x, size.y);
    };
    const bool room = rule.ActiveRects.size() < kMaximumGrassMaskRects;
    bool changed = false;

    std::optional<std::array<std::array<float, 2>, 2>> dragged;
    // Feeds only the outline drawn at the end; the rule stays untouched until the button is
    // released.
    if (ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left) &&
        ImGui::IsMouseDragging(ImGuiMouseButton_Left, 2.0f) && room) {
        dragged = std::array{map(io.MouseClickedPos[ImGuiMouseButton_Left]), map(io.MousePos)};
    }
    // MouseClickedPos still holds the press position in the release frame. The left-button test
    // matters because a right press activates the item too. A plain click also arrives here, but
    // its span is too small to add a rectangle.
    if (ImGui::IsItemDeactivated() && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && room) {
        changed |= AppendDraggedGrassMaskRect(rule, map(io.MouseClickedPos[ImGuiMouseButton_Left]), map(io.MousePos));
    }
    if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !rule.ActiveRects.empty()) {
        changed |= RemoveGrassMaskRectAt(rule, map(io.MousePos));
    }

    const std::vector<float> levels =
        EvaluateGrassMaskPreviewCells(mask, rule, previewStrength, extent.columns, extent.rows);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const float cellWidth = size.x / static_cast<float>(extent.columns);
    const float cellHeight = size.y / static_cast<float>(extent.rows);
    for (std::uint32_t r = 0; r < extent.rows; ++r) {
        for (std::uint32_t c = 0; c < extent.columns; ++c) {
            // Clamped for the grey colour only; the statistics line gets the levels as evaluated.
            // With 64 columns, row 2, column 3 reads element 131.
            const float level = std::clamp(levels[std::size_t{r} * extent.columns + c], 0.0f, 1.0f);
            const ImVec2 from(origin.x + static_cast<float>(c) * cellWidth,
                              origin.y + static_cast<float>(r) * cellHeight);
            draw.AddRectFilled(from, ImVec2(from.x + cellWidth, from.y + cellHeight),
                               ImGui::ColorConvertFloat4ToU32(ImVec4(level, level, level, 1.0f)));
        }
    }
    draw.AddRect(origin, ImVec2(origin.x + size.x, origin.y + size.y), ImGui::GetColorU32(ImGuiCol_Border));
    for (const GrassMaskRect& rect : rule.ActiveRects) {
        draw.AddRect(PreviewPoint(origin, size, rect.MinU, rect.MinV), PreviewPoint(origin, size, rect.MaxU, rect.MaxV),
                     kRectangleColor, 0.0f, 0, 1.5f);
    }
    if (dragged) {
        // A drag may run up or to the left, so the corners are sorted: from (0.8, 0.2) to (0.3,
        // 0.6) outlines (0.3, 0.2) to (0.8, 0.6).
        const auto& [a, b] = *dragged;
        draw.AddRect(PreviewPoint(origin, size, std::min(a[0], b[0]), std::min(a[1], b[1])),
                     PreviewPoint(origin, size, std::max(a[0], b[0]), std::max(a[1], b[1])), kRectangleColor, 0.0f, 0,
                     2.0f);
    }
    ImGui::TextDisabled("%s", DescribeGrassMaskPreview(SummariseGrassMaskPreview(levels)).c_str());
    return changed;
}

bool DrawGrassTextureRuleControls(GrassPlacementRule& rule, bool showSurfaceFiltering, float previewStrength) {
    static constexpr const char* kChannels[] = {"Red", "Green", "Blue", "Alpha", "Luminance"};
    static constexpr const char* kWraps[] = {"Material", "Clamp", "Repeat", "Mirror"};
    const GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
    bool changed = false;

    {
        // The shared pointer keeps the mask alive while `shown` refers to it.
        const std::shared_ptr<const GrassScalarMask> mask =
            cache.AcquireMaskShared(rule.Target.Rgba8Hash, rule.Channel);
        const GrassScalarMask& shown = mask != nullptr ? *mask : kNoMask;
        ImGui::Text("Grass mask: %s (%ux%u)", GrassScalarMaskReadable(shown) ? "ready" : "waiting",
                    static_cast<unsigned>(shown.width), static_cast<unsigned>(shown.height));
    }
    if (const std::optional<std::array<float, 3>> average = cache.AcquireAverageColor(rule.Target.Rgba8Hash)) {
        ImGui::ColorButton("Texture average", ImVec4((*average)[0], (*average)[1], (*average)[2], 1.0f),
                           ImGuiColorEditFlags_NoTooltip, ImVec2(20.0f, 20.0f));
        ImGui::SameLine();
        ImGui::TextDisabled("alpha-weighted average RGB %.3f, %.3f, %.3f", static_cast<double>((*average)[0]),
                            static_cast<double>((*average)[1]), static_cast<double>((*average)[2]));
    }

    Vorn::ImGuiCompat::SeparatorText("Texture mask");
    changed |= EnumCombo("Sample channel", rule.Channel, kChannels, 5);
    changed |= EnumCombo("UV wrap", rule.Wrap, kWraps, 4);
    changed |= ImGui::Checkbox("Invert mask", &rule.Invert);
    // The two input sliders bound each other: with white at 0.600, black slides up to 0.599. The
    // output pair is not coupled, so output black may lie above output white.
    changed |= ImGui::SliderFloat("Input black", &rule.InputBlack, 0.0f, rule.InputWhite - 0.001f, "%.3f");
    changed |= ImGui::SliderFloat("Input white", &rule.InputWhite, rule.InputBlack + 0.001f, 1.0f, "%.3f");
    changed |= ImGui::SliderFloat("Response exponent", &rule.ResponseExponent, 0.05f, 8.0f, "%.2f",
                                  ImGuiSliderFlags_Logarithmic);
    changed |= ImGui::SliderFloat("Output black", &rule.OutputBlack, 0.0f, 1.0f, "%.3f");
    changed |= ImGui::SliderFloat("Output white", &rule.OutputWhite, 0.0f, 1.0f, "%.3f");

    // Fetched again: the channel may just have changed.
    {
        const std::shared_ptr<const GrassScalarMask> mask =
            cache.AcquireMaskShared(rule.Target.Rgba8Hash, rule.Channel);
        changed |= DrawMaskPreview(mask != nullptr ? *mask : kNoMask, rule, previewStrength);
    }
    changed |= DrawRectangleRows(rule);

    // When the section is hidden, the rule keeps its slope and offset values.
    if (showSurfaceFiltering) {
        Vorn::ImGuiCompat::SeparatorText("Surface filtering");
        changed |= ImGui::SliderFloat("Maximum surface slope", &rule.MaximumSlopeDegrees, 0.0f, 90.0f, "%.0f deg");
        changed |= ImGui::SliderFloat("Surface offset", &rule.NormalOffset, -10.0f, 10.0f, "%.2f");
    }
    return changed;
}

}  // namespace Fast::Tavro

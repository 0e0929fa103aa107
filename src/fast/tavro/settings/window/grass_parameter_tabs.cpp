/*
 * Draws the parameter tabs of the grass settings as ImGui widgets bound directly to the caller's
 * record, so an edit is in the record as soon as its widget returns. Each tab collects the
 * widgets' results with |=, which, unlike ||, does not skip a later widget, and returns whether
 * anything was edited; applying and storing are left to the caller. Where one value limits
 * another, the limiting one is drawn first, so that the second widget already gets this frame's
 * bound.
 */
#include "fast/tavro/settings/window/grass_parameter_tabs.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>

#include "fast/tavro/grass/grass_interaction_bridge.h"
#include "fast/tavro/settings/window/grass_settings_panel_rules.h"
#include "vorn/window/gui/ImGuiCompat.h"
#include "vorn/window/gui/Tooltip.h"

namespace Fast::Tavro {

namespace {

constexpr ImGuiSliderFlags kLog = ImGuiSliderFlags_Logarithmic;
// The draw distance and the density falloff beside it are edited over one range.
constexpr float kGrassDistanceSliderMinimum = 100.0f;
// Also the upper limit for the value that the falloff takes over when it stops following the draw
// distance.
constexpr float kGrassDistanceSliderMaximum = 50000.0f;

bool Slider(const char* label, float& value, float minimum, float maximum, const char* format,
            ImGuiSliderFlags flags = 0) {
    return ImGui::SliderFloat(label, &value, minimum, maximum, format, flags);
}

// On the logarithmic scale equal travel means equal ratio: halfway between 100 and 50000 lies
// about 2236, not 25050, which leaves room for fine steps at short distances.
bool GrassDistanceSlider(const char* label, float& value, const char* format) {
    return Slider(label, value, kGrassDistanceSliderMinimum, kGrassDistanceSliderMaximum, format, kLog);
}

// The value goes through a 32-bit integer and back into the field's own width.
template <typename Field>
bool IntSlider(const char* label, Field& field, int minimum, int maximum, ImGuiSliderFlags flags = 0) {
    int value = static_cast<int>(field);
    if (!ImGui::SliderInt(label, &value, minimum, maximum, "%d", flags)) return false;
    // ImGui lets a value be typed into a slider, past its limits unless clamping is asked for. A
    // typed -5 becomes 0 here instead of wrapping around in an unsigned field.
    field = static_cast<Field>(std::max(value, 0));
    return true;
}

// SliderFloat2 needs two adjacent floats, so the fields are copied into an array and written back
// only after an edit. The ends are not put in order here; callers that need a minimum and a
// maximum do that themselves.
bool RangeSlider(const char* label, float& first, float& second, float minimum, float maximum, const char* format) {
    float values[2] = {first, second};
    if (!ImGui::SliderFloat2(label, values, minimum, maximum, format)) return false;
    first = values[0];
    second = values[1];
    return true;
}

}  // namespace

bool DrawGrassGenerationTab(InteractiveGrassSettings& grass) {
    GrassGenerationSettings& generation = grass.Generation;
    bool changed = false;
    Vorn::ImGuiCompat::SeparatorText("Coverage");
    changed |= Slider("Blades per square metre", generation.InstancesPerSquareMeter, 0.0f, 4096.0f, "%.1f", kLog);
    changed |= Slider("Minimum spacing", generation.MinimumSpacing, 0.0f, 100.0f, "%.2f");
    Vorn::ImGuiCompat::SeparatorText("Distribution");
    changed |= Slider("Position randomness", generation.IndividualRandomness, 0.0f, 1.0f, "%.2f");
    changed |= Slider("Cluster strength", generation.ClusterStrength, 0.0f, 1.0f, "%.2f");
    // Tested after the strength slider, so the two controls below grey out in the frame in which
    // the strength reaches 0. Their values are kept.
    ImGui::BeginDisabled(generation.ClusterStrength <= 0.0f);
    changed |= Slider("Cluster scale", generation.ClusterScale, 10.0f, 3000.0f, "%.0f world units", kLog);
    changed |= Slider("Cluster coverage", generation.ClusterCoverage, 0.01f, 1.0f, "%.2f");
    ImGui::EndDisabled();
    // ImGui writes 32 bits through this pointer, so Seed has to be an unsigned integer of exactly
    // that width.
    changed |= ImGui::InputScalar("Distribution seed", ImGuiDataType_U32, &generation.Seed);
    Vorn::ImGuiCompat::SeparatorText("Blade geometry");
    if (RangeSlider("Blade height range", generation.BladeHeightMin, generation.BladeHeightMax, 0.01f, 200.0f,
                    "%.2f")) {
        // The two handles move independently, so the minimum can be dragged to 60 beside a maximum
        // of 40; the pair is ordered before the tab returns.
        OrderGrassRange(generation.BladeHeightMin, generation.BladeHeightMax);
        changed = true;
    }
    if (RangeSlider("Blade width range", generation.BladeWidthMin, generation.BladeWidthMax, 0.01f, 50.0f, "%.2f")) {
        OrderGrassRange(generation.BladeWidthMin, generation.BladeWidthMax);
        changed = true;
    }
    return changed;
}

bool DrawGrassAppearanceTab(InteractiveGrassSettings& grass) {
    GrassAppearanceSettings& appearance = grass.Appearance;
    bool changed = false;
    changed |= ImGui::ColorEdit3("Root color", appearance.RootColor.data());
    changed |= ImGui::ColorEdit3("Tip color", appearance.TipColor.data());
    changed |= Slider("Texture color blend", appearance.TextureColorInfluence, 0.0f, 1.0f, "%.2f");
    // Root and tip are two separate brightnesses, not a minimum and a maximum, so they are not
    // ordered: a root of 2 with a tip of 1 stays as set.
    changed |= RangeSlider("Texture brightness range", appearance.TextureRootBrightness,
                           appearance.TextureTipBrightness, 0.0f, 4.0f, "%.2f");
    changed |= Slider("Master height scale", appearance.HeightScale, 0.05f, 8.0f, "%.2fx", kLog);
    Vorn::ImGuiCompat::SeparatorText("Blade shape");
    changed |= Slider("Curvature", appearance.BladeCurvature, 0.0f, 2.0f, "%.2f");
    changed |= Slider("Tip droop", appearance.BladeDroop, 0.0f, 0.95f, "%.2f");
    changed |= Slider("Shape irregularity", appearance.ShapeVariation, 0.0f, 1.0f, "%.2f");
    changed |= Slider("Blade twist", appearance.BladeTwistDegrees, 0.0f, 180.0f, "%.0f deg");
    changed |= ImGui::Checkbox("Receive native lighting", &appearance.ReceiveLighting);
    changed |= ImGui::Checkbox("Receive native fog", &appearance.ReceiveFog);
    Vorn::ImGuiCompat::SeparatorText("Nearby toon rim");
    changed |= ImGui::Checkbox("Enable nearby rim", &appearance.ToonRimEnabled);
    ImGui::BeginDisabled(!appearance.ToonRimEnabled);
    // The record holds hundredths of a metre: a stored 2500 is shown as 25.00. The division goes
    // into a local, and the field is written only after an edit, so merely drawing cannot shift it
    // by rounding.
    float start = appearance.ToonRimFadeStart / 100.0f;
    if (ImGui::DragFloat("Rim fade start (m)", &start, 0.1f, 0.0f, 1000.0f, "%.2f", ImGuiSliderFlags_AlwaysClamp)) {
        SetGrassRimFadeStartMetres(appearance, start);
        changed = true;
    }
    float end = appearance.ToonRimFadeEnd / 100.0f;
    // The end begins 0.01 m above the start: with a start of 25 m it can go down to 25.01. Its
    // limit of 1000.01 lies the same step above the start's limit, so a valid range remains even
    // with the start at 1000. AlwaysClamp holds typed values to this as well.
    if (ImGui::DragFloat("Rim fade end (m)", &end, 0.1f, appearance.ToonRimFadeStart / 100.0f + 0.01f, 1000.01f,
                         "%.2f", ImGuiSliderFlags_AlwaysClamp)) {
        appearance.ToonRimFadeEnd = end * 100.0f;
        changed = true;
    }
    ImGui::EndDisabled();
    return changed;
}

bool DrawGrassPerformanceTab(InteractiveGrassSettings& grass) {
    GrassBudgetSettings& budget = grass.Budget;
    GrassPerformanceSettings& performance = grass.Performance;
    bool changed = false;
    changed |= IntSlider("Visible blade budget", budget.MaxInstancesPerRoom, 1000, 500000, kLog);
    changed |= GrassDistanceSlider("Draw distance", budget.DrawDistance, "%.0f world units");
    changed |= Slider("Final fade range", performance.DrawFadeFraction, 0.0f, 1.0f, "%.2f draw distance");
    Vorn::ImGuiCompat::SeparatorText("Density by distance");
    // A falloff of 0 follows the draw distance: the slider shows that distance and stays still, so that
    // no drag turns "follow" into a value of its own; the box switches between the two.
    bool followsDrawDistance = !(performance.LodReferenceDistance > 0.0f);
    // The negated comparison above counts a negative or NaN distance as following, just like 0.
    if (ImGui::Checkbox("Falloff follows draw distance", &followsDrawDistance)) {
        // Unticking the box starts from the current draw distance, limited to the slider's range:
        // 3000 stays 3000, 80 becomes 100 and 60000 becomes 50000. The result is above 0, so the
        // box stays unticked on the next frame.
        performance.LodReferenceDistance =
            followsDrawDistance
                ? 0.0f
                : std::clamp(budget.DrawDistance, kGrassDistanceSliderMinimum, kGrassDistanceSliderMaximum);
        changed = true;
    }
    if (followsDrawDistance) {
        // A copy, so the greyed slider has no way to write to the draw distance; its result is
        // ignored for the same reason.
        float drawDistance = budget.DrawDistance;
        ImGui::BeginDisabled();
        GrassDistanceSlider("Density falloff distance", drawDistance, "%.0f world units (draw distance)");
        ImGui::EndDisabled();
    } else {
        changed |=
            GrassDistanceSlider("Density falloff distance", performance.LodReferenceDistance, "%.0f world units");
    }
    changed |= Slider("Density reduction start", performance.LodStartFraction, 0.0f, 1.0f, "%.2f falloff distance");
    changed |= Slider("Density at falloff end", performance.FarDensity, 0.01f, 1.0f, "%.2f");
    changed |= Slider("Density fade softness", performance.DensityFadeFraction, 0.0f, 1.0f, "%.2f");
    Vorn::ImGuiCompat::SeparatorText("Distant tufts");
    changed |= ImGui::Checkbox("Distant tufts", &performance.FarTuftsEnabled);
    // The lower limit is the reduction start edited above: with a start of 0.4 this slider runs
    // from 0.4 to 1.
    changed |= Slider("Distant LOD starts", performance.LodEndFraction, performance.LodStartFraction, 1.0f,
                      "%.2f falloff distance");
    changed |= Slider("LOD transition range", performance.TuftTransitionFraction, 0.0f, 1.0f, "%.2f falloff distance");
    // Switching the tufts off only hides these controls; their values stay in the record and
    // return with the box.
    if (performance.FarTuftsEnabled) {
        changed |= Slider("Distant tuft quantity", performance.FarTuftDensity, 0.1f, 4.0f, "%.2fx");
        changed |= Slider("Distant tuft spread", performance.FarTuftSpread, 0.25f, 4.0f, "%.2fx");
        changed |= IntSlider("Blades per distant tuft", performance.FarTuftBladeCount, 2, 9);
    }
    Vorn::ImGuiCompat::SeparatorText("Segments by distance");
    int near = grass.Appearance.BladeSegments;
    if (ImGui::SliderInt("Near blade segments", &near, 1, 12, "%d")) {
        // The setter gets the whole record, not just the field, and runs before the far slider
        // below reads BladeSegments as its limit.
        SetGrassNearBladeSegments(grass, near);
        changed = true;
    }
    // Far blades can have at most as many segments as near ones: 6 near allows 1 to 6 far. The
    // inner max keeps the upper limit at 1 or more even if the record holds 0.
    changed |= IntSlider("Far blade segments", performance.FarBladeSegments, 1,
                         std::max<int>(1, grass.Appearance.BladeSegments));
    changed |= Slider("Segment reduction begins", performance.SegmentLodStartDistance, 0.0f, 10000.0f,
                      "%.0f world units");
    // Kept in order every frame; the raise alone is no edit.
    RaiseGrassSegmentLodEnd(performance);
    // Runs from the start distance upward, for example from 4000 to 10000, which is why the end is
    // raised before this slider is drawn.
    changed |= Slider("Minimum segments reached", performance.SegmentLodEndDistance,
                      performance.SegmentLodStartDistance, 10000.0f, "%.0f world units");
    changed |= Slider("Segment transition spread", performance.SegmentLodSoftness, 0.0f, 1.0f, "%.2f");
    Vorn::ImGuiCompat::SeparatorText("Visibility");
    changed |= ImGui::Checkbox("Frustum culling", &performance.FrustumCulling);
    changed |= Slider("Spatial batch size", performance.CullingClusterSize, 25.0f, 1500.0f, "%.0f world units", kLog);
    // Done once at the end for all widgets above, so drawing the tab without an edit keeps the
    // chosen quality.
    if (changed) grass.Quality = GrassQuality::Custom;
    return changed;
}

bool DrawGrassWindTab(InteractiveGrassSettings& grass) {
    GrassWindSettings& wind = grass.Wind;
    bool changed = false;
    changed |= Slider("Direction", wind.DirectionDegrees, 0.0f, 360.0f, "%.0f deg");
    changed |= Slider("Strength", wind.Strength, 0.0f, 4.0f, "%.2f");
    changed |= Slider("Speed", wind.Speed, 0.0f, 10.0f, "%.2f");
    changed |= Slider("Spatial scale", wind.SpatialScale, 0.01f, 20.0f, "%.2f", kLog);
    changed |= Slider("Gust strength", wind.GustStrength, 0.0f, 4.0f, "%.2f");
    changed |= Slider("Gust frequency", wind.GustFrequency, 0.01f, 4.0f, "%.2f Hz", kLog);
    changed |= Slider("Turbulence", wind.Turbulence, 0.0f, 2.0f, "%.2f");
    changed |= Slider("Per-blade variation", wind.Randomness, 0.0f, 1.0f, "%.2f");
    // This one edits the interaction record, not the wind record, although it is shown here; the
    // interaction tab has no control for it.
    changed |= Slider("Maximum bend", grass.JorvInteraction.MaximumBend, 0.05f, 2.0f, "%.2f blade heights");
    return changed;
}

bool DrawGrassInteractionTab(InteractiveGrassSettings& grass) {
    static constexpr const char* kResolutions[] = {"32 x 32", "64 x 64", "128 x 128", "256 x 256"};
    GrassInteractionSettings& interaction = grass.JorvInteraction;
    bool changed = false;
    ImGui::Text("Active actor colliders: %zu", GrassInteractionBridge::Instance().LatestActors().size());
    changed |= Slider("Push strength", interaction.CollisionPush, 0.0f, 4.0f, "%.2f");
    changed |= Slider("Velocity response", interaction.VelocityResponse, 0.0f, 3.0f, "%.2f");
    // The tooltip attaches to the item drawn last, so it has to stay directly below the velocity
    // slider.
    Vorn::ItemTooltip("Extra bend of the trail a moving actor leaves; it recovers like the rest of the trail.");
    changed |= Slider("Collider radius", interaction.ColliderRadiusMultiplier, 0.1f, 5.0f, "%.2fx");
    changed |= Slider("Collider height", interaction.ColliderHeightMultiplier, 0.1f, 5.0f, "%.2fx");
    changed |= Slider("Recovery time", interaction.RecoverySeconds, 0.05f, 10.0f, "%.2f s");
    changed |= Slider("Damping", interaction.Damping, 0.1f, 4.0f, "%.2f");
    changed |= Slider("Field radius", interaction.FieldRadius, 100.0f, 2500.0f, "%.0f world units", kLog);
    // The combo works with positions in kResolutions, 0 to 3, while the record holds a resolution,
    // so the value is converted on the way in and back after a pick. The order of the list, its
    // count of 4 and both conversions have to agree.
    int item = GrassFieldResolutionItem(interaction.FieldResolution);
    if (ImGui::Combo("Field resolution", &item, kResolutions, 4)) {
        interaction.FieldResolution = GrassFieldResolutionOfItem(item);
        changed = true;
    }
    changed |= Slider("Vertical floor tolerance", interaction.VerticalMargin, 0.0f, 300.0f, "%.0f world units");
    return changed;
}

}  // namespace Fast::Tavro

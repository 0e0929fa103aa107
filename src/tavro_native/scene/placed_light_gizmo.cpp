/*
 * Turns a list of placed lights into one set of coloured line segments. Each light is first
 * resolved into its renderer form, and its outline is drawn from the resolved position, axes and
 * reach, tinted with the authored colour. The chosen light also gets move axes and turn circles,
 * appended after all the outlines. Everything goes through a small builder that holds a reference
 * to the set being filled, so the set must outlive it.
 */
#include "tavro_native/scene/placed_light_gizmo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tavro_native/scene/scene_environment_resolution.h"

namespace TavroNativeGame {
namespace {

using Fast::Renderer3ds::PicaPlacedLightKind;
using Fast::Tavro::WorldDebugLine;
using Fast::Tavro::WorldDebugLineSet;
using Vec = std::array<float, 3>;
using GizmoColor = std::array<float, 4>;

constexpr GizmoColor kAxisX{1.0f, 0.3f, 0.3f, 1.0f};
constexpr GizmoColor kAxisY{0.35f, 1.0f, 0.35f, 1.0f};
constexpr GizmoColor kAxisZ{0.4f, 0.6f, 1.0f, 1.0f};
constexpr GizmoColor kPitch{1.0f, 0.6f, 0.15f, 1.0f};
constexpr GizmoColor kRoll{0.3f, 1.0f, 1.0f, 1.0f};
constexpr GizmoColor kBeam{1.0f, 1.0f, 0.6f, 1.0f};

// Axis lines reach across any scene.
constexpr float kAxisReach = 20000.0f;
// One segment spans 360 / 64 = 5.625 degrees. Each circle adds this many lines to the set, so the
// value trades smoothness against line count.
constexpr int kCircleLines = 64;

Vec Add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Scale(const Vec& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec Cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Length(const Vec& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
// Takes the colour by value, so the caller's alpha stays as it was. Factors multiply: an outline
// at 0.55 faded by 0.7 ends at 0.385.
GizmoColor Faded(GizmoColor color, float factor) {
    color[3] *= factor;
    return color;
}

// Unit vector, or `fallback` when `v` is too short to give a direction.
Vec Normalised(const Vec& v, const Vec& fallback) {
    const float length = Length(v);
    return length <= 1e-6f ? fallback : Scale(v, 1.0f / length);
}

// Unit vector across the light. A resolved width axis too short to normalise is replaced by one
// built from the forward direction. Crossing with Y fails when forward is nearly vertical, because
// the product shrinks to zero, so X is used from 0.9 upward: forward (0, -1, 0) crossed with X
// gives (0, 0, 1).
Vec WidthAxis(const Fast::Renderer3ds::PicaPlacedLight& resolved, const Vec& forward) {
    const float length = Length(resolved.widthAxisWorld);
    if (length > 1e-6f) return Scale(resolved.widthAxisWorld, 1.0f / length);
    const Vec side = std::fabs(forward[1]) < 0.9f ? Cross(forward, Vec{0.0f, 1.0f, 0.0f})
                                                  : Cross(forward, Vec{1.0f, 0.0f, 0.0f});
    return Normalised(side, Vec{1.0f, 0.0f, 0.0f});
}

// Appends to one set.
class Builder {
public:
    explicit Builder(WorldDebugLineSet& set) : set_(set) {}

    void Line(const Vec& from, const Vec& to, const GizmoColor& color) {
        set_.lines.push_back(WorldDebugLine{from, to, color});
    }

    // u and v must be perpendicular unit vectors, otherwise the result is an ellipse. The loop
    // starts at 1 because the point at angle zero is already in previous, and it runs through 64
    // so that the last segment closes the ring.
    void Circle(const Vec& center, const Vec& u, const Vec& v, float radius, const GizmoColor& color) {
        Vec previous = Add(center, Scale(u, radius));
        for (int i = 1; i <= kCircleLines; ++i) {
            const float theta = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / kCircleLines;
            const Vec point = Add(center, Scale(Add(Scale(u, std::cos(theta)), Scale(v, std::sin(theta))), radius));
            Line(previous, point, color);
            previous = point;
        }
    }

    // d must be a unit vector, since both the shaft and the head are measured along it. The head
    // is four barbs from the tip back to points around the shaft: with length 10 and headSize 2
    // they end 8 along the shaft and 0.8 to each side.
    void Arrow(const Vec& origin, const Vec& d, float length, float headSize, const GizmoColor& color) {
        const Vec tip = Add(origin, Scale(d, length));
        Line(origin, tip, color);
        // The helper must not be parallel to d, or the cross product gives no sideways direction.
        const Vec helper = std::fabs(d[1]) < 0.9f ? Vec{0.0f, 1.0f, 0.0f} : Vec{1.0f, 0.0f, 0.0f};
        const Vec a = Normalised(Cross(d, helper), Vec{1.0f, 0.0f, 0.0f});
        const Vec b = Cross(d, a);
        const Vec base = Sub(tip, Scale(d, headSize));
        const float spread = 0.4f * headSize;
        Line(tip, Add(base, Scale(a, spread)), color);
        Line(tip, Sub(base, Scale(a, spread)), color);
        Line(tip, Add(base, Scale(b, spread)), color);
        Line(tip, Sub(base, Scale(b, spread)), color);
    }

    void Axis(const Vec& center, const Vec& direction, const GizmoColor& color) {
        Line(Sub(center, Scale(direction, kAxisReach)), Add(center, Scale(direction, kAxisReach)), color);
    }

private:
    WorldDebugLineSet& set_;
};

// Size that grows with the distance to the eye, so that markers look equally large on screen. At
// 500 units it is 40; nearer than 12.5 units the floor of 1 takes over.
float ApparentSize(const Vec& position, const Vec& eye) { return std::max(1.0f, 0.08f * Length(Sub(position, eye))); }

void DrawShape(Builder& builder, const PlacedLight& light, bool selected, const Vec& eye) {
    const Fast::Renderer3ds::PicaPlacedLight r = ResolvePlacedLight(light, light.id);
    const Vec& p = r.positionWorld;
    const float size = ApparentSize(p, eye);
    const float largest = std::max({light.color[0], light.color[1], light.color[2]});
    GizmoColor color{1.0f, 1.0f, 1.0f, 1.0f};
    // Dividing by the largest channel keeps the hue but shows a dark light at full strength: (0.2,
    // 0.1, 0.05) becomes (1, 0.5, 0.25). A black light keeps the white set above, which also
    // avoids dividing by zero.
    if (largest > 0.001f) color = {light.color[0] / largest, light.color[1] / largest, light.color[2] / largest, 1.0f};
    // Selection wins over visibility, so a hidden light that is selected is still drawn fully
    // opaque.
    color[3] = selected ? 1.0f : light.visible ? 0.55f : 0.3f;

    const Vec f = Normalised(r.emissionAxisWorld, Vec{0.0f, -1.0f, 0.0f});
    const Vec s = WidthAxis(r, f);
    const Vec t = Cross(f, s);
    const float reach = std::max(1.0f, r.reach);

    // A sun is shown by five parallel arrows, one in the middle and four around it. It returns
    // before the centre cross and the reach-based shapes.
    if (r.kind == PicaPlacedLightKind::Sun) {
        builder.Arrow(p, f, 2.5f * size, 0.5f * size, color);
        const GizmoColor faded = Faded(color, 0.7f);
        for (const Vec& offset : {Scale(s, 0.6f * size), Scale(s, -0.6f * size), Scale(t, 0.6f * size),
                                  Scale(t, -0.6f * size)}) {
            builder.Arrow(Add(p, offset), f, 2.5f * size, 0.4f * size, faded);
        }
        return;
    }
    // The small centre cross scales with eye distance, unlike the shapes below, which use the
    // light's reach or extents in world units.
    for (const Vec& axis : {Vec{1.0f, 0.0f, 0.0f}, Vec{0.0f, 1.0f, 0.0f}, Vec{0.0f, 0.0f, 1.0f}}) {
        builder.Line(Sub(p, Scale(axis, 0.3f * size)), Add(p, Scale(axis, 0.3f * size)), color);
    }
    const Vec x{1.0f, 0.0f, 0.0f}, y{0.0f, 1.0f, 0.0f}, z{0.0f, 0.0f, 1.0f};
    switch (r.kind) {
        case PicaPlacedLightKind::Omni:
        case PicaPlacedLightKind::Point:
            builder.Circle(p, x, y, reach, color);
            builder.Circle(p, y, z, reach, color);
            builder.Circle(p, x, z, reach, color);
            return;
        case PicaPlacedLightKind::Spot: {
            // The ring lies on the sphere of radius reach around the light, so each ray is exactly
            // reach long. With a half angle of 30 degrees and a reach of 100, its centre is 86.6
            // along the beam and its radius 50. The clamp keeps acos from returning NaN when
            // rounding pushes a cosine past 1.
            const auto cone = [&](float cosine, const GizmoColor& c, bool rays) {
                const float a = std::acos(std::clamp(cosine, -1.0f, 1.0f));
                const Vec center = Add(p, Scale(f, std::cos(a) * reach));
                const float radius = std::sin(a) * reach;
                builder.Circle(center, s, t, radius, c);
                if (!rays) return;
                for (int i = 0; i < 8; ++i) {
                    const float theta = static_cast<float>(i) * std::numbers::pi_v<float> / 4.0f;
                    builder.Line(p, Add(center, Add(Scale(s, radius * std::cos(theta)), Scale(t, radius * std::sin(theta)))), c);
                }
            };
            cone(r.cosBeamHalfAngle, color, true);
            // A larger cosine means a narrower angle. The inner ring is drawn only when it is
            // measurably narrower than the beam, since otherwise the two rings would coincide.
            if (r.cosCoreHalfAngle > r.cosBeamHalfAngle + 0.0001f) cone(r.cosCoreHalfAngle, Faded(color, 0.5f), false);
            return;
        }
        case PicaPlacedLightKind::Rectangle: {
            const float hw = r.halfExtents[0], hh = r.halfExtents[1];
            // The corners run around the rectangle in order, so a-b-c-d-a is the outline, while
            // a-c and b-d are the diagonals.
            const Vec a = Sub(Sub(p, Scale(s, hw)), Scale(t, hh));
            const Vec b = Sub(Add(p, Scale(s, hw)), Scale(t, hh));
            const Vec c = Add(Add(p, Scale(s, hw)), Scale(t, hh));
            const Vec d = Add(Sub(p, Scale(s, hw)), Scale(t, hh));
            builder.Line(a, b, color);
            builder.Line(b, c, color);
            builder.Line(c, d, color);
            builder.Line(d, a, color);
            builder.Line(a, c, Faded(color, 0.4f));
            builder.Line(b, d, Faded(color, 0.4f));
            break;
        }
        case PicaPlacedLightKind::Disc:
            builder.Circle(p, s, t, r.halfExtents[0], color);
            break;
        case PicaPlacedLightKind::Sun:
            return;
    }
    // The rectangle and disc cases break out of the switch to reach this point, while the other
    // cases return. The arrow shows the emitting side, and a two-sided surface gets a second one
    // facing backwards.
    const GizmoColor faded = Faded(color, 0.7f);
    builder.Arrow(p, f, reach, 0.5f * size, faded);
    if (r.twoSided) builder.Arrow(p, Scale(f, -1.0f), reach, 0.5f * size, faded);
}

// Picks the handles by kind. A sun gets no X or Z move axis but can be turned; omni and point
// lights get the three move axes and stop there, as they have no direction to turn.
void DrawHandles(Builder& builder, const PlacedLight& light, const Vec& eye) {
    const Fast::Renderer3ds::PicaPlacedLight r = ResolvePlacedLight(light, light.id);
    const Vec& p = r.positionWorld;
    const Vec f = Normalised(r.emissionAxisWorld, Vec{0.0f, -1.0f, 0.0f});
    const float size = ApparentSize(p, eye);
    const bool sun = r.kind == PicaPlacedLightKind::Sun;
    const bool spot = r.kind == PicaPlacedLightKind::Spot;
    const bool surface = r.kind == PicaPlacedLightKind::Rectangle || r.kind == PicaPlacedLightKind::Disc;
    if (sun) {
        builder.Axis(p, Vec{0.0f, 1.0f, 0.0f}, kAxisY);
    } else {
        builder.Axis(p, Vec{1.0f, 0.0f, 0.0f}, kAxisX);
        builder.Axis(p, Vec{0.0f, 1.0f, 0.0f}, kAxisY);
        builder.Axis(p, Vec{0.0f, 0.0f, 1.0f}, kAxisZ);
        if (!spot && !surface) return;
    }
    const float yaw = light.rotation[0] * std::numbers::pi_v<float> / 180.0f;
    builder.Circle(p, Vec{1.0f, 0.0f, 0.0f}, Vec{0.0f, 0.0f, 1.0f}, size, kAxisY);
    // The pitch axis is horizontal and at right angles to the yaw heading, so it turns with the
    // light. At yaw 0 it is +X, and at yaw 90 it is -Z. The circle below lies in the vertical
    // plane through the heading.
    builder.Axis(p, Vec{std::cos(yaw), 0.0f, -std::sin(yaw)}, kPitch);
    builder.Circle(p, Vec{-std::sin(yaw), 0.0f, -std::cos(yaw)}, Vec{0.0f, 1.0f, 0.0f}, size, kPitch);
    if (surface) {
        builder.Axis(p, f, kRoll);
        const Vec u = WidthAxis(r, f);
        // Drawn at 1.2 times the size so that the roll circle does not merge with the yaw and
        // pitch circles.
        builder.Circle(p, u, Cross(f, u), 1.2f * size, kRoll);
    }
    if (sun || spot) builder.Line(p, Add(p, Scale(f, kAxisReach)), kBeam);
}

}  // namespace

Fast::Tavro::WorldDebugLineSet BuildPlacedLightGizmo(const std::vector<PlacedLight>& lights, std::uint32_t selectedId,
                                                     const std::array<float, 3>& eye) {
    WorldDebugLineSet set;
    set.width = 2.0f;
    set.hiddenOpacity = 0.35f;
    // Must come before the fallback to front(), which is undefined on an empty vector.
    if (lights.empty()) return set;
    const auto named = std::find_if(lights.begin(), lights.end(),
                                    [selectedId](const PlacedLight& light) { return light.id == selectedId; });
    const PlacedLight& selected = named != lights.end() ? *named : lights.front();
    Builder builder(set);
    // Selection is compared by address, so exactly one light is highlighted even when ids repeat.
    // The loop must therefore iterate by reference: a copy would never match.
    for (const PlacedLight& light : lights) DrawShape(builder, light, &light == &selected, eye);
    DrawHandles(builder, selected, eye);
    return set;
}

}  // namespace TavroNativeGame

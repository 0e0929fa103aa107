#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fast/tavro/gi/reference/diffuse_gi_vector.h"

namespace Fast::Renderer::DiffuseGi {

// What a receiver sees in one direction. Kind 0 is a surface whose radiance counts; every other kind
// is open (the caller's fallback radiance stands in), and kind 2 is also unavailable.
struct FieldSample {
    std::uint8_t kind = 0;
    Rgb radiance;
    std::array<std::uint64_t, 3> payload{};  // carried, never read
};

inline constexpr std::uint8_t kFieldSurface = 0;
inline constexpr std::uint8_t kFieldSky = 1;
inline constexpr std::uint8_t kFieldUnavailable = 2;

// A scene as a function of direction.
class AngularField {
public:
    virtual ~AngularField() = default;
    virtual FieldSample Sample(const Vec3& direction) const = 0;
    // Appends the angles t in (-pi, pi] at which the field may change along cos t axis + sin t direction.
    virtual void SectionBreakpoints(const Vec3& axis, const Vec3& direction, std::vector<double>& out) const;
};

// Spherical caps in priority order over a background.
class CapField : public AngularField {
public:
    struct Cap {
        Vec3 axis;  // unit after construction (a zero axis stays zero)
        double halfAngle = 0.0;
        FieldSample sample;
    };

    CapField(FieldSample background, std::vector<Cap> caps);

    FieldSample Sample(const Vec3& direction) const override;
    void SectionBreakpoints(const Vec3& axis, const Vec3& direction, std::vector<double>& out) const override;
    // A copy with every radiance multiplied by `factor`.
    CapField Scaled(double factor) const;

    const FieldSample& background() const { return background_; }
    const std::vector<Cap>& caps() const { return caps_; }

private:
    FieldSample background_;
    std::vector<Cap> caps_;
};

}  // namespace Fast::Renderer::DiffuseGi

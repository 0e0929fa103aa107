#pragma once

#include <cstdint>

#include "fast/tavro/gi/reference/angular_field.h"
#include "fast/tavro/gi/reference/diffuse_gi_vector.h"
#include "fast/tavro/gi/reference/section_frame.h"

namespace Fast::Renderer::DiffuseGi {

struct ContinuousOptions {
    double sectionTolerance = 1e-10;  // relative
    std::uint32_t sectionPoints = 8;  // Gauss-Legendre nodes per section interval
    std::uint32_t maxSections = 1024;
    double relativeTolerance = 1e-12;
    double absoluteTolerance = 1e-15;
    std::uint32_t maxPoints = 256;  // largest polar rule per piece; above 4096 counts as 4096
};

struct ContinuousResult {
    Rgb radiance;
    double openWeight = 0.0;
    std::uint32_t sections = 0;  // section intervals of the final evaluation
    std::uint32_t points = 0;    // largest polar rule size reached
    double change = 0.0;         // largest relative change of the last refinement
    bool converged = false;
};

// The integral the sector estimator approximates: (1/pi) * integral of max(0, n . w) L(w) dw and the
// open share of the same measure, by quadrature over section and polar angle split at every
// discontinuity of the field.
ContinuousResult IntegrateContinuous(const AngularField& field, const SectionFrame& frame, const Vec3& normal,
                                     const Rgb& fallbackRadiance, const ContinuousOptions& options);

}  // namespace Fast::Renderer::DiffuseGi

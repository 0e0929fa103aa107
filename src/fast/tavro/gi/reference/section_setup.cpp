/*
 * Computes the section in double through the same working setup that the candidate builder uses,
 * then converts it to the public record.
 */
#include "fast/tavro/gi/reference/section_setup.h"

#include "fast/tavro/gi/reference/working_section.h"

namespace Fast::Renderer::DiffuseGi {

SectionSetup SetupSection(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x,
                          std::uint32_t y, double angle, const GatherSettings& settings) {
    return ToSectionSetup(SetupWorkingSection<double>(input, geometry, x, y, angle, settings));
}

}  // namespace Fast::Renderer::DiffuseGi

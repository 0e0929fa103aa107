/*
 * Declares the parameter blocks that the C++ side fills and the GLSL kernels read as `p` and `m`,
 * and the packers for guide data. Blocks are built wholly from 16-byte vectors, so std140 adds no
 * padding and the C++ offsets equal the shader's. The Make functions turn inputs and settings into
 * blocks, and the Pack functions flatten guide records into float arrays. A change of member order
 * or size has to be made in the GLSL block as well, which the assertions here can't see.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_gather_acceleration.h"
#include "fast/tavro/gi/diffuse_gi_gather_input.h"
#include "fast/tavro/gi/diffuse_gi_gather_settings.h"
#include "fast/tavro/gi/diffuse_gi_temporal_history.h"
#include "fast/tavro/gi/diffuse_gi_temporal_records.h"

namespace Fast::Renderer::DiffuseGi {

// 16-byte std140 members of the kernels' parameter blocks.
struct ShaderUVec4 {
    // The zero defaults matter: a component that no packer sets reaches the kernel as 0, which for
    // a flag word means every feature off.
    std::uint32_t x = 0, y = 0, z = 0, w = 0;
};
// Kept apart from the unsigned vector because the kernels read whole numbers and bit flags as
// uint; a count stored as float bits would be misread.
struct ShaderVec4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

// Read as `p` by the gather kernels. Related scalars share a vector, so the component matters as
// much as the member: a value written to .y where the shader reads .z passes every assertion
// below.
struct GatherShaderParams {
    ShaderUVec4 buffer_viewport;
    // The gather kernels take the section count from z and the sector count from w.
    ShaderUVec4 extent_counts;
    // y selects the walk: 0 for every texel, 1 and 2 for the radial schedules. z is the candidate
    // count per side. In w, bit 1 interleaves the two sides by distance, bit 2 drops candidates on
    // the receiver's own surface, and bit 8 turns on shading normals.
    ShaderUVec4 modes;
    // The kernels divide by view_x.x * view_y.y - view_x.y * view_y.x to get from rays back to
    // pixels, so that determinant must not be zero.
    ShaderVec4 view_x;
    ShaderVec4 view_y;
    ShaderVec4 depth;
    // Radius, thickness, the fixed rotation used when the sequence is off, and the shortest chord
    // for which the every-texel walk still emits a texel.
    ShaderVec4 gather;
    ShaderVec4 radial;
    // Bit 1 of x takes the rotation from the per-pixel sequence, bit 2 does the same for the
    // radial jitter but counts only together with bit 1, and bit 4 flips the lowest bit of the
    // tile order.
    ShaderUVec4 sequence;
    ShaderUVec4 strata;
    // x scales a stratum to a fraction: with x = 0.25, stratum 2 becomes (2 + 0.5) * 0.25 = 0.625.
    // y and z are the cosine and hard-edge limits of the shading-normal test.
    ShaderVec4 strata_scale;
};

// Read as `m` by the hierarchy gather and the guide update, next to the gather block `p`.
struct M4ShaderParams {
    ShaderUVec4 features;
    // An array of four-component vectors has the same 16-byte stride in std140 as in C++; an array
    // of plain uints would be spread to 16 bytes per element in the shader.
    std::array<ShaderUVec4, 8> level{};
    ShaderVec4 hierarchy;
    // Region columns, region rows, log2 of the region side in pixels, and bins per region. The
    // update kernel handles at most 32 bins.
    ShaderUVec4 guide;
    ShaderUVec4 noise;
    ShaderVec4 noise_scale;
    ShaderUVec4 build;
    ShaderVec4 guide_rates;
};

struct TemporalShaderParams {
    ShaderUVec4 extent;
    ShaderUVec4 modes;
    ShaderVec4 view_x;
    ShaderVec4 view_y;
    ShaderVec4 prev_x;
    ShaderVec4 prev_y;
    ShaderVec4 rot0;
    ShaderVec4 rot1;
    ShaderVec4 rot2;
    ShaderVec4 motion;
    ShaderVec4 accumulate;
    ShaderVec4 change;
    ShaderVec4 geometry;
    ShaderVec4 moving;
};

struct FilterShaderParams {
    ShaderUVec4 extent;
    ShaderVec4 view_x;
    ShaderVec4 view_y;
    ShaderVec4 weights;
    ShaderVec4 normals;
};

struct OutputShaderParams {
    ShaderUVec4 extent;
    ShaderUVec4 viewport;
    ShaderVec4 limits;
};

struct UpsampleShaderParams {
    ShaderUVec4 output_extent;
    ShaderUVec4 work;
    ShaderVec4 output_x;
    ShaderVec4 output_y;
    ShaderVec4 work_x;
    ShaderVec4 work_y;
    ShaderVec4 surface;
};

static_assert(sizeof(ShaderUVec4) == 16 && sizeof(ShaderVec4) == 16);

static_assert(sizeof(GatherShaderParams) == 176);
// The size check alone would miss two swapped members, since they're equally large; the offsets
// pin the order too.
static_assert(offsetof(GatherShaderParams, buffer_viewport) == 0);
static_assert(offsetof(GatherShaderParams, extent_counts) == 16);
static_assert(offsetof(GatherShaderParams, modes) == 32);
static_assert(offsetof(GatherShaderParams, view_x) == 48);
static_assert(offsetof(GatherShaderParams, view_y) == 64);
static_assert(offsetof(GatherShaderParams, depth) == 80);
static_assert(offsetof(GatherShaderParams, gather) == 96);
static_assert(offsetof(GatherShaderParams, radial) == 112);
static_assert(offsetof(GatherShaderParams, sequence) == 128);
static_assert(offsetof(GatherShaderParams, strata) == 144);
static_assert(offsetof(GatherShaderParams, strata_scale) == 160);

static_assert(sizeof(M4ShaderParams) == 240);
static_assert(offsetof(M4ShaderParams, features) == 0);
static_assert(offsetof(M4ShaderParams, level) == 16);
// 16 bytes of features plus 8 * 16 bytes of levels put this member at 144.
static_assert(offsetof(M4ShaderParams, hierarchy) == 144);
static_assert(offsetof(M4ShaderParams, guide) == 160);
static_assert(offsetof(M4ShaderParams, noise) == 176);
static_assert(offsetof(M4ShaderParams, noise_scale) == 192);
static_assert(offsetof(M4ShaderParams, build) == 208);
static_assert(offsetof(M4ShaderParams, guide_rates) == 224);

static_assert(sizeof(TemporalShaderParams) == 224);
static_assert(offsetof(TemporalShaderParams, extent) == 0);
static_assert(offsetof(TemporalShaderParams, modes) == 16);
static_assert(offsetof(TemporalShaderParams, view_x) == 32);
static_assert(offsetof(TemporalShaderParams, view_y) == 48);
static_assert(offsetof(TemporalShaderParams, prev_x) == 64);
static_assert(offsetof(TemporalShaderParams, prev_y) == 80);
static_assert(offsetof(TemporalShaderParams, rot0) == 96);
static_assert(offsetof(TemporalShaderParams, rot1) == 112);
static_assert(offsetof(TemporalShaderParams, rot2) == 128);
static_assert(offsetof(TemporalShaderParams, motion) == 144);
static_assert(offsetof(TemporalShaderParams, accumulate) == 160);
static_assert(offsetof(TemporalShaderParams, change) == 176);
static_assert(offsetof(TemporalShaderParams, geometry) == 192);
static_assert(offsetof(TemporalShaderParams, moving) == 208);

static_assert(sizeof(FilterShaderParams) == 80);
static_assert(offsetof(FilterShaderParams, extent) == 0);
static_assert(offsetof(FilterShaderParams, view_x) == 16);
static_assert(offsetof(FilterShaderParams, view_y) == 32);
static_assert(offsetof(FilterShaderParams, weights) == 48);
static_assert(offsetof(FilterShaderParams, normals) == 64);

static_assert(sizeof(OutputShaderParams) == 48);
static_assert(offsetof(OutputShaderParams, extent) == 0);
static_assert(offsetof(OutputShaderParams, viewport) == 16);
static_assert(offsetof(OutputShaderParams, limits) == 32);

static_assert(sizeof(UpsampleShaderParams) == 112);
static_assert(offsetof(UpsampleShaderParams, output_extent) == 0);
static_assert(offsetof(UpsampleShaderParams, work) == 16);
static_assert(offsetof(UpsampleShaderParams, output_x) == 32);
static_assert(offsetof(UpsampleShaderParams, output_y) == 48);
static_assert(offsetof(UpsampleShaderParams, work_x) == 64);
static_assert(offsetof(UpsampleShaderParams, work_y) == 80);
static_assert(offsetof(UpsampleShaderParams, surface) == 96);

// Guided sampling of the reference model; the packing reads `mix` and `rate`.
struct GuidingSettings {
    std::uint32_t regionLog2 = 3;
    // A section angle spans PI, so 16 bins are PI / 16 wide each.
    std::uint32_t bins = 16;
    // With 16 bins and 0.5, a bin that learned nothing still keeps 0.5 / 16 = 0.03125 of the
    // probability, so its density stays above zero.
    double mix = 0.5;   // share of the learned distribution, the rest uniform
    // At 0.1 an update keeps 0.9 of the old value and adds 0.1 of the new one; the first valid
    // estimate is taken whole.
    double rate = 0.1;  // exponential averaging rate of the learned memory
};

// The learned memory of the guide; one `valid` byte per region.
struct GuideField {
    // Also the stride of `memory`: bin b of region r lies at r * bins + b.
    std::uint32_t bins = 0;
    std::vector<double> memory;       // bins per region, region-major
    std::vector<std::uint8_t> valid;
};

GatherShaderParams MakeGatherShaderParams(const GatherInput& input, const GatherSettings& settings);
// The feature bits have to agree with the buffers bound for the dispatch, because the kernel
// indexes the guide table and the noise ranks as soon as their bits are set.
M4ShaderParams MakeM4ShaderParams(const GatherInput& input, const GatherSettings& settings,
                                  const HierarchySettings& hierarchy, const GuideTable* guide,
                                  const GuidingSettings* guiding, const NoiseMask* noise, bool records);
// `plan` should come from Prepare on this same frame, before Commit replaces the previous camera
// map and jitter that it copies.
TemporalShaderParams MakeTemporalShaderParams(const TemporalFrameState& frame, const TemporalSettings& settings,
                                              const TemporalHistoryState::Plan& plan);
FilterShaderParams MakeFilterShaderParams(const FilterInput& input, const FilterSettings& settings,
                                          std::uint32_t level);

// Cells of a depth hierarchy of `levels` levels over a width x height viewport (48 bytes each).
std::uint32_t HierarchyCellCount(std::uint32_t width, std::uint32_t height, std::uint32_t levels);

// (2 bins + 1) floats per region: cumulative values, then densities. Empty when the table's lists
// are shorter than its region and bin counts declare.
std::vector<float> PackGuideTable(const GuideTable& table);
// (bins + 1) floats per region: memory, then 1 for a valid region. Empty when `memory` is too short.
std::vector<float> PackGuideState(const GuideField& field);

}  // namespace Fast::Renderer::DiffuseGi

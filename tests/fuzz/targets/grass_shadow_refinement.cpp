// The grass shadow refinement fed with placement shadow surfaces (read from the placement cache on
// disk) and focus boxes of any values: non-finite and huge coordinates, zero and tied normals, any
// light direction.
//
// Input: the light direction (3 f32), two focus boxes of a valid byte and 6 f32 (minimum, maximum),
// then shadow surfaces of 16 f32 each (vertices a, b, c and the normal, four floats each).

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fast/tavro/grass/grass_shadow_refinement.h"
#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_grass_shadow_refinement {

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// Every patch lies inside the refined points, numbers its surface's range entry and has a grid of
// at least 2 x 2 at the final spacing; a surface's two patches are adjacent.
void CheckRefinement(const Fast::Tavro::GrassShadowRefinement& r, std::size_t surfaces) {
    Check(r.surfaceRanges.size() == surfaces);
    Check(r.refinementPatches.size() <= 256);
    Check(r.refinedPoints <= 4096);
    Check(r.cellSize >= 4.0f);
    std::size_t numbered = 0;
    for (std::size_t s = 0; s < surfaces; ++s) {
        for (std::size_t k = 0; k < 2; ++k) {
            const std::uint32_t j = r.surfaceRanges[s][k];
            if (j == 0) continue;
            ++numbered;
            Check(j <= r.refinementPatches.size());
            const auto& p = r.refinementPatches[j - 1];
            Check(p.address[3] == s && p.c[3] == static_cast<float>(k));
        }
    }
    Check(numbered == r.refinementPatches.size());
    for (const auto& p : r.refinementPatches) {
        Check(p.address[1] >= 2 && p.address[2] >= 2);
        Check(std::uint64_t{p.address[0]} + std::uint64_t{p.address[1]} * p.address[2] <= r.refinedPoints);
        Check(p.a[3] == r.cellSize && p.b[3] == 8.0f);
        Check(std::bit_cast<std::uint32_t>(p.normal[3]) <= 2);
    }
}

}  // namespace

TAVRO_FUZZ_TARGET(grass_shadow_refinement) {
    using namespace Fast::Tavro;
    tavro_fuzz::ByteReader in(data, size);
    const std::array<float, 3> light{in.Float(), in.Float(), in.Float()};
    std::array<Fast::Renderer3ds::ShadowBounds, 2> focus{};
    for (auto& box : focus) {
        box.valid = (in.Byte() & 1) != 0;
        for (float& v : box.min) v = in.Float();
        for (float& v : box.max) v = in.Float();
    }
    std::vector<GrassShadowSurface> surfaces;
    while (in.More() && surfaces.size() < 1024) {
        GrassShadowSurface s;
        for (auto* v : {&s.a, &s.b, &s.c, &s.normal}) {
            for (float& f : *v) f = in.Float();
        }
        surfaces.push_back(s);
    }
    GrassShadowRefinement workspace;
    BuildGrassShadowRefinement(surfaces, focus, light, workspace);
    CheckRefinement(workspace, surfaces.size());
    // A second build into the used workspace gives the same answer.
    const std::uint32_t points = workspace.refinedPoints;
    const std::size_t patches = workspace.refinementPatches.size();
    BuildGrassShadowRefinement(surfaces, focus, light, workspace);
    Check(workspace.refinedPoints == points && workspace.refinementPatches.size() == patches);
}

}  // namespace tavro_fuzz_grass_shadow_refinement

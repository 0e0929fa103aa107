#pragma once

// A sweep of combiner features: every PICA mode, with and without alpha, each formula reduction,
// input counts 0 to 4 and 7, and the option flags spread over the cases.

#include <cstdint>
#include <string>
#include <vector>

#include "compat_shader_ids.h"

namespace compat_test {

struct SweepCase {
    std::uint64_t id0 = 0;
    std::uint64_t id1 = 0;
    bool srgb = false;
    std::string label;
};

// The formulas read every input, texture and coordinate a program declares, and a second cycle
// always reads the first one's result, so no vertex output goes unconsumed in a pipeline.
inline std::vector<SweepCase> FeatureSweep() {
    using namespace Fast::CombinerOption;
    const std::int16_t modes[] = {0, -2, -3, -4, -5, -6, -7};
    const int inputCounts[] = {0, 1, 2, 3, 4, 7};
    std::vector<SweepCase> cases;
    int index = 0;
    for (const std::int16_t mode : modes) {
        for (const bool alpha : {false, true}) {
            for (int kind = 0; kind < 4; ++kind, ++index) {
                int inputs = inputCounts[index % 6];
                // Input 1 carries the shadow (mode -4 also runs without it, leaving out the post-multiply);
                // the third texture's mode samples texture 0, which needs a free slot.
                if (mode == -3 && inputs == 0) inputs = 1;
                if (mode == -7 && inputs == 4) inputs = 3;
                int slots[4] = {8, 10, 12, 14};
                if (inputs == 7) {
                    slots[0] = 7, slots[1] = 1, slots[2] = 2, slots[3] = 3;
                } else {
                    const int fillers[] = {8, 10, 12, 14};
                    for (int k = 0; k < 4; ++k) slots[k] = k < inputs ? k + 1 : fillers[k - inputs];
                }
                const Formula colour = General(slots[0], slots[1], slots[2], slots[3]);
                Formula alphaFormula;
                Formula colour1;
                Formula alpha1;
                switch (kind) {
                    case 0:
                        alphaFormula = General(slots[0], 12, 13, slots[1]);
                        colour1 = General(13, 8, 10, 12);
                        alpha1 = General(13, 12, 9, 11);
                        break;
                    case 1:
                        alphaFormula = Single(slots[0]);
                        colour1 = Mix(8, 10, 13);
                        alpha1 = Single(13);
                        break;
                    case 2:
                        alphaFormula = Multiply(slots[0], 13);
                        colour1 = General(13, 8, 10, 12);
                        alpha1 = Multiply(13, 9);
                        break;
                    default:
                        alphaFormula = colour;  // one vec4 formula
                        colour1 = Mix(8, 10, 13);
                        alpha1 = colour1;
                        break;
                }
                std::uint64_t flags = 0;
                if (alpha) flags |= kAlpha;
                if (index & 1) flags |= kFog;
                if (index & 2) flags |= kGrayscale;
                if (index & 4) flags |= kTextureEdge;
                if (index & 8) flags |= kNoise;
                if ((index / 3) & 1) flags |= kAlphaThreshold;
                if (index % 5 == 0) flags |= kInvisible;
                if (index % 3 == 0) flags |= kPrimitiveDepth;
                const bool twoCycles = (index / 2) & 1;
                if (twoCycles) flags |= kTwoCycle;
                if (index % 7 == 2) flags |= kTexture0ClampS | kTexture1ClampT;
                SweepCase entry;
                // A second cycle left out must not name textures: they would count as used.
                entry.id0 = twoCycles ? Combiner(colour, alphaFormula, colour1, alpha1)
                                      : Combiner(colour, alphaFormula);
                entry.id1 = Options(flags, mode);
                entry.srgb = index % 4 == 1;
                entry.label = "mode " + std::to_string(mode) + (alpha ? " alpha" : " opaque") + " formula " +
                              std::to_string(kind) + " inputs " + std::to_string(inputs) + " flags " +
                              std::to_string(flags);
                cases.push_back(entry);
            }
        }
    }
    return cases;
}

}  // namespace compat_test

/*
 * Finds a mask rule by scanning from the front, so list order decides between equal targets. The
 * pointer refers into the caller's vector and is valid only while that element stays in place.
 */
#include "fast/tavro/settings/grass_mask_lookup.h"

namespace Fast::Tavro {

const GrassMaskRule* FindGrassMaskRule(const std::vector<GrassMaskRule>& masks, std::uint64_t hash,
                                       std::uint16_t width, std::uint16_t height) {
    for (const GrassMaskRule& mask : masks) {
        const GrassTextureSelector& target = mask.Rule.Target;
        if (target.Rgba8Hash == hash && target.Width == width && target.Height == height) {
            return &mask;
        }
    }
    return nullptr;
}

}  // namespace Fast::Tavro

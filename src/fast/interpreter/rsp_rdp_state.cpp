#include "fast/interpreter/rsp_rdp_state.h"

#include <cmath>

#include "fast/texture/Texture.h"

namespace Fast {

void RDP::ReleaseTextureResources() {
    texture_image.metadata.resource.reset();
    texture_image.source.reset();
    for (LoadedTexture& texture : loaded_textures) {
        texture.metadata.resource.reset();
        texture.source.reset();
    }
}

void UpdateLookatModelDirections(RSP& rsp) {
    // A model-space normal n reaches eye space as n x M, so its dot product with an eye-space
    // direction d equals n . (M d).
    const Matrix4& top = rsp.modelview_stack[rsp.modelview_depth == 0 ? 0 : rsp.modelview_depth - 1];
    for (std::size_t i = 0; i < rsp.lookat_directions.size(); ++i) {
        const auto& direction = rsp.lookat_directions[i];
        std::array<float, 3> model{};
        for (std::size_t row = 0; row < 3; ++row) {
            for (std::size_t column = 0; column < 3; ++column) {
                model[row] += top[row][column] * static_cast<float>(direction[column]);
            }
        }
        const float length = std::sqrt(model[0] * model[0] + model[1] * model[1] + model[2] * model[2]);
        // A degenerate matrix leaves no direction to light along.
        if (length > 0.0f) {
            for (float& component : model) component /= length;
        }
        rsp.lookat_model_directions[i] = model;
    }
}

}  // namespace Fast

#pragma once

#include <cstdint>

#include "fast/tavro/interop/passes/unbuilt_post_effect_pass.h"

namespace Fast::Tavro {

// The title's native interface drawn over the scene. Not built in this version: never available, and every
// operation that would record work refuses.
class NativeUiOverlayPass : public UnbuiltPostEffectPass {
public:
    // The overlay's inputs; completed with the pass.
    struct Inputs;

    NativeUiOverlayPass();

    bool Execute(std::uint32_t frameSlot, std::uint64_t frameSerial, const Inputs& inputs);
};

}  // namespace Fast::Tavro

#pragma once

// The fragment program the generator makes for a fixture, as a live draw gets it, with its hook layout.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "fragment_shader_fixtures.h"
#include "tavro_native/pica/shader_state/pica_lighting_registers.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_shader_generator.h"

namespace fragment_shader_test {

inline std::string GenerateFragment(const std::function<void(Fixture&)>& build,
                                    Fast::Renderer3ds::PicaShaderHookLayout* layout = nullptr) {
    Fixture f;
    build(f);
    TavroNativeGame::TavroPicaGeneratedFragmentShader shader;
    std::string error;
    EXPECT_TRUE(TavroNativeGame::GenerateTavroPicaFragmentShader(*f.packet, f.state, shader, &error,
                                                                 TavroNativeGame::TavroPicaShaderBuildPurpose::LiveDraw,
                                                                 TavroNativeGame::TavroPicaTevMode::Specialized))
        << error;
    if (layout != nullptr) *layout = shader.hook_layout;
    return shader.source;
}

// Texture 0 through the combiners with one fragment light on its lookup tables.
inline void FragmentLit(Fixture& f) {
    namespace Lighting = Fast::Tavro::PicaLightingRegister;
    f.EnableUnit(0);
    f.PassThrough(3);
    f.Reg(Lighting::kEnable) = 1;
    f.Reg(Lighting::kDisable) = 0xFFFFFFFEu;
    f.Reg(Lighting::kConfig1) = (0xFF7B0000u & ~(1u << 16)) | 0x0000FF00u;
    f.Reg(Lighting::Light(0, Lighting::kLightConfig)) = 1;
    f.AttachLightingLuts();
}

}  // namespace fragment_shader_test

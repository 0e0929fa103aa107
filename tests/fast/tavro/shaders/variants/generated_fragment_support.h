#pragma once

// The fragment program the generator makes for a fixture, as a live draw gets it, with its hook layout.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "fragment_shader_fixtures.h"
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

}  // namespace fragment_shader_test

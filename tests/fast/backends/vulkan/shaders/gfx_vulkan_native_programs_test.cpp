/*
 * Prepares a native PICA program from GLSL text on a renderer that has no device, then adopts the
 * result into a shader program. Preparation leaves its outcome in the shared preparation object,
 * and adoption either moves the program on to SPIR-V words or throws. One good and one broken
 * vertex text cover both ends.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace vulkan_backend_test {
namespace {

// The renderer's program members run the preparation unit with its own resolution; no device is needed
// before modules are made.
TEST(GfxRenderingAPIVulkanNativePrograms, PreparesAndAdoptsThroughTheRenderersResolution) {
    Fast::GfxRenderingAPIVulkan renderer(nullptr);
    auto preparation = std::make_shared<Fast::GfxRenderingAPIVulkan::NativePicaProgramPreparation>();
    preparation->label = "native_pica_1_2";
    preparation->vertex_text = "#version 450\nvoid main() { gl_Position = vec4(0.0); }\n";
    preparation->prepare_vertex = true;
    renderer.PrepareNativePicaProgram(*preparation);

    // Only the vertex stage was asked for, so adoption has to succeed with the fragment side left
    // alone.
    Fast::GfxRenderingAPIVulkan::NativePicaShaderProgram program;
    program.preparation = preparation;
    ASSERT_TRUE(renderer.AdoptNativePicaProgram(program, false));
    ASSERT_FALSE(program.vertex_spirv.empty());
    // The first word of a SPIR-V module is its magic number.
    EXPECT_EQ(program.vertex_spirv[0], 0x07230203u);

    auto broken = std::make_shared<Fast::GfxRenderingAPIVulkan::NativePicaProgramPreparation>();
    broken->label = "native_pica_3_4";
    broken->vertex_text = "#version 450\nvoid main() { gl_Position = ; }\n";
    broken->prepare_vertex = true;
    renderer.PrepareNativePicaProgram(*broken);
    program.preparation = broken;
    EXPECT_THROW(renderer.AdoptNativePicaProgram(program, true), std::runtime_error);
    // The failure stays with the preparation, so a second adoption throws as well.
    EXPECT_THROW(renderer.AdoptNativePicaProgram(program, true), std::runtime_error);
}

}  // namespace
}  // namespace vulkan_backend_test

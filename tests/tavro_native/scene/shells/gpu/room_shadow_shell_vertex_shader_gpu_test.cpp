#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tavro_native/scene/shells/room_shadow_shell_scene.h"
#include "tavro_test/gpu_shader_runner.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Renderer3ds {
namespace {

void Replace(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The shipped shader with its two vertex inputs fetched from a storage buffer by vertex index (the
// runner draws without vertex input) and its transform block moved to binding 1; the rest, the mask
// test and the transform, is drawn as shipped.
std::string ShaderWithFetchedVertices() {
    std::string text(RoomShadowShellVertexShader());
    Replace(text,
            "layout(location = 0) in vec3 position_world;\n"
            "layout(location = 1) in uvec2 shell_mask;\n",
            "layout(std430, set = 0, binding = 0) readonly buffer ShellVertices { uint shell_words[]; };\n"
            "vec3 position_world;\n"
            "uvec2 shell_mask;\n");
    Replace(text, "set = 0, binding = 30", "set = 0, binding = 1");
    Replace(text, "void main() {", "void shell_main() {");
    text +=
        "void main() {\n"
        "    uint at = 5u * uint(gl_VertexIndex);\n"
        "    position_world = uintBitsToFloat(uvec3(shell_words[at], shell_words[at + 1u], shell_words[at + 2u]));\n"
        "    shell_mask = uvec2(shell_words[at + 3u], shell_words[at + 4u]);\n"
        "    shell_main();\n"
        "}\n";
    return text;
}

constexpr const char* kFragment =
    "#version 450\n"
    "layout(location = 0) out vec4 colour;\n"
    "void main() { colour = vec4(1.0); }\n";

template <typename T>
std::vector<std::uint8_t> Bytes(const T* data, std::size_t count) {
    std::vector<std::uint8_t> out(sizeof(T) * count);
    std::memcpy(out.data(), data, out.size());
    return out;
}

TEST(RoomShadowShellVertexShaderGpu, Sector37DropsExactlyTheTrianglesWithBit5OfTheSecondMaskWord) {
    // One triangle covering the whole target per mask; identity transforms and page, so a kept
    // triangle lights every pixel and a collapsed one none.
    struct Case {
        std::uint64_t mask;
        bool dropped;
    };
    const std::vector<Case> cases = {
        {0, false},
        {std::uint64_t{1} << 37, true},
        {std::uint64_t{1} << 5, false},  // bit 5 of the first word is sector 5
        {~(std::uint64_t{1} << 37), false},
        {(std::uint64_t{1} << 37) | 1u, true},
        {~std::uint64_t{0}, true},
    };
    RoomShadowShell shell;
    shell.interior = true;  // only interior shells carry sector masks
    shell.vertices = {{-1.0f, -1.0f, 0.5f}, {3.0f, -1.0f, 0.5f}, {-1.0f, 3.0f, 0.5f}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        shell.indices.insert(shell.indices.end(), {0, 1, 2});
        shell.masks.push_back(cases[i].mask);
    }
    const std::vector<RoomShadowShellVertex> vertices = RoomShadowShellVertices(shell);
    ASSERT_EQ(vertices.size(), 3 * cases.size());

    float transforms[32] = {};
    for (int m = 0; m < 2; ++m) {
        for (int d = 0; d < 4; ++d) transforms[16 * m + 5 * d] = 1.0f;
    }
    struct Page {
        float scale_offset[4];
        std::uint32_t sector;
    } page{{1.0f, 1.0f, 0.0f, 0.0f}, 37};
    const std::vector<std::uint8_t> push = Bytes(&page, 1);

    tavro_test::VulkanTestContext context;
    tavro_test::GpuShaderRunner runner(context);
    const std::string vertex = ShaderWithFetchedVertices();
    std::vector<tavro_test::GpuColorTarget> targets(1);
    targets[0].format = VK_FORMAT_R8G8B8A8_UNORM;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::vector<tavro_test::GpuBufferBinding> bindings(2);
        bindings[0].kind = tavro_test::GpuBufferBinding::Kind::Storage;
        bindings[0].bytes = Bytes(&vertices[3 * i], 3);
        bindings[1].kind = tavro_test::GpuBufferBinding::Kind::Uniform;
        bindings[1].bytes = Bytes(transforms, 32);
        const auto pixels = runner.RunFragmentTargets(kFragment, bindings, 4, 4, targets, vertex, push);
        ASSERT_EQ(pixels.size(), 1u);
        ASSERT_EQ(pixels[0].size(), 4u * 4u * 4u);
        int lit = 0;
        for (std::size_t p = 0; p < 16; ++p) lit += pixels[0][4 * p] == 255 ? 1 : 0;
        EXPECT_EQ(lit, cases[i].dropped ? 0 : 16) << "mask " << std::hex << cases[i].mask;
    }
    context.ExpectNoValidationMessages();
}

}  // namespace
}  // namespace Fast::Renderer3ds

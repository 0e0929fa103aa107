/*
 * Flattens an indexed shadow shell into a plain vertex stream and supplies the shader that
 * consumes it. Vertices shared between triangles are duplicated, because the sector mask belongs
 * to the triangle and has to reach the shader through its corners. Ready() is a separate check
 * that a scene's instances hold the shells they ask for.
 */
#include "tavro_native/scene/shells/room_shadow_shell_scene.h"

namespace Fast::Renderer3ds {

namespace {

constexpr std::string_view kVertexShader =
    "#version 450\n"
    "layout(location = 0) in vec3 position_world;\n"
    "layout(location = 1) in uvec2 shell_mask;\n"
    "layout(std140, set = 0, binding = 30) uniform ShadowTransform {\n"
    "    mat4 view_to_world;\n"
    "    mat4 world_to_light_clip;\n"
    "};\n"
    "layout(push_constant) uniform ShadowPage {\n"
    "    vec4 scale_offset;\n"
    "    uint sector;\n"
    "};\n"
    "void main() {\n"
    "    uint bit = sector & 31u;\n"
    "    if (((shell_mask[sector / 32u] >> bit) & 1u) != 0u) {\n"
    "        gl_Position = vec4(vec3(0.0f), 1.0);\n"
    "        return;\n"
    "    }\n"
    "    vec4 clip = world_to_light_clip * vec4(position_world, 1.0);\n"
    "    clip.xy = clip.xy * scale_offset.xy + scale_offset.zw * clip.w;\n"
    "    gl_Position = clip;\n"
    "}\n";

}  // namespace

bool RoomShadowShellScene::Ready() const {
    if (instances.empty()) return false;
    for (const RoomShadowShellInstance& instance : instances) {
        if (!instance.shell || instance.shell->key != instance.key || instance.shell->interior != instance.interior) {
            return false;
        }
    }
    return true;
}

std::vector<RoomShadowShellVertex> RoomShadowShellVertices(const RoomShadowShell& shell) {
    std::vector<RoomShadowShellVertex> out;
    // The loop indexes vertices and masks without bounds checks, so validation has to come first.
    if (shell.indices.empty() || !RoomShadowShellValid(shell)) return out;
    out.reserve(shell.indices.size());
    for (std::size_t i = 0; i < shell.indices.size(); ++i) {
        const auto& position = shell.vertices[shell.indices[i]];
        RoomShadowShellVertex vertex{};
        vertex.position[0] = position[0];
        vertex.position[1] = position[1];
        vertex.position[2] = position[2];
        // One mask serves three indices: i = 3, 4 and 5 all read masks[1].
        const std::uint64_t mask = shell.masks[i / 3];
        vertex.mask[0] = static_cast<std::uint32_t>(mask);
        vertex.mask[1] = static_cast<std::uint32_t>(mask >> 32);
        out.push_back(vertex);
    }
    return out;
}

std::string_view RoomShadowShellVertexShader() { return kVertexShader; }

}  // namespace Fast::Renderer3ds

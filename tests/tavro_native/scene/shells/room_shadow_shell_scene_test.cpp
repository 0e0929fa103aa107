/*
 * Checks the step from finished shells to what the renderer draws. A scene counts as ready only
 * when its instances hold matching shells, a shell is unrolled into one vertex record per triangle
 * corner, and the vertex shader text has to compile. The record layout and the shader belong
 * together, so a change to one needs the other checked.
 */
#include "tavro_native/scene/shells/room_shadow_shell_scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tavro_test/temp_dir.h"

namespace Fast::Renderer3ds {
namespace {

// Builds a shell without any mesh, since the readiness cases differ only in key, interior flag and
// presence.
std::shared_ptr<const RoomShadowShell> Shell(std::uint64_t key, bool interior) {
    auto shell = std::make_shared<RoomShadowShell>();
    shell->key = key;
    shell->interior = interior;
    return shell;
}

TEST(RoomShadowShellScene, ReadyOnlyWhenEveryInstanceHasItsOwnShell) {
    struct Case {
        const char* name;
        std::vector<RoomShadowShellInstance> instances;
        bool ready;
    };
    // An empty scene must not be ready, though a plain check over all instances would pass it. In
    // the stale case, instance 2 holds a shell with key 3.
    const std::vector<Case> cases = {
        {"no instances", {}, false},
        {"one of two missing", {{1, Shell(1, false), false}, {2, nullptr, true}}, false},
        {"both present", {{1, Shell(1, false), false}, {2, Shell(2, true), true}}, true},
        {"stale key", {{1, Shell(1, false), false}, {2, Shell(3, true), true}}, false},
        {"interior differs", {{2, Shell(2, false), true}}, false},
    };
    for (const Case& c : cases) {
        RoomShadowShellScene scene;
        scene.instances = c.instances;
        EXPECT_EQ(scene.Ready(), c.ready) << c.name;
    }
}

TEST(RoomShadowShellVertices, OneRecordPerCornerCarryingItsTriangleMask) {
    RoomShadowShell shell;
    shell.interior = true;
    shell.vertices = {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // The indices don't start at 0, so copying vertices in stored order would fail: corner 0 is
    // vertex 1, corner 2 is vertex 3 and corner 4 is vertex 0.
    shell.indices = {1, 2, 3, 3, 0, 1};
    shell.masks = {0x0000002000000001ull, 0x8000000000000000ull};
    const auto vertices = RoomShadowShellVertices(shell);
    ASSERT_EQ(vertices.size(), 6u);
    EXPECT_EQ(vertices[0].position[0], 1.0f);
    EXPECT_EQ(vertices[2].position[2], 9.0f);
    EXPECT_EQ(vertices[4].position[1], 0.0f);
    for (int i = 0; i < 6; ++i) {
        // The high word is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined.
        const std::uint64_t mask = vertices[i].mask[0] | (std::uint64_t{vertices[i].mask[1]} << 32);
        EXPECT_EQ(mask, shell.masks[i / 3]) << i;
    }

    // Bytes 12..19 are the mask, low word first, as the shader reads it.
    unsigned char bytes[20];
    std::memcpy(bytes, &vertices[0], sizeof bytes);
    EXPECT_EQ(bytes[12], 0x01);
    EXPECT_EQ(bytes[16], 0x20);

    RoomShadowShell broken = shell;
    // Only 0 to 3 are valid here. One bad index empties the whole result instead of dropping its
    // triangle.
    broken.indices.back() = 9;  // out of range
    EXPECT_TRUE(RoomShadowShellVertices(broken).empty());
    RoomShadowShell empty;
    EXPECT_TRUE(RoomShadowShellVertices(empty).empty());
}

TEST(RoomShadowShellVertexShader, CompilesAsVulkanGlsl) {
    const std::string_view text = RoomShadowShellVertexShader();
    // Pins the exact length, so any edit to the shader text has to update this number too.
    EXPECT_EQ(text.size(), 634u);
    tavro_test::TempDir dir;
    const auto path = dir.Path() / "shell.vert";
    {
        // The inner scope closes the stream, which flushes the text to disk before the compiler
        // opens it.
        std::ofstream file(path);
        file << text;
    }
    const std::string command = "glslangValidator -V \"" + path.string() + "\" -o \"" +
                                (dir.Path() / "shell.spv").string() + "\" >/dev/null 2>&1";
    // Needs glslangValidator on the path; if it can't be run, the shell returns a nonzero status
    // and the test fails.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace Fast::Renderer3ds

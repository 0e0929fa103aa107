/*
 * Checks the validity and equality rules of the hook layout and output contract types by spoiling
 * a good value one field at a time. The tables pair a label with a lambda that changes a copy, and
 * the loops begin each row from an unspoiled value, so a failure points at the rule its label
 * names. The surface register test works the same way with numeric limits in place of lambdas.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tavro_native/shader/pica_shader_hook_layout.h"
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace {

using namespace Fast::Renderer3ds;

// The offsets meet the order rules tested below: the first two are equal, the later ones do not go
// backwards, and 10 lies inside a 16-character text. The length comes from `text`, so the same
// text has to be handed to ValidFor.
PicaVertexShaderHookLayout ValidLayout(const std::string& text) {
    PicaVertexShaderHookLayout layout;
    layout.text_length = text.size();
    layout.offsets = {4, 4, 6, 8, 10};
    return layout;
}

TEST(PicaVertexShaderHookLayout, ValidForEachField) {
    const std::string text = "0123456789ABCDEF";
    // If the base were refused already, the rows below would pass without testing their own rule.
    ASSERT_TRUE(ValidLayout(text).ValidFor(text));
    // Rows avoid breaking a neighbouring rule where they can. Unsetting offsets 0 and 1 together
    // keeps them equal, so the equality rule cannot be what refuses them. Setting offset 1 to 5
    // keeps it between 4 and 6, so the order still holds and the difference from offset 0 is what
    // counts.
    const std::vector<std::pair<const char*, std::function<void(PicaVertexShaderHookLayout&)>>> cases = {
        {"version 9", [](auto& l) { l.version = 9; }},
        {"length differs from the text", [](auto& l) { l.text_length = 15; }},
        {"first position absent", [](auto& l) { l.offsets[0] = l.offsets[1] = kPicaVertexOffsetUnset; }},
        {"fifth position absent", [](auto& l) { l.offsets[4] = kPicaVertexOffsetUnset; }},
        {"first two differ", [](auto& l) { l.offsets[1] = 5; }},
        {"third before second", [](auto& l) { l.offsets[2] = 3; }},
        {"fourth before third", [](auto& l) { l.offsets[3] = 5; }},
        {"fifth before fourth", [](auto& l) { l.offsets[4] = 7; }},
        {"position past the length", [](auto& l) { l.offsets[4] = 17; }},
    };
    for (const auto& [name, mutate] : cases) {
        PicaVertexShaderHookLayout layout = ValidLayout(text);
        mutate(layout);
        EXPECT_FALSE(layout.ValidFor(text)) << name;
    }
    PicaVertexShaderHookLayout atEnd = ValidLayout(text);
    // The upper bound is inclusive: 16 is accepted for a 16-character text, while 17 is refused
    // above.
    atEnd.offsets[4] = text.size();
    EXPECT_TRUE(atEnd.ValidFor(text));
}

TEST(PicaVertexShaderHookLayout, SurfaceProgramNeedsEveryRegisterInRange) {
    PicaVertexShaderHookLayout layout;
    layout.surface.bytes.fill(0);
    ASSERT_EQ(layout.SurfaceProgram(), &layout.surface);
    // Each entry is the highest value accepted for the surface byte at the same index. Byte 0, for
    // example, passes at 15 and makes SurfaceProgram return null at 16.
    const std::array<std::uint8_t, 13> limits{15, 15, 95, 95, 15, 15, 95, 3, 95, 3, 93, 93, 93};
    for (std::size_t i = 0; i < limits.size(); ++i) {
        PicaVertexShaderHookLayout changed = layout;
        changed.surface.bytes[i] = limits[i];
        EXPECT_NE(changed.SurfaceProgram(), nullptr) << i;
        changed.surface.bytes[i] = static_cast<std::uint8_t>(limits[i] + 1);
        EXPECT_EQ(changed.SurfaceProgram(), nullptr) << i;
    }
}

TEST(PicaVertexShaderHookLayout, EqualityComparesEveryField) {
    const PicaVertexShaderHookLayout base = ValidLayout("0123456789ABCDEF");
    // A row has to write a value that differs from the base, or the test fails even when the field
    // is compared. The rows that write 0 to a texture coordinate and to the surface rely on a
    // non-zero default there.
    const std::vector<std::pair<const char*, std::function<void(PicaVertexShaderHookLayout&)>>> cases = {
        {"version", [](auto& l) { l.version = 9; }},
        {"length", [](auto& l) { ++l.text_length; }},
        {"position 0", [](auto& l) { ++l.offsets[0]; }},
        {"position 1", [](auto& l) { ++l.offsets[1]; }},
        {"position 2", [](auto& l) { ++l.offsets[2]; }},
        {"position 3", [](auto& l) { ++l.offsets[3]; }},
        {"position 4", [](auto& l) { ++l.offsets[4]; }},
        {"flags", [](auto& l) { l.flags |= 0x40; }},
        {"texture coordinate 0", [](auto& l) { l.texture_coordinates[0].bytes[0] = 1; }},
        {"texture coordinate 1 last byte", [](auto& l) { l.texture_coordinates[1].bytes[28] = 2; }},
        {"texture coordinate 2", [](auto& l) { l.texture_coordinates[2].bytes[5] = 0; }},
        {"transform register", [](auto& l) { l.transform.bytes[7] = 3; }},
        {"skeleton first byte", [](auto& l) { l.skeleton.bytes[0] = 1; }},
        {"skeleton last byte", [](auto& l) { l.skeleton.bytes[7] = 4; }},
        {"surface", [](auto& l) { l.surface.bytes[26] = 0; }},
    };
    for (const auto& [name, mutate] : cases) {
        PicaVertexShaderHookLayout changed = base;
        EXPECT_TRUE(changed == base);
        mutate(changed);
        EXPECT_FALSE(changed == base) << name;
    }
}

TEST(PicaFragmentOutputContract, EqualityComparesEveryField) {
    const PicaFragmentOutputContract base{1, 1, 0, 1, 0, 0};
    const std::vector<std::pair<const char*, std::function<void(PicaFragmentOutputContract&)>>> cases = {
        {"status", [](auto& c) { c.status = 0; }},
        {"locations", [](auto& c) { c.output_locations = 3; }},
        {"colour location", [](auto& c) { c.color_location = 1; }},
        {"depth", [](auto& c) { c.depth_output = 2; }},
        {"overflow", [](auto& c) { c.location_overflow = 1; }},
        {"conflict", [](auto& c) { c.conflicting_outputs = 1; }},
    };
    for (const auto& [name, mutate] : cases) {
        PicaFragmentOutputContract changed = base;
        mutate(changed);
        EXPECT_FALSE(changed == base) << name;
    }
}

}  // namespace

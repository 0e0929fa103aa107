// The "pack.json" reader's memory: this program's global operator new is counted (allocation_counter).

#include <gtest/gtest.h>

#include <string>

#include "allocation_counter.h"
#include "tavro_native/texturepack/razizi_pack_state.h"
#include "tavro_test/temp_dir.h"
#include "texture_pack_test_support.h"

namespace Tavro::Renderer {
namespace {

using namespace TexturePackTest;

// A small file costs about its own size, read after read; a file of exactly the bound is still
// read whole and one byte more is refused.
TEST(RaziziPackJsonRead, ReadsToTheFileSizeWithinTheBound) {
    tavro_test::TempDir dir;
    const auto file = dir.Path() / "pack.json";
    WriteText(file, R"({"options": {"skip_mipmap": true}, "textures": {"0x1f": "a.png"}})");
    for (int read = 0; read < 3; ++read) {
        const tavro_test::AllocationCounter counter;
        std::string error;
        const PackState state = ReadPackState(file, &error);
        EXPECT_EQ(error, "");
        EXPECT_TRUE(state.skipMipmap);
        EXPECT_EQ(state.textures.size(), 1u);
        EXPECT_LT(counter.LargestBytes(), 256u * 1024) << "read " << read;
    }

    const std::string body = R"({"options": {"skip_mipmap": true}})";
    const auto size = static_cast<std::size_t>(kMaxPackJsonBytes);
    WriteText(file, body + std::string(size - body.size(), ' '));
    std::string error;
    EXPECT_TRUE(ReadPackState(file, &error).skipMipmap);
    EXPECT_EQ(error, "");
    WriteText(file, body + std::string(size - body.size() + 1, ' '));
    EXPECT_FALSE(ReadPackState(file, &error).exists);
    EXPECT_EQ(error, "unable to parse " + file.string() + ": pack.json exceeds 16 MiB");
}

}  // namespace
}  // namespace Tavro::Renderer

#include "tavro_native/ui/topscreen_hd_ui_atlas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

// A decoder that allocated what a forged header claims would fail this program: allocations above
// 256 MiB are errors here.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256:allocator_may_return_null=0"; }

namespace {

using TavroNativeGame::LoadTopScreenHdUiAtlas;

const std::filesystem::path kImages = TAVRO_HD_ATLAS_DIR;

std::string FailureOf(const std::filesystem::path& file, std::uint16_t nativeWidth, std::uint16_t nativeHeight) {
    try {
        LoadTopScreenHdUiAtlas(file, nativeWidth, nativeHeight);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "accepted";
}

TEST(TopScreenHdUiAtlas, AWholeMultipleWithTheNativeAspectIsKeptAsRgba) {
    for (const char* name : {"atlas_1024x512.png", "atlas_256x128.png"}) {
        SCOPED_TRACE(name);
        const auto atlas = LoadTopScreenHdUiAtlas(kImages / name, 256, 128);
        ASSERT_TRUE(atlas.pixels);
        EXPECT_EQ(atlas.pixels->size(), static_cast<std::size_t>(atlas.width) * atlas.height * 4);
        EXPECT_EQ(atlas.width * 128u, atlas.height * 256u);
        // The script's pixel bytes run (x * 7) mod 256 along each row.
        EXPECT_EQ((*atlas.pixels)[0], 0);
        EXPECT_EQ((*atlas.pixels)[5], 35);
    }
    EXPECT_EQ(LoadTopScreenHdUiAtlas(kImages / "atlas_1024x512.png", 256, 128).width, 1024u);
}

TEST(TopScreenHdUiAtlas, OtherSizesAndUndecodableFilesAreRefused) {
    const std::string size = "the TopScreen HD UI atlas is not a multiple of the native atlas size";
    const std::string undecodable = "cannot decode the TopScreen HD UI atlas ";
    struct Case {
        const char* name;
        std::uint16_t nativeWidth;
        std::uint16_t nativeHeight;
        bool sizeMessage;
    };
    const Case cases[] = {
        {"atlas_1000x500.png", 256, 128, true},   // same aspect, not a whole multiple
        {"atlas_1024x1024.png", 256, 128, true},  // a whole multiple, another aspect
        {"atlas_1024x512.png", 0, 128, true},     // no native size to be a multiple of
        {"atlas_1024x512.png", 256, 0, true},
        {"not_a_png.png", 256, 128, false},
        {"missing.png", 256, 128, false},
        // Headers that claim more than the provider accepts: refused before any pixel is decoded.
        {"claims_65536x65536.png", 256, 256, false},
        {"claims_20000x20000.png", 250, 250, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = kImages / c.name;
        EXPECT_EQ(FailureOf(file, c.nativeWidth, c.nativeHeight), c.sizeMessage ? size : undecodable + file.string());
    }
}

}  // namespace

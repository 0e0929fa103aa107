/*
 * Loads zip fixtures into NativeHdFontRuntime and checks which font is selected, which native
 * images are exposed and how faults are reported. Failure takes two forms: input that does not
 * open as an archive returns false with an error text, while an archive that opens but has bad
 * contents throws. The fault cases that expect a message load a good pack first, because a failed
 * load must leave the earlier fonts in place. Packs go in by path through Load and from memory
 * through LoadBytes, and both have to agree.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/ui/native_hd_font_runtime.h"

namespace {

using TavroNativeGame::NativeHdFontRuntime;
using Bytes = std::vector<std::uint8_t>;

std::string Pack(const std::string& name) { return std::string(TAVRO_HD_FONT_DIR) + "/packs/" + name; }

// A file that cannot be opened gives an empty vector, so it shows up in the load or comparison
// that uses the bytes.
Bytes ReadFontPackFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

Bytes Qbf(const std::string& name) { return ReadFontPackFile(std::string(TAVRO_HD_FONT_DIR) + "/qbf/" + name); }

// Returns what the system's zipinfo prints for the archive. Stderr is merged in, so if the tool
// fails, its message lands in the text and the caller's search for an expected line finds nothing.
std::string Zipinfo(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("zipinfo " + path + " 2>&1").c_str(), "r"), pclose);
    std::string text;
    char buffer[512];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, read);
    return text;
}

TEST(NativeHdFontPack, SelectsTheRequestedStyle) {
    struct Case {
        const char* pack;
        const char* weight;
        std::uint64_t selected;
        bool choice;
    };
    // Only the exact lower-case "regular" picks font 0 of the two-font pack; "Regular" and an
    // empty weight fall to font 1, as "bold" does. With a single font, index 0 is selected
    // whatever was asked for and no choice is reported.
    for (const Case& c : {Case{"both.zip", "regular", 0, true}, Case{"both.zip", "bold", 1, true},
                          Case{"both.zip", "Regular", 1, true}, Case{"both.zip", "", 1, true},
                          Case{"bold_only.zip", "regular", 0, false}, Case{"bold_only.zip", "bold", 0, false}}) {
        NativeHdFontRuntime runtime;
        // Starts non-empty so that the check below proves a successful load clears the text.
        std::string error = "stale";
        ASSERT_TRUE(runtime.Load(Pack(c.pack), &error, c.weight)) << c.pack;
        EXPECT_TRUE(error.empty());
        EXPECT_EQ(runtime.SelectedFont(), c.selected) << c.pack << " " << c.weight;
        EXPECT_EQ(runtime.StyleChoice(), c.choice) << c.pack;
        EXPECT_EQ(runtime.DialogueWeightsAvailable(), c.choice) << c.pack;
    }
}

TEST(NativeHdFontPack, ReadsFontsNativeImagesAndTheirLimits) {
    NativeHdFontRuntime runtime;
    // This runtime is loaded again several times below, so each later load also has to replace the
    // fonts and images of the one before.
    ASSERT_TRUE(runtime.Load(Pack("both.zip"), nullptr, "bold"));
    ASSERT_EQ(runtime.Fonts().size(), 2u);
    EXPECT_EQ(runtime.Fonts()[0].style, "regular");
    EXPECT_EQ(runtime.Fonts()[0].nativeQbf, Qbf("native16.qbf"));
    EXPECT_EQ(runtime.Fonts()[1].coverage.scale, 2u);
    EXPECT_EQ(runtime.NativeImageCount(), 2u);

    ASSERT_TRUE(runtime.Load(Pack("fonts8.zip"), nullptr, "bold"));
    EXPECT_EQ(runtime.Fonts().size(), 8u);
    EXPECT_EQ(runtime.SelectedFont(), 7u);  // the last bold font
    ASSERT_TRUE(runtime.Load(Pack("fonts_object.zip"), nullptr, "bold"));
    EXPECT_EQ(runtime.Fonts().size(), 2u);
    EXPECT_TRUE(runtime.StyleChoice());

    ASSERT_TRUE(runtime.Load(Pack("sources8.zip"), nullptr, "bold"));
    ASSERT_EQ(runtime.NativeImageCount(), 10u);
    // Index 9 is the last of the ten images. Index 10 is one past the end and yields an empty
    // span.
    const auto source = runtime.NativeImage(9);
    EXPECT_EQ(Bytes(source.begin(), source.end()), Qbf("native16.qbf"));
    EXPECT_TRUE(runtime.NativeImage(10).empty());
    // Without a style choice the native sources are not checked against the fonts.
    EXPECT_TRUE(runtime.Load(Pack("no_choice_small_source.zip"), nullptr, "bold"));

    NativeHdFontRuntime fromBytes;
    // Regular is selected here, yet font 1 still has its own native image: selecting a style does
    // not drop the other font.
    ASSERT_TRUE(fromBytes.LoadBytes(ReadFontPackFile(Pack("both.zip")), nullptr, "regular"));
    EXPECT_EQ(fromBytes.Fonts()[1].nativeQbf, Qbf("bold16.qbf"));
}

TEST(NativeHdFontPack, BrokenPacksThrowAndKeepTheLoadedOne) {
    // The fixtures are what they claim: the directory says 33 MiB for the spoilt entry, and more than
    // the data inflates to for the truncated one.
    EXPECT_NE(Zipinfo(Pack("oversized.zip")).find("34603008 b- defN"), std::string::npos);
    EXPECT_NE(Zipinfo(Pack("truncated.zip")).find("360 b- defN"), std::string::npos);

    struct Case {
        const char* pack;
        const char* message;
    };
    const Case cases[] = {
        {"fonts9.zip", "invalid HD font manifest"},
        {"wrong_format.zip", "invalid HD font manifest"},
        {"empty.zip", "empty HD font pack"},
        {"missing_native.zip", "missing or oversized HD font entry: absent.qbf"},
        // Refused from the directory before any read: inflating the spoilt data would fail otherwise.
        {"oversized.zip", "missing or oversized HD font entry: big.qbf"},
        {"truncated.zip", "truncated HD font entry"},
        {"bad_coverage.zip", "nonuniform QBF coverage density"},
        {"sources9.zip", "too many native font sources"},
        {"choice_small_source.zip", "font choice cannot fit the native allocation"},
        {"choice_other_codes.zip", "font choice cannot fit the native allocation"},
        {"choice_other_default.zip", "font choice cannot fit the native allocation"},
        {"choice_other_cells.zip", "font choice cannot fit the native allocation"},
        {"budget.zip", "HD font pack exceeds its memory budget"},
    };
    for (const Case& c : cases) {
        NativeHdFontRuntime runtime;
        // A good single-font pack goes in first, so that what survives the failed load can be told
        // from an empty runtime.
        ASSERT_TRUE(runtime.Load(Pack("bold_only.zip"), nullptr, "bold"));
        // Stays empty if nothing is thrown, and then fails the comparison with the expected text.
        std::string message;
        try {
            runtime.Load(Pack(c.pack), nullptr, "bold");
        } catch (const std::runtime_error& failure) {
            message = failure.what();
        }
        EXPECT_EQ(message, c.message) << c.pack;
        ASSERT_EQ(runtime.Fonts().size(), 1u) << c.pack;
        EXPECT_EQ(runtime.Fonts()[0].nativeQbf, Qbf("bold16.qbf")) << c.pack;
        // The same from bytes.
        message.clear();
        // The text was cleared above, so a message left from the load by path cannot pass for this
        // one.
        try {
            runtime.LoadBytes(ReadFontPackFile(Pack(c.pack)), nullptr, "bold");
        } catch (const std::runtime_error& failure) {
            message = failure.what();
        }
        EXPECT_EQ(message, c.message) << c.pack;
    }
    // These packs let the JSON library's own exception through. It does not derive from
    // std::runtime_error, so the handlers above would not catch it.
    for (const char* pack : {"malformed.zip", "no_fonts.zip"}) {
        NativeHdFontRuntime runtime;
        EXPECT_THROW(runtime.Load(Pack(pack), nullptr, "bold"), nlohmann::json::exception) << pack;
    }
}

TEST(NativeHdFontPack, AnUnopenablePackReturnsFalse) {
    // The last path is a directory. Each path gives the same text, and a null error pointer is
    // accepted on failure too.
    for (const std::string& path : {Pack("not_a_zip.zip"), Pack("absent.zip"), std::string(TAVRO_HD_FONT_DIR)}) {
        NativeHdFontRuntime runtime;
        std::string error;
        EXPECT_FALSE(runtime.Load(path, &error, "bold")) << path;
        EXPECT_EQ(error, "cannot open HD font coverage pack");
        EXPECT_FALSE(runtime.Load(path, nullptr, "bold"));
    }
    NativeHdFontRuntime runtime;
    std::string error;
    // Non-empty bytes that form no archive are reported like an unopenable file, unlike the empty
    // vector below.
    EXPECT_FALSE(runtime.LoadBytes(Bytes{'z', 'i', 'p'}, &error, "bold"));
    EXPECT_EQ(error, "cannot open HD font coverage pack");
    // An empty archive opens and lacks its manifest.
    EXPECT_THROW(runtime.LoadBytes({}, &error, "bold"), std::runtime_error);
}

}  // namespace

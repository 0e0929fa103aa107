#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavro_native/texturepack/city_hash.h"
#include "tavro_native/texturepack/razizi_texture_decode.h"
#include "tavro_native/texturepack/razizi_texture_png.h"
#include "tavro_test/temp_dir.h"
#include "texture_pack_test_support.h"

namespace Tavro::Renderer {
namespace {

using namespace TexturePackTest;

std::string DecodeError(const IndexedTexture& texture) {
    try {
        DecodeReplacement(texture, 1, 1);
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return "";
}


// Little-endian fields of a BMP (or TGA) header written in place.
void Put(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A BMP with a 40-byte header: `palette` entries of 4 bytes after it, then the pixel bytes; the
// file is cut to `keep` bytes when that is smaller.
std::vector<std::uint8_t> Bitmap(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t palette,
                                 const std::vector<std::uint8_t>& pixels, std::size_t keep = SIZE_MAX) {
    const std::uint32_t offset = 54 + palette * 4;
    std::vector<std::uint8_t> bytes(offset);
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put(bytes, 10, offset, 4);
    Put(bytes, 14, 40, 4);
    Put(bytes, 18, static_cast<std::uint32_t>(width), 4);
    Put(bytes, 22, static_cast<std::uint32_t>(height), 4);
    Put(bytes, 26, 1, 2);
    Put(bytes, 28, bits, 2);
    for (std::uint32_t i = 0; i < palette; ++i) Put(bytes, 54 + i * 4, 0x10101 * (i + 1), 3);
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    if (keep < bytes.size()) bytes.resize(keep);
    return bytes;
}

// A TGA of image type `type` (a colour map when `paletteEntries` is not 0): the 18-byte header, then
// `rest` (palette and pixel data).
std::vector<std::uint8_t> Tga(std::uint8_t type, std::uint16_t width, std::uint16_t height, std::uint8_t bits,
                              std::uint16_t paletteEntries, std::uint8_t paletteBits,
                              const std::vector<std::uint8_t>& rest) {
    std::vector<std::uint8_t> bytes(18);
    bytes[1] = paletteEntries != 0 ? 1 : 0;
    bytes[2] = type;
    Put(bytes, 5, paletteEntries, 2);
    bytes[7] = paletteBits;
    Put(bytes, 12, width, 2);
    Put(bytes, 14, height, 2);
    bytes[16] = bits;
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

// An 8 x 8 grey baseline JPEG whose one block is flat (DC 0, then end of block): every pixel 128.
// `scanStart` is the scan's first spectral index (0 makes the DC scan of a progressive frame).
std::vector<std::uint8_t> FlatJpeg(std::uint8_t frameMarker = 0xC0, std::uint8_t scanStart = 0) {
    std::vector<std::uint8_t> bytes{0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    bytes.insert(bytes.end(), 64, 1);
    for (const std::uint8_t b : {0xFF, static_cast<int>(frameMarker), 0x00, 0x0B, 8, 0, 8, 0, 8, 1, 1, 0x11, 0}) {
        bytes.push_back(b);
    }
    for (const std::uint8_t table : {0x00, 0x10}) {
        // One code of one bit, for symbol 0 (DC size 0, or AC end of block).
        bytes.insert(bytes.end(), {0xFF, 0xC4, 0x00, 0x14, table, 1});
        bytes.insert(bytes.end(), 15, 0);
        bytes.push_back(0);
    }
    // A progressive DC scan ends at index 0 and holds no end-of-block code.
    const bool dcOnly = frameMarker == 0xC2 && scanStart == 0;
    const std::uint8_t scanEnd = dcOnly ? 0 : 63;
    const std::uint8_t entropy = dcOnly ? 0x7F : 0x3F;
    bytes.insert(bytes.end(), {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0x00, scanStart, scanEnd, 0x00, entropy, 0xFF, 0xD9});
    return bytes;
}

std::string BytesError(const std::vector<std::uint8_t>& bytes) {
    try {
        DecodeReplacementBytes(bytes, IndexedTexture{"pack/tex1_a.png", true}, 1, 1);
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return "";
}

TEST(RaziziReplacementDecode, PythonMadeImages) {
    tavro_test::TempDir dir;
    ASSERT_TRUE(MakeImages(dir.Path()));
    const auto at = [&](const char* name) { return dir.Path() / name; };

    // Grey without alpha: grey replicated, alpha opaque.
    const auto grey = DecodeReplacement({at("grey.png"), true}, 7, 3);
    EXPECT_EQ(grey->width, 2u);
    EXPECT_EQ(grey->height, 1u);
    EXPECT_EQ(*grey->rgba8, (std::vector<std::uint8_t>{0x40, 0x40, 0x40, 255, 0xC0, 0xC0, 0xC0, 255}));
    EXPECT_EQ(grey->hash, 7u);
    EXPECT_EQ(grey->generation, 3u);
    EXPECT_EQ(grey->source, at("grey.png"));
    EXPECT_EQ(grey->contentHash, RaziziCityHash64(*grey->rgba8));

    // Three rows: kept in file order with the flip option on, the outer two swapped with it off.
    const std::vector<std::uint8_t> red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    const auto concat = [](std::initializer_list<std::vector<std::uint8_t>> rows) {
        std::vector<std::uint8_t> out;
        for (const auto& row : rows) out.insert(out.end(), row.begin(), row.end());
        return out;
    };
    const auto fileOrder = DecodeReplacement({at("rows3.png"), true}, 1, 1);
    EXPECT_EQ(*fileOrder->rgba8, concat({red, green, blue}));
    const auto flipped = DecodeReplacement({at("rows3.png"), false}, 1, 1);
    EXPECT_EQ(*flipped->rgba8, concat({blue, green, red}));
    EXPECT_NE(flipped->contentHash, fileOrder->contentHash);

    // A BMP under a .png name decodes like a PNG.
    const auto bitmap = DecodeReplacement({at("bitmap.png"), true}, 1, 1);
    const std::vector<std::uint8_t> white{255, 255, 255, 255};
    EXPECT_EQ(*bitmap->rgba8, concat({red, green, blue, white}));

    const std::string truncated = DecodeError({at("truncated.png"), true});
    EXPECT_EQ(truncated.rfind("unable to decode custom texture " + at("truncated.png").string() + ": ", 0), 0u)
        << truncated;
    EXPECT_GT(truncated.size(), ("unable to decode custom texture " + at("truncated.png").string() + ": ").size());
    EXPECT_EQ(DecodeError({at("empty.png"), true}), "custom texture has an invalid file size");
    EXPECT_EQ(DecodeError({at("missing.png"), true}), "unable to open custom texture " + at("missing.png").string());
    EXPECT_EQ(DecodeError({at("huge.png"), true}),
              "unable to decode custom texture " + at("huge.png").string() + ": image is too large");
}

// Headers that claim more than the limit allows or than the file holds are refused before the
// decoder sees them; each case names the file and why.
TEST(RaziziReplacementDecode, RefusesHeadersTheFileCannotBackUp) {
    // A 12-byte header with a 4-bit palette of 16 entries, cut after its first entry (29 bytes).
    std::vector<std::uint8_t> corePalette(26 + 48 + 8);
    corePalette[0] = 'B';
    corePalette[1] = 'M';
    Put(corePalette, 10, 38 + 48, 4);
    Put(corePalette, 14, 12, 4);
    Put(corePalette, 18, 4, 2);
    Put(corePalette, 20, 4, 2);
    Put(corePalette, 22, 1, 2);
    Put(corePalette, 24, 4, 2);
    corePalette.resize(29);

    std::vector<std::uint8_t> tga(18);
    tga[2] = 2;  // uncompressed true colour
    Put(tga, 12, 256, 2);
    Put(tga, 14, 256, 2);
    tga[16] = 32;
    tga.resize(18 + 100);

    // A 512 x 512 image's data under a 1 x 1 header: about a megabyte inflated where five bytes are due.
    std::vector<std::uint8_t> bomb = PngDetail::EncodePng(512, 512, std::vector<std::uint8_t>(512 * 512 * 4, 0));
    Put(bomb, 16, 0x01000000, 4);  // big-endian 1
    Put(bomb, 20, 0x01000000, 4);

    // SOI, a baseline frame of one 8x8 component and EOI: no scan ever writes the component.
    const std::vector<std::uint8_t> unscanned{0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0, 0xFF, 0xD9};

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"top-down 1 x -16385", Bitmap(1, -16385, 24, 0, {}), "image is too large"},
        {"top-down 6 x -2097211", Bitmap(6, -2097211, 24, 0, {}), "image is too large"},
        {"top-down 16384 x -32000", Bitmap(16384, -32000, 24, 0, {}), "image is too large"},
        {"54 bytes claiming 4061 x 12034", Bitmap(4061, 12034, 24, 0, {}), "BMP pixel data is cut short"},
        {"last row one byte short", Bitmap(2, 2, 24, 0, std::vector<std::uint8_t>(13)), "BMP pixel data is cut short"},
        {"palette cut after one entry", corePalette, "BMP palette is cut short"},
        {"index 2 with two entries", Bitmap(2, 1, 4, 2, {0x12, 0, 0, 0}), "BMP palette is shorter than its indices"},
        {"8-bit index past the palette", Bitmap(1, 1, 8, 1, {1, 0, 0, 0}), "BMP palette is shorter than its indices"},
        {"TGA rows missing", tga, "TGA pixel data is cut short"},
        // Two pixels in one raw packet but one pixel's bytes: as long as a best-case run would need.
        {"TGA raw packet cut short", Tga(10, 2, 1, 24, 0, 0, {0x01, 1, 2, 3}), "TGA pixel data is cut short"},
        {"TGA packets end early", Tga(10, 300, 1, 24, 0, 0, {0xFF, 1, 2, 3, 0xFF, 1, 2, 3, 0x81, 1, 2, 3}),
         "TGA pixel data is cut short"},
        {"TGA index past the palette", Tga(1, 2, 1, 8, 2, 24, {1, 2, 3, 4, 5, 6, 1, 2}),
         "TGA palette is shorter than its indices"},
        {"TGA 16-bit index past the palette", Tga(1, 1, 1, 16, 2, 24, {1, 2, 3, 4, 5, 6, 0, 1}),
         "TGA palette is shorter than its indices"},
        {"TGA run of an index past the palette", Tga(9, 4, 1, 8, 1, 24, {7, 8, 9, 0x00, 0, 0x82, 1}),
         "TGA palette is shorter than its indices"},
        {"TGA palette cut short", Tga(1, 1, 1, 8, 4, 24, {1, 2, 3}), "TGA pixel data is cut short"},
        {"PNG data inflating past its header", bomb, "PNG image data is larger than its header says"},
        {"JPEG frame without scans", unscanned, "JPEG scans do not cover every colour component"},
        {"progressive JPEG without a DC scan", FlatJpeg(0xC2, 1), "JPEG scans do not cover every colour component"},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'},
         "unsupported image format (PNG, JPEG, BMP or TGA expected)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BytesError(c.bytes), std::string("unable to decode custom texture pack/tex1_a.png: ") + c.reason)
            << c.what;
    }
    // The packet and index walks pass files that hold what they claim: a run, a raw packet, colour
    // maps with the highest index in range (stored blue, green, red).
    const std::vector<std::uint8_t> rgb{3, 2, 1, 255}, other{6, 5, 4, 255};
    const auto pixels = [](std::initializer_list<std::vector<std::uint8_t>> list) {
        std::vector<std::uint8_t> out;
        for (const auto& p : list) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint8_t> rgba;
    } decodable[] = {
        {"run then raw packet", Tga(10, 3, 1, 24, 0, 0, {0x81, 1, 2, 3, 0x00, 4, 5, 6}), pixels({rgb, rgb, other})},
        {"raw packet longer than the image", Tga(10, 1, 1, 24, 0, 0, {0x05, 1, 2, 3}), pixels({rgb})},
        {"colour map", Tga(1, 2, 1, 8, 2, 24, {1, 2, 3, 4, 5, 6, 1, 0}), pixels({other, rgb})},
        {"run-length colour map", Tga(9, 3, 1, 8, 2, 24, {1, 2, 3, 4, 5, 6, 0x81, 1, 0x00, 0}),
         pixels({other, other, rgb})},
    };
    for (const auto& c : decodable) {
        EXPECT_EQ(BytesError(c.bytes), "") << c.what;
        EXPECT_EQ(*DecodeReplacementBytes(c.bytes, IndexedTexture{"a.tga", true}, 1, 1)->rgba8, c.rgba) << c.what;
    }
    // The scan walk passes an ordinary baseline JPEG, and a progressive one with its DC scan.
    for (const std::uint8_t frame : {0xC0, 0xC2}) {
        const auto flat = DecodeReplacementBytes(FlatJpeg(frame), IndexedTexture{"flat.png", true}, 1, 1);
        std::vector<std::uint8_t> grey;
        for (int i = 0; i < 64; ++i) grey.insert(grey.end(), {128, 128, 128, 255});
        EXPECT_EQ(*flat->rgba8, grey) << int{frame};
    }
}

// Top-down and bottom-up bitmaps give the same final rows, and one file always gives one image.
TEST(RaziziReplacementDecode, BitmapRowOrderAndRepeatableDecodes) {
    // 4-bit, 2 x 2: top row indices 0 1, bottom row 2 3 (palette grey 1..4); rows padded to 4 bytes.
    const std::vector<std::uint8_t> bottomUp{0x23, 0, 0, 0, 0x01, 0, 0, 0};
    const std::vector<std::uint8_t> topDown{0x01, 0, 0, 0, 0x23, 0, 0, 0};
    const auto decode = [](const std::vector<std::uint8_t>& bytes) {
        return DecodeReplacementBytes(bytes, IndexedTexture{"a.bmp", true}, 1, 1);
    };
    const auto stored = decode(Bitmap(2, 2, 4, 4, bottomUp));
    const std::vector<std::uint8_t> expected{1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255};
    EXPECT_EQ(*stored->rgba8, expected);
    const auto flipped = decode(Bitmap(2, -2, 4, 4, topDown));
    EXPECT_EQ(flipped->height, 2u);
    EXPECT_EQ(*flipped->rgba8, expected);
    // A palette as long as the highest index used is enough.
    EXPECT_EQ(*decode(Bitmap(2, 1, 4, 2, {0x10, 0, 0, 0}))->rgba8,
              (std::vector<std::uint8_t>{2, 2, 2, 255, 1, 1, 1, 255}));
    for (int repeat = 0; repeat < 3; ++repeat) {
        EXPECT_EQ(decode(Bitmap(2, 2, 4, 4, bottomUp))->contentHash, stored->contentHash);
    }
}

TEST(RaziziReplacementDecode, FlipRows) {
    std::vector<std::uint8_t> one{1, 2, 3, 4, 5, 6, 7, 8};
    FlipRows(one, 2, 1);
    EXPECT_EQ(one, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    std::vector<std::uint8_t> three{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    FlipRows(three, 1, 3);
    EXPECT_EQ(three, (std::vector<std::uint8_t>{3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1}));
    std::vector<std::uint8_t> empty;
    FlipRows(empty, 0, 5);
    std::vector<std::uint8_t> shortRow(7);
    EXPECT_THROW(FlipRows(shortRow, 2, 1), std::runtime_error);
}

// python3 reads the written files with its own zlib: structure, CRCs, filter bytes and pixels.
TEST(RaziziTexturePng, PythonReadsTheWrittenFiles) {
    tavro_test::TempDir dir;
    struct Image {
        std::uint32_t width;
        std::uint32_t height;
    };
    for (const Image image : {Image{1, 1}, Image{2, 2}, Image{64, 32}}) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(image.width) * image.height * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 31 + image.width);
        const auto file = dir.Path() / "nested" / (std::to_string(image.width) + "x" + std::to_string(image.height) + ".png");
        WriteRaziziTexturePng(file, image.width, image.height, pixels);
        std::string hex;
        static constexpr char kDigits[] = "0123456789abcdef";
        for (const std::uint8_t byte : pixels) {
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 15];
        }
        EXPECT_EQ(RunPython(FixtureScript("check_png.py").string() + " '" + file.string() + "' " +
                            std::to_string(image.width) + " " + std::to_string(image.height) + " " + hex),
                  0)
            << file;
        auto temporary = file;
        temporary += ".tmp";
        EXPECT_FALSE(std::filesystem::exists(temporary));
    }
    // The 2x2 image's filtered rows are 18 bytes: 1 + 8 each; the file starts with the 25-byte IHDR.
    const std::vector<std::uint8_t> png = PngDetail::EncodePng(2, 2, std::vector<std::uint8_t>(16, 9));
    EXPECT_EQ(png[8 + 3], 13);
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
}

TEST(RaziziTexturePng, RefusesInvalidImages) {
    tavro_test::TempDir dir;
    const std::vector<std::uint8_t> four(4);
    struct Bad {
        std::uint32_t width;
        std::uint32_t height;
        std::size_t bytes;
    };
    for (const Bad bad : {Bad{0, 1, 0}, Bad{1, 0, 0}, Bad{1, 1, 3}, Bad{1, 1, 5}, Bad{65536, 65536, 4}}) {
        std::vector<std::uint8_t> pixels(bad.bytes);
        try {
            WriteRaziziTexturePng(dir.Path() / "bad.png", bad.width, bad.height, pixels);
            ADD_FAILURE() << bad.width << "x" << bad.height;
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "PNG encoder received invalid RGBA8 data");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "bad.png"));
    // A file where the folder should be.
    WriteText(dir.Path() / "blocker", "x");
    try {
        WriteRaziziTexturePng(dir.Path() / "blocker" / "a.png", 1, 1, four);
        ADD_FAILURE();
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()).rfind("unable to create texture dump directory: ", 0), 0u) << failure.what();
    }
}

}  // namespace
}  // namespace Tavro::Renderer

// Screenshots: the BMP bytes as an outside parser reads them, the decision and file-name rules, and
// the captures of one run with their framebuffer sample documents, on a recording rendering API.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fast/records/pica_frame_temporal_sample.h"
#include "fast/tavro/grass/grass_render_telemetry.h"
#include "tavro_native/launcher/harness/tavro_demo_host_context.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_test/recording_gfx_rendering_api.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

// Header fields and pixel rows (hex, as stored) of a BMP file, read with Python's struct module.
constexpr const char* kBmpReader = R"(
import json, struct, sys
data = open(sys.argv[1], 'rb').read()
names = ['magic', 'file_size', 'reserved1', 'reserved2', 'offset', 'info_size', 'width', 'height', 'planes',
         'bits', 'compression', 'image_size', 'x_ppm', 'y_ppm', 'colours', 'important']
fields = dict(zip(names, struct.unpack_from('<2sIHHIIiiHHIIiiII', data, 0)))
fields['magic'] = fields['magic'].decode()
row = (fields['width'] * 3 + 3) // 4 * 4
fields['row_size'] = row
fields['rows'] = [data[fields['offset'] + y * row: fields['offset'] + (y + 1) * row].hex()
                  for y in range(fields['height'])]
fields['length'] = len(data)
print(json.dumps(fields))
)";

// Runs the Python reader on the file and parses the JSON it prints. The exit code is preset to -1,
// so a run that never sets it counts as failed. The check is an EXPECT because a function that
// returns a value cannot use ASSERT; if the script printed something other than JSON, parse throws
// and that ends the test.
nlohmann::json ReadBmp(const fs::path& path) {
    int exitCode = -1;
    const std::string text = vorn_test::RunPython(kBmpReader, {path.string()}, &exitCode);
    EXPECT_EQ(exitCode, 0) << text;
    return nlohmann::json::parse(text);
}

class BmpWriterTest : public vorn_test::AppDirectoryTest {};

TEST_F(BmpWriterTest, TheHeaderAndPaddedRowsAreWhatAParserExpects) {
    struct Case {
        unsigned width;
        // Bytes of one stored row: the width times 3, rounded up to a multiple of four. Width 3
        // gives 9 and so 12, with three bytes of padding; width 4 gives 12 and needs none.
        std::uint32_t rowSize;
        // The first stored row as hex digits. Pixel 1, 2, 3 is stored as 030201, and for width 3
        // the last six digits are the three zero bytes of padding.
        std::string bottomRow;
    };
    // Two rows; the bottom one (stored first) is pixels 1, 2, 3, ... as red, green, blue = i, i+1, i+2.
    for (const Case& c : {Case{3, 12, "030201060504090807000000"}, Case{4, 12, "0302010605040908070c0b0a"}}) {
        SCOPED_TRACE(c.width);
        std::vector<std::uint8_t> rgb(c.width * 2 * 3, 0xEE);  // top row: never read as bottom
        // The bottom row starts c.width pixels into the buffer. For width 3, x = 1 and k = 0,
        // index (3 + 1) * 3 = 12 gets the value 1 * 3 + 0 + 1 = 4, the red of the second pixel.
        for (unsigned x = 0; x < c.width; ++x) {
            for (unsigned k = 0; k < 3; ++k) rgb[(c.width + x) * 3 + k] = static_cast<std::uint8_t>(x * 3 + k + 1);
        }
        // The test does not create "shots" itself, so a successful write also shows that the
        // writer makes a missing parent folder.
        const fs::path path = Dir() / "shots" / ("w" + std::to_string(c.width) + ".bmp");
        ASSERT_TRUE(WriteBmpFromRgb8Framebuffer(path, c.width, 2, rgb));
        const nlohmann::json bmp = ReadBmp(path);
        EXPECT_EQ(bmp["magic"], "BM");
        // 54 is the 14-byte file header plus the 40-byte info header; for width 3 the total is 54
        // + 24 = 78. The figure in the header and the real length are checked apart, since a file
        // cut short can still carry the right number.
        EXPECT_EQ(bmp["file_size"], 54 + c.rowSize * 2);
        EXPECT_EQ(bmp["length"], 54 + c.rowSize * 2);
        EXPECT_EQ(bmp["reserved1"], 0);
        EXPECT_EQ(bmp["reserved2"], 0);
        EXPECT_EQ(bmp["offset"], 54);
        EXPECT_EQ(bmp["info_size"], 40);
        EXPECT_EQ(bmp["width"], c.width);
        EXPECT_EQ(bmp["height"], 2);
        EXPECT_EQ(bmp["planes"], 1);
        EXPECT_EQ(bmp["bits"], 24);
        EXPECT_EQ(bmp["compression"], 0);
        // The padding counts here and the headers do not: two rows of 12 bytes are 24.
        EXPECT_EQ(bmp["image_size"], c.rowSize * 2);
        EXPECT_EQ(bmp["x_ppm"], 2835);
        EXPECT_EQ(bmp["y_ppm"], 2835);
        EXPECT_EQ(bmp["colours"], 0);
        EXPECT_EQ(bmp["important"], 0);
        // The script works this out from the width and does not read it from the file, so it
        // confirms that the rows were sliced with the step the case expects.
        EXPECT_EQ(bmp["row_size"], c.rowSize);
        EXPECT_EQ(bmp["rows"][0], c.bottomRow);
    }
}

TEST_F(BmpWriterTest, RowsAreStoredBottomUpWithEachPixelBlueGreenRed) {
    // Top-down: red, green / blue, white.
    const std::vector<std::uint8_t> rgb{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    ASSERT_TRUE(WriteBmpFromRgb8Framebuffer(Dir() / "square.bmp", 2, 2, rgb));
    const nlohmann::json bmp = ReadBmp(Dir() / "square.bmp");
    // Two pixels take 6 bytes, padded to 8. Blue and white come first as ff0000 ffffff 0000, then
    // red and green as 0000ff 00ff00 0000.
    EXPECT_EQ(bmp["rows"], (nlohmann::json{"ff0000ffffff0000", "0000ff00ff000000"}));
}

TEST_F(BmpWriterTest, Rgba5551ValuesExpandByBitReplicationAndDropAlpha) {
    struct Case {
        std::uint16_t pixel;
        const char* stored;  // blue, green, red
    };
    // Red is in bits 15 to 11, green in 10 to 6, blue in 5 to 1 and alpha in bit 0, so 0x0001 is
    // plain black. A channel v becomes (v << 3) | (v >> 2): 31 gives 255, and the 16 in each
    // channel of 0x8421 gives 128 + 4 = 132, which is 84 in hex.
    const Case cases[] = {{0xFFFF, "ffffff"}, {0xF800, "0000ff"}, {0x0001, "000000"},
                          {0x07C0, "00ff00"}, {0x003E, "ff0000"}, {0x8421, "848484"}};
    // Two rows top-down: the cases, then the cases in reverse order.
    std::vector<std::uint16_t> pixels;
    std::string expected;
    std::string reversed;
    for (const Case& c : cases) {
        pixels.push_back(c.pixel);
        expected += c.stored;
    }
    // Whole cases are reversed, not their digits, so each pixel keeps its blue, green, red order.
    // The two rows differ, which lets a wrong row order show.
    for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
        pixels.push_back(c->pixel);
        reversed += c->stored;
    }
    const unsigned width = static_cast<unsigned>(std::size(cases));
    ASSERT_TRUE(WriteBmpFromRgba5551Framebuffer(Dir() / "5551.bmp", width, 2, pixels));
    const nlohmann::json bmp = ReadBmp(Dir() / "5551.bmp");
    // 18 bytes padded to 20, the bottom row stored first.
    EXPECT_EQ(bmp["rows"], (nlohmann::json{reversed + "0000", expected + "0000"}));
    // Six pixels make a 20-byte row, so the file is 54 + 40 = 94 bytes long.
    EXPECT_EQ(bmp["length"], 54 + 2 * 20);
}

TEST_F(BmpWriterTest, NothingIsWrittenForNoSizeNoPathOrShortData) {
    // Exactly enough for 4 by 4 pixels: 48 bytes. The size and path refusals below therefore
    // cannot be put down to missing data.
    const std::vector<std::uint8_t> rgb(4 * 4 * 3, 7);
    EXPECT_FALSE(WriteBmpFromRgb8Framebuffer(Dir() / "a.bmp", 0, 4, rgb));
    EXPECT_FALSE(WriteBmpFromRgb8Framebuffer(Dir() / "a.bmp", 4, 0, rgb));
    EXPECT_FALSE(WriteBmpFromRgb8Framebuffer({}, 4, 4, rgb));
    // A fifth row needs 60 bytes and the buffer has 48, so the writer must compare sizes before it
    // reads.
    EXPECT_FALSE(WriteBmpFromRgb8Framebuffer(Dir() / "a.bmp", 4, 5, rgb));
    // One value short: 4 by 4 needs 16.
    EXPECT_FALSE(WriteBmpFromRgba5551Framebuffer(Dir() / "a.bmp", 4, 4, std::vector<std::uint16_t>(15)));
    EXPECT_FALSE(WriteBmpFromRgba5551Framebuffer(Dir() / "a.bmp", 0, 4, std::vector<std::uint16_t>(16)));
    EXPECT_FALSE(WriteBmpFromRgba5551Framebuffer({}, 4, 4, std::vector<std::uint16_t>(16)));
    // Refused calls must not leave an empty or partial file behind, so the check comes after the
    // last of them.
    EXPECT_TRUE(fs::is_empty(Dir()));
}

TEST_F(BmpWriterTest, AFileThatCannotBeOpenedThrowsAndOneThatCannotBeFilledIsNotWritten) {
    // A folder under the file's name makes opening fail, even for a user whom permission bits
    // would not stop.
    fs::create_directories(Dir() / "taken.bmp");
    const std::vector<std::uint8_t> rgb(64 * 64 * 3, 7);
    try {
        WriteBmpFromRgb8Framebuffer(Dir() / "taken.bmp", 64, 64, rgb);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        // The tail is the system's own text for the error, so the message tells the reason as well
        // as the path.
        EXPECT_EQ(std::string(error.what()),
                  "could not write BMP screenshot " + (Dir() / "taken.bmp").string() + ": Is a directory");
    }
    // On Linux /dev/full opens normally and fails on writing with "no space left". The failure
    // therefore comes after the open, and it is reported by the return value where a failed open
    // throws.
    EXPECT_FALSE(WriteBmpFromRgb8Framebuffer("/dev/full", 64, 64, rgb));
}

TEST(ScreenshotRulesTest, SequenceFramePathsNumberTheStemWithAtLeastSixDigits) {
    struct Case {
        fs::path pattern;
        unsigned frame;
        fs::path expected;
    };
    // The number goes between the stem and the extension, and a pattern without an extension gets
    // .bmp. Only the last suffix is split off, so run.x.bmp keeps "run.x" as its stem and the dot
    // in the folder a.b is left alone. Six digits are a minimum: 1234567 is not cut, and the
    // largest 32-bit frame takes ten.
    const Case cases[] = {
        {"shots/run.bmp", 42, "shots/run_000042.bmp"},
        {"shots/run", 42, "shots/run_000042.bmp"},
        {"shots/run.png", 0, "shots/run_000000.png"},
        {"run.bmp", 1234567, "run_1234567.bmp"},
        {"/tmp/a.b/run.x.bmp", 999999, "/tmp/a.b/run.x_999999.bmp"},
        {"run.bmp", 4294967295u, "run_4294967295.bmp"},
    };
    for (const Case& c : cases) EXPECT_EQ(ScreenshotSequenceFramePath(c.pattern, c.frame), c.expected) << c.pattern;
}

TEST(ScreenshotRulesTest, TheOptionsAskForSequenceFramesOrOneSinglePicture) {
    Args sequence;
    sequence.screenshot = "run.bmp";
    sequence.screenshotSequence = true;
    sequence.screenshotStartFrame = 10;
    sequence.screenshotInterval = 5;
    Args single;
    single.screenshot = "run.bmp";
    Args none;
    // The sequence switch alone asks for nothing; without a screenshot path no frame is due.
    none.screenshotSequence = true;
    FramebufferScreenshotState fresh;
    FramebufferScreenshotState written;
    // This flag ends the single picture but not a sequence, which the cases at frame 15 and frame
    // 1 show.
    written.written = true;

    struct Case {
        const Args* args;
        unsigned frame;
        const FramebufferScreenshotState* state;
        bool expected;
    };
    // With start 10 and interval 5 the due frames are 10, 15, 20 and so on. Frame 9 guards the
    // start check: in unsigned arithmetic 9 - 10 wraps to 4294967295, a multiple of 5, so the
    // interval test alone would call it due.
    const Case cases[] = {
        {&sequence, 9, &fresh, false},  {&sequence, 10, &fresh, true},  {&sequence, 11, &fresh, false},
        {&sequence, 15, &written, true}, {&sequence, 20, &fresh, true}, {&sequence, 0, &fresh, false},
        {&single, 0, &fresh, true},     {&single, 7, &fresh, true},     {&single, 1, &written, false},
        {&none, 0, &fresh, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShouldWriteFramebufferScreenshot(*c.args, c.frame, *c.state), c.expected)
            << c.frame << (c.args == &single ? " single" : c.args == &none ? " none" : " sequence");
    }
}

// A readback that fills the framebuffer with one RGBA5551 value, and optionally answers the RGB8
// readback with one colour.
class FilledReadbackApi : public tavro_test::RecordingGfxRenderingAPI {
public:
    std::uint16_t rgba5551 = 0xF800;
    // Empty means that the RGB8 readback answers false, which sends the caller to the RGBA5551
    // one.
    std::optional<std::array<std::uint8_t, 3>> rgb8;
    // When set, the caller's buffer is left as it was passed in, so its initial content ends up in
    // the picture.
    bool deliverNothing = false;

    void ReadFramebufferToCPU(int framebuffer, std::uint32_t width, std::uint32_t height,
                              std::uint16_t* pixels) override {
        // The base class is called first so that the call is still recorded; the pixels are filled
        // afterwards.
        RecordingGfxRenderingAPI::ReadFramebufferToCPU(framebuffer, width, height, pixels);
        // The width is widened before the multiplication, so the product is not computed in 32
        // bits.
        if (!deliverNothing) std::fill(pixels, pixels + static_cast<std::size_t>(width) * height, rgba5551);
    }
    bool ReadFramebufferRgb8ToCPU(std::uint32_t width, std::uint32_t height, std::uint8_t* rgb) override {
        RecordingGfxRenderingAPI::ReadFramebufferRgb8ToCPU(width, height, rgb);
        // Returning before the copy leaves the buffer untouched when there is no colour to give.
        if (!rgb8) return false;
        for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
            std::copy(rgb8->begin(), rgb8->end(), rgb + i * 3);
        }
        return true;
    }
};

// Builds a sample halfway between two source frames. The numbers 41 and 42 return in the document
// as previous_source and current_source, and the epoch as continuity_epoch. Epoch 0 makes an
// otherwise equal sample unavailable, which the single-picture test relies on.
Fast::Renderer3ds::PicaFrameTemporalSample AvailableSample(std::uint64_t epoch) {
    Fast::Renderer3ds::PicaFrameTemporalSample sample;
    sample.compositionMode = 1;
    sample.subframes = 2;
    sample.subframeIndex = 1;
    sample.previousSequence = 41;
    sample.currentSequence = 42;
    sample.historyEpoch = epoch;
    sample.simulationRateHz = 30;
    sample.presentationRateHz = 60;
    sample.alpha = 0.5f;
    sample.frameSeconds = 1.0f / 60.0f;
    sample.interpolated = true;
    return sample;
}

class CaptureTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        // Either variable can force extra captures, so a value inherited from the shell would
        // change the files and counts the tests expect.
        for (const char* name : {"TAVRO_SCREENSHOT_CAMERA_TRANSITIONS", "TAVRO_SCREENSHOT_GRASS_TRANSITIONS"}) {
            if (std::getenv(name) != nullptr) GTEST_SKIP() << name << " is set outside the test";
        }
    }
    void TearDown() override {
        // setenv changes the whole process, so a variable set by one test would otherwise reach
        // the next one.
        unsetenv("TAVRO_SCREENSHOT_CAMERA_TRANSITIONS");
        unsetenv("TAVRO_SCREENSHOT_GRASS_TRANSITIONS");
        AppDirectoryTest::TearDown();
    }

    // Plays one host frame. The arguments and the state persist between calls, so a test drives a
    // run by counting frames up. Four pixels make a 12-byte row without padding, which keeps the
    // expected hex short.
    void Present(unsigned frame, const Fast::Renderer3ds::PicaFrameTemporalSample* sample = nullptr,
                 unsigned width = 4, unsigned height = 2) {
        MaybeWriteFramebufferScreenshot(args_, api_, width, height, frame, state_, sample);
    }

    // A folder that does not exist counts as empty, since a run without captures may never create
    // it. The names are sorted because directory iteration has no fixed order.
    std::vector<std::string> Files(const fs::path& folder) const {
        std::vector<std::string> names;
        if (!fs::exists(folder)) return names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    Args args_;
    FilledReadbackApi api_;
    FramebufferScreenshotState state_;
};

TEST_F(CaptureTest, TheSequenceWritesEachDueFrameWithItsSampleDocument) {
    args_.screenshot = Dir() / "shots" / "run.bmp";
    args_.screenshotSequence = true;
    args_.screenshotStartFrame = 10;
    args_.screenshotInterval = 5;
    const auto sample = AvailableSample(3);
    // Of the 17 frames, 10 and 15 are due; the next would be 20.
    for (unsigned frame = 0; frame <= 16; ++frame) Present(frame, &sample);
    EXPECT_EQ(Files(Dir() / "shots"), (std::vector<std::string>{"run_000010.bmp", "run_000010.bmp.json",
                                                                  "run_000015.bmp", "run_000015.bmp.json"}));
    EXPECT_EQ(state_.captureCount, 2u);
    EXPECT_TRUE(state_.written);
    EXPECT_EQ(state_.pictureWidth, 4u);
    EXPECT_EQ(state_.pictureHeight, 2u);
    // Two readbacks for 17 frames: a frame that is not due must not touch the framebuffer.
    EXPECT_EQ(api_.CallNames(), (std::vector<std::string>{"ReadFramebufferToCPU", "ReadFramebufferToCPU"}));
    EXPECT_EQ(ReadBmp(Dir() / "shots" / "run_000015.bmp")["rows"][0], "0000ff0000ff0000ff0000ff");

    const std::string document = vorn_test::ReadFile(Dir() / "shots" / "run_000015.bmp.json");
    // The whole text is compared, which pins the sorted keys, the two-space indent and the final
    // line feed as well as the values.
    EXPECT_EQ(document,
              "{\n"
              "  \"format\": \"corvane_framebuffer_sample_v1\",\n"
              "  \"height\": 2,\n"
              "  \"host_frame\": 15,\n"
              "  \"scope\": \"synchronous_capture_not_performance_measurement\",\n"
              "  \"temporal_sample\": {\n"
              "    \"alpha\": 0.5,\n"
              "    \"continuity_epoch\": 3,\n"
              "    \"current_source\": 42,\n"
              "    \"history_reset\": false,\n"
              "    \"multiplier\": 2,\n"
              "    \"ordinal\": 1,\n"
              "    \"previous_source\": 41,\n"
              "    \"synthetic\": true\n"
              "  },\n"
              "  \"width\": 4\n"
              "}\n");
}

TEST_F(CaptureTest, OneSinglePictureAtTheFirstDueCallAndAnUnavailableSampleIsNull) {
    args_.screenshot = Dir() / "single.bmp";
    args_.screenshotStartFrame = 0;
    // Epoch 0 is what makes this sample unavailable; its other fields are those of a good one.
    auto unavailable = AvailableSample(0);
    for (unsigned frame = 0; frame < 4; ++frame) Present(frame, &unavailable);
    EXPECT_EQ(Files(Dir()), (std::vector<std::string>{"single.bmp", "single.bmp.json"}));
    EXPECT_EQ(state_.captureCount, 1u);
    const nlohmann::json document = nlohmann::json::parse(vorn_test::ReadFile(Dir() / "single.bmp.json"));
    EXPECT_EQ(document["host_frame"], 0);
    // The key stays in the document with a null value, so a reader need not handle it being
    // absent.
    EXPECT_TRUE(document["temporal_sample"].is_null());
    EXPECT_FALSE(document.contains("grass")) << "nothing published: no grass object";
}

TEST_F(CaptureTest, AFrameWithoutASizeIsNoCaptureSoTheSinglePictureComesLater) {
    args_.screenshot = Dir() / "single.bmp";
    // No size means no picture, and written must stay false; otherwise the single picture would be
    // lost and frame 1 would not produce it.
    Present(0, nullptr, 0, 0);
    EXPECT_FALSE(state_.written);
    EXPECT_EQ(state_.captureCount, 0u);
    EXPECT_TRUE(Files(Dir()).empty());
    Present(1);
    EXPECT_TRUE(state_.written);
    EXPECT_EQ(nlohmann::json::parse(vorn_test::ReadFile(Dir() / "single.bmp.json"))["host_frame"], 1);
}

TEST_F(CaptureTest, ARequestedPathIsConsumedWithoutOptionsAndWithoutSettingWritten) {
    state_.requestedPath = Dir() / "asked" / "now.bmp";
    // Red, green, blue 1, 2, 3 is stored as 030201, a value that the default red of the other
    // readback cannot produce.
    api_.rgb8 = std::array<std::uint8_t, 3>{1, 2, 3};
    Present(7);
    // Clearing the path makes one request yield one picture; left in place it would capture again
    // on the next frame.
    EXPECT_TRUE(state_.requestedPath.empty());
    // A requested picture does not use up the single picture that the options may ask for, and
    // below it leaves the recorded picture size at 0.
    EXPECT_FALSE(state_.written);
    EXPECT_EQ(state_.captureCount, 1u);
    EXPECT_EQ(state_.pictureWidth, 0u);
    EXPECT_EQ(ReadBmp(Dir() / "asked" / "now.bmp")["rows"][1], "030201030201030201030201");
    EXPECT_EQ(nlohmann::json::parse(vorn_test::ReadFile(Dir() / "asked" / "now.bmp.json"))["host_frame"], 7);

    // Without the RGB8 readback the same path takes the RGBA5551 one.
    state_.requestedPath = Dir() / "asked" / "again.bmp";
    api_.rgb8.reset();
    api_.rgba5551 = 0x07C0;
    Present(8);
    EXPECT_EQ(ReadBmp(Dir() / "asked" / "again.bmp")["rows"][0], "00ff0000ff0000ff0000ff00");
    EXPECT_EQ(state_.captureCount, 2u);
    Present(9);
    EXPECT_EQ(state_.captureCount, 2u) << "nothing pending, no options";
}

TEST_F(CaptureTest, AReadbackThatDeliversNothingGivesABlackPicture) {
    args_.screenshot = Dir() / "black.bmp";
    // The picture is still written, and black shows that the buffer handed to the readback starts
    // out as zeros.
    api_.deliverNothing = true;
    Present(0);
    EXPECT_EQ(ReadBmp(Dir() / "black.bmp")["rows"], (nlohmann::json{"000000000000000000000000", "000000000000000000000000"}));
    EXPECT_TRUE(fs::exists(Dir() / "black.bmp.json"));
}

TEST_F(CaptureTest, CameraTransitionsCaptureTheFirstThreeFramesOfEveryEpoch) {
    setenv("TAVRO_SCREENSHOT_CAMERA_TRANSITIONS", "", 1);
    args_.screenshot = Dir() / "cam" / "run.bmp";
    args_.screenshotSequence = true;
    args_.screenshotStartFrame = 1;
    // With this interval the sequence itself asks for frame 1 and then 101, so frames 2, 3, 7, 8
    // and 9 come from the epoch changes alone.
    args_.screenshotInterval = 100;
    for (unsigned frame = 1; frame <= 12; ++frame) {
        const auto sample = AvailableSample(frame <= 6 ? 1 : 2);
        Present(frame, &sample);
    }
    Present(13);  // no sample: nothing forced
    std::vector<std::string> pictures;
    for (const std::string& name : Files(Dir() / "cam")) {
        if (name.ends_with(".bmp")) pictures.push_back(name);
    }
    EXPECT_EQ(pictures, (std::vector<std::string>{"run_000001.bmp", "run_000002.bmp", "run_000003.bmp",
                                                    "run_000007.bmp", "run_000008.bmp", "run_000009.bmp"}));
    EXPECT_EQ(state_.cameraEpoch, 2u);
    // Each new epoch allows three captures; the count has run down to zero by the end of epoch 2.
    EXPECT_EQ(state_.cameraCapturesLeft, 0u);

    // Without the sequence switch the transitions add nothing.
    FramebufferScreenshotState single;
    args_.screenshotSequence = false;
    args_.screenshot = Dir() / "cam1.bmp";
    const auto sample = AvailableSample(9);
    // A fresh state and a new epoch would force three captures in a sequence; here just the single
    // picture is taken.
    for (unsigned frame = 1; frame <= 3; ++frame) MaybeWriteFramebufferScreenshot(args_, api_, 4, 2, frame, single, &sample);
    EXPECT_EQ(single.captureCount, 1u);
}

TEST_F(CaptureTest, GrassTransitionsNeedAPublishedSnapshotSoTheEmptyTelemetryForcesNone) {
    setenv("TAVRO_SCREENSHOT_GRASS_TRANSITIONS", "1", 1);
    args_.screenshot = Dir() / "grass" / "run.bmp";
    args_.screenshotSequence = true;
    // Frame 0 lies before the start, so a capture there could come only from a grass transition.
    args_.screenshotStartFrame = 5;
    // Seeded with a value other than 0, so that the store checked below can be seen.
    state_.lastGrassStatus = 12;
    Present(0);
    EXPECT_EQ(state_.captureCount, 0u);
    EXPECT_EQ(state_.lastGrassStatus, 0) << "the status seen is stored on every call";
}

TEST(FramebufferSampleDocumentTest, APublishedGrassSnapshotAddsTheGrassObject) {
    Fast::Tavro::GrassRenderTelemetrySnapshot grass;
    grass.frame = 77;
    grass.status = Fast::Tavro::GrassRenderStatus::Drawing;
    // The counters run from 1 to 12, each different, so two swapped fields would show. The names
    // are not the same on both sides: visibility_nodes appears as "tested_nodes".
    grass.visible_blades = 1;
    grass.cluster_instances = 2;
    grass.cluster_blades = 3;
    grass.draw_calls = 4;
    grass.prepared_draw_clusters = 5;
    grass.large_draw_clusters = 6;
    grass.maximum_cluster_members = 7;
    grass.capacity_limited_ranges = 8;
    grass.candidate_clusters = 9;
    grass.visibility_nodes = 10;
    grass.static_upload_bytes = 11;
    grass.dynamic_upload_bytes = 12;
    grass.cpu_ms = 1.5;
    grass.selection_ms = 2.5;
    grass.placement_ms = 3.5;
    grass.upload_ms = 4.5;
    grass.gpu_compaction = true;
    // The null pointer stands for a frame without a temporal sample, and the final true comes back
    // as "transition".
    const nlohmann::json document = FramebufferSampleDocument(3, 8, 6, nullptr, grass, true);
    EXPECT_EQ(document["grass"],
              (nlohmann::json{{"frame", 77}, {"status", "drawing"}, {"transition", true}, {"visible_blades", 1},
                              {"cluster_instances", 2}, {"cluster_blades", 3}, {"draw_calls", 4},
                              {"prepared_draw_clusters", 5}, {"large_draw_clusters", 6},
                              {"maximum_cluster_members", 7}, {"capacity_limited_ranges", 8},
                              {"candidate_clusters", 9}, {"tested_nodes", 10}, {"static_upload_bytes", 11},
                              {"dynamic_upload_bytes", 12}, {"cpu_ms", 1.5}, {"selection_ms", 2.5},
                              {"placement_ms", 3.5}, {"upload_ms", 4.5}, {"gpu_compaction", true}}));
    // The six keys of a document without grass, plus "grass".
    EXPECT_EQ(document.size(), 7u);
    EXPECT_TRUE(document["temporal_sample"].is_null());
}

}  // namespace

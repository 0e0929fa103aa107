/*
 * Feeds a NativePreparationScreen hand-made statuses, frame times and time points, so no test
 * sleeps, then draws it through ImGui and measures the result. HoldsGuest keeps the guest waiting
 * until one status has both flags set; from then on ObserveFrame counts frames until the screen
 * finishes. The order matters: a frame observed before HoldsGuest has let the guest through is not
 * counted, and Draw shows the phase that the earlier calls left. The drawing tests sort a frame's
 * vertices by colour, because each part of the screen has its own grey, and compare the bounding
 * boxes with the expected layout.
 */
#include "tavro_native/session/native_preparation_screen.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using Fast::Renderer3ds::PicaPreparationStatus;
using TavroNativeGame::NativePreparationScreen;
using Phase = NativePreparationScreen::Phase;
using Clock = NativePreparationScreen::Clock;
using namespace std::chrono_literals;

// Ready with zero parts, so the first HoldsGuest call that gets it lets the guest through.
constexpr PicaPreparationStatus kReady{0, 0, true, true};

// One hour past the clock's epoch, so a default-constructed time point differs from the creation
// time.
const Clock::time_point kCreated = Clock::time_point() + 1h;

TEST(NativePreparationScreenTest, HoldsTheGuestUntilProgramsAndUpscalerAreReady) {
    NativePreparationScreen screen(kCreated);
    EXPECT_TRUE(screen.HoldsGuest({40, 10, false, true}, kCreated + 2s));
    EXPECT_EQ(screen.Parts(), 40u);
    // All 40 programs are done here, but the last flag, the upscaler's, is still false, and that
    // alone keeps the hold.
    EXPECT_TRUE(screen.HoldsGuest({40, 40, true, false}, kCreated + 3s));
    EXPECT_EQ(screen.CurrentPhase(), Phase::Preparing);

    EXPECT_FALSE(screen.HoldsGuest({40, 40, true, true}, kCreated + 4500ms));
    EXPECT_EQ(screen.CurrentPhase(), Phase::FirstFrames);
    // Startup counts from construction, so the 2 s before the first HoldsGuest call are part of
    // it.
    EXPECT_DOUBLE_EQ(screen.StartupSeconds(), 4.5);
    EXPECT_DOUBLE_EQ(screen.WaitSeconds(), 2.5);  // from the first hold
    // Later statuses no longer matter.
    EXPECT_FALSE(screen.HoldsGuest({50, 0, false, false}, kCreated + 5s));
    // The total stays at 40 although the last status said 50, because statuses are ignored once
    // the guest has been let through.
    EXPECT_EQ(screen.Parts(), 40u);
}

TEST(NativePreparationScreenTest, ARendererWithoutPreparationPassesOnTheFirstFrame) {
    NativePreparationScreen screen(kCreated);
    EXPECT_FALSE(screen.HoldsGuest(kReady, kCreated + 1s));
    EXPECT_EQ(screen.CurrentPhase(), Phase::FirstFrames);
    // The wait is zero although a second has passed since construction: without a held call there
    // is nothing to measure from.
    EXPECT_DOUBLE_EQ(screen.WaitSeconds(), 0.0);
}

TEST(NativePreparationScreenTest, ASlowFrameRestartsTheSmoothRun) {
    NativePreparationScreen screen(kCreated);
    // Frames observed before ready do not count.
    screen.ObserveFrame(10.0, kCreated);
    ASSERT_FALSE(screen.HoldsGuest(kReady, kCreated));
    EXPECT_EQ(screen.FirstFrames(), 0u);

    Clock::time_point now = kCreated;
    // Nine smooth frames are one short of the ten that end the phase. The 100.0 ms frame then
    // resets the run, while 99.9 ms still counts as smooth, so the limit itself is already slow.
    // The phase must therefore end on frame 9 + 1 + 10 = 20.
    std::vector<double> frames(9, 16.0);
    frames.push_back(100.0);
    frames.insert(frames.end(), 10, 99.9);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        // Checked before each frame is fed in, so an end on any frame before the twentieth fails
        // here.
        EXPECT_EQ(screen.CurrentPhase(), Phase::FirstFrames);
        now += 20ms;
        screen.ObserveFrame(frames[i], now);
    }
    EXPECT_EQ(screen.CurrentPhase(), Phase::Finished);
    EXPECT_EQ(screen.FirstFrames(), 20u);
    EXPECT_EQ(screen.SmoothFrames(), 10u);
    // Taken from the time points, 20 steps of 20 ms, and not from the frame durations, which add
    // up to 1.243 s.
    EXPECT_DOUBLE_EQ(screen.FirstFramesSeconds(), 0.4);
    EXPECT_EQ(screen.ReportLine(), "CORVANE_INITIAL_PREPARATION parts=0 startup_seconds=0.000 wait_seconds=0.000 "
                                   "first_frames=20 first_frames_seconds=0.400\n");

    // Finished for good.
    screen.ObserveFrame(16.0, now + 1s);
    EXPECT_EQ(screen.FirstFrames(), 20u);
    // A status that is not ready cannot bring the hold back after the end.
    EXPECT_FALSE(screen.HoldsGuest({1, 0, false, false}, now + 2s));
}

TEST(NativePreparationScreenTest, FramesThatNeverSettleEndThirtySecondsAfterReady) {
    NativePreparationScreen screen(kCreated);
    const Clock::time_point ready = kCreated + 5s;
    ASSERT_FALSE(screen.HoldsGuest(kReady, ready));
    // This is 34.999 s after construction but 1 ms short of thirty seconds after ready, so the
    // phase stays open only if the limit counts from ready.
    screen.ObserveFrame(250.0, ready + 29999ms);
    EXPECT_EQ(screen.CurrentPhase(), Phase::FirstFrames);
    // The limit is inclusive: a frame at exactly 30 s ends the phase, however slow it was.
    screen.ObserveFrame(250.0, ready + 30s);
    EXPECT_EQ(screen.CurrentPhase(), Phase::Finished);
    EXPECT_EQ(screen.FirstFrames(), 2u);
    EXPECT_DOUBLE_EQ(screen.FirstFramesSeconds(), 30.0);
}

// Neither ten smooth frames nor thirty seconds end a phase with a fixed count: only its last frame does.
TEST(NativePreparationScreenTest, AFixedFirstFrameCountEndsThePhaseAtThatFrameWhateverItsFramesTook) {
    NativePreparationScreen screen(kCreated, 25);
    ASSERT_FALSE(screen.HoldsGuest(kReady, kCreated));
    Clock::time_point now = kCreated;
    // The first 14 frames are smooth, more than the ten that would otherwise end the phase, and
    // the next 10 take 5 s each, 50 s in all and well past the thirty-second limit. Neither may
    // end it before frame 25.
    for (std::uint32_t frame = 1; frame < 25; ++frame) {
        now += frame < 15 ? 16ms : 5s;
        screen.ObserveFrame(frame < 15 ? 16.0 : 5000.0, now);
        ASSERT_EQ(screen.CurrentPhase(), Phase::FirstFrames) << frame;
    }
    screen.ObserveFrame(16.0, now + 16ms);
    EXPECT_EQ(screen.CurrentPhase(), Phase::Finished);
    EXPECT_EQ(screen.FirstFrames(), 25u);
    EXPECT_NE(screen.ReportLine().find(" first_frames=25 "), std::string::npos) << screen.ReportLine();
}

TEST(NativePreparationScreenTest, TheFixedFirstFrameCountIsAPlainDecimalCount) {
    // A count that is not accepted gives 0, and so does one above 1000000: it is not clamped.
    // Leading zeros are allowed, but signs, spaces and exponents are not. The row of nines does
    // not fit in 64 bits, so it also shows that an overflow does not wrap round to an accepted
    // count.
    const struct {
        const char* value;
        std::uint32_t count;
    } cases[] = {
        {nullptr, 0}, {"", 0},      {"0", 0},     {"10", 10},       {"007", 7},      {"1000000", 1000000},
        {"1000001", 0}, {"99999999999999999999999", 0}, {" 10", 0}, {"10 ", 0}, {"-1", 0}, {"+5", 0}, {"1e3", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TavroNativeGame::ParsePreparationFirstFrames(c.value), c.count) << (c.value ? c.value : "(unset)");
    }
}

// The limits start inverted so that the first vertex sets all four. A box without vertices has a
// negative width and height, so its vertex count is what tells that a colour is absent.
struct Box {
    float minX = FLT_MAX;
    float minY = FLT_MAX;
    float maxX = -FLT_MAX;
    float maxY = -FLT_MAX;
    int vertices = 0;

    float Width() const { return maxX - minX; }
    float Height() const { return maxY - minY; }
};

// Opaque, and packed the same way as the vertex colours, so the result serves directly as a key
// into the boxes.
ImU32 Grey(int level) { return IM_COL32(level, level, level, 255); }

// A context without a back end: the screen draws onto the foreground list, which ImGui renders into
// the frame's draw data.
class PreparationScreenDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Keeps ImGui from reading or writing a settings file during the tests.
        io.IniFilename = nullptr;
        // There is no back end to set the frame time, and ImGui expects a positive one after the
        // first frame.
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Called for its side effect: it builds the font atlas, which a back end would otherwise
        // do before the first frame. The pixels are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    void TearDown() override { ImGui::DestroyContext(); }

    // Draws one frame at the given display size and gathers the vertices of each colour.
    void DrawFrame(const NativePreparationScreen& screen, const PicaPreparationStatus& status, float width, float height) {
        // NewFrame reads the display size, so it has to be set first.
        ImGui::GetIO().DisplaySize = ImVec2(width, height);
        ImGui::NewFrame();
        screen.Draw(status);
        ImGui::Render();
        const ImDrawData* data = ImGui::GetDrawData();
        totalVertices = data->TotalVtxCount;
        // Without this, a second frame in the same test would widen the boxes of the first.
        boxes.clear();
        for (int list = 0; list < data->CmdListsCount; ++list) {
            for (const ImDrawVert& vertex : data->CmdLists[list]->VtxBuffer) {
                Box& box = boxes[vertex.col];
                box.minX = std::min(box.minX, vertex.pos.x);
                box.minY = std::min(box.minY, vertex.pos.y);
                box.maxX = std::max(box.maxX, vertex.pos.x);
                box.maxY = std::max(box.maxY, vertex.pos.y);
                ++box.vertices;
            }
        }
    }
    // Returns a copy, so a box kept from one frame survives the next DrawFrame. A grey that was
    // not drawn gives an empty box.
    Box Colour(int level) { return boxes[Grey(level)]; }

    std::map<ImU32, Box> boxes;
    int totalVertices = 0;
};

TEST_F(PreparationScreenDrawTest, BarWidthScalesWithHeightAndStaysWithinTwoFifthsOfTheWidth) {
    NativePreparationScreen screen(kCreated);
    struct Case {
        float width;
        float height;
        float barWidth;
        float barHeight;
    };
    // The bar takes the smaller of 0.4 of the width and 640 pixels times the scale. At 2000x600
    // that is min(800, 640) = 640; at 2500x1440 it is min(1000, 1280) = 1000.
    const Case cases[] = {
        {2000, 600, 640, 6},    // scale 1: the 640-pixel limit
        {1000, 600, 400, 6},    // 0.4 of the width
        {4000, 1440, 1280, 12}, // scale 2 doubles the limit and the height
        {2500, 1440, 1000, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        DrawFrame(screen, {12, 3, false, true}, c.width, c.height);
        const Box background = Colour(0);
        EXPECT_EQ(background.Width(), c.width);
        EXPECT_EQ(background.Height(), c.height);
        const Box bar = Colour(50);
        EXPECT_FLOAT_EQ(bar.Width(), c.barWidth);
        EXPECT_FLOAT_EQ(bar.Height(), c.barHeight);
        EXPECT_FLOAT_EQ(bar.minX, 0.5f * (c.width - c.barWidth));
        const Box fill = Colour(200);
        EXPECT_FLOAT_EQ(fill.minX, bar.minX);
        // 3 of 12 programs are done, so a quarter of the bar is filled: 160 of 640 pixels in the
        // first case.
        EXPECT_FLOAT_EQ(fill.Width(), 0.25f * c.barWidth);
        // The bar lies below the label.
        EXPECT_GT(bar.minY, Colour(170).maxY);
        // Y grows downwards, so the title's lowest vertex must lie above the label's highest.
        EXPECT_LT(Colour(235).maxY, Colour(170).minY);
    }
}

TEST_F(PreparationScreenDrawTest, TextSizeDoublesAtFourteenHundredFortyPixels) {
    NativePreparationScreen screen(kCreated);
    DrawFrame(screen, {12, 3, false, true}, 2000, 600);
    const Box titleAt600 = Colour(235);
    const Box labelAt600 = Colour(170);
    DrawFrame(screen, {12, 3, false, true}, 2000, 720);
    // The scale is still 1 at 720, so the title keeps the width it had at 600.
    EXPECT_FLOAT_EQ(Colour(235).Width(), titleAt600.Width());
    DrawFrame(screen, {12, 3, false, true}, 4000, 1440);
    EXPECT_NEAR(Colour(235).Width(), 2.0f * titleAt600.Width(), 1e-3f);
    EXPECT_NEAR(Colour(170).Height(), 2.0f * labelAt600.Height(), 1e-3f);
}

// Each visible glyph of the label is one quad in the label's grey.
int LabelGlyphs(const char* text) {
    int glyphs = 0;
    // Spaces produce no quad: "Programs 3 / 12" counts 12 glyphs, which makes 48 vertices.
    for (const char* c = text; *c != '\0'; ++c) glyphs += *c != ' ';
    return glyphs;
}

TEST_F(PreparationScreenDrawTest, LabelAndFillFollowThePhase) {
    struct Case {
        const char* name;
        PicaPreparationStatus status;
        const char* label;
        float fraction;
    };
    // A total of 0 shows a full bar instead of dividing by zero, and the wait for the upscaler
    // also keeps the bar full.
    const Case cases[] = {
        {"no programs yet", {0, 0, false, true}, "Programs 0 / 0", 1.0f},
        {"programs", {12, 3, false, true}, "Programs 3 / 12", 0.25f},
        {"waiting for the upscaler", {12, 12, true, false}, "Upscaler", 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativePreparationScreen screen(kCreated);
        EXPECT_TRUE(screen.HoldsGuest(c.status, kCreated));
        DrawFrame(screen, c.status, 1280, 720);
        EXPECT_EQ(Colour(170).vertices, 4 * LabelGlyphs(c.label));
        // The label is drawn at 1.1 times the font size, so its width has to be measured at that
        // size.
        const float labelWidth = ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize() * 1.1f, FLT_MAX, 0.0f, c.label).x;
        EXPECT_NEAR(Colour(170).minX + 0.5f * Colour(170).Width(), 640.0f, 0.5f * labelWidth);
        EXPECT_FLOAT_EQ(Colour(200).Width(), c.fraction * Colour(50).Width());
        EXPECT_EQ(Colour(235).vertices, 4 * LabelGlyphs("Preparing the renderer"));
    }
}

TEST_F(PreparationScreenDrawTest, FirstFramesShowTheSmoothRunAndAFinishedScreenDrawsNothing) {
    NativePreparationScreen screen(kCreated);
    ASSERT_FALSE(screen.HoldsGuest(kReady, kCreated));
    // All four frames share one time point, since the smooth run depends on the durations passed
    // in. Four of the ten needed frames fill 0.4 of the bar.
    for (int i = 0; i < 4; ++i) screen.ObserveFrame(16.0, kCreated + 1s);
    DrawFrame(screen, kReady, 1280, 720);
    EXPECT_EQ(Colour(170).vertices, 4 * LabelGlyphs("First frames"));
    EXPECT_FLOAT_EQ(Colour(200).Width(), 0.4f * Colour(50).Width());

    for (int i = 0; i < 6; ++i) screen.ObserveFrame(16.0, kCreated + 1s);
    ASSERT_TRUE(screen.Done());
    DrawFrame(screen, kReady, 1280, 720);
    // Counts vertices of every colour, so even a leftover background would fail.
    EXPECT_EQ(totalVertices, 0);
}

}  // namespace

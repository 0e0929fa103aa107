/*
 * The interpreter's frame, framebuffer, depth and window functions run against a recording
 * rendering API and window backend, and the tests compare the recorded calls, mostly as text and
 * in order. A typical test calls Init, sets the window, viewport and render sizes, then calls
 * StartFrame and RunGuiOnly, since the choice between drawing to the window and to the game
 * framebuffer follows from those sizes and the sample count. The backend also notes how many API
 * calls came before each of its own, which lets a test check order across the two recorders.
 */
#include "fast/interpreter/interpreter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fast/interpreter/cc_features.h"
#include "fast/interpreter/gfx_functions.h"
#include "tavro_test/recording_gfx_rendering_api.h"
#include "tavro_test/recording_gfx_window_backend.h"
#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn_test_support.h"

namespace {

using Points = std::set<std::pair<float, float>>;

// Keeps the points of every depth read; answers only the points it is told to know when set.
class DepthRecordingApi : public tavro_test::RecordingGfxRenderingAPI {
public:
    // One entry per read that reaches the API, so its size tells batched or cached answers from
    // fresh reads.
    std::vector<Points> reads;
    bool answerNothing = false;

    // The points are stored and the base class called first, so the read is logged even when the
    // answer is then emptied.
    Fast::PixelDepthMap GetPixelDepth(int framebuffer, const Points& points) override {
        reads.push_back(points);
        Fast::PixelDepthMap depths = RecordingGfxRenderingAPI::GetPixelDepth(framebuffer, points);
        if (answerNothing) depths.clear();
        return depths;
    }
};

// Holds one interpreter with its recorders and hides the calls Init makes, so that a test sees
// just what it triggers itself.
class InterpreterTest : public vorn_test::AppDirectoryTest {
protected:
    // The registered instance is global; it is cleared here so that the next test starts with
    // none, which the plain-function test relies on.
    void TearDown() override {
        Fast::GfxSetInstance(nullptr);
        AppDirectoryTest::TearDown();
    }

    // Clearing both logs afterwards makes later call lists and api_calls_before counts start at
    // zero. A test of Init's own calls has to call the interpreter directly.
    void Init(std::uint32_t width, std::uint32_t height) {
        interpreter_->Init(&backend_, &api_, "Game", false, width, height, 10, 20);
        api_.ClearCalls();
        backend_.ClearCalls();
    }
    // The window and its game viewport at one size, the picture rendered at another.
    void SetSizes(std::uint32_t windowWidth, std::uint32_t windowHeight, std::uint32_t renderWidth,
                  std::uint32_t renderHeight) {
        // Call this after Init, which writes its own width and height into mCurDimensions and
        // would overwrite the render size given here.
        backend_.width = windowWidth;
        backend_.height = windowHeight;
        interpreter_->mGameWindowViewport = {0, 0, windowWidth, windowHeight};
        interpreter_->mCurDimensions.width = renderWidth;
        interpreter_->mCurDimensions.height = renderHeight;
    }
    // Reading empties the log, so each check covers just the calls since the previous one.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls = api_.CallTexts();
        api_.ClearCalls();
        return calls;
    }

    DepthRecordingApi api_;
    // Takes the address of api_ and therefore has to be declared after it. With interpreter_ last,
    // destruction runs in reverse and both recorders outlive the fixture's hold on the
    // interpreter.
    tavro_test::RecordingGfxWindowBackend backend_{&api_};
    std::shared_ptr<Fast::Interpreter> interpreter_ = std::make_shared<Fast::Interpreter>();
};

TEST_F(InterpreterTest, InitOpensTheWindowThenPreparesTheApiAndReadsItsSettings) {
    // The settings must exist before Init, which reads the scale and the sample count from them.
    Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
    ASSERT_TRUE(context->InitConfiguration());
    ASSERT_TRUE(context->InitConsoleVariables());
    context->GetConsoleVariables()->SetFloat(".InternalResolution", 1.5f);
    context->GetConsoleVariables()->SetInteger(".MSAAValue", 4);
    // Starting from another family makes Init's switch to F3dex2 visible in the check further
    // down.
    Fast::gfx_set_target_ucode(Fast::UcodeHandlers::S2dex);

    interpreter_->Init(&backend_, &api_, "Game", true, 1280, 720, 10, 20);

    ASSERT_EQ(backend_.Calls().size(), 1u);
    EXPECT_EQ(backend_.Calls()[0].text, "Init(Game, Recording, true, 1280, 720, 10, 20)");
    // The one API call before the window opens is GetName(), whose result, Recording, is part of
    // the window's Init arguments. The API's own Init() has to wait until the window is there.
    EXPECT_EQ(backend_.Calls()[0].api_calls_before, 1u);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"GetName()", "Init()",
                                        "UpdateFramebufferParameters(0, 1280, 720, 1, false, true, true, true)",
                                        "CreateFramebuffer()", "CreateFramebuffer()", "GetMaxTextureSize()"}));
    // The scale is only stored at this point: width stays 1280 and is not multiplied to 1920.
    EXPECT_EQ(interpreter_->mCurDimensions.internal_mul, 1.5f);
    EXPECT_EQ(interpreter_->mCurDimensions.width, 1280u);
    EXPECT_EQ(interpreter_->mCurDimensions.height, 720u);
    EXPECT_EQ(Fast::ucode_handler_index, Fast::UcodeHandlers::F3dex2);

    // The MSAA level read shows in the game framebuffer's samples.
    SetSizes(1280, 720, 1280, 720);
    interpreter_->StartFrame();
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"UpdateFramebufferParameters(1, 1280, 720, 4, false, true, true, true)"}));
}

TEST_F(InterpreterTest, WithoutSettingsInitUsesOneSampleAndTheNativeScale) {
    Init(640, 480);
    EXPECT_EQ(interpreter_->mCurDimensions.internal_mul, 1.0f);
    SetSizes(640, 480, 640, 480);
    interpreter_->StartFrame();
    // With equal sizes, more than one sample would have updated framebuffer 1, so an empty list
    // means one sample.
    EXPECT_EQ(Calls(), std::vector<std::string>{});
}

// With one sample and equal sizes the picture goes straight to framebuffer 0; otherwise it is
// drawn into framebuffer 1. Several samples are resolved into the window when the sizes match and
// into framebuffer 2 when they do not, and the GUI gets a texture just when the sizes differ. The
// second argument of the first StartDrawToFramebuffer is render height over native height: 960 /
// 240 = 4, 480 / 240 = 2.
TEST_F(InterpreterTest, TheGuiFramePlacesTheGamePictureByMsaaAndViewport) {
    struct Case {
        const char* what;
        std::uint32_t msaa;
        std::uint32_t renderWidth;
        std::uint32_t renderHeight;
        std::vector<std::string> calls;
        bool exposesTexture;
    };
    const std::vector<Case> cases = {
        {"one sample, equal size: straight to the window",
         1,
         1280,
         960,
         {"UpdateFramebufferParameters(0, 1280, 960, 1, false, true, true, true)", "StartFrame()",
          "StartDrawToFramebuffer(0, 4)", "ClearFramebuffer(true, true, 0, 0, 0, 1)"},
         false},
        {"one sample, other size: the game framebuffer's texture",
         1,
         640,
         480,
         {"UpdateFramebufferParameters(1, 640, 480, 1, true, true, true, true)",
          "UpdateFramebufferParameters(0, 1280, 960, 1, false, true, true, false)", "StartFrame()",
          "StartDrawToFramebuffer(1, 2)", "ClearFramebuffer(true, true, 0, 0, 0, 1)", "StartDrawToFramebuffer(0, 1)",
          "ClearFramebuffer(true, true, 0, 0, 0, 1)", "GetFramebufferTextureId(1)"},
         true},
        {"four samples, equal size: resolved into the window",
         4,
         1280,
         960,
         {"UpdateFramebufferParameters(1, 1280, 960, 4, false, true, true, true)",
          "UpdateFramebufferParameters(0, 1280, 960, 1, false, true, true, false)", "StartFrame()",
          "StartDrawToFramebuffer(1, 4)", "ClearFramebuffer(true, true, 0, 0, 0, 1)", "StartDrawToFramebuffer(0, 1)",
          "ClearFramebuffer(true, true, 0, 0, 0, 1)", "ResolveMSAAColorBuffer(0, 1)"},
         false},
        {"four samples, other size: resolved into the resolve framebuffer",
         4,
         640,
         480,
         {"UpdateFramebufferParameters(1, 640, 480, 4, true, true, true, true)",
          "UpdateFramebufferParameters(2, 640, 480, 1, false, false, false, false)",
          "UpdateFramebufferParameters(0, 1280, 960, 1, false, true, true, false)", "StartFrame()",
          "StartDrawToFramebuffer(1, 2)", "ClearFramebuffer(true, true, 0, 0, 0, 1)", "StartDrawToFramebuffer(0, 1)",
          "ClearFramebuffer(true, true, 0, 0, 0, 1)", "ResolveMSAAColorBuffer(2, 1)", "GetFramebufferTextureId(2)"},
         true},
    };
    // Only the address matters: it is a recognizable value for the texture pointer.
    int texture = 0;
    api_.framebufferTexture = &texture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new interpreter carries over no sizes or samples from the last case, and restarting
        // the ids at 1 makes its framebuffers 1 and 2 again, as the expected texts name them.
        interpreter_ = std::make_shared<Fast::Interpreter>();
        api_.nextFramebuffer = 1;
        Init(1280, 960);
        // Has to follow Init, which sets the level itself.
        interpreter_->SetMsaaLevel(c.msaa);
        SetSizes(1280, 960, c.renderWidth, c.renderHeight);
        // Starts out non-null so that the cases without a texture prove that the frame resets the
        // pointer.
        interpreter_->mGameFramebufferTexture = &texture;

        interpreter_->StartFrame();
        interpreter_->RunGuiOnly();

        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(interpreter_->mGameFramebufferTexture, c.exposesTexture ? &texture : nullptr);
    }
}

// Each side becomes asked size x current size / native size. For example 3 x 160 / 320 = 1.5 gives
// 2 and 1 x 120 / 240 = 0.5 gives 1, while 1 x 100 / 320 = 0.31 rounds to 0 and is raised to 1. An
// odd native side is lowered by one first, so a side of 1 would divide by zero; that side keeps
// its asked size, and the other still scales: 60 x 960 / 240 = 240.
TEST_F(InterpreterTest, ResizableFramebuffersScaleFromTheNativeSize) {
    struct Case {
        const char* what;
        std::uint32_t width, height, nativeWidth, nativeHeight;
        std::uint8_t resize;
        std::uint32_t currentWidth, currentHeight;
        std::uint32_t appliedWidth, appliedHeight;
    };
    const Case cases[] = {
        {"native to current", 320, 240, 320, 240, 1, 1280, 960, 1280, 960},
        {"an odd native width counts one less", 320, 240, 321, 240, 1, 1280, 960, 1280, 960},
        {"halves round away from zero", 3, 1, 320, 240, 1, 160, 120, 2, 1},
        {"a side rounding to 0 gets 1", 1, 1, 320, 240, 1, 100, 100, 1, 1},
        {"a native side below 2 keeps the asked size", 50, 60, 1, 240, 1, 1280, 960, 50, 240},
        {"without resize the size stays", 320, 240, 320, 240, 0, 1280, 960, 320, 240},
    };
    Init(1280, 960);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        interpreter_->mCurDimensions.width = c.currentWidth;
        interpreter_->mCurDimensions.height = c.currentHeight;
        // Ids keep growing because the cases share one interpreter, so the expected text is built
        // from the returned id.
        const int id =
            interpreter_->CreateFrameBuffer(c.width, c.height, c.nativeWidth, c.nativeHeight, c.resize, false);
        EXPECT_EQ(Calls(),
                  (std::vector<std::string>{"CreateFramebuffer()", "UpdateFramebufferParameters(" + std::to_string(id) +
                                                                       ", " + std::to_string(c.appliedWidth) + ", " +
                                                                       std::to_string(c.appliedHeight) +
                                                                       ", 1, true, true, true, true)"}));
    }
}

TEST_F(InterpreterTest, NativeDimensionsTruncateTowardZero) {
    Init(1280, 960);
    SetSizes(1280, 960, 1280, 960);
    interpreter_->SetNativeDimensions(640.9f, 480.7f);
    interpreter_->StartFrame();
    interpreter_->RunGuiOnly();
    // A native height of 480 gives 960 / 480 = 2 exactly; an untruncated 480.7 would print a
    // little less. Index 2 follows the window's UpdateFramebufferParameters and StartFrame().
    EXPECT_EQ(api_.CallTexts()[2], "StartDrawToFramebuffer(0, 2)");

    // Sizes no picture can have end up as the nearest ones it can.
    interpreter_->SetNativeDimensions(-5.0f, std::numeric_limits<float>::quiet_NaN());
    // Converting a float outside the integer's range is undefined in C++, so sizes are bounded
    // first. 1e20 ends up near 2^32, and 960 / 2^32 is the 2.23517e-07 expected below.
    interpreter_->SetNativeDimensions(1e20f, 1e20f);
    api_.ClearCalls();
    interpreter_->StartFrame();
    interpreter_->RunGuiOnly();
    EXPECT_EQ(api_.CallTexts()[2], "StartDrawToFramebuffer(0, 2.23517e-07)");
}

TEST_F(InterpreterTest, StartFrameRescalesResizableFramebuffersWhenTheSizeChanges) {
    Init(1280, 960);
    SetSizes(1280, 960, 1280, 960);
    const int scaled = interpreter_->CreateFrameBuffer(320, 240, 320, 240, 1, false);
    interpreter_->CreateFrameBuffer(320, 240, 320, 240, 0, false);
    // This frame makes 1280 x 960 the known size, so the next one has a change to detect.
    interpreter_->StartFrame();
    api_.ClearCalls();

    interpreter_->mCurDimensions.width = 640;
    interpreter_->mCurDimensions.height = 480;
    // The viewport changes along with the render size, so the picture still fits the window and
    // framebuffer 1 stays out of the expected calls. The framebuffer made without resize gets no
    // update either.
    interpreter_->mGameWindowViewport = {0, 0, 640, 480};
    interpreter_->StartFrame();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"UpdateFramebufferParameters(" + std::to_string(scaled) +
                                                 ", 640, 480, 1, true, true, true, true)"}));
    interpreter_->StartFrame();
    EXPECT_EQ(Calls(), std::vector<std::string>{});
}

// The aspect ratio divides by the height, so a height of 0 is raised to 1 first: 100 / 1 = 100.
TEST_F(InterpreterTest, StartFrameMendsAZeroHeightAndTakesTheAspectRatio) {
    Init(100, 0);
    interpreter_->StartFrame();
    EXPECT_EQ(interpreter_->mCurDimensions.height, 1u);
    EXPECT_EQ(interpreter_->mCurDimensions.aspect_ratio, 100.0f);
    EXPECT_EQ(backend_.CallTexts(), std::vector<std::string>{"GetDimensions()"});
}

TEST_F(InterpreterTest, XIsCorrectedFromFourByThreeToTheRenderAspect) {
    Init(1920, 1080);
    // 4:3 over 16:9 is 0.75, so 100 becomes 75. The size from Init is enough; no frame has to
    // start first.
    EXPECT_FLOAT_EQ(interpreter_->AdjXForAspectRatio(100.0f), 75.0f);
}

TEST_F(InterpreterTest, DepthReadsAreBatchedPerFrame) {
    Init(640, 480);
    SetSizes(640, 480, 640, 480);
    interpreter_->StartFrame();
    api_.pixelDepth = 1234;

    interpreter_->GetPixelDepthPrepare(1.0f, 1.0f);
    // This point is not known yet, so it is read together with the prepared (1, 1): one read with
    // two points. The next two queries are answered from that result.
    EXPECT_EQ(interpreter_->GetPixelDepth(2.0f, 2.0f), 1234);
    EXPECT_EQ(interpreter_->GetPixelDepth(2.0f, 2.0f), 1234);
    EXPECT_EQ(interpreter_->GetPixelDepth(1.0f, 1.0f), 1234);
    ASSERT_EQ(api_.reads.size(), 1u);
    EXPECT_EQ(api_.reads[0].size(), 2u);

    // Running a frame drops the stored depths, so the same point costs a second read.
    interpreter_->RunGuiOnly();
    EXPECT_EQ(interpreter_->GetPixelDepth(2.0f, 2.0f), 1234);
    EXPECT_EQ(api_.reads.size(), 2u);

    // A point the answer lacks reads as the far plane, and is asked again next time.
    api_.answerNothing = true;
    EXPECT_EQ(interpreter_->GetPixelDepth(3.0f, 3.0f), 65535);
    EXPECT_EQ(interpreter_->GetPixelDepth(3.0f, 3.0f), 65535);
    // Both queries at (3, 3) reached the API, which shows that the 65535 fallback is not stored.
    EXPECT_EQ(api_.reads.size(), 4u);
}

TEST_F(InterpreterTest, DepthPointsMoveFromNativeToWindowPixels) {
    Init(640, 480);
    // The picture at twice the native size, drawn straight into a 660 x 520 window at (10, 20).
    backend_.width = 660;
    backend_.height = 520;
    interpreter_->mGameWindowViewport = {10, 20, 640, 480};
    interpreter_->StartFrame();
    interpreter_->GetPixelDepth(100.0f, 50.0f);
    ASSERT_EQ(api_.reads.size(), 1u);
    // The scale is 480 / 240 = 2, so x is 100 x 2 + 10 = 210 and y is 50 x 2 + 20 = 120. The
    // viewport leaves equal margins on opposite sides, so the offsets are the same from either
    // edge.
    EXPECT_EQ(api_.reads[0], (Points{{210.0f, 120.0f}}));
    EXPECT_EQ(api_.Calls().back().arguments, "0, 1");

    // Drawn into the game framebuffer, the point stays in its pixels.
    interpreter_->mCurDimensions.width = 320;
    interpreter_->mCurDimensions.height = 240;
    interpreter_->StartFrame();
    interpreter_->RunGuiOnly();
    interpreter_->GetPixelDepth(100.0f, 50.0f);
    ASSERT_EQ(api_.reads.size(), 2u);
    EXPECT_EQ(api_.reads[1], (Points{{100.0f, 50.0f}}));
    EXPECT_EQ(api_.Calls().back().arguments, "1, 1");

    // Points that no pixel can have are answered without a read.
    EXPECT_EQ(interpreter_->GetPixelDepth(std::numeric_limits<float>::quiet_NaN(), 1.0f), 65535);
    interpreter_->GetPixelDepthPrepare(std::numeric_limits<float>::infinity(), 1.0f);
    EXPECT_EQ(api_.reads.size(), 2u);
}

// The counts fix the interleaving: EndFrame(), SwapBuffersBegin(), FinishRender(),
// SwapBuffersEnd().
TEST_F(InterpreterTest, EndFrameEndsTheApiFrameAroundTheSwap) {
    Init(640, 480);
    interpreter_->EndFrame();
    EXPECT_EQ(api_.CallTexts(), (std::vector<std::string>{"EndFrame()", "FinishRender()"}));
    ASSERT_EQ(backend_.Calls().size(), 2u);
    EXPECT_EQ(backend_.Calls()[0].text, "SwapBuffersBegin()");
    EXPECT_EQ(backend_.Calls()[0].api_calls_before, 1u);
    EXPECT_EQ(backend_.Calls()[1].text, "SwapBuffersEnd()");
    EXPECT_EQ(backend_.Calls()[1].api_calls_before, 2u);
}

// The frame rate and the ready flag are planted in the backend, so the values returned can be told
// to be its answers, and the arguments have to arrive unchanged.
TEST_F(InterpreterTest, WindowQueriesAndTheFrameRateGoToTheBackend) {
    Init(640, 480);
    backend_.targetFps = 30;
    EXPECT_EQ(interpreter_->GetTargetFps(), 30);
    interpreter_->SetTargetFps(144);
    interpreter_->SetMaxFrameLatency(2);
    backend_.frameReady = false;
    EXPECT_FALSE(interpreter_->IsFrameReady());
    interpreter_->HandleWindowEvents();
    EXPECT_EQ(backend_.CallTexts(),
              (std::vector<std::string>{"GetTargetFps()", "SetTargetFps(144)", "SetMaxFrameLatency(2)",
                                        "IsFrameReady()", "HandleEvents()"}));
}

TEST_F(InterpreterTest, DestroyShutsTheApiDownBeforeTheBackend) {
    Init(640, 480);
    interpreter_->Destroy();
    EXPECT_EQ(api_.CallTexts(), std::vector<std::string>{"Shutdown()"});
    EXPECT_EQ(backend_.Calls().back().text, "Destroy()");
    // One earlier API call means Shutdown() ran while the window still existed; graphics resources
    // generally need it to be released.
    EXPECT_EQ(backend_.Calls().back().api_calls_before, 1u);

    // A window whose start-up failed destroys an interpreter that never had a backend pair.
    Fast::Interpreter never;
    never.Destroy();
}

TEST_F(InterpreterTest, TheTextureUploadScratchIsMadeOnFirstUseAtTheSizeAskedAndBoundedByTheLargestTexture) {
    constexpr std::uint64_t kLargest = std::uint64_t{8192} * 8192 * 4;  // the device's 16384 clamped to 8192
    // Has to be set before Init, which asks the device for its largest texture size.
    api_.maxTextureSize = 16384;
    Init(640, 480);
    EXPECT_EQ(interpreter_->TextureUploadScratchCapacity(), 0u);  // nothing at Init

    struct Case {
        std::uint64_t asked;
        bool given;
        std::uint64_t capacity;  // afterwards
    };
    // The cases run in order on one scratch, so each capacity depends on the rows before it: it
    // grows to the exact size asked and never shrinks here, not even after a refusal.
    const Case cases[] = {
        {64, true, 64},
        {32, true, 64},  // a smaller upload reuses the scratch
        {4096 * 4, true, 4096 * 4},
        {kLargest + 1, false, 4096 * 4},  // past the largest texture: refused, the scratch kept
        {64, true, 4096 * 4},
    };
    for (const Case& c : cases) {
        std::uint8_t* scratch = interpreter_->TextureUploadScratch(c.asked);
        EXPECT_EQ(scratch != nullptr, c.given) << c.asked;
        if (scratch != nullptr) scratch[c.asked - 1] = 1;  // the whole size is there (the sanitizer checks)
        EXPECT_EQ(interpreter_->TextureUploadScratchCapacity(), c.capacity) << c.asked;
    }
    interpreter_->Destroy();
    EXPECT_EQ(interpreter_->TextureUploadScratchCapacity(), 0u);

    // A device without a usable texture size takes no upload at all.
    api_.maxTextureSize = 0;
    Init(640, 480);
    EXPECT_EQ(interpreter_->TextureUploadScratch(1), nullptr);
}

TEST_F(InterpreterTest, PlainFunctionsReachTheRegisteredInstanceOnly) {
    Init(1280, 960);
    // Without a registered instance the functions do nothing and the create call returns 0, which
    // is also the window's framebuffer id.
    EXPECT_EQ(gfx_create_framebuffer(320, 240, 320, 240, 1, false), 0);
    gfx_shader_cache_clear();
    gfx_texture_cache_clear();
    EXPECT_EQ(Calls(), std::vector<std::string>{});

    Fast::GfxSetInstance(interpreter_);
    const int id = gfx_create_framebuffer(320, 240, 320, 240, 1, false);
    // Init already took ids 1 and 2 for the game and resolve framebuffers, so the first one
    // created by a caller is 3.
    EXPECT_EQ(id, 3);
    gfx_shader_cache_clear();
    gfx_texture_cache_clear();
    gfx_register_fb_texture(&id, id);
    gfx_unregister_fb_texture(&id);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CreateFramebuffer()",
                                                 "UpdateFramebufferParameters(3, 1280, 960, 1, true, true, true, true)",
                                                 "ClearShaderCache()"}));
    EXPECT_EQ(Fast::gfx_get_shader(0), nullptr);

    // The registry holds the interpreter weakly.
    interpreter_.reset();
    EXPECT_EQ(gfx_create_framebuffer(320, 240, 320, 240, 1, false), 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{});
}

// There is no debugger until one is set, and the same shared object comes back; a new one is idle
// with an empty breakpoint path.
TEST_F(InterpreterTest, TheDebuggerIsHandedInAndOut) {
    EXPECT_EQ(interpreter_->GetGfxDebugger(), nullptr);
    auto debugger = std::make_shared<Fast::GfxDebugger>();
    interpreter_->SetGfxDebugger(debugger);
    EXPECT_EQ(interpreter_->GetGfxDebugger(), debugger);
    EXPECT_FALSE(debugger->debugging);
    EXPECT_TRUE(debugger->breakpoint_path.empty());
}

}  // namespace

/*
 * Tests the OpenGL rendering backend's set-up, its bookkeeping for PICA sequences and completions,
 * and its clean-up, on a real context. The window is made on the first call of Window and closed
 * by a global test environment once the tests have run. Plain TEST cases build their own backend
 * to look at it before Init or after a failed one, while TEST_F cases use the api object of the
 * OglTest fixture. Refusals are checked by their exact message text, so changing a message in the
 * backend means changing it here.
 */
#include "fast/backends/opengl/gfx_rendering_api_ogl.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ogl_test_support.h"

namespace ogl_test {
namespace {

// Made once and reused, so tests run on the same context and GL state can carry over from one to
// the next.
std::unique_ptr<tavro_test::GlTestWindow> gWindow;

// Closes the window after the last test but before main returns. Left to static destruction, the
// window could outlive libraries it depends on.
class CloseWindow : public ::testing::Environment {
public:
    void TearDown() override { gWindow.reset(); }
};

// The constant exists only so that the registration runs during static initialisation, before the
// tests start. GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const kCloseWindow = ::testing::AddGlobalTestEnvironment(new CloseWindow);

}  // namespace

tavro_test::GlTestWindow& Window() {
    // Created on demand, so a run that selects only tests without GL opens no window.
    if (gWindow == nullptr) gWindow = std::make_unique<tavro_test::GlTestWindow>(64, 64);
    return *gWindow;
}

}  // namespace ogl_test

namespace {

using Fast::GfxRenderingAPIOGL;
using ogl_test::GetInt;
using ogl_test::OglTest;
using ogl_test::Window;

constexpr const char* kNotInitialized = "PICA OpenGL backend is not initialized";
constexpr const char* kInvalidCompletion = "PICA completion identity is invalid";

TEST(GfxRenderingAPIOGLBeforeInit, NativeHalfRefusesWithItsMessagesAndReportsNothing) {
    GfxRenderingAPIOGL api;
    EXPECT_STREQ(api.GetName(), "OpenGL");
    std::string message;
    // Without Init there is no native state, so the call must fail with a message instead of
    // touching GL; no context has been made current here.
    EXPECT_FALSE(api.PublishPicaCompositionSequence({}, &message));
    EXPECT_EQ(message, kNotInitialized);
    message.clear();
    EXPECT_FALSE(api.ResetPicaState(&message));
    EXPECT_EQ(message, kNotInitialized);
    // 5 is a valid identity once the backend is initialised, as the queue test below shows. Before
    // that, the refusal uses the same message as for a bad identity.
    EXPECT_FALSE(api.QueuePicaCompletion(5, &message));
    EXPECT_EQ(message, kInvalidCompletion);
    EXPECT_TRUE(api.TakePicaCompletions().empty());
    const Fast::NativePicaBackendStats stats = api.GetNativePicaBackendStats();
    EXPECT_FALSE(stats.stats_available);
    EXPECT_FALSE(stats.geometry_cache_enabled);
    // The counters are unsigned, so a sum of 0 stands for each of them being 0.
    EXPECT_EQ(stats.geometry_registry_hits + stats.streaming_draws + stats.uniform_upload_bytes, 0u);
    // From here on the refusals speak of an incomplete request, not of a missing initialisation.
    EXPECT_FALSE(api.SubmitPicaDraw({}, &message));
    EXPECT_EQ(message, "PICA OpenGL draw is incomplete");
    EXPECT_FALSE(api.SubmitPicaDisplayTransfer({}, &message));
    EXPECT_EQ(message, "PICA display transfer is incomplete");
    EXPECT_FALSE(api.ClearPicaRenderTarget(0, 0x18000000, &message));
    EXPECT_EQ(message, "PICA render-target clear is incomplete");
    EXPECT_FALSE(api.SubmitPicaMemoryFill({0, 0x18000000, 0x18001000, 0, 1}, &message));
    EXPECT_EQ(message, "PICA memory fill is incomplete");
}

TEST(GlTestWindow, ReportsGLErrorsThroughItsDebugCallback) {
    Window().MakeCurrent();
    tavro_test::GlTestWindow::ExpectGlErrors expect(Window());
    glBindTexture(GL_TEXTURE_2D + 1, 0);  // not a texture target
    const std::vector<std::string> errors = expect.Take();
    // Exactly one entry: the single bad call must be reported once, and its text must name the
    // function at fault.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("glBindTexture"), std::string::npos) << errors[0];
}

TEST_F(OglTest, InitSetsTheDocumentedDefaultsOnACompatibilityContext) {
    // The window asks for no profile; Mesa then gives a compatibility context, which the legacy
    // GLSL 110 and 130 programs need.
    EXPECT_GE(GetInt(GL_MAJOR_VERSION) * 10 + GetInt(GL_MINOR_VERSION), 43);
    // The mask is a set of bits, so the compatibility bit is tested by itself and not by equality.
    EXPECT_NE(GetInt(GL_CONTEXT_PROFILE_MASK) & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT, 0);
    EXPECT_EQ(api->GetMaxTextureSize(), GetInt(GL_MAX_TEXTURE_SIZE));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_CLAMP));
    EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(GetInt(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(api->PixelDepthWidthForTesting(), 1u);
    EXPECT_TRUE(api->HasNativePicaStateForTesting());
    EXPECT_EQ(api->GetClipParameters(), std::make_pair(false, false));
    EXPECT_EQ(api->GetTextureFilter(), Fast::FilteringMode::ThreePoint);
    api->SetTextureFilter(Fast::FilteringMode::None);
    EXPECT_EQ(api->GetTextureFilter(), Fast::FilteringMode::None);
    // The scanout program links on Mesa and is the current program after the set-up.
    const GLint scanout = GetInt(GL_CURRENT_PROGRAM);
    // Program 0 means that none is in use, and the queries below would then raise GL errors.
    ASSERT_NE(scanout, 0);
    GLint linked = 0;
    glGetProgramiv(static_cast<GLuint>(scanout), GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, 1);
    GLint sampler = -1;
    glGetUniformiv(static_cast<GLuint>(scanout), glGetUniformLocation(static_cast<GLuint>(scanout), "pica_scanout"),
                   &sampler);
    // The variable starts at -1, so 0 proves that the query answered: the sampler reads texture
    // unit 0.
    EXPECT_EQ(sampler, 0);
    const Fast::NativePicaBackendStats stats = api->GetNativePicaBackendStats();
    EXPECT_TRUE(stats.stats_available);
    EXPECT_TRUE(stats.geometry_cache_enabled);
}

TEST(GfxRenderingAPIOGLInit, ABrokenScanoutProgramFailsInitAndLeavesNoRecord) {
    Window().MakeCurrent();
    GfxRenderingAPIOGL api;
    // Compiles, but the function is never defined, so only the link fails.
    api.OverrideScanoutFragmentForTesting(
        "#version 430\nlayout(location = 0) out vec4 c;\nvec4 missing();\nvoid main() { c = missing(); }\n");
    // A missing exception has to fail as well, hence the FAIL after Init; the catch block then
    // checks which step failed by its message.
    try {
        api.Init();
        FAIL() << "Init returned";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "PICA OpenGL scanout program failed to link");
    }
    // After the failed Init the object behaves as if Init had never been called, down to the
    // message of ResetPicaState.
    EXPECT_FALSE(api.HasNativePicaStateForTesting());
    EXPECT_FALSE(api.GetNativePicaBackendStats().stats_available);
    std::string message;
    EXPECT_FALSE(api.ResetPicaState(&message));
    EXPECT_EQ(message, kNotInitialized);
}

TEST_F(OglTest, CompletionsComeBackInQueueOrderOnce) {
    std::string message;
    // 0 is reserved as "no identity" and is refused even on an initialised backend.
    EXPECT_FALSE(api->QueuePicaCompletion(0, &message));
    EXPECT_EQ(message, kInvalidCompletion);
    // The identities are neither rising nor falling, so a queue that sorted them would be noticed.
    // A null message pointer is accepted.
    for (const std::uint64_t id : {5u, 3u, 9u}) EXPECT_TRUE(api->QueuePicaCompletion(id, nullptr));
    EXPECT_EQ(api->TakePicaCompletions(), (std::vector<std::uint64_t>{5, 3, 9}));
    // Taking the completions empties the queue, so each one is delivered once.
    EXPECT_TRUE(api->TakePicaCompletions().empty());
}

TEST_F(OglTest, ASequenceIsRefusedWhileThePreviousOneIsUnconsumedOrWhenItsIdentityRepeats) {
    Fast::Renderer3ds::PicaCompositionSequenceView offscreen;
    offscreen.schema_version = 5;
    offscreen.sequence_id = 7;
    offscreen.offscreen = true;  // no draws: consumed as soon as it is compiled
    std::string message;
    ASSERT_TRUE(api->PublishPicaCompositionSequence(offscreen, &message)) << message;
    // Sequence 7 is already consumed, yet its identity may not be used a second time in a row.
    EXPECT_FALSE(api->PublishPicaCompositionSequence(offscreen, &message));
    EXPECT_EQ(message, "PICA composition identity was reused");

    // A sequence that does not compile keeps the previous schedule: its identity is still taken.
    Fast::Renderer3ds::PicaCompositionSequenceView broken = offscreen;
    broken.schema_version = 4;
    broken.sequence_id = 8;
    // Only the schema version is wrong, 4 instead of 5. Being refused, sequence 8 must not replace
    // 7 as the last one accepted.
    EXPECT_FALSE(api->PublishPicaCompositionSequence(broken, &message));
    EXPECT_EQ(message, "native PICA composition sequence schema is unsupported");
    EXPECT_FALSE(api->PublishPicaCompositionSequence(offscreen, &message));
    EXPECT_EQ(message, "PICA composition identity was reused");

    // This draw is announced but never submitted, which leaves sequence 9 waiting.
    Fast::Renderer3ds::PicaCompositionDrawReference draw;
    draw.submission_id = 1;
    draw.width = 4;
    draw.height = 4;
    Fast::Renderer3ds::PicaCompositionSequenceView withDraw;
    withDraw.schema_version = 5;
    withDraw.sequence_id = 9;
    // The view only refers to draw, so draw has to live until the sequence has been published.
    withDraw.draws = {&draw, 1};
    ASSERT_TRUE(api->PublishPicaCompositionSequence(withDraw, &message)) << message;
    Fast::Renderer3ds::PicaCompositionSequenceView next = offscreen;
    next.sequence_id = 10;
    EXPECT_FALSE(api->PublishPicaCompositionSequence(next, &message));
    EXPECT_EQ(message, "previous PICA composition sequence was not consumed");

    // A reset starts afresh: no schedule, no completions.
    EXPECT_TRUE(api->QueuePicaCompletion(4, nullptr));
    ASSERT_TRUE(api->ResetPicaState(&message)) << message;
    EXPECT_TRUE(api->TakePicaCompletions().empty());
    // The same sequence 10 that was refused above is now accepted, so the reset dropped the
    // waiting one.
    EXPECT_TRUE(api->PublishPicaCompositionSequence(next, &message)) << message;
}

TEST_F(OglTest, AResetGivesAFreshRecordWithZeroCountersAndKeepsTheCacheSwitch) {
    // Changed from its default, true, before the reset. A fresh record that lost the setting would
    // report true again.
    api->SetNativePicaGeometryCacheEnabled(false);
    std::string message;
    ASSERT_TRUE(api->ResetPicaState(&message)) << message;
    const Fast::NativePicaBackendStats stats = api->GetNativePicaBackendStats();
    EXPECT_TRUE(stats.stats_available);
    EXPECT_FALSE(stats.geometry_cache_enabled);
    EXPECT_EQ(stats.geometry_registry_hits + stats.geometry_registry_misses + stats.geometry_registry_entries +
                  stats.persistent_draws + stats.streaming_draws + stats.persistent_uploads +
                  stats.streaming_uploads + stats.uniform_uploads + stats.uniform_upload_bytes,
              0u);
    // Shutdown removes the native state, and completions are refused from then on as they are
    // before Init.
    api->Shutdown();
    EXPECT_FALSE(api->HasNativePicaStateForTesting());
    EXPECT_FALSE(api->QueuePicaCompletion(3, &message));
}

TEST_F(OglTest, AFailedDrawStillMarksTheLegacyCachesUnknown) {
    const GLuint texture = api->NewTexture();
    api->SelectTexture(0, texture);
    glBindTexture(GL_TEXTURE_2D, 0);  // behind the cache's back
    std::string message;
    EXPECT_FALSE(api->SubmitPicaDraw({}, &message));
    EXPECT_EQ(message, "PICA OpenGL draw is incomplete");
    // The cache still believes that this texture is bound. Unless the failed draw marked it
    // unknown, the call would be skipped as redundant and the binding would stay 0.
    api->SelectTexture(0, texture);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
}

TEST_F(OglTest, TheDestructorReleasesWhatTheBackendMade) {
    const GLuint texture = api->NewTexture();
    api->SelectTexture(0, texture);
    const int framebuffer = DrawTarget(4, 4);
    // The texture id comes back as a pointer-sized value that carries the GL name, so it is cast
    // back to a number.
    const GLuint colour = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(api->GetFramebufferTextureId(framebuffer)));
    Fast::ShaderProgram* program = InstallColorProgram();
    (void)program;
    // The GL names of the program and, below, of the cached vertex buffer are read from the
    // current bindings, right after the call that bound them.
    const GLuint glProgram = static_cast<GLuint>(GetInt(GL_CURRENT_PROGRAM));
    const std::vector<float> quad = ogl_test::Quad(0.0f, {1, 0, 0, 1});
    ASSERT_TRUE(api->DrawTrianglesCached(11, 1, quad.data(), quad.size(), 2));
    const GLuint cached = static_cast<GLuint>(GetInt(GL_ARRAY_BUFFER_BINDING));
    // Destroys only the backend. The window and its context live on, which the glIs queries need
    // to answer at all.
    api.reset();
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsTexture(colour));
    EXPECT_FALSE(glIsBuffer(cached));
    // GL keeps a deleted program alive while it is the current one, so this holds only if the
    // program is no longer in use either.
    EXPECT_FALSE(glIsProgram(glProgram));
}

}  // namespace

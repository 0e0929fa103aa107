/*
 * Draws triangles through the backend's streamed and cached paths and checks the pixels, depth
 * state, buffer contents and polygon offset that result. Each test binds a target and installs the
 * colour program before its first draw. Depth and decal settings are requests that the next draw
 * applies, so GL is queried after drawing. The cached-buffer checks rely on a cached draw leaving
 * its vertex buffer bound to GL_ARRAY_BUFFER, and the decal fixture adds a configuration context
 * around the backend.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "ogl_test_support.h"
#include "tavro_test/temp_dir.h"
#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"

namespace {

using ogl_test::GetInt;
using ogl_test::OglTest;
using ogl_test::Quad;

// Coordinates count from the lower left corner of the framebuffer bound for reading, which here is
// the target just drawn to.
std::array<std::uint8_t, 4> Pixel(int x, int y) {
    std::array<std::uint8_t, 4> rgba{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

constexpr std::array<std::uint8_t, 4> kRed{255, 0, 0, 255};
constexpr std::array<std::uint8_t, 4> kGreen{0, 255, 0, 255};

TEST_F(OglTest, StreamedAndCachedTrianglesDrawThroughTheNativeTransformWithDepthAndDecal) {
    DrawTarget(8, 8);
    InstallColorProgram();
    api->SetClearColor(0, 0, 0, 1);
    api->ClearFramebuffer(true, true);
    // Scaled by a half on x: only the middle columns are covered.
    const float halfWidth[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Replaces the identity set by InstallColorProgram. The quad now spans -0.5 to 0.5 in x, which
    // on 8 pixels is columns 2 to 5: column 4 is covered and column 0 keeps the clear colour.
    ASSERT_TRUE(api->SetTavroNativeTransform(halfWidth));
    api->SetDepthTestAndMask(true, true);
    std::vector<float> red = Quad(0.0f, {1, 0, 0, 1});
    api->DrawTriangles(red.data(), red.size(), 2);
    EXPECT_EQ(Pixel(4, 4), kRed);
    EXPECT_EQ(Pixel(0, 4), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));

    // The same depth fails the plain depth test and passes in decal mode.
    const std::vector<float> green = Quad(0.0f, {0, 1, 0, 1});
    // Returns true although no fragment passes: equal depth is not GL_LESS. The result tells that
    // the draw was issued, not that it can be seen.
    ASSERT_TRUE(api->DrawTrianglesCached(21, 1, green.data(), green.size(), 2));
    EXPECT_EQ(Pixel(4, 4), kRed);
    EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_LESS);
    api->SetZmodeDecal(true);
    ASSERT_TRUE(api->DrawTrianglesCached(21, 1, green.data(), green.size(), 2));
    EXPECT_EQ(Pixel(4, 4), kGreen);
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    // A quad further away is hidden.
    api->SetZmodeDecal(false);
    std::vector<float> behind = Quad(0.5f, {0, 0, 1, 1});
    // This draw is also what applies the decal request made above, turning the polygon offset off
    // again.
    api->DrawTriangles(behind.data(), behind.size(), 2);
    EXPECT_EQ(Pixel(4, 4), kGreen);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
}

// The four rows cover testing without writing, writing without testing, neither, and both with
// decal.
TEST_F(OglTest, DepthStateFollowsTheRequestOnlyAtTheNextDraw) {
    DrawTarget(2, 2);
    InstallColorProgram();
    std::vector<float> quad = Quad(0.0f, {1, 1, 1, 1});
    struct Case {
        bool test, write, decal;
        bool enabled;
        GLint func;
        GLboolean mask;
    };
    // GL writes no depth while GL_DEPTH_TEST is disabled, so a write without a test needs it
    // enabled with GL_ALWAYS. Decal turns GL_LESS into GL_LEQUAL, letting equal depths pass.
    for (const Case c : {Case{true, false, false, true, GL_LESS, GL_FALSE}, Case{false, true, false, true, GL_ALWAYS, GL_TRUE},
                         Case{false, false, false, false, 0, GL_FALSE}, Case{true, true, true, true, GL_LEQUAL, GL_TRUE}}) {
        SCOPED_TRACE(testing::Message() << c.test << c.write << c.decal);
        api->SetDepthTestAndMask(c.test, c.write);
        api->SetZmodeDecal(c.decal);
        api->DrawTriangles(quad.data(), quad.size(), 2);
        EXPECT_EQ(static_cast<bool>(glIsEnabled(GL_DEPTH_TEST)), c.enabled);
        // With the depth test off, the function and mask have no effect, so they are not checked.
        if (c.enabled) {
            EXPECT_EQ(GetInt(GL_DEPTH_FUNC), c.func);
            // Starts at 2, which is neither GL_FALSE nor GL_TRUE, so a query that writes nothing
            // fails the comparison.
            GLboolean mask = 2;
            glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
            EXPECT_EQ(mask, c.mask);
        }
    }
}

// The key and version stand for the contents: new data under an old version is ignored, so a
// caller must raise the version when vertices change.
TEST_F(OglTest, ARepeatedKeyWithTheSameVersionUploadsNothing) {
    DrawTarget(2, 2);
    InstallColorProgram();
    const std::vector<float> first = Quad(0.0f, {1, 0, 0, 1});
    const std::vector<float> second = Quad(0.0f, {0, 1, 0, 1});
    ASSERT_TRUE(api->DrawTrianglesCached(7, 3, first.data(), first.size(), 2));
    const GLuint buffer = static_cast<GLuint>(GetInt(GL_ARRAY_BUFFER_BINDING));
    // Reads back whatever buffer is bound at the time of the call, so it describes the latest
    // cached draw: 48 floats, or 192 bytes.
    auto stored = [&] {
        std::vector<float> contents(first.size());
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(contents.size() * 4), contents.data());
        return contents;
    };
    ASSERT_TRUE(api->DrawTrianglesCached(7, 3, second.data(), second.size(), 2));
    EXPECT_EQ(static_cast<GLuint>(GetInt(GL_ARRAY_BUFFER_BINDING)), buffer);
    // The second draw offered green vertices, yet the red ones are still stored.
    EXPECT_EQ(stored(), first);
    ASSERT_TRUE(api->DrawTrianglesCached(7, 4, second.data(), second.size(), 2));
    EXPECT_EQ(stored(), second);

    // Refusals make no buffer.
    EXPECT_FALSE(api->DrawTrianglesCached(0, 1, first.data(), first.size(), 2));
    EXPECT_FALSE(api->DrawTrianglesCached(8, 1, nullptr, first.size(), 2));
    EXPECT_FALSE(api->DrawTrianglesCached(8, 1, first.data(), 0, 2));
    EXPECT_FALSE(api->DrawTrianglesCached(8, 1, first.data(), first.size(), 0));
    // The one buffer belongs to key 7; the refusals for a zero key, null data, no floats and no
    // triangles added none.
    EXPECT_EQ(api->CachedVertexBufferCountForTesting(), 1u);
}

// The cache holds 1024 buffers, and age is judged by the last draw.
TEST_F(OglTest, The1025thKeyDeletesTheLeastRecentlyDrawnBuffer) {
    DrawTarget(2, 2);
    InstallColorProgram();
    const std::vector<float> quad = Quad(0.0f, {1, 1, 1, 1});
    // Key 1 is drawn in the first frame; every other key later, key 1 never again.
    api->StartFrame();
    ASSERT_TRUE(api->DrawTrianglesCached(1, 1, quad.data(), quad.size(), 2));
    const GLuint oldest = static_cast<GLuint>(GetInt(GL_ARRAY_BUFFER_BINDING));
    // A new frame between the two draws gives keys 1 and 2 different ages, leaving key 1 as the
    // single oldest.
    api->StartFrame();
    ASSERT_TRUE(api->DrawTrianglesCached(2, 1, quad.data(), quad.size(), 2));
    const GLuint younger = static_cast<GLuint>(GetInt(GL_ARRAY_BUFFER_BINDING));
    api->StartFrame();
    for (std::uint64_t key = 3; key <= 1024; ++key) ASSERT_TRUE(api->DrawTrianglesCached(key, 1, quad.data(), quad.size(), 2));
    ASSERT_EQ(api->CachedVertexBufferCountForTesting(), 1024u);
    EXPECT_TRUE(glIsBuffer(oldest));
    ASSERT_TRUE(api->DrawTrianglesCached(1025, 1, quad.data(), quad.size(), 2));
    EXPECT_EQ(api->CachedVertexBufferCountForTesting(), 1024u);
    EXPECT_FALSE(glIsBuffer(oldest));
    // Key 2 is the next oldest, so its survival shows that one buffer was evicted and not several.
    EXPECT_TRUE(glIsBuffer(younger));
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    // The buffer bound now is that of key 1025, with 48 floats of 4 bytes, or 192 bytes.
    EXPECT_EQ(size, static_cast<GLint>(quad.size() * 4));
}

// Gives the backend a context with console variables, kept in a temporary working directory.
class OglDecalTest : public OglTest {
protected:
    // The directory changes before the context is made, since its settings file has a relative
    // name. The console variables exist before the backend starts.
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.Path());
        Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        ASSERT_TRUE(context->InitConsoleVariables());
        OglTest::SetUp();
    }
    // Undoes the setup in reverse: the backend goes before the context, and the old directory
    // returns before dir_ is destroyed with the fixture.
    void TearDown() override {
        OglTest::TearDown();
        Vorn::Context::DestroyInstance();
        std::filesystem::current_path(previous_);
    }

private:
    tavro_test::TempDir dir_;
    std::filesystem::path previous_;
};

TEST_F(OglDecalTest, ZFightingModeScalesThePolygonOffsetByTheFramebufferHeight) {
    struct Case {
        int mode;
        float factor;
    };
    InstallColorProgram();
    const std::vector<float> quad = Quad(0.0f, {1, 1, 1, 1});
    // At height 480, a factor of -4.0 is one per 120 rows and -4.8 one per 100. Modes 0 and 3 both
    // give -2.
    for (const Case c : {Case{1, -4.0f}, Case{2, -4.8f}, Case{0, -2.0f}, Case{3, -2.0f}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        Vorn::Context::GetRawInstance()->GetConsoleVariables()->SetInteger(".ZFightingMode", c.mode);
        // The width of 64 differs from the height, so scaling by the wrong dimension would show.
        DrawTarget(64, 480);
        api->SetZmodeDecal(true);
        ASSERT_TRUE(api->DrawTrianglesCached(3, 1, quad.data(), quad.size(), 2));
        GLfloat factor = 0.0f;
        GLfloat units = 0.0f;
        glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
        glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
        EXPECT_FLOAT_EQ(factor, c.factor);
        EXPECT_FLOAT_EQ(units, -2.0f);
        // Drawing without decal brings the factor back to zero, so the next mode is seen through a
        // decal draw that has to set it afresh.
        api->SetZmodeDecal(false);
        ASSERT_TRUE(api->DrawTrianglesCached(3, 1, quad.data(), quad.size(), 2));
        glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
        EXPECT_FLOAT_EQ(factor, 0.0f);
    }
}

}  // namespace

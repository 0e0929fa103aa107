/*
 * Runs draws through the OpenGL backend's SubmitPicaDraw and checks what comes back: the refusal
 * message, the GL state the call leaves in the context, the texels of the target, and the
 * backend's caches and counters. Each test starts from a Draw that is valid by default, changes a
 * few fields, and submits what View() returns. View() has to run after the storage changes,
 * because it re-points the view's spans at the vectors. Tests that submit several draws depend on
 * their order, since targets, programs, schedule entries and counters persist from one submission
 * to the next until ResetPicaState.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ogl_pica_test_support.h"

namespace {

using Fast::Renderer3ds::PicaDrawView;
using ogl_pica_test::Draw;
using ogl_pica_test::FindTarget;
using ogl_pica_test::Pixel;
using ogl_pica_test::ReadColor;
using ogl_pica_test::State;
using ogl_test::GetInt;
using ogl_test::OglTest;

using OglPicaDrawTest = OglTest;

// Sets only the slot and the type; the other fields keep their defaults. That is enough here,
// because the cases that use it expect a refusal over the slot or the type.
Fast::Renderer3ds::PicaTextureView Texture(std::uint8_t slot, std::uint8_t type) {
    Fast::Renderer3ds::PicaTextureView view;
    view.slot = slot;
    view.type = type;
    return view;
}

// Table test: each case breaks one aspect of a valid draw and names the exact message expected.
// Several faulty values sit just past a limit, so a widened or narrowed range check shows up here.
TEST_F(OglPicaDrawTest, EveryRefusalNamesItsFault) {
    struct Case {
        const char* name;
        // Runs before View(), so changes to the vectors reach the view, while a span assigned
        // directly for bindings, attributes, indices or textures is overwritten again.
        std::function<void(Draw&)> change;
        std::string message;
    };
    const Case cases[] = {
        {"empty vertex text", [](Draw& d) { d.view.vertex_source = {}; }, "PICA OpenGL draw is incomplete"},
        {"empty fragment text", [](Draw& d) { d.view.fragment_source = {}; }, "PICA OpenGL draw is incomplete"},
        {"no vertices", [](Draw& d) { d.view.vertex_count = 0; }, "PICA OpenGL draw is incomplete"},
        {"no attribute", [](Draw& d) { d.attributes.clear(); }, "PICA OpenGL draw is incomplete"},
        {"no binding",
         [](Draw& d) {
             // View() writes to bindings[0], so the vector must keep one element. The empty span
             // this case needs is therefore set in the loop, after View() has run.
             d.bindings.resize(1);
             d.view.vertex_bindings = {};
         },
         "PICA OpenGL draw is incomplete"},
        {"fragment operation 1", [](Draw& d) { d.view.fragment_operation_mode = 1; },
         "PICA fragment operation is unsupported"},
        {"exclude scissor", [](Draw& d) { d.view.scissor_mode = 1; }, "PICA exclude scissor requires shader emulation"},
        {"scissor mode 2", [](Draw& d) { d.view.scissor_mode = 2; }, "invalid PICA scissor mode"},
        {"zero width", [](Draw& d) { d.view.width = 0; }, "PICA framebuffer has zero extent"},
        {"vertex identity",
         [](Draw& d) {
             // A supplied identity that does not belong to the text is refused. This holds for a
             // program that is not cached yet; the shared-program test below shows that a cache
             // hit does not look at the text.
             d.view.vertex_source_identity = {1, 2, 3};
         },
         "PICA vertex source identity mismatch"},
        {"fragment identity",
         [](Draw& d) {
             d.view.fragment_source_identity = {1, 2, 3};
         },
         "PICA fragment source identity mismatch"},
        {"vertex translation", [](Draw& d) { d.view.vertex_source = "#version 430\nvoid main() {}\n"; },
         "PICA vertex shader translation failed: canonical PICA shader is not GLSL 4.5"},
        {"fragment translation", [](Draw& d) { d.view.fragment_source = "#version 450\nlayout(set=2) uniform B;\n"; },
         "PICA fragment shader translation failed: OpenGL PICA shaders require descriptor set zero"},
        {"binding stride 0", [](Draw& d) { d.bindings[0].stride = 0; }, "PICA vertex binding is invalid"},
        {"binding index 16", [](Draw& d) { d.bindings[0].binding = 16; }, "PICA vertex binding is invalid"},
        {"empty binding", [](Draw& d) { d.vertices.clear(); }, "PICA vertex binding is invalid"},
        {"0 components", [](Draw& d) { d.attributes[0].component_count = 0; }, "PICA vertex attribute is invalid"},
        {"5 components", [](Draw& d) { d.attributes[0].component_count = 5; }, "PICA vertex attribute is invalid"},
        {"location 16", [](Draw& d) { d.attributes[0].location = 16; }, "PICA vertex attribute is invalid"},
        {"unbound attribute", [](Draw& d) { d.attributes[0].binding = 3; }, "PICA vertex attribute has no binding"},
        {"format 4", [](Draw& d) { d.attributes[0].format = 4; }, "invalid PICA vertex format"},
        {"texture unit 3", [](Draw& d) { d.textures.push_back(Texture(3, 0)); }, "PICA texture slot is invalid"},
        {"shadow on unit 1", [](Draw& d) { d.textures.push_back(Texture(1, 2)); }, "PICA texture type is unsupported"},
        {"cube texture", [](Draw& d) { d.textures.push_back(Texture(0, 1)); }, "PICA texture type is unsupported"},
        {"colour equation",
         [](Draw& d) {
             // Blending has to be on for this case to be about the equation. 5 is one past 4,
             // which the fixed-function test below accepts as GL_MAX.
             d.view.blend_enabled = true;
             d.view.blend_color_equation = 5;
         },
         "invalid PICA blend equation"},
        {"alpha equation",
         [](Draw& d) {
             d.view.blend_enabled = true;
             d.view.blend_alpha_equation = 5;
         },
         "invalid PICA blend equation"},
        {"blend factor",
         [](Draw& d) {
             d.view.blend_enabled = true;
             // One past 14, the factor that the fixed-function test maps to GL_SRC_ALPHA_SATURATE.
             d.view.blend_destination_alpha = 15;
         },
         "invalid PICA blend factor"},
        {"logic operation", [](Draw& d) { d.view.logic_operation = 16; }, "invalid PICA logic operation"},
        {"depth compare",
         [](Draw& d) {
             // The compare value is paired with an enabled test, because with the depth test off
             // the backend may use GL_ALWAYS instead, as the fixed-function test shows.
             d.view.depth_test_enabled = true;
             d.view.depth_compare = 8;
         },
         "invalid PICA compare function"},
        {"stencil compare",
         [](Draw& d) {
             d.view.stencil_enabled = true;
             d.view.stencil_compare = 8;
         },
         "invalid PICA compare function"},
        {"stencil pass action",
         [](Draw& d) {
             d.view.stencil_enabled = true;
             // One past 7, which the fixed-function test accepts as GL_DECR_WRAP.
             d.view.stencil_pass_operation = 8;
         },
         "invalid PICA stencil action"},
        {"topology 4", [](Draw& d) { d.view.topology = 4; }, "invalid PICA topology"},
        {"no indices", [](Draw& d) { d.view.indexed = true; }, "PICA indexed draw has no indices"},
        {"partial index",
         [](Draw& d) {
             d.view.indexed = true;
             d.view.indices_are_16_bit = true;
             // Three bytes at two bytes per index make one and a half indices.
             d.indices = {0, 0, 1};
         },
         "PICA indexed draw has a partial index"},
        {"base vertex below the data",
         [](Draw& d) {
             d.view.indexed = true;
             d.indices = {0, 1, 2};
             // Index 0 plus base vertex -1 addresses vertex -1, which lies before the start of the
             // binding's bytes.
             d.view.base_vertex = -1;
         },
         "PICA draw reads before its vertex data"},
        {"persistent partial index",
         [](Draw& d) {
             d.view.indexed = true;
             d.view.indices_are_16_bit = true;
             d.indices = {0, 0, 1};
             // The same three bytes as in the partial index case, but an available identity sends
             // the draw down the persistent geometry path, which reports the failure with its own
             // message.
             d.view.geometry_identity_available = true;
             d.view.geometry_identity = 5;
             d.view.geometry_content_version = 1;
         },
         "PICA OpenGL geometry preparation failed"},
    };
    // Each case gets a new Draw, so no change leaks into the next one. The api object is shared by
    // all cases.
    for (const Case& c : cases) {
        Draw draw;
        c.change(draw);
        PicaDrawView& view = draw.View();
        // These two spans are cleared after View(), which would otherwise point them back at the
        // draw's vectors.
        if (std::string(c.name) == "no attribute") view.vertex_attributes = {};
        if (std::string(c.name) == "no binding") view.vertex_bindings = {};
        std::string message;
        EXPECT_FALSE(api->SubmitPicaDraw(view, &message)) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        // The message pointer is optional. The repeat also shows that a refused draw is still
        // refused when submitted a second time, so the first attempt left nothing behind that lets
        // it through.
        EXPECT_FALSE(api->SubmitPicaDraw(view, nullptr)) << c.name;
    }

    // The early refusals change no cache.
    ASSERT_TRUE(api->ResetPicaState(nullptr));
    // The cases above may have got as far as creating targets or programs before failing. After
    // the reset, the empty maps and the zero upload count below speak for this one draw alone.
    Draw incomplete;
    incomplete.view.fragment_source = {};
    EXPECT_FALSE(api->SubmitPicaDraw(incomplete.View(), nullptr));
    EXPECT_TRUE(State(*api).programs.empty());
    EXPECT_TRUE(State(*api).targets.empty());
    EXPECT_EQ(api->GetNativePicaBackendStats().uniform_uploads, 0u);

    // A compile failure carries the driver's log; a failed program leaves no entry.
    Draw broken;
    // This text gets through the translation and fails only in the driver, on the undeclared name.
    // The message prefix therefore differs from that of the translation cases in the table.
    broken.view.fragment_source = "#version 450\nvoid main() { undefined_name = 1; }\n";
    std::string message;
    // Has to exist before the submission so that it collects the errors raised by it; Take() below
    // then confirms that the driver did report something.
    tavro_test::GlTestWindow::ExpectGlErrors expect(ogl_test::Window());  // the driver reports the compile error
    EXPECT_FALSE(api->SubmitPicaDraw(broken.View(), &message));
    EXPECT_FALSE(expect.Take().empty());
    // rfind with position 0 matches only at the start of the string. The log after the prefix
    // differs between drivers, so the next check asks only that some text follows.
    EXPECT_EQ(message.rfind("fragment PICA OpenGL shader failed: ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("fragment PICA OpenGL shader failed: ").size());
    EXPECT_TRUE(State(*api).programs.empty());
}

// The published sequence holds a single entry, and three submissions are tried against it: one
// that contradicts it, one that matches and uses it up, and one that finds nothing left.
TEST_F(OglPicaDrawTest, AScheduleMismatchFailsBeforeAnyGlWork) {
    Fast::Renderer3ds::PicaCompositionDrawReference expected;
    // These fields repeat the defaults of Draw (namespace 1, 8 x 8, depth format 3 and the two
    // addresses), so the submission id is what decides between match and contradiction below.
    expected.submission_id = 7;
    expected.target_namespace = 1;
    expected.color_physical_address = ogl_pica_test::kColorAddress;
    expected.depth_physical_address = ogl_pica_test::kDepthAddress;
    expected.width = 8;
    expected.height = 8;
    expected.depth_format = 3;
    Fast::Renderer3ds::PicaCompositionSequenceView sequence;
    sequence.schema_version = 5;
    sequence.sequence_id = 3;
    sequence.draws = {&expected, 1};
    std::string message;
    ASSERT_TRUE(api->PublishPicaCompositionSequence(sequence, &message)) << message;
    Draw draw;
    draw.view.submission_id = 8;
    EXPECT_FALSE(api->SubmitPicaDraw(draw.View(), &message));
    EXPECT_EQ(message, "native PICA draw contradicts its composition schedule");
    // The schedule is checked before the target is created, so a contradicting draw leaves the
    // target map empty.
    EXPECT_TRUE(State(*api).targets.empty());
    // The refusal above did not consume the entry: with the right id the same draw now matches it.
    // The identical submission after that fails because the entry is spent.
    draw.view.submission_id = 7;
    EXPECT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
    EXPECT_FALSE(api->SubmitPicaDraw(draw.View(), &message));
    EXPECT_EQ(message, "native PICA draw has no matching composition schedule entry");
}

// Follows one target through several draws, so the steps build on each other: the pixels left by
// one draw are the background that the next one is checked against.
TEST_F(OglPicaDrawTest, AHandWrittenCanonicalPairDrawsItsColourAndTheTargetKeepsItBetweenDraws) {
    Draw draw;
    draw.Color(0.25f, 0.5f, 0.75f, 1.0f);
    std::string message;
    ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
    const Fast::PicaGlTarget* target = FindTarget(*api, ogl_pica_test::kColorAddress);
    ASSERT_NE(target, nullptr);
    std::vector<std::uint8_t> pixels = ReadColor(target->framebuffer, 8, 8);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{7, 7}, std::pair{3, 5}}) {
        // Colours are scaled by 255 and rounded: 0.25 gives 63.75, so 64; 0.5 gives 127.5, so 128;
        // 0.75 gives 191.25, so 191. No texture is bound, so the shader multiplies by white.
        EXPECT_EQ(Pixel(pixels, 8, x, y), (std::array<std::uint8_t, 4>{64, 128, 191, 255})) << x << "," << y;
    }

    // The second draw reuses the target without clearing it: only the scissored corner changes.
    draw.Color(1, 0, 0, 1);
    // The scissor corners are inclusive: 0 to 1 on both axes covers 2 x 2 pixels. Pixel (1, 1) is
    // the last one to turn red and (2, 2) keeps the first draw's colour.
    draw.view.scissor_mode = 3;
    draw.view.scissor_x1 = 0;
    draw.view.scissor_y1 = 0;
    draw.view.scissor_x2 = 1;
    draw.view.scissor_y2 = 1;
    ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
    EXPECT_EQ(State(*api).targets.size(), 1u);
    EXPECT_EQ(State(*api).programs.size(), 1u);
    pixels = ReadColor(target->framebuffer, 8, 8);
    EXPECT_EQ(Pixel(pixels, 8, 1, 1), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(pixels, 8, 2, 2), (std::array<std::uint8_t, 4>{64, 128, 191, 255}));

    // A depth test against the first draw's depth: z 0 maps to the near plane, so a farther draw fails.
    draw.view.scissor_mode = 0;
    draw.view.depth_test_enabled = true;
    draw.view.depth_write_enabled = true;
    draw.view.depth_compare = 4;  // less
    // The vertex shader negates z, so -0.5 becomes depth 0.5, behind the 0 written by the other
    // draw.
    Draw farther(-0.5f);
    // The copied view still has spans into the storage of draw. The farther.View() call below
    // re-points them, otherwise this draw would use the near vertices and the red colour.
    farther.view = draw.view;
    farther.Color(0, 1, 0, 1);
    ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;  // writes depth 0 (near)
    farther.Color(0, 1, 0, 1);
    ASSERT_TRUE(api->SubmitPicaDraw(farther.View(), &message)) << message;
    pixels = ReadColor(target->framebuffer, 8, 8);
    // Pixel (4, 4) lay outside the scissored corner, so red shows that the near draw passed the
    // depth test, and the absence of green shows that the farther one failed it.
    EXPECT_EQ(Pixel(pixels, 8, 4, 4), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_NEAR(ogl_pica_test::ReadDepth(target->framebuffer, 4, 4), 0.0f, 1e-3f);
}

TEST_F(OglPicaDrawTest, TwoDrawsWithTheSameSuppliedIdentitiesShareTheFirstProgram) {
    Draw first;
    // The identity is computed over the text without its terminating zero, hence strlen.
    first.view.vertex_source_identity = Fast::Renderer3ds::IdentifyPicaShaderSource(
        {reinterpret_cast<const std::uint8_t*>(ogl_pica_test::kVertex), std::strlen(ogl_pica_test::kVertex)});
    first.view.fragment_source_identity = Fast::Renderer3ds::IdentifyPicaShaderSource(
        {reinterpret_cast<const std::uint8_t*>(ogl_pica_test::kFragment), std::strlen(ogl_pica_test::kFragment)});
    std::string message;
    ASSERT_TRUE(api->SubmitPicaDraw(first.View(), &message)) << message;
    Draw second;
    second.view.vertex_source_identity = first.view.vertex_source_identity;
    second.view.fragment_source_identity = first.view.fragment_source_identity;
    // This text could not be translated or compiled, so success proves that the program is looked
    // up by identity before the source is read or compared with it.
    second.view.fragment_source = "#version 450\nnot even GLSL\n";  // never looked at: the identity hits
    EXPECT_TRUE(api->SubmitPicaDraw(second.View(), &message)) << message;
    EXPECT_EQ(State(*api).programs.size(), 1u);
}

TEST_F(OglPicaDrawTest, ShadowModeWritesOnlyTheShadowTexture) {
    Draw draw;
    draw.view.fragment_source = ogl_pica_test::kShadowFragment;
    draw.view.fragment_operation_mode = 3;
    const std::uint32_t word = 0x12345678u;
    // Copies the bits, not the value, into the float storage: the shadow shader declares the same
    // block as uvec4 and reads the word from its first component.
    std::memcpy(draw.fragmentUniforms.data(), &word, sizeof(word));
    std::string message;
    ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
    const Fast::PicaGlTarget* target = FindTarget(*api, ogl_pica_test::kColorAddress);
    ASSERT_NE(target, nullptr);
    const std::vector<std::uint8_t> pixels = ReadColor(target->framebuffer, 8, 8);
    // The shader writes white and the draw's colour mask is 0xF, so texels that stay zero show
    // that the shadow mode itself blocks colour writes.
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(8 * 8 * 4, 0));
    // The shader stores an atomic minimum, so the word appears in every texel only if a new shadow
    // texture starts at values no smaller than it.
    EXPECT_EQ(ogl_pica_test::ReadShadow(target->shadowTexture, 8, 8), std::vector<std::uint32_t>(64, word));
    GLint mask[4] = {};
    glGetIntegerv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0] + mask[1] + mask[2] + mask[3], 0);
}

// Checks the translation of view fields into GL state by querying the context after each of two
// submissions. The second flips the switches for blending, stencil, culling and orientation, so
// state left over from the first would be noticed.
TEST_F(OglPicaDrawTest, FixedFunctionStateFollowsTheView) {
    Draw draw;
    // GL writes depth only while GL_DEPTH_TEST is enabled. A draw that writes without testing
    // therefore needs the test switched on with GL_ALWAYS, which is what the checks below expect.
    draw.view.depth_test_enabled = false;
    draw.view.depth_write_enabled = true;
    draw.view.scissor_mode = 3;
    // Inclusive corners give a width of 9 - 10 + 1 = 0, an empty box rather than a negative width,
    // which glScissor would reject. The rows 0 to 399 give 400, beyond the 8-pixel target and not
    // clamped to it.
    draw.view.scissor_x1 = 10;
    draw.view.scissor_x2 = 9;
    draw.view.scissor_y1 = 0;
    draw.view.scissor_y2 = 399;
    draw.view.cull_mode = 2;
    draw.view.flipped = true;
    draw.view.blend_enabled = true;
    draw.view.blend_color_equation = 4;
    draw.view.blend_alpha_equation = 2;
    draw.view.blend_source_color = 14;
    draw.view.blend_destination_color = 10;
    draw.view.blend_source_alpha = 6;
    draw.view.blend_destination_alpha = 7;
    draw.view.stencil_enabled = true;
    draw.view.stencil_compare = 5;
    draw.view.stencil_reference = 0x42;
    // The compare and write masks have no bits in common, so mixing them up would fail the checks.
    draw.view.stencil_compare_mask = 0x0F;
    draw.view.stencil_write_mask = 0xF0;
    draw.view.stencil_fail_operation = 6;
    draw.view.stencil_depth_fail_operation = 7;
    draw.view.stencil_pass_operation = 2;
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so the backend
    // must handle these values explicitly: NaN becomes 0, 3e10 saturates, and fractions are cut
    // off.
    draw.view.viewport_corner = {std::numeric_limits<float>::quiet_NaN(), -3.7f};
    draw.view.viewport_extent = {3e10f, 5.9f, 0, 0};
    std::string message;
    ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_ALWAYS);
    EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_TRUE);
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 10);
    EXPECT_EQ(box[2], 0);
    EXPECT_EQ(box[3], 400);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), GL_FRONT);
    EXPECT_EQ(GetInt(GL_BLEND_EQUATION_RGB), GL_MAX);
    EXPECT_EQ(GetInt(GL_BLEND_EQUATION_ALPHA), GL_FUNC_REVERSE_SUBTRACT);
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA_SATURATE);
    EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_CONSTANT_COLOR);
    EXPECT_EQ(GetInt(GL_BLEND_SRC_ALPHA), GL_SRC_ALPHA);
    EXPECT_EQ(GetInt(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
    // With GL_COLOR_LOGIC_OP enabled GL ignores blending, so the logic operation must stay off
    // while the view asks for blending.
    EXPECT_FALSE(glIsEnabled(GL_COLOR_LOGIC_OP));
    EXPECT_EQ(GetInt(GL_STENCIL_FUNC), GL_LEQUAL);
    EXPECT_EQ(GetInt(GL_STENCIL_REF), 0x42);
    EXPECT_EQ(GetInt(GL_STENCIL_VALUE_MASK), 0x0F);
    EXPECT_EQ(GetInt(GL_STENCIL_WRITEMASK), 0xF0);
    EXPECT_EQ(GetInt(GL_STENCIL_FAIL), GL_INCR_WRAP);
    EXPECT_EQ(GetInt(GL_STENCIL_PASS_DEPTH_FAIL), GL_DECR_WRAP);
    EXPECT_EQ(GetInt(GL_STENCIL_PASS_DEPTH_PASS), GL_REPLACE);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);   // NaN
    EXPECT_EQ(viewport[1], -3);  // toward zero
    // glViewport silently clamps the width to the driver's limit, so the query returns that limit
    // and not the saturated integer.
    EXPECT_EQ(viewport[2], std::min(GetInt(GL_MAX_VIEWPORT_DIMS), std::numeric_limits<GLint>::max()));
    EXPECT_EQ(viewport[3], 5);

    // The same x2 - x1 + 1 rule on a non-empty range: 399 - 0 + 1 = 400.
    draw.view.scissor_x1 = 0;
    draw.view.scissor_x2 = 399;
    draw.view.blend_enabled = false;
    // Takes effect only because blending is switched off in the same view; 11 maps to GL_XOR.
    draw.view.logic_operation = 11;
    draw.view.stencil_enabled = false;
    draw.view.cull_mode = 1;
    draw.view.flipped = false;
    ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], 400);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_LOGIC_OP));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GetInt(GL_LOGIC_OP_MODE), GL_XOR);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CW);
    EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), GL_BACK);
}

// Draws the same quad twice per index width, first streamed and then through prepared geometry,
// and uses the counters to tell which path each draw took.
TEST_F(OglPicaDrawTest, IndexedDrawsStreamOrUseThePreparedGeometry) {
    for (const bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
        // Also sets the counters back to zero, so the exact counts at the end hold in both passes
        // of the loop.
        ASSERT_TRUE(api->ResetPicaState(nullptr));
        Draw draw;
        draw.Color(0, 0, 1, 1);
        // Four shared corners replace the six default vertices; the index list builds both
        // triangles from them.
        draw.vertices = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
        const std::uint8_t order[6] = {0, 1, 2, 0, 2, 3};
        for (const std::uint8_t index : order) {
            draw.indices.push_back(index);
            // A zero high byte after each index makes it a little-endian 16-bit value, so the six
            // indices take 12 bytes instead of 6.
            if (sixteen) draw.indices.push_back(0);
        }
        draw.view.indexed = true;
        draw.view.indices_are_16_bit = sixteen;
        std::string message;
        ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
        // From here the draw carries an identity and a content version, which moves it from the
        // streaming path to the persistent one. The new colour tells its output apart from the
        // blue of the first draw.
        draw.view.geometry_identity_available = true;
        draw.view.geometry_identity = 9;
        draw.view.geometry_content_version = 1;
        draw.Color(0, 1, 0, 1);
        ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
        const Fast::PicaGlTarget* target = FindTarget(*api, ogl_pica_test::kColorAddress);
        const std::vector<std::uint8_t> pixels = ReadColor(target->framebuffer, 8, 8);
        // Pixel (7, 0) belongs to the first triangle and (0, 7) to the second, so a wrongly read
        // index list would leave one of them without green.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{7, 7}, std::pair{0, 7}, std::pair{7, 0}}) {
            EXPECT_EQ(Pixel(pixels, 8, x, y), (std::array<std::uint8_t, 4>{0, 255, 0, 255})) << x << "," << y;
        }
        const Fast::NativePicaBackendStats stats = api->GetNativePicaBackendStats();
        EXPECT_EQ(stats.streaming_draws, 1u);
        EXPECT_EQ(stats.persistent_draws, 1u);
        EXPECT_EQ(stats.streaming_uploads, 2u);  // one binding and the indices
        // The prepared geometry counts as one upload, where the streamed draw needed two.
        EXPECT_EQ(stats.persistent_uploads, 1u);
    }
}

}  // namespace

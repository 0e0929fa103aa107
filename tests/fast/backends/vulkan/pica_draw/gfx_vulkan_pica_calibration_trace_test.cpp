/*
 * Pins down the surface calibration trace, a text report of the draws in selected frames.
 * StartFrame decides whether a frame is captured, each traced draw adds to the counts and perhaps
 * to the list of largest draws, and FinishFrame returns the report and ends the capture. The
 * fixture supplies an enabled trace in a captured frame and one admitted scene draw, which the
 * tests then alter. Uniforms are raw byte images read at fixed offsets, so the helpers and the
 * tests must agree on those offsets.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_calibration_trace.h"
#include "scoped_env.h"

namespace Fast::Renderer3ds {
namespace {

// A vertex program with recognised transform and surface layouts: lighting boolean 2, tint boolean 3,
// material registers 20 and 21, tint scale in register 22 x, light select in register 23 y and the
// lights at 30, 33 and 36.
PicaVertexShaderHookLayout SurfaceHooks() {
    PicaVertexShaderHookLayout layout;
    layout.transform.bytes = {1, 0, 4, 4, 3, 7, 3, 0, 1};
    auto& s = layout.surface.bytes;
    // The fill must come before the copy: the thirteen recognised bytes replace the marker, and
    // the bytes behind them keep it.
    s.fill(kPicaVertexLayoutUnset);
    const std::array<std::uint8_t, 13> recognised{0, 2, 20, 21, 3, 2, 22, 0, 23, 1, 30, 33, 36};
    std::copy(recognised.begin(), recognised.end(), s.begin());
    return layout;
}

// The vertex uniform image: the boolean word, then from byte 80 the float registers.
struct VertexUniforms {
    // Room for 96 registers of four floats behind the 80-byte head, 1616 bytes in all. Register 20
    // starts at 80 + 16 * 20 = 400. Set does not check its index, and 95 is the last that fits.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(80 + 96 * 16, 0);
    void Set(std::uint32_t reg, std::array<float, 4> v) { std::memcpy(bytes.data() + 80 + 16 * reg, v.data(), 16); }
};

// Lit by its boolean, light 0 selected but black: an ambient-only draw.
VertexUniforms AmbientOnly() {
    VertexUniforms u;
    // Bit 2 is the lighting boolean that SurfaceHooks names. Bit 3, the tint boolean, stays clear,
    // so the tint scale in register 22 is present but switched off.
    const std::uint32_t booleans = 1u << 2;
    std::memcpy(u.bytes.data(), &booleans, 4);
    u.Set(20, {0.5f, 0.5f, 0.5f, 1});
    u.Set(21, {0.25f, 0.25f, 0.25f, 1});
    u.Set(22, {0.75f, 0, 0, 0});
    u.Set(23, {0, 1, 0, 0});
    // Light 0 owns the three registers up to the next light at 33. Registers 30 and 32 are
    // written, and 31 keeps its zeros.
    u.Set(30, {0, 0, -1, 1});
    u.Set(32, {0.1f, 0.2f, 0.3f, 0});
    return u;
}

// The view refers to the bytes inside uniforms_ and does not own them, so a test may change
// registers in place but must not resize the vector.
class PicaSurfaceCalibrationTraceTest : public ::testing::Test {
protected:
    PicaSurfaceCalibrationTraceTest() {
        // Must be set before StartFrame, because a trace that is not enabled does not begin a
        // capture.
        trace_.enabled = true;
        trace_.StartFrame(1);
        renderer_.effects.SurfaceLighting = Tavro::SurfaceLightingMode::PerPixel;
        // Domain 1 with layer 1 is reported as a scene draw in the opaque world pass; domain 2 is
        // the ui.
        view_.composition_domain = 1;
        view_.composition_layer = 1;
        view_.temporal_vertex_program.hook_layout = SurfaceHooks();
        view_.vertex_uniform_bytes = uniforms_.bytes;
        view_.vertex_count = 300;
        flags_.perspective = true;
        flags_.candidate = true;
        result_.applied_features = 0x800;
    }

    // Ends the capture as well as formatting it, so a second call in the same frame would give an
    // empty string.
    std::string Report() { return trace_.FinishFrame(FormatSurfaceCalibrationSettings(renderer_)); }

    PicaSurfaceCalibrationTrace trace_;
    PicaSurfaceCalibrationRenderer renderer_;
    VertexUniforms uniforms_ = AmbientOnly();
    PicaDrawView view_;
    Tavro::PicaShaderPipelineResult result_;
    PicaSurfaceCalibrationDrawFlags flags_;
};

// A newline at the very end of the text adds no empty last line, so line counts match the report's
// rows.
std::vector<std::string> TraceLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(PicaSurfaceCalibrationTraceCycle, OnlyTheValueOneEnablesAndFramesOneAndEvery120thAreCaptured) {
    // The comparison is exact: neither a trailing space nor a leading zero is forgiven. The null
    // entry stands for a variable that is not set.
    const struct {
        const char* value;
        bool enabled;
    } values[] = {{"1", true}, {"1 ", false}, {"01", false}, {"", false}, {"yes", false}, {nullptr, false}};
    for (const auto& v : values) {
        vulkan_backend_test::ScopedEnv env("CORVANE_SURFACE_CALIBRATION_TRACE", v.value);
        EXPECT_EQ(PicaSurfaceCalibrationTrace::EnabledByEnvironment(), v.enabled) << (v.value ? v.value : "unset");
    }
    PicaSurfaceCalibrationTrace trace;
    trace.StartFrame(1);
    EXPECT_FALSE(trace.capturing);  // not enabled
    trace.enabled = true;
    // The neighbours 119 and 121 show that the period is hit exactly and not merely passed.
    for (const std::uint32_t frame : {1u, 2u, 119u, 120u, 121u, 240u}) {
        trace.StartFrame(frame);
        EXPECT_EQ(trace.capturing, frame == 1 || frame == 120 || frame == 240) << frame;
    }
    trace.Keep(5, "kept");
    EXPECT_EQ(trace.frame, 240u);
    // The first call returns the report and stops the capture; with nothing being captured, the
    // next one returns an empty string.
    EXPECT_NE(trace.FinishFrame("s"), "");
    EXPECT_FALSE(trace.capturing);
    EXPECT_EQ(trace.FinishFrame("s"), "");
    // The rows survive the report until the next capture starts.
    EXPECT_EQ(trace.rows.size(), 1u);
    // Frame 241 is not captured and leaves the old rows alone. Frame 360 is three times 120, so it
    // starts a capture and clears them.
    trace.StartFrame(241);
    EXPECT_EQ(trace.rows.size(), 1u);
    trace.StartFrame(360);
    EXPECT_TRUE(trace.rows.empty());
}

TEST_F(PicaSurfaceCalibrationTraceTest, ThirtyScenesDrawsListTheTwentyFourLargest) {
    for (std::uint32_t i = 0; i < 30; ++i) {
        // 11 and 30 share no factor, so the remainder takes each value from 0 to 29 once. The
        // counts are thus 100 to 303 in steps of 7, starting 100, 177, 254, 121. Keeping the 24
        // largest drops the remainders 0 to 5.
        view_.vertex_count = 100 + 7 * ((i * 11) % 30);  // distinct, out of order
        TraceSurfaceCalibrationDraw(trace_, renderer_, view_, result_, std::nullopt, flags_);
    }
    // This is 142 elements, a tie with the last place in the list. The draw is still counted, as
    // the 31, but the list must not grow past 24.
    view_.vertex_count = 100 + 7 * 6;  // equal to the smallest kept count
    TraceSurfaceCalibrationDraw(trace_, renderer_, view_, result_, std::nullopt, flags_);
    ASSERT_EQ(trace_.rows.size(), 24u);
    EXPECT_EQ(trace_.draws, 31u);
    const auto lines = TraceLines(Report());
    // The listed draws begin at the third line, behind the summary and one further line.
    ASSERT_EQ(lines.size(), 1u + 1u + 24u);
    for (std::size_t r = 0; r < 24; ++r) {
        const std::string rank = "kind=draw rank=" + std::to_string(r + 1) + " ";
        EXPECT_NE(lines[2 + r].find(rank), std::string::npos) << lines[2 + r];
        // Ranks run from largest to smallest: rank 1 has 100 + 7 * 29 = 303 elements and rank 24
        // has 142.
        EXPECT_NE(lines[2 + r].find(" elements=" + std::to_string(100 + 7 * (29 - r)) + " "), std::string::npos);
    }
    EXPECT_NE(lines[0].find(" kind=summary draws=31 largest=24 period=120 mode=PerPixel "), std::string::npos);
}

TEST_F(PicaSurfaceCalibrationTraceTest, UiAndNativeMemoryDrawsAreCountedButNeverListed) {
    view_.composition_domain = 2;
    TraceSurfaceCalibrationDraw(trace_, renderer_, view_, result_, std::nullopt, flags_);
    view_.composition_domain = 1;
    renderer_.replay_purpose = 1;
    TraceSurfaceCalibrationDraw(trace_, renderer_, view_, result_, std::nullopt, flags_);
    EXPECT_TRUE(trace_.rows.empty());
    // The classes are ordered by their text and not by arrival: the scene class comes first
    // although the ui draw was traced before it.
    ASSERT_EQ(trace_.classes.size(), 2u);
    EXPECT_NE(trace_.classes.begin()->first.find("domain=scene pass=opaque-world replay=native-memory"),
              std::string::npos);
    EXPECT_NE(trace_.classes.rbegin()->first.find("domain=ui "), std::string::npos);
    EXPECT_NE(trace_.classes.rbegin()->first.find(" reason=domain-not-scene"), std::string::npos);
}

TEST_F(PicaSurfaceCalibrationTraceTest, MissingUniformBytesPrintTheirPlaceholders) {
    // Three bytes cannot hold even the four-byte boolean word, so the report must mark the
    // booleans as unknown.
    const std::array<std::uint8_t, 3> short_vertex{};
    view_.vertex_uniform_bytes = short_vertex;
    // One byte short of the 2224 that the combiner state needs.
    std::vector<std::uint8_t> fragment(2223, 0);
    view_.fragment_uniform_bytes = fragment;
    TraceSurfaceCalibrationDraw(trace_, renderer_, view_, result_, std::nullopt, flags_);
    ASSERT_EQ(trace_.rows.size(), 1u);
    const std::string& line = trace_.rows[0].text;
    // Unknown values need their own spelling: vertexLit=-1 cannot be mistaken for a draw that is
    // known to be unlit, and the Known fields tell a zero that was read from one that was not.
    for (const char* expected : {" native=unknown ", " vertexLit=-1 ", " tintEnabled=-1", " booleans=0 ",
                                 " booleansKnown=0 ", " tevKnown=0 ", " tevColorSources=0", " uniforms=0 ",
                                 " calibrationUniform=0 ", " reason=invalid-native-uniforms",
                                 " fragmentGlobalAmbient=[0,0,0,0]", " nativePrimarySource=unknown"}) {
        EXPECT_NE(line.find(expected), std::string::npos) << expected << "\n" << line;
    }
    // No lighting block was passed in, so its fields are left out instead of being printed as
    // zeros.
    EXPECT_EQ(line.find("control=["), std::string::npos);
}

TEST(PicaCombinerSourceMask, FollowsSourcesThroughPreviousAndBufferedStages) {
    std::vector<std::uint8_t> fragment(2224, 0);
    // A stage takes 16 bytes from offset 2112, with its sources in the first word and its
    // operation in the third. Sources are packed four bits each, lowest first.
    const auto stage = [&](std::uint32_t i, std::uint32_t sources, std::uint32_t op) {
        std::memcpy(fragment.data() + 2112 + 16 * i, &sources, 4);
        std::memcpy(fragment.data() + 2112 + 16 * i + 8, &op, 4);
    };
    // Stage 5 replaces with source 3 and so discards what the earlier stages hand on. The mask has
    // one bit per source, and bit 3 gives 8.
    for (std::uint32_t i = 0; i < 5; ++i) stage(i, 0xFFF, 0);  // previous, replace
    stage(5, 0x3, 0);                                            // texture 0, replace
    EXPECT_EQ(PicaCombinerSourceMask(fragment), 8u);
    // Stage 0 modulates sources 0 and 4, stage 1 passes it into the combiner buffer, and stage 5
    // modulates the buffered value (13) with source 14.
    stage(0, 0x40, 1);
    stage(1, 0xFFF, 0);
    // Bit 9 is what lets stage 1 update the buffer. Without it the walk back from source 13 would
    // not reach stage 0 and its sources 0 and 4.
    std::uint32_t buffer_word = 1u << 9;
    std::memcpy(fragment.data() + 2208, &buffer_word, 4);
    // The low four bits are 13, the buffer, and the next four are 14. The buffer is resolved to
    // what went into it, so the mask has no bit 13.
    stage(5, 0xED, 1);
    EXPECT_EQ(PicaCombinerSourceMask(fragment), (1u << 0) | (1u << 4) | (1u << 14));
    // With one byte missing the state counts as unreadable, and the mask is 0 instead of a partial
    // answer.
    fragment.resize(2223);
    EXPECT_EQ(PicaCombinerSourceMask(fragment), 0u);
}

// The report format is the contract: a frame of an admitted scene draw, a ui draw and a native-memory
// replay, byte for byte.
TEST_F(PicaSurfaceCalibrationTraceTest, GoldenReportOfAThreeDrawFrame) {
    // The constructor already opened frame 1; this starts a fresh capture under the number the
    // expected text carries.
    trace_.StartFrame(120);
    renderer_.environment.enabled = true;
    renderer_.environment.scopeIdentity = 3;
    renderer_.environment.nativeDirectStrength = 1.5f;
    renderer_.environment.directionalLights[0].color = {1, 0.9f, 0.8f};
    renderer_.grass = 2;
    auto directional = std::make_shared<PicaSceneDirectionalLights>();
    directional->count = 1;
    directional->epoch = 9;
    directional->caster = 44;
    directional->lights[0] = {.source = 44, .direction = {0, 1, 0}, .colour = {1, 0.5f, 0.25f}, .sky = true};
    view_.light_binding.directionalLights = directional;
    view_.light_binding.worldToView = PicaNativeLightMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    view_.submission_id = 17;
    view_.geometry_identity = 0xabc;
    view_.vertex_shader_key = 0x1234;
    view_.fragment_shader_key = 0x5678;
    view_.color_physical_address = 0x18000000;
    view_.width = 400;
    view_.height = 240;
    std::vector<std::uint8_t> fragment(2224, 0);
    const float ambient[4] = {0.125f, 0.25f, 0.5f, 1.0f};
    std::memcpy(fragment.data() + 2080, ambient, 16);
    view_.fragment_uniform_bytes = fragment;
    // Four texels of four bytes each, matching the 2x2 size below. The view refers to these bytes,
    // so they must stay alive until the last draw is traced.
    std::vector<std::uint8_t> texels(16, 7);
    std::array<PicaTextureView, 1> textures{};
    textures[0].width = 2;
    textures[0].height = 2;
    textures[0].bytes = texels;
    textures[0].content_hash = 0xfeed;
    textures[0].content_hash_available = true;
    view_.textures = textures;

    PicaSurfaceLightingUniforms block{};
    block.control = {1, 0, 1, 1};
    block.baked_reference_up = {0, 1, 0, 1};
    block.baked_reference_key = {0.5f, 0.45f, 0.4f, 0};
    block.resolved_ambient = {0.0625f, 0.0625f, 0.0625f, 0};
    block.environment_parameters = {0, 1, 1, 1};
    block.water_view_translation = {0, 0, 0, 2};
    block.scene_directions[0] = {0, 1, 0, 0};
    block.scene_directional_colors[0] = {0.75f, 0.375f, 0.1875f, 0};
    TraceSurfaceCalibrationDraw(trace_, renderer_, view_, result_, block, flags_);

    // The copy shares the scene draw's uniforms and textures; domain, layer and element count are
    // what set it apart.
    PicaDrawView ui = view_;
    ui.composition_domain = 2;
    ui.composition_layer = 4;
    ui.vertex_count = 6;
    TraceSurfaceCalibrationDraw(trace_, renderer_, ui, result_, std::nullopt, flags_);
    renderer_.replay_purpose = 1;
    TraceSurfaceCalibrationDraw(trace_, renderer_, view_, result_, block, flags_);
    // Report formats the settings line from renderer_, so the purpose used for the replay is put
    // back first.
    renderer_.replay_purpose = 0;

    const std::string expected =
#include "calibration_trace_golden.inc"
        ;
    EXPECT_EQ(Report(), expected);
}

}  // namespace
}  // namespace Fast::Renderer3ds

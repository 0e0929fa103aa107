/*
 * Checks the JSON that the semantic trace emits for draws, shader sources, geometry and textures.
 * The first three tests run a whole TavroPicaSemanticTraceWriter session in a child process
 * through TraceInChild and examine the events read back from its file. The others call the JSON
 * builders directly on hand-made submissions and plans, where DrawOf and TextId supply the
 * arguments the builders expect. Many tests pin the number of members of an object, so adding a
 * field means updating those counts as well.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavro_native/pica/decode/tavro_pica_canonical_draw_identity.h"
#include "tavro_native/pica/decode/tavro_pica_fragment_features.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"
#include "tavro_native/trace/tavro_pica_semantic_trace_writer.h"
#include "tavro_native/trace/tavro_pica_trace_draw_json.h"
#include "tavro_native/trace/tavro_pica_trace_resources_json.h"
#include "tavro_native/trace/tavro_pica_trace_shader_json.h"
#include "tavro_test/child_process.h"
#include "tavro_test/temp_dir.h"
#include "trace_test_support.h"

namespace {

using namespace TavroNativeGame;
using tavro_trace_test::Kinds;
using tavro_trace_test::MakePlan;
using tavro_trace_test::ReadEvents;

// Hashes the characters without the terminating zero, so a test can compute the id it expects for
// a source text.
std::uint64_t TextId(const std::string& text) {
    return HashTavroPicaCanonicalBytes(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The three flags at the end come out under "routing" as suppressed, uses_common_background and
// opaque_target_initialization. The middle one differs from the outer two, so a shift by one place
// would show.
nlohmann::json DrawOf(const TavroPicaDrawSubmission& draw, const TavroPicaVulkanDrawPlan& plan) {
    return TavroPicaTraceDrawJson(4, 3, draw, plan, AnalyzeTavroPicaFragmentFeatures(draw.packet, plan.draw_state),
                                  TextId(plan.VertexSource()), TextId(plan.FragmentSource()), {true, false, true});
}

// The draw window is latched once per process, so every trace that records draws runs in a child.
struct WindowRun {
    // Null removes the variable from the child's environment, while an empty string sets it to an
    // empty value. The two are separate cases.
    const char* first;
    const char* last;
};

// Runs body between BeginSession and Finish, so each trace starts with session_begin and ends with
// session_end. The parent reads the file after the child is done. The bodies make no checks
// themselves: what they did is judged in the parent from the returned events, and a child that did
// not get to the end shows as a missing "ok".
std::vector<nlohmann::json> TraceInChild(const WindowRun& window, const std::function<void(TavroPicaSemanticTraceWriter&)>& body) {
    tavro_test::TempDir dir;
    const auto path = dir.Path() / "trace.jsonl";
    const auto outcome = tavro_test::RunInChild([&]() -> std::string {
        // An unset bound has to be removed explicitly, because the child would otherwise take over
        // a value from the environment the tests were started in.
        if (window.first) setenv("TAVRO_PICA_TRACE_FIRST_FRAME", window.first, 1);
        else unsetenv("TAVRO_PICA_TRACE_FIRST_FRAME");
        if (window.last) setenv("TAVRO_PICA_TRACE_LAST_FRAME", window.last, 1);
        else unsetenv("TAVRO_PICA_TRACE_LAST_FRAME");
        TavroPicaSemanticTraceWriter writer(path);
        writer.BeginSession("nri", "enhanced60", "tavro");
        body(writer);
        writer.Finish();
        return "ok";
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.output, "ok");
    return ReadEvents(path);
}

TEST(TavroPicaSemanticTraceDraw, SourcesAreWrittenOnceEachBeforeTheirFirstDraw) {
    const auto a = MakePlan("vertex a", "shared fragment");
    // The sources of b are separate string objects, and its fragment text equals that of a.
    // Writing "shared fragment" once therefore requires comparing by content, not by pointer.
    auto b = MakePlan("", "");
    b.vertex_source = std::make_shared<const std::string>("vertex b");
    b.fragment_source = std::make_shared<const std::string>("shared fragment");
    const TavroPicaDrawSubmission draw;
    const auto events = TraceInChild({nullptr, nullptr}, [&](TavroPicaSemanticTraceWriter& writer) {
        writer.RecordDraw(0, 0, draw, a, false, false, false);
        writer.RecordMemoryFill(0, 0, TavroPicaMemoryFillSubmission{});
        writer.RecordDraw(0, 0, draw, b, false, false, false);
        writer.RecordDraw(1, 0, draw, a, false, false, false);
    });
    // The first draw brings both its texts, the second only "vertex b", and the third, in a later
    // frame, none. That makes nine events.
    EXPECT_EQ(Kinds(events), (std::vector<std::string>{"session_begin", "shader_source", "shader_source", "draw",
                                                       "memory_fill", "shader_source", "draw", "draw",
                                                       "session_end"}));
    // All kinds of event share one counter that starts at 1.
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].at("event_id"), i + 1);
    EXPECT_EQ(events[1].at("stage"), "vertex");
    EXPECT_EQ(events[1].at("source"), "vertex a");
    EXPECT_EQ(events[2].at("stage"), "fragment");
    EXPECT_EQ(events[5].at("stage"), "vertex");
    EXPECT_EQ(events[5].at("source"), "vertex b");
    EXPECT_EQ(events[5].at("source_id"), FormatTavroPicaCanonicalId(TextId("vertex b")));
    EXPECT_EQ(events[6].at("generated_source_ids").at("fragment"), events[2].at("source_id"));
    EXPECT_EQ(events[6].at("generated_source_ids").at("vertex"), events[5].at("source_id"));
    // Two more members than the 35 that TavroPicaTraceDrawJson returns on its own in the plan
    // state test below.
    EXPECT_EQ(events[3].size(), 37u);
}

TEST(TavroPicaSemanticTraceDraw, WindowSelectsPresentationFramesAndLeavesOtherEvents) {
    struct Case {
        WindowRun window;
        std::vector<std::uint64_t> drawnFrames;
    };
    // Both bounds are inclusive, so 10 to 10 keeps frame 10, and a last frame below the first
    // selects nothing. Unset and empty bounds do not restrict. The value " +11" must be read as 11
    // despite the blank and the sign: if it were ignored, all three frames would be drawn.
    const Case cases[] = {
        {{"10", "10"}, {10}},
        {{"10", "5"}, {}},
        {{nullptr, "12abc"}, {9, 10, 11}},
        {{"", ""}, {9, 10, 11}},
        {{" +11", nullptr}, {11}},
    };
    const auto plan = MakePlan("vertex", "fragment");
    const TavroPicaDrawSubmission draw;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.window.first ? c.window.first : "-") + " .. " + (c.window.last ? c.window.last : "-"));
        const auto events = TraceInChild(c.window, [&](TavroPicaSemanticTraceWriter& writer) {
            for (std::uint64_t frame = 9; frame <= 11; ++frame) {
                // The guest frame is never what the window compares.
                writer.RecordDraw(frame, 10, draw, plan, false, false, false);
                writer.RecordMemoryFill(frame, 10, TavroPicaMemoryFillSubmission{});
                writer.RecordFrameBoundary(frame, 10, true);
            }
        });
        std::vector<std::uint64_t> drawn;
        std::size_t fills = 0, sources = 0;
        for (std::size_t i = 0; i < events.size(); ++i) {
            // A draw that the window drops must not use up an event id, or the numbering would
            // have a gap here.
            EXPECT_EQ(events[i].at("event_id"), i + 1);
            if (events[i].at("event") == "draw") drawn.push_back(events[i].at("presentation_frame"));
            if (events[i].at("event") == "memory_fill") ++fills;
            if (events[i].at("event") == "shader_source") ++sources;
        }
        EXPECT_EQ(drawn, c.drawnFrames);
        // One fill for each of the three frames, whatever the window: it filters draws and nothing
        // else.
        EXPECT_EQ(fills, 3u);
        // A draw outside the window leaves the written ids alone: the first traced draw still brings its texts.
        EXPECT_EQ(sources, c.drawnFrames.empty() ? 0u : 2u);
    }
}

TEST(TavroPicaSemanticTraceDraw, WindowIsReadOnceOnTheFirstTracedDraw) {
    const auto plan = MakePlan("vertex", "fragment");
    const TavroPicaDrawSubmission draw;
    const auto events = TraceInChild({"10", "10"}, [&](TavroPicaSemanticTraceWriter& writer) {
        // This draw fixes the window at 10 to 10. Had the variables been read again after the
        // change below, frame 15 would fall within 10 to 20 and appear in the list.
        writer.RecordDraw(10, 0, draw, plan, false, false, false);
        // Later changes to the environment are not seen, by this writer or a new one.
        setenv("TAVRO_PICA_TRACE_LAST_FRAME", "20", 1);
        writer.RecordDraw(15, 0, draw, plan, false, false, false);
        TavroPicaSemanticTraceWriter other{std::filesystem::path{}};
        other.RecordDraw(15, 0, draw, plan, false, false, false);
        writer.RecordDraw(10, 0, draw, plan, false, false, false);
    });
    std::vector<std::uint64_t> drawn;
    for (const auto& event : events) {
        if (event.at("event") == "draw") drawn.push_back(event.at("presentation_frame"));
    }
    // Two draws of the same frame are two events, and the second shows that the writer still
    // records after a rejected draw.
    EXPECT_EQ(drawn, (std::vector<std::uint64_t>{10, 10}));
}

TEST(TavroPicaSemanticTraceDraw, DrawEventCarriesPlanStateAndRegisters) {
    TavroPicaDrawSubmission draw;
    draw.submission_id = 77;
    draw.packet.command_list_address = 0x1000;
    draw.packet.command_list_offset_words = 12;
    // Registers 0x080 and 0x0AF are the two ends of the 48-register texture block, and 0x1D9 is
    // the end of the lighting block, so a block that is off by one loses a value. Register 0x2FF
    // is checked through the nonzero list alone.
    draw.packet.registers[0x080] = 0x11;
    draw.packet.registers[0x0AF] = 0x22;
    draw.packet.registers[0x1D9] = 0x33;
    draw.packet.registers[0x2FF] = 0x44;
    auto plan = MakePlan("v", "f");
    plan.composition_domain = static_cast<TavroPicaCompositionDomain>(2);
    // A layer number without a name must become "unknown" instead of failing. The domain and
    // provenance around it use values that do have names.
    plan.composition_layer = 5;
    plan.composition_provenance = 1;
    plan.temporal_owner = 3;
    plan.temporal_instance = 4;
    plan.temporal_part = 5;
    plan.temporal_slot = 6;
    // The other four temporal values are set, so the zero lifetime by itself makes the instance
    // unavailable. The numbers are still written out.
    plan.temporal_lifetime = 0;
    plan.vertex_shader.key = 0xABC;
    // JSON has no NaN. The value built in memory may still hold one, which is why the check below
    // parses the dumped text rather than looking at the event directly.
    plan.draw_state.half_width = std::numeric_limits<float>::quiet_NaN();
    plan.draw_state.half_height = 120.0f;
    plan.draw_state.corner_x = -4;
    plan.draw_state.width = 400;
    plan.draw_state.height = 240;
    const auto event = DrawOf(draw, plan);
    EXPECT_EQ(event.size(), 35u);
    EXPECT_EQ(event.at("submission_id"), 77);
    EXPECT_EQ(event.at("command_list_offset_words"), 12);
    EXPECT_EQ(event.at("composition_domain"), "ui");
    EXPECT_EQ(event.at("composition_layer"), "unknown");
    EXPECT_EQ(event.at("composition_provenance"), "native_cmb_draw_pass");
    EXPECT_EQ(event.at("temporal_instance"),
              (nlohmann::json{{"available", false}, {"owner", 3}, {"instance", 4}, {"part", 5}, {"slot", 6},
                              {"lifetime", 0}}));
    EXPECT_EQ(event.at("legacy_shader_keys").at("vertex"), "0x0000000000000abc");
    // No temporal vertex program was attached to the plan, and the event says so with null rather
    // than with an object of zeros.
    EXPECT_TRUE(event.at("vertex_program_state").is_null());
    EXPECT_EQ(event.at("routing"), (nlohmann::json{{"suppressed", true},
                                                   {"uses_common_background", false},
                                                   {"opaque_target_initialization", true}}));
    // The file form: a NaN is written as null.
    EXPECT_TRUE(nlohmann::json::parse(event.dump()).at("viewport").at("half_width").is_null());
    EXPECT_EQ(event.at("viewport").at("corner_x"), -4);
    EXPECT_EQ(event.at("framebuffer").at("width"), 400);
    // Three light entries are present although the test set none, whereas the scene light lists
    // below are empty.
    EXPECT_EQ(event.at("selected_native_lights").size(), 3u);
    EXPECT_EQ(event.at("scene_point_lights"), nlohmann::json::array());
    EXPECT_EQ(event.at("scene_directional_lights"), nlohmann::json::array());
    const auto& blocks = event.at("register_blocks");
    EXPECT_EQ(blocks.at("texture").size(), 48u);
    EXPECT_EQ(blocks.at("tev_fog").size(), 62u);
    EXPECT_EQ(blocks.at("output_merger").size(), 32u);
    EXPECT_EQ(blocks.at("lighting").size(), 154u);
    EXPECT_EQ(blocks.at("texture").front(), 0x11);
    EXPECT_EQ(blocks.at("texture").back(), 0x22);
    EXPECT_EQ(blocks.at("lighting").back(), 0x33);
    // Pairs of register index and value in ascending order, in decimal: 0x080 holding 0x11 becomes
    // [128,17], and 0x2FF holding 0x44 becomes [767,68].
    EXPECT_EQ(event.at("nonzero_registers"),
              nlohmann::json::parse("[[128,17],[175,34],[473,51],[767,68]]"));
    // The last argument is the final register, not a count. A final register below the first gives
    // an empty list instead of a count that wraps around.
    EXPECT_EQ(RegisterBlock(draw.packet, 5, 4), nlohmann::json::array());
    // Integral floats keep their decimal point.
    EXPECT_NE(event.dump().find("\"half_height\":120.0"), std::string::npos);

    plan.temporal_lifetime = 1;
    EXPECT_EQ(DrawOf(draw, plan).at("temporal_instance").at("available"), true);
    // Zero is a valid owner and a valid slot, so the instance stays available. A zero part, like
    // the zero lifetime above, takes that away.
    plan.temporal_owner = 0;
    plan.temporal_slot = 0;
    EXPECT_EQ(DrawOf(draw, plan).at("temporal_instance").at("available"), true);
    plan.temporal_part = 0;
    EXPECT_EQ(DrawOf(draw, plan).at("temporal_instance").at("available"), false);
}

TEST(TavroPicaSemanticTraceDraw, VertexSourceCarriesProgramWordsAndLayout) {
    TavroPicaDrawSubmission draw;
    draw.packet.vertex_shader.program[0] = 7;
    draw.packet.vertex_shader.program[1] = 8;
    // The count decides how many words are listed, not the size of the program array. The swizzle
    // count stays untouched, so that list is empty.
    draw.packet.vertex_shader.program_word_count = 2;
    auto plan = MakePlan("vertex text", "f");
    plan.draw_state.vertex_shader_entry_point = 9;
    auto event = TavroPicaTraceVertexSourceJson(draw, plan, TextId("vertex text"));
    EXPECT_EQ(event.size(), 10u);
    EXPECT_EQ(event.at("program_words"), nlohmann::json::parse("[7,8]"));
    EXPECT_EQ(event.at("swizzle_words"), nlohmann::json::array());
    EXPECT_EQ(event.at("main_offset"), 9);
    EXPECT_TRUE(event.at("vertex_program_layout").is_null());

    auto program = std::make_shared<TavroPicaTemporalVertexProgram>();
    // Byte 28 is the number of inputs, and the inputs stand at bytes 16, 20 and 24. The count of 5
    // is cut to those three, giving 4, 5 and 6. Entry 1 is left alone and adds nothing, and entry
    // 2 with a count of 1 adds its 9, hence [4,5,6,9].
    program->hook_layout.texture_coordinates[0].bytes[28] = 5;
    program->hook_layout.texture_coordinates[0].bytes[16] = 4;
    program->hook_layout.texture_coordinates[0].bytes[20] = 5;
    program->hook_layout.texture_coordinates[0].bytes[24] = 6;
    program->hook_layout.texture_coordinates[2].bytes[28] = 1;
    program->hook_layout.texture_coordinates[2].bytes[16] = 9;
    program->hook_layout.transform.bytes = {1, 0, 4, 4, 3, 7, 3, 0, 1};
    plan.vertex_shader.temporal_program = program;
    // The source id is taken from the caller and not computed from the text, so any number will do
    // here.
    event = TavroPicaTraceVertexSourceJson(draw, plan, 1);
    const auto& layout = event.at("vertex_program_layout");
    EXPECT_EQ(layout.at("texture_inputs"), nlohmann::json::parse("[4,5,6,9]"));
    EXPECT_EQ(layout.at("transform"), (nlohmann::json{{"available", true},
                                                      {"operation", 1},
                                                      {"projection_first_uniform", 0},
                                                      {"view_first_uniform", 4},
                                                      {"model_first_uniform", 7},
                                                      {"position_input", 0},
                                                      {"normal_input", 1}}));
    EXPECT_EQ(layout.at("skeleton").size(), 9u);
    // The plan shares this object through its shared_ptr, so the change is seen without assigning
    // it again. Moving the first projection uniform from 0 to 93 must turn the transform
    // unavailable, while the layout itself is still written.
    program->hook_layout.transform.bytes[1] = 93;
    EXPECT_EQ(TavroPicaTraceVertexSourceJson(draw, plan, 1).at("vertex_program_layout").at("transform").at("available"),
              false);
}

TEST(TavroPicaSemanticTraceDraw, ShaderWordsStopAtTheStoredWords) {
    // Longer than the 4096-word cap, so the huge count below is stopped by the cap while the
    // vector still has words to read. As each word holds its own index, the last one kept must be
    // 4095.
    std::vector<std::uint32_t> words(5000);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint32_t>(i);
    EXPECT_EQ(ShaderWords(words.data(), 0), nlohmann::json::array());
    EXPECT_EQ(ShaderWords(words.data(), 3), nlohmann::json::parse("[0,1,2]"));
    const auto capped = ShaderWords(words.data(), ~std::uint64_t{0});
    ASSERT_EQ(capped.size(), 4096u);
    EXPECT_EQ(capped.back(), 4095);
}

TEST(TavroPicaSemanticTraceDraw, VertexProgramStateFollowsTheBooleanUniforms) {
    struct Case {
        const char* name;
        std::array<std::uint8_t, 8> skeleton;
        // Bit n is boolean uniform n. The skeleton's second byte names the uniform that enables it
        // and its third the one that selects several influences.
        std::uint32_t mask;
        bool programAvailable, active, multiple;
        unsigned influences;
    };
    // With uniforms 2 and 3, mask 0b1100 sets both bits and gives the full 4 influences, 0b0100
    // only enables and gives 1, and 0b1000 lacks the enable bit and gives 0. A third byte of 255
    // means that there is no such uniform, so even a full mask gives 1. The last three rows are
    // unavailable because of the layout itself: the influence count has to be 1 to 4, and a
    // palette starting at 94 is too high.
    const Case cases[] = {
        {"enabled, several", {1, 2, 3, 10, 3, 4, 5, 4}, 0b1100, true, true, true, 4},
        {"enabled, one", {1, 2, 3, 10, 3, 4, 5, 4}, 0b0100, true, true, false, 1},
        {"enable bit clear", {1, 2, 3, 10, 3, 4, 5, 4}, 0b1000, true, false, false, 0},
        {"no multiple uniform", {1, 2, 255, 10, 3, 4, 5, 4}, 0xFFFF, true, true, false, 1},
        {"zero influences", {1, 2, 3, 10, 3, 4, 5, 0}, 0xFFFF, false, false, false, 0},
        {"five influences", {1, 2, 3, 10, 3, 4, 5, 5}, 0xFFFF, false, false, false, 0},
        {"palette too high", {1, 2, 3, 94, 3, 4, 5, 2}, 0xFFFF, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fast::Renderer3ds::PicaVertexShaderHookLayout layout;
        layout.skeleton.bytes = c.skeleton;
        const auto state = TavroPicaTraceVertexProgramState(layout, c.mask);
        EXPECT_EQ(state.at("skeleton"), (nlohmann::json{{"program_available", c.programAvailable},
                                                        {"active", c.active},
                                                        {"multiple_influences", c.multiple},
                                                        {"influence_count", c.influences}}));
        // The flag follows the active state even though the transform, left at its defaults, is
        // itself unavailable.
        EXPECT_EQ(state.at("transform").at("uses_skeleton"), c.active);
        EXPECT_EQ(state.at("transform").at("available"), false);
        // The static layout knows nothing of the mask: with the enable bit clear the skeleton is
        // still available there, just not active.
        EXPECT_EQ(TavroPicaTraceVertexProgramLayout(layout).at("skeleton").at("available"), c.programAvailable);
    }
}

TEST(TavroPicaSemanticTraceDraw, FragmentOutputContractValidity) {
    struct Case {
        const char* name;
        Fast::Renderer3ds::PicaFragmentOutputContract contract;
        bool valid, canonical;
    };
    // The values are, in order, the analysed flag, the mask of written locations, the native
    // location, the depth kind, and the overflow and conflict flags. A contract is valid when the
    // native location's bit is in the mask: mask 2 fits location 1 but not location 0, and
    // location 32 lies outside a 32-bit mask. The canonical one writes location 0 and nothing
    // else, so mask 3 is valid but not canonical.
    const Case cases[] = {
        {"canonical", {1, 1, 0, 1, 0, 0}, true, true},
        {"two outputs", {1, 3, 0, 1, 0, 0}, true, false},
        {"native at one", {1, 2, 1, 2, 0, 0}, true, false},
        {"location 32", {1, 1, 32, 1, 0, 0}, false, false},
        {"native bit clear", {1, 2, 0, 1, 0, 0}, false, false},
        {"depth unknown", {1, 1, 0, 0, 0, 0}, false, false},
        {"not analysed", {0, 1, 0, 1, 0, 0}, false, false},
        {"overflow", {1, 1, 0, 1, 1, 0}, false, false},
        {"conflict", {1, 1, 0, 1, 0, 1}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto json = TavroPicaTraceFragmentOutputContract(c.contract);
        EXPECT_EQ(json.size(), 8u);
        EXPECT_EQ(json.at("valid"), c.valid);
        EXPECT_EQ(json.at("canonical_native"), c.canonical);
        // The mask and depth are reported as they are even for an invalid contract, so the trace
        // shows what was rejected.
        EXPECT_EQ(json.at("color_location_mask"), c.contract.output_locations);
        EXPECT_EQ(json.at("depth"), c.contract.depth_output);
    }
}

// Copies the bytes because offset need not be aligned for a float in a byte vector. Nothing checks
// the range: offset plus 4 must not exceed the size.
void PutFloat(std::vector<std::uint8_t>& bytes, std::size_t offset, float value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

TEST(TavroPicaSemanticTraceDraw, GeometryDecodesTheFirstFloatRecords) {
    auto plan = MakePlan("v", "f");
    TavroPicaVulkanVertexBinding binding;
    binding.binding = 1;
    binding.stride = 32;
    // With stride 32, offset 12 and three floats, the records cover bytes 12 to 23 and 44 to 55. A
    // third would need bytes 76 to 87, past the 72 present, so two are decoded.
    binding.bytes.assign(72, 0);
    PutFloat(binding.bytes, 12, 1.5f);
    PutFloat(binding.bytes, 16, std::numeric_limits<float>::quiet_NaN());
    PutFloat(binding.bytes, 20, -2.0f);
    PutFloat(binding.bytes, 44, 3.0f);
    PutFloat(binding.bytes, 52, std::numeric_limits<float>::infinity());
    plan.vertex_bindings.push_back(binding);
    TavroPicaVulkanVertexBinding other = binding;
    other.binding = 2;
    // Without a stride there is no step from one record to the next, so the attribute on this
    // binding lists no records although the bytes are the same.
    other.stride = 0;
    other.content_version = 41;
    plan.vertex_bindings.push_back(other);
    plan.attributes.push_back({0, 1, 3, 3, 12});
    plan.attributes.push_back({1, 2, 3, 3, 12});
    // Differs from the first attribute's format in its third value, 1 instead of 3, and so is not
    // decoded as floats.
    plan.attributes.push_back({2, 1, 1, 3, 12});
    const auto geometry = TavroPicaTraceGeometryJson(plan);
    EXPECT_EQ(geometry.size(), 11u);
    EXPECT_EQ(geometry.at("index_byte_count"), 0);
    const auto& attributes = geometry.at("attributes");
    // NaN and infinity are already null in the returned value, with no dump in between. The 0.0 is
    // the untouched float at byte 48.
    EXPECT_EQ(attributes[0].at("first_float_records"), nlohmann::json::parse("[[1.5,null,-2.0],[3.0,0.0,null]]"));
    EXPECT_EQ(attributes[1].at("first_float_records"), nlohmann::json::array());
    EXPECT_EQ(attributes[2].at("first_float_records"), nlohmann::json::array());
    const auto& bindings = geometry.at("vertex_bindings");
    // A version that was never set is written as null, which keeps it apart from a real number.
    EXPECT_TRUE(bindings[0].at("content_version").is_null());
    EXPECT_EQ(bindings[1].at("content_version"), 41);
    EXPECT_EQ(bindings[0].at("byte_count"), 72);
    EXPECT_EQ(bindings[0].at("content_id"), FormatTavroPicaCanonicalId(HashTavroPicaCanonicalBytes(binding.bytes)));
}

TEST(TavroPicaSemanticTraceDraw, TexturesCarrySamplerStateAndIdentities) {
    auto plan = MakePlan("v", "f");
    TavroPicaVulkanTextureBinding plain;
    plain.slot = 1;
    plain.texture.width = 64;
    plain.texture.height = 32;
    // The raw bias counts in steps of 1/256, so -256 becomes -1.0.
    plain.texture.lod_bias_raw = -256;
    plain.bytes.assign(16, 7);
    plan.texture_bindings.push_back(plain);
    TavroPicaVulkanTextureBinding copied = plain;
    // A zero width must give a mip level count of 0 rather than a computed level.
    copied.texture.width = 0;
    // The bytes are still there, but a texture with copy references is not hashed from them: its
    // hash counts as unavailable and its ids are zero.
    copied.copy_references.push_back({5, 6, 0x18000000, 64});
    plan.texture_bindings.push_back(copied);
    // push_back stored a copy, so the entry before this one keeps its unset identity. Here the
    // given identity becomes the content id although no hash is available.
    copied.content_identity = 0x1234;
    plan.texture_bindings.push_back(copied);
    TavroPicaVulkanTextureBinding hashed = plain;
    // A hash supplied with the binding is used as it is, in place of one computed from the bytes.
    hashed.content_hash = 0x99;
    plan.texture_bindings.push_back(hashed);
    const auto textures = TavroPicaTraceTexturesJson(plan);
    ASSERT_EQ(textures.size(), 4u);
    EXPECT_EQ(textures[0].size(), 21u);
    EXPECT_EQ(textures[0].at("lod_bias"), -1.0);
    EXPECT_EQ(textures[0].at("lod_bias_raw"), -256);
    EXPECT_EQ(textures[0].at("content_hash_available"), true);
    const std::string ownHash = FormatTavroPicaCanonicalId(HashTavroPicaCanonicalBytes(plain.bytes));
    EXPECT_EQ(textures[0].at("resource_content_id"), ownHash);
    // Without an identity of its own the texture's content id falls back to the hash of its bytes.
    EXPECT_EQ(textures[0].at("content_id"), ownHash);
    EXPECT_EQ(textures[1].at("content_hash_available"), false);
    EXPECT_EQ(textures[1].at("resource_content_id"), "0x0000000000000000");
    EXPECT_EQ(textures[1].at("content_id"), "0x0000000000000000");
    EXPECT_EQ(textures[1].at("mip_level_count"), 0);
    EXPECT_EQ(textures[1].at("copy_references"),
              nlohmann::json::parse(R"([{"after_draw_submission_id":6,"byte_count":64,"completion_id":5,)"
                                    R"("physical_address":402653184}])"));
    EXPECT_EQ(textures[2].at("content_id"), "0x0000000000001234");
    EXPECT_EQ(textures[3].at("resource_content_id"), "0x0000000000000099");
}

}  // namespace

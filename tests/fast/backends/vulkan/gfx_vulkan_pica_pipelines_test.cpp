/*
 * Checks how the renderer finds or makes the pipeline for a draw: the same state has to give back
 * the same record, and a new state its own. A table of draw states runs through both rendering
 * modes, and further tests cover bad vertex input, vertex formats, guide masks and pipelines owned
 * by the bridge. Each test pairs a DrawFixture with a ProgramFixture, calls Acquire and then reads
 * the record and the renderer's counters through the access struct. Pipelines are reset before the
 * sample count changes or the bridge shuts down.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/records/pica_draw_view.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_result.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"

namespace Fast {

struct GfxRenderingAPIVulkanPicaPipelineTestAccess {
    using R = GfxRenderingAPIVulkan;
    static VkDevice Device(R& r) { return r.mDevice; }
    // A reference, so that a test can switch the attachment requirements between draws without
    // going through the frame set-up.
    static std::uint8_t& Requirements(R& r) { return r.mFrameSettings.attachmentContract; }
    static void ApplySamples(R& r, VkSampleCountFlagBits samples) { r.ApplyNativePicaSampleCount(samples); }
    static VkSampleCountFlagBits Samples(R& r) { return r.mNativePicaSampleCount; }
    static bool DynamicRendering(R& r) { return r.mPicaDynamicRendering.Available(); }
    static std::vector<std::uint32_t> Compile(R& r, const std::string& text, bool vertex) {
        return r.CompileShaderSpirv(text, vertex, "pipeline_test");
    }
    static std::size_t Records(R& r) { return r.mNativePicaPipelineRecords.size(); }
    static std::uint64_t Created(R& r) { return r.mNativePicaPipelinesCreated; }
    static void ResetPipelines(R& r) { r.DestroyNativePicaPipelines(); }
    static Tavro::NriPicaPipelineBridge& Bridge(R& r) { return r.mNriPicaPipelineBridge; }
    // Start-up leaves the bridge off, so a test that wants owned pipelines calls this first and
    // shuts the bridge down again at its end.
    static bool StartBridge(R& r) { return r.mNriPicaPipelineBridge.Initialize(r.mNriInterop, false, false); }
    static bool HasQueue(R& r) { return r.mPreparationQueue != nullptr; }
};

namespace {

using Access = GfxRenderingAPIVulkanPicaPipelineTestAccess;
using Acquisition = GfxRenderingAPIVulkan::NativePicaPipelineAcquisition;
using vulkan_backend_test::ScopedEnv;
using Renderer3ds::PicaDrawView;

// The position's z and w are ignored and replaced by 0 and 1, so the one attribute at location 0
// is all the vertex input the program needs.
constexpr const char* kVertexText =
    "#version 450\nlayout(location = 0) in vec4 position;\n"
    "void main() { gl_Position = vec4(position.xy, 0.0, 1.0); }\n";
// A fragment program writing the colour and the first `guides` guides (the geometry guide is integer).
std::string FragmentText(std::uint32_t guides) {
    // The header and the body of main are collected apart, because each guide adds a line to both.
    // FragmentText(1) declares color at location 0 and guide1 at location 1, and sets both to
    // ones.
    std::string text = "#version 450\nlayout(location = 0) out vec4 color;\n";
    std::string body = "color = vec4(1.0);";
    for (std::uint32_t i = 1; i <= guides; ++i) {
        const std::string n = std::to_string(i);
        // Guide 6 is the integer one, so it is declared uvec4 here and set from uvec4(1u) below;
        // changing only one of the two would stop the shader from compiling.
        text += "layout(location = " + n + ") out " + (i == 6 ? "uvec4" : "vec4") + " guide" + n + ";\n";
        body += " guide" + n + " = " + (i == 6 ? "uvec4(1u);" : "vec4(1.0);");
    }
    return text + "void main() { " + body + " }\n";
}

// The conditional nests to the right: 0 is handled first, then 0x40 decides between 7 and 6. The
// tests use 0, 0x3F and 0x7F, giving 0, 6 and 7 guides.
std::uint32_t GuideCount(std::uint8_t requirements) { return requirements == 0 ? 0 : requirements & 0x40 ? 7 : 6; }

// A draw of one float4 attribute with everything else at its defaults.
struct DrawFixture {
    // Room for three vertices of 16 bytes each, which is the stride in the binding below.
    std::array<std::uint8_t, 48> vertexBytes{};
    std::vector<Renderer3ds::PicaVertexBindingView> bindings{{0, 16, false, vertexBytes}};
    std::vector<Renderer3ds::PicaVertexAttributeView> attributes{{0, 0, 3, 4, 0}};
    std::string fragmentText;
    PicaDrawView view;

    // The view is filled from the fixture's own members, so the fixture should live as long as its
    // view is used.
    explicit DrawFixture(std::uint8_t requirements = 0) : fragmentText(FragmentText(GuideCount(requirements))) {
        view.fragment_source = fragmentText;
        view.vertex_bindings = bindings;
        view.vertex_attributes = attributes;
        view.color_write_mask = 0x0F;
    }
};

// Owns the program's modules, which the renderer makes on first use.
struct ProgramFixture {
    // The destructor asks this renderer for its device, so a ProgramFixture is declared after the
    // renderer exists and ends before it is torn down.
    GfxRenderingAPIVulkan& renderer;
    GfxRenderingAPIVulkan::NativePicaShaderProgram program;

    // The fragment identity comes from the same GuideCount and FragmentText calls as the text in
    // DrawFixture. Different requirements in the two fixtures would leave the program's identity
    // describing another text than the draw carries.
    explicit ProgramFixture(GfxRenderingAPIVulkan& r, std::uint8_t requirements = 0) : renderer(r) {
        program.vertex_spirv = Access::Compile(r, kVertexText, true);
        program.vertex_source = Tavro::IdentifyPicaAotShaderSource(kVertexText);
        program.fragment_source = Tavro::IdentifyPicaAotShaderSource(FragmentText(GuideCount(requirements)));
    }
    ~ProgramFixture() {
        const VkDevice device = Access::Device(renderer);
        // Modules are made on demand, so either may be missing, for example after a test in which
        // each acquisition threw. Pipelines already made do not need their modules any more.
        if (program.vertex_module != VK_NULL_HANDLE) vkDestroyShaderModule(device, program.vertex_module, nullptr);
        if (program.fragment_module != VK_NULL_HANDLE) {
            vkDestroyShaderModule(device, program.fragment_module, nullptr);
        }
    }
};

// Wraps the long renderer call so that a test names only what it varies. The ninth argument stays
// false here; the bridge test calls the renderer itself to pass true and get a Vulkan pipeline
// beside the owned one.
const Renderer3ds::PicaDevicePipelineRecord* Acquire(GfxRenderingAPIVulkan& renderer, const PicaDrawView& view,
                                                     GfxRenderingAPIVulkan::NativePicaShaderProgram& program,
                                                     bool reactive = false, bool outline = false,
                                                     Acquisition acquisition = Acquisition::Blocking,
                                                     bool* pending = nullptr) {
    return renderer.GetOrCreateNativePicaPipeline(view, program, reactive, Tavro::PicaShaderDomain::Canonical,
                                                  Tavro::PicaShaderInstrumentationFeature{},
                                                  Tavro::PicaShaderInstrumentationFeature{}, false, outline, false,
                                                  acquisition, pending);
}

// One row of the table: the name goes into the failure trace, apply changes a fresh default view,
// and the two flags go to Acquire as arguments because they are not part of the view. They default
// to false, so most rows leave them out.
struct StateCase {
    std::string name;
    std::function<void(PicaDrawView&)> apply;
    bool reactive = false;
    bool outline = false;
};

// Built once, on first use, by a lambda that is called on the spot. The 16 named rows, 8 depth
// compares and 16 logic operations make 40 states, which every combination of requirements and
// sample count goes through.
const std::vector<StateCase>& StateTable() {
    static const std::vector<StateCase> cases = [] {
        std::vector<StateCase> table{
            {"defaults", [](PicaDrawView&) {}},
            {"no colour writes", [](PicaDrawView& v) { v.color_write_mask = 0; }},
            {"red only", [](PicaDrawView& v) { v.color_write_mask = 0x01; }},
            {"alpha only", [](PicaDrawView& v) { v.color_write_mask = 0x08; }},
            {"shadow mode", [](PicaDrawView& v) { v.fragment_operation_mode = 3; }},
            {"strip culled back", [](PicaDrawView& v) { v.topology = 1, v.cull_mode = 1; }},
            {"shader primitives culled flipped",
             [](PicaDrawView& v) { v.topology = 3, v.cull_mode = 2, v.flipped = true; }},
            {"depth write without test", [](PicaDrawView& v) { v.depth_write_enabled = true; }},
            {"alpha test with depth",
             [](PicaDrawView& v) {
                 v.alpha_test_enabled = true, v.depth_test_enabled = true, v.depth_write_enabled = true;
             }},
            {"stencil", [](PicaDrawView& v) {
                 v.stencil_enabled = true, v.stencil_compare = 2, v.stencil_reference = 0x80;
                 v.stencil_compare_mask = 0xFF, v.stencil_write_mask = 0x0F;
                 v.stencil_fail_operation = 1, v.stencil_depth_fail_operation = 4, v.stencil_pass_operation = 7;
             }},
            {"reactive", [](PicaDrawView& v) { v.depth_test_enabled = v.depth_write_enabled = true; }, true},
            {"outline occlusion only", [](PicaDrawView& v) { v.stencil_enabled = true; }, false, true},
            {"translucent blend", [](PicaDrawView& v) {
                 v.blend_enabled = true, v.blend_source_color = 6, v.blend_destination_color = 7;
                 v.blend_source_alpha = 1, v.blend_destination_alpha = 7;
             }},
            {"blend constants", [](PicaDrawView& v) {
                 v.blend_enabled = true, v.blend_color_equation = 1, v.blend_alpha_equation = 2;
                 v.blend_source_color = 10, v.blend_destination_color = 13;
                 v.blend_source_alpha = 12, v.blend_destination_alpha = 11;
             }},
            {"blend min max", [](PicaDrawView& v) {
                 v.blend_enabled = true, v.blend_color_equation = 3, v.blend_alpha_equation = 4;
             }},
            {"blend saturate", [](PicaDrawView& v) {
                 v.blend_enabled = true, v.blend_source_color = 14, v.blend_destination_color = 9;
             }},
        };
        // The lambda captures the value by copy, because it runs long after the loop variable is
        // gone.
        for (std::uint8_t compare = 0; compare < 8; ++compare) {
            table.push_back({"depth compare " + std::to_string(compare), [compare](PicaDrawView& v) {
                                 v.depth_test_enabled = v.depth_write_enabled = true, v.depth_compare = compare;
                             }});
        }
        // Logic operations apply while blending is off.
        for (std::uint8_t operation = 0; operation < 16; ++operation) {
            table.push_back({"logic operation " + std::to_string(operation),
                             [operation](PicaDrawView& v) { v.logic_operation = operation; }});
        }
        return table;
    }();
    return cases;
}

class GfxVulkanPicaPipelineTest : public vulkan_backend_test::BackendRendererTest {
protected:
    // Members are initialised in the constructor and GoogleTest calls SetUp after it, so the
    // variable is already in place when the renderer starts.
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
};

// Renderer start-up reads the switch, so it is set before the fixture's set-up.
class GfxVulkanPicaPipelineRenderPassTest : public GfxVulkanPicaPipelineTest {
protected:
    ScopedEnv dynamicRendering_{"TAVRO_GRAPHICS_PICA_DYNAMIC_RENDERING", "0"};
};

// Every state of the table, at every attachment requirement and sample count, in one rendering mode.
void ExpectPlainPipelinesForTheStateTable(GfxRenderingAPIVulkan& renderer) {
    // Read once at the top because the mode is settled at start-up; it decides below whether the
    // diffuse albedo guide can be had at all.
    const bool dynamicRendering = Access::DynamicRendering(renderer);
    for (const VkSampleCountFlagBits samples : {VK_SAMPLE_COUNT_1_BIT, VK_SAMPLE_COUNT_4_BIT}) {
        Access::ApplySamples(renderer, samples);
        // Ends the helper if the renderer did not take the requested count, since the remaining
        // cases would then run at another count than their trace says.
        ASSERT_EQ(Access::Samples(renderer), samples);
        for (const std::uint8_t requirements : {std::uint8_t{0}, std::uint8_t{0x3F}, std::uint8_t{0x7F}}) {
            // The renderer's setting, the program and the draw all have to agree on the guides, so
            // the same value goes to all three. With the render targets for 0x3F, for instance,
            // the fragment text has six guides after the colour.
            Access::Requirements(renderer) = requirements;
            ProgramFixture program(renderer, requirements);
            for (const StateCase& c : StateTable()) {
                SCOPED_TRACE(c.name + " requirements " + std::to_string(requirements) + " samples " +
                             std::to_string(samples));
                // A new draw for each row, so that no state leaks from one row into the next.
                DrawFixture draw(requirements);
                c.apply(draw.view);
                // The seventh guide is refused without dynamic rendering. In render pass mode this
                // covers one of the three requirement values, so 80 of the 240 combinations must
                // throw and the other 160 must give a pipeline.
                if (requirements == 0x7F && !dynamicRendering) {
                    EXPECT_THROW(
                        {
                            try {
                                // The inner catch checks the message and throws again, because
                                // EXPECT_THROW has to see the exception itself to check its type.
                                Acquire(renderer, draw.view, program.program, c.reactive, c.outline);
                            } catch (const std::runtime_error& error) {
                                EXPECT_STREQ(error.what(),
                                             "native PICA diffuse albedo guide requires dynamic rendering");
                                throw;
                            }
                        },
                        std::runtime_error);
                    continue;
                }
                // The bridge is not started in these tests, so the record must carry a Vulkan
                // pipeline and must not be marked as owned by NRI.
                const auto* record = Acquire(renderer, draw.view, program.program, c.reactive, c.outline);
                ASSERT_NE(record, nullptr);
                EXPECT_NE(record->pipeline, VK_NULL_HANDLE);
                EXPECT_NE(record->id, Renderer3ds::NriPicaPipelineId::None);
                EXPECT_FALSE(record->nri_owned);
                // The second call finds the same record and makes nothing.
                const std::uint64_t created = Access::Created(renderer);
                // Comparing addresses shows that it is the same record and not an equal one. The
                // counter is read just before, so the check does not depend on how many rows came
                // earlier.
                EXPECT_EQ(Acquire(renderer, draw.view, program.program, c.reactive, c.outline), record);
                EXPECT_EQ(Access::Created(renderer), created);
            }
        }
        // Drops everything made at this sample count before the next one is applied.
        Access::ResetPipelines(renderer);
    }
}

TEST_F(GfxVulkanPicaPipelineTest, TheStateTableGivesPlainPipelinesWithDynamicRendering) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    // Without this check the test could pass in the other mode and leave dynamic rendering
    // untested.
    ASSERT_TRUE(Access::DynamicRendering(renderer));
    ExpectPlainPipelinesForTheStateTable(renderer);
}

TEST_F(GfxVulkanPicaPipelineRenderPassTest, TheStateTableGivesPlainPipelinesWithRenderPasses) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    // Confirms that the switch set by the fixture reached the renderer before the table runs.
    ASSERT_FALSE(Access::DynamicRendering(renderer));
    ExpectPlainPipelinesForTheStateTable(renderer);
}

TEST_F(GfxVulkanPicaPipelineTest, VertexInputErrorsThrowAgainOnEveryCall) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    ProgramFixture program(renderer);
    // apply takes the whole fixture and not the view, since the faults are put into the bindings
    // and attributes. A plain function pointer is enough because none of the lambdas captures
    // anything.
    struct Case {
        const char* name;
        void (*apply)(DrawFixture&);
        const char* message;
    };
    const Case cases[] = {
        {"stride 0", [](DrawFixture& d) { d.bindings[0].stride = 0; }, "native PICA vertex binding is empty"},
        {"no data", [](DrawFixture& d) { d.bindings[0].bytes = {}; }, "native PICA vertex binding is empty"},
        {"component count 0", [](DrawFixture& d) { d.attributes[0].component_count = 0; },
         "invalid native PICA vertex component count"},
        {"component count 5", [](DrawFixture& d) { d.attributes[0].component_count = 5; },
         "invalid native PICA vertex component count"},
        {"format 4", [](DrawFixture& d) { d.attributes[0].format = 4; }, "invalid native PICA vertex format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawFixture draw;
        c.apply(draw);
        // Assigned again after the change, so that the view carries the altered vectors and not
        // what the constructor gave it.
        draw.view.vertex_bindings = draw.bindings;
        draw.view.vertex_attributes = draw.attributes;
        const std::size_t records = Access::Records(renderer);
        // The second attempt meets the record that the first one left behind. It has to throw the
        // same message, and not return that record with its empty pipeline.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                Acquire(renderer, draw.view, program.program);
                // Reached only when Acquire returns normally, which would otherwise let the case
                // pass unnoticed.
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), c.message);
            }
        }
        // The record went in before the check, once.
        EXPECT_EQ(Access::Records(renderer), records + 1);
    }
    // All five cases failed before a pipeline was made, although each left a record.
    EXPECT_EQ(Access::Created(renderer), 0u);
}

TEST_F(GfxVulkanPicaPipelineTest, EveryVertexFormatAndCountMakesAPipeline) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    ProgramFixture program(renderer);
    // Four formats by four component counts, each with an identity of its own, give the 16 records
    // expected at the end. The stride stays at 16 bytes, enough for the widest case of four
    // floats.
    for (std::uint8_t format = 0; format < 4; ++format) {
        for (std::uint8_t count = 1; count <= 4; ++count) {
            SCOPED_TRACE(std::to_string(format) + " x " + std::to_string(count));
            DrawFixture draw;
            draw.attributes[0].format = format;
            draw.attributes[0].component_count = count;
            draw.view.vertex_attributes = draw.attributes;
            const auto* record = Acquire(renderer, draw.view, program.program);
            EXPECT_NE(record->pipeline, VK_NULL_HANDLE);
        }
    }
    EXPECT_EQ(Access::Records(renderer), 16u);
}

TEST_F(GfxVulkanPicaPipelineTest, OwnedOnlyWithoutABridgeLeavesTheRecordWithoutPipelines) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    ProgramFixture program(renderer);
    DrawFixture draw;
    // Starts as true so that the check below proves the call cleared it.
    bool pending = true;
    // OwnedOnly accepts nothing but a pipeline of the bridge. With no bridge running, the call
    // still returns a record, without a pipeline and without counting one as created.
    const auto* record = Acquire(renderer, draw.view, program.program, false, false, Acquisition::OwnedOnly, &pending);
    EXPECT_FALSE(pending);
    EXPECT_EQ(record->pipeline, VK_NULL_HANDLE);
    EXPECT_FALSE(record->nri_owned);
    EXPECT_EQ(Access::Created(renderer), 0u);
    // The next call that is not owned-only makes the Vulkan pipeline on the same record.
    EXPECT_EQ(Acquire(renderer, draw.view, program.program, false, false, Acquisition::Asynchronous, &pending), record);
    EXPECT_FALSE(pending);
    EXPECT_NE(record->pipeline, VK_NULL_HANDLE);
}

TEST_F(GfxVulkanPicaPipelineTest, AGuideTheProgramDoesNotWriteGivesAnotherIdentity) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    Access::Requirements(renderer) = 0x3F;
    ProgramFixture writesAll(renderer, 0x3F);
    ProgramFixture writesColour(renderer, 0x3F);
    // Both programs have the same sources, so this mask is the only thing that can tell them
    // apart; the other program keeps its default.
    writesColour.program.guide_writes = 0x01;
    DrawFixture draw(0x3F);
    draw.view.depth_test_enabled = draw.view.depth_write_enabled = true;  // the geometry guides are written
    // Both calls use the same draw, so a difference between the records can come only from the
    // programs.
    const auto* all = Acquire(renderer, draw.view, writesAll.program);
    const auto* colour = Acquire(renderer, draw.view, writesColour.program);
    EXPECT_NE(all, colour);
    EXPECT_NE(all->id, colour->id);
    // Without requirements there are no guides to mask, so the programs share the pipeline.
    Access::Requirements(renderer) = 0;
    EXPECT_EQ(Acquire(renderer, draw.view, writesAll.program), Acquire(renderer, draw.view, writesColour.program));
}

// Start-up does not make the bridge yet; the test starts it on the renderer's interop context.
TEST_F(GfxVulkanPicaPipelineTest, WithTheBridgeTheOwnedPipelineComesFirst) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    ASSERT_TRUE(Access::StartBridge(renderer)) << Access::Bridge(renderer).UnavailableReason();
    ProgramFixture program(renderer);
    const std::string nriText = FragmentText(0);
    // The bridge takes a fragment program of its own, so its SPIR-V, its source identity and the
    // flag that marks it available are set together. No guides are asked for, which matches the
    // program built with requirements 0.
    program.program.nri_fragment_spirv = Access::Compile(renderer, nriText, false);
    program.program.nri_fragment_source = Tavro::IdentifyPicaAotShaderSource(nriText);
    program.program.nri_fragment_available = true;
    DrawFixture draw;

    // Owned only: the bridge owns a ready pipeline and no Vulkan pipeline is made.
    bool pending = true;
    const auto* record = Acquire(renderer, draw.view, program.program, false, false, Acquisition::OwnedOnly, &pending);
    EXPECT_FALSE(pending);
    EXPECT_TRUE(record->nri_owned);
    EXPECT_EQ(record->pipeline, VK_NULL_HANDLE);
    EXPECT_TRUE(Access::Bridge(renderer).OwnedPipelineReady(record->id));
    // A blocking draw is content with the owned pipeline.
    EXPECT_EQ(Acquire(renderer, draw.view, program.program), record);
    EXPECT_EQ(record->pipeline, VK_NULL_HANDLE);
    // Asking for the Vulkan pipeline gives one beside the owned one.
    EXPECT_EQ(renderer.GetOrCreateNativePicaPipeline(draw.view, program.program, false, Tavro::PicaShaderDomain::Canonical,
                                                     {}, {}, false, false, true, Acquisition::Blocking, nullptr),
              record);
    EXPECT_NE(record->pipeline, VK_NULL_HANDLE);
    EXPECT_TRUE(Access::Bridge(renderer).OwnedPipelineReady(record->id));

    // A bridge started without owned draws gives a new identity a plain pipeline.
    {
        // Records go first and the bridge second, so that no record outlives the bridge that owns
        // its pipeline. The earlier record pointer is not used after this point.
        Access::ResetPipelines(renderer);
        Access::Bridge(renderer).Shutdown();
        // Set before the bridge starts, because it takes effect at that start, and limited to this
        // block so that the next start has owned draws again.
        ScopedEnv draws("TAVRO_GRAPHICS_NRI_PICA_DRAWS", "0");
        ASSERT_TRUE(Access::StartBridge(renderer));
        const auto* plain = Acquire(renderer, draw.view, program.program);
        EXPECT_FALSE(plain->nri_owned);
        EXPECT_NE(plain->pipeline, VK_NULL_HANDLE);
        Access::ResetPipelines(renderer);
        Access::Bridge(renderer).Shutdown();
    }
    ASSERT_TRUE(Access::StartBridge(renderer));

    // Asynchronous with a queue: pending first, then the ready owned pipeline.
    ASSERT_TRUE(Access::HasQueue(renderer));
    {
        DrawFixture later;
        // Another cull mode gives a state that this test has not acquired before, so no finished
        // pipeline can answer the first call and pending has to come back true.
        later.view.cull_mode = 2;
        const auto* asynchronous =
            Acquire(renderer, later.view, program.program, false, false, Acquisition::Asynchronous, &pending);
        EXPECT_TRUE(asynchronous->nri_owned);
        EXPECT_EQ(asynchronous->pipeline, VK_NULL_HANDLE);
        EXPECT_TRUE(pending);
        // Each round repeats the same request, which updates pending once the background work is
        // done. The limit of 1000 rounds of 10 ms gives up after about 10 seconds, so a stuck job
        // fails the test and does not hang it.
        for (int attempt = 0; pending && attempt < 1000; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Acquire(renderer, later.view, program.program, false, false, Acquisition::Asynchronous, &pending);
        }
        EXPECT_FALSE(pending);
        EXPECT_TRUE(Access::Bridge(renderer).OwnedPipelineReady(asynchronous->id));
        // Waiting for the owned pipeline must not have made a Vulkan pipeline as a stopgap.
        EXPECT_EQ(asynchronous->pipeline, VK_NULL_HANDLE);
    }
    // The same order as before: records, then bridge, both before the fixture tears down the
    // renderer.
    Access::ResetPipelines(renderer);
    Access::Bridge(renderer).Shutdown();
}

}  // namespace
}  // namespace Fast

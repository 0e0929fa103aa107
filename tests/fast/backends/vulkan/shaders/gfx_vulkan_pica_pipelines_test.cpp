/*
 * Drives the renderer's PICA pipeline cache through its states, error paths and three ways of
 * acquiring, and checks which kind of pipeline each record ends up with. A draw view, a program
 * and the current attachment requirements lead to one record, which can hold a plain Vulkan
 * pipeline, one owned by the NRI bridge, or both. Programs with a render-interface form go to the
 * bridge when it takes draws; others get plain pipelines. Tests that start the bridge themselves
 * reset the pipelines before they shut it down. The last tests run whole renderer start-ups and
 * shutdowns to check the bridge's cache file and its messages.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backend_window_fixture.h"
#include "gfx_vulkan_pica_pipeline_test_support.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/records/pica_draw_view.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_result.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_draw_description.h"
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest.h"
#include "tavro_test/machine_wait.h"
#include "tavro_test/temp_dir.h"

namespace Fast {

namespace {

using namespace pica_pipeline_test;
using ::testing::HasSubstr;
using ::testing::Not;
using vulkan_backend_test::ScopedEnv;
using Renderer3ds::PicaDrawView;

// The search goes on one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t TextOccurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Gives the program a render-interface form, so that an available bridge owns its pipelines.
void AddNriForm(GfxRenderingAPIVulkan& renderer, ProgramFixture& program) {
    // The bridge needs the SPIR-V, the identity of the same text and the flag to agree. A test
    // that clears the SPIR-V afterwards, with the flag still set, gets a refused creation.
    const std::string nriText = FragmentText(0);
    program.program.nri_fragment_spirv = PicaPipelineAccess::Compile(renderer, nriText, false);
    program.program.nri_fragment_source = Tavro::IdentifyPicaAotShaderSource(nriText);
    program.program.nri_fragment_available = true;
}

// Occupies every worker of a preparation queue until released (or destroyed).
class WorkerHold {
public:
    // Submits one blocking task for each worker and returns when all have started. A blocked
    // worker cannot take a second task, so `workers` started tasks mean that all of them are held.
    // The count must not exceed the queue's free workers, or this waits forever.
    WorkerHold(Renderer3ds::PicaPreparationQueue& queue, std::uint32_t workers) : queue_(queue) {
        for (std::uint32_t i = 0; i < workers; ++i) {
            tasks_.push_back(queue.Submit([this] {
                std::unique_lock lock(mutex_);
                ++started_;
                changed_.notify_all();
                // Waiting gives up the mutex, so the other tasks can enter and count themselves.
                // The condition is checked again on each wake, as the same variable also signals
                // that a task has started.
                changed_.wait(lock, [this] { return released_; });
            }));
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_ == workers; });
    }
    // The tasks must be released before they are completed, or Complete would wait for work that
    // is itself waiting here. They also use this object's members through `this`, so they have to
    // end before those members go.
    ~WorkerHold() {
        Release();
        for (const auto& task : tasks_) queue_.Complete(*task);
    }
    // May be called more than once: a test releases early and the destructor then does it again.
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    Renderer3ds::PicaPreparationQueue& queue_;
    // Guards started_ and released_, which worker threads and the test thread both use.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint32_t started_ = 0;
    bool released_ = false;
    // Kept so that the destructor can complete each task on the queue it came from.
    std::vector<std::shared_ptr<Renderer3ds::PicaPreparationTask>> tasks_;
};

// One row of pipeline state. `apply` edits a fresh draw view, while `reactive` and `outline` are
// not part of the view and go to the acquisition as arguments.
struct StateCase {
    std::string name;
    std::function<void(PicaDrawView&)> apply;
    bool reactive = false;
    bool outline = false;
};

// Built on first use and shared by both rendering modes. The 16 cases written out, 8 depth
// compares and 16 logic operations make 40 rows.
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
                 // Depth test and write are on together with the alpha test, so the row covers the
                 // alpha test in a draw that also writes depth.
                 v.alpha_test_enabled = true, v.depth_test_enabled = true, v.depth_write_enabled = true;
             }},
            {"stencil", [](PicaDrawView& v) {
                 // Compare, reference, both masks and the three operations get values that mostly
                 // differ, so that the row exercises each stencil field.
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
                 // Subtract for colour and reverse subtract for alpha, with factors 10 to 13 that
                 // read the blend constants.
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
        // The loop value is captured by copy because the functions run long after the loop has
        // ended.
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

// The switch is a member so that it is set while the fixture is constructed, before its set-up
// starts the renderer.
class GfxVulkanPicaPipelineTest : public vulkan_backend_test::BackendRendererTest {
protected:
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
};

// Renderer start-up reads the switch, so it is set before the fixture's set-up.
class GfxVulkanPicaPipelineRenderPassTest : public GfxVulkanPicaPipelineTest {
protected:
    ScopedEnv dynamicRendering_{"TAVRO_GRAPHICS_PICA_DYNAMIC_RENDERING", "0"};
};

// Every state of the table, at every attachment requirement and sample count, in one rendering mode.
void ExpectPlainPipelinesForTheStateTable(GfxRenderingAPIVulkan& renderer) {
    // The mode is fixed when the renderer starts, so one reading serves the whole table and
    // decides which combinations are expected to throw.
    const bool dynamicRendering = PicaPipelineAccess::DynamicRendering(renderer);
    for (const VkSampleCountFlagBits samples : {VK_SAMPLE_COUNT_1_BIT, VK_SAMPLE_COUNT_4_BIT}) {
        PicaPipelineAccess::ApplySamples(renderer, samples);
        // Confirms that the sample count took effect; otherwise the second round would silently
        // repeat the first.
        ASSERT_EQ(PicaPipelineAccess::Samples(renderer), samples);
        // None, then 0x3F, then 0x7F, which adds the single bit 0x40. That last bit is the one
        // render passes refuse, with the diffuse albedo message checked below.
        for (const std::uint8_t requirements : {std::uint8_t{0}, std::uint8_t{0x3F}, std::uint8_t{0x7F}}) {
            // Set before the program is made and before any draw is acquired, since the renderer's
            // requirements and those given to the fixtures have to agree.
            PicaPipelineAccess::Requirements(renderer) = requirements;
            ProgramFixture program(renderer, requirements);
            for (const StateCase& c : StateTable()) {
                SCOPED_TRACE(c.name + " requirements " + std::to_string(requirements) + " samples " +
                             std::to_string(samples));
                DrawFixture draw(requirements);
                c.apply(draw.view);
                if (requirements == 0x7F && !dynamicRendering) {
                    // The inner catch compares the message and throws again, so that EXPECT_THROW
                    // still sees the exception and its type.
                    EXPECT_THROW(
                        {
                            try {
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
                const auto* record = Acquire(renderer, draw.view, program.program, c.reactive, c.outline);
                ASSERT_NE(record, nullptr);
                EXPECT_NE(record->pipeline, VK_NULL_HANDLE);
                EXPECT_NE(record->id, Renderer3ds::NriPicaPipelineId::None);
                // The program has no render-interface form, so its pipelines are plain even if the
                // bridge is running.
                EXPECT_FALSE(record->nri_owned);
                // The second call finds the same record and makes nothing.
                const std::uint64_t created = PicaPipelineAccess::Created(renderer);
                EXPECT_EQ(Acquire(renderer, draw.view, program.program, c.reactive, c.outline), record);
                EXPECT_EQ(PicaPipelineAccess::Created(renderer), created);
            }
        }
        // A Vulkan pipeline has its sample count fixed at creation, so the records are dropped
        // before the next count is applied.
        PicaPipelineAccess::ResetPipelines(renderer);
    }
}

TEST_F(GfxVulkanPicaPipelineTest, TheStateTableGivesPlainPipelinesWithDynamicRendering) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    // Without this check a renderer that fell back to render passes would run the other test's
    // path and still pass.
    ASSERT_TRUE(PicaPipelineAccess::DynamicRendering(renderer));
    ExpectPlainPipelinesForTheStateTable(renderer);
}

TEST_F(GfxVulkanPicaPipelineRenderPassTest, TheStateTableGivesPlainPipelinesWithRenderPasses) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    ASSERT_FALSE(PicaPipelineAccess::DynamicRendering(renderer));
    ExpectPlainPipelinesForTheStateTable(renderer);
}

TEST_F(GfxVulkanPicaPipelineTest, VertexInputErrorsThrowAgainOnEveryCall) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    ProgramFixture program(renderer);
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
    // All the cases use one renderer and one program. Each draw is broken in a different way, so
    // each adds a record of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawFixture draw;
        c.apply(draw);
        // The view is pointed at the vectors again after the case has edited them, so that the
        // renderer sees the changed binding or attribute.
        draw.view.vertex_bindings = draw.bindings;
        draw.view.vertex_attributes = draw.attributes;
        const std::size_t records = PicaPipelineAccess::Records(renderer);
        // The second attempt finds the record that the first one left behind. It must throw the
        // same message again and not hand out a record without a pipeline as if it were ready.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                Acquire(renderer, draw.view, program.program);
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), c.message);
            }
        }
        // The record went in before the check, once.
        EXPECT_EQ(PicaPipelineAccess::Records(renderer), records + 1);
    }
    // Five records now exist, but the check comes before any creation, so the counter is still
    // zero.
    EXPECT_EQ(PicaPipelineAccess::Created(renderer), 0u);
}

TEST_F(GfxVulkanPicaPipelineTest, EveryVertexFormatAndCountMakesAPipeline) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    ProgramFixture program(renderer);
    for (std::uint8_t format = 0; format < 4; ++format) {
        for (std::uint8_t count = 1; count <= 4; ++count) {
            SCOPED_TRACE(std::to_string(format) + " x " + std::to_string(count));
            DrawFixture draw;
            draw.attributes[0].format = format;
            draw.attributes[0].component_count = count;
            // Needed after changing the attribute, as for any edit of the fixture's vectors.
            draw.view.vertex_attributes = draw.attributes;
            const auto* record = Acquire(renderer, draw.view, program.program);
            EXPECT_NE(record->pipeline, VK_NULL_HANDLE);
        }
    }
    // 4 formats times 4 counts: both fields are part of a pipeline's identity, so no two
    // combinations share a record.
    EXPECT_EQ(PicaPipelineAccess::Records(renderer), 16u);
}

TEST_F(GfxVulkanPicaPipelineTest, OwnedOnlyWithoutABridgeLeavesTheRecordWithoutPipelines) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    ProgramFixture program(renderer);
    DrawFixture draw;
    // Starts true, so that reading false shows that the call itself wrote the answer.
    bool pending = true;
    const auto* record = Acquire(renderer, draw.view, program.program, false, false, Acquisition::OwnedOnly, &pending);
    EXPECT_FALSE(pending);
    EXPECT_EQ(record->pipeline, VK_NULL_HANDLE);
    EXPECT_FALSE(record->nri_owned);
    EXPECT_EQ(PicaPipelineAccess::Created(renderer), 0u);
    // The next call that is not owned-only makes the Vulkan pipeline on the same record.
    EXPECT_EQ(Acquire(renderer, draw.view, program.program, false, false, Acquisition::Asynchronous, &pending), record);
    EXPECT_FALSE(pending);
    EXPECT_NE(record->pipeline, VK_NULL_HANDLE);
}

TEST_F(GfxVulkanPicaPipelineTest, AGuideTheProgramDoesNotWriteGivesAnotherIdentity) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    // Must precede the two programs and the draw, which are built for the same requirements.
    PicaPipelineAccess::Requirements(renderer) = 0x3F;
    ProgramFixture writesAll(renderer, 0x3F);
    ProgramFixture writesColour(renderer, 0x3F);
    // The two programs differ in this mask alone, so any difference in identity comes from it.
    writesColour.program.guide_writes = 0x01;
    DrawFixture draw(0x3F);
    draw.view.depth_test_enabled = draw.view.depth_write_enabled = true;  // the geometry guides are written
    const auto* all = Acquire(renderer, draw.view, writesAll.program);
    const auto* colour = Acquire(renderer, draw.view, writesColour.program);
    EXPECT_NE(all, colour);
    EXPECT_NE(all->id, colour->id);
    // Without requirements there are no guides to mask, so the programs share the pipeline.
    PicaPipelineAccess::Requirements(renderer) = 0;
    // The mask still differs here, but with no guides attached it cannot change the pipeline. The
    // same record must come back for both.
    EXPECT_EQ(Acquire(renderer, draw.view, writesAll.program), Acquire(renderer, draw.view, writesColour.program));
}

// A title's own fragment program (as the temporal vertex variant's draws use it) writes only the colour
// while the guides are attached and the draw writes depth: its pipelines, plain and owned, mask every
// guide, so the validation layer (checked at tear-down) finds no attachment left unwritten. A program
// writing every guide keeps a pipeline of its own.
void ExpectColourOnlyProgramsMaskEveryGuide(GfxRenderingAPIVulkan& renderer) {
    // A failed assertion returns from this helper only. The bridge must be up before the first
    // acquisition, so that the program with the render-interface form can be owned by it.
    ASSERT_TRUE(PicaPipelineAccess::StartBridge(renderer)) << PicaPipelineAccess::Bridge(renderer).UnavailableReason();
    PicaPipelineAccess::Requirements(renderer) = 0x3F;
    const std::string colourText = FragmentText(0);
    DrawFixture draw(0x3F);
    // The fixture's text and the view's fragment source change together, and the program's source
    // identity below is taken from the same text.
    draw.fragmentText = colourText;
    draw.view.fragment_source = draw.fragmentText;
    draw.view.depth_test_enabled = draw.view.depth_write_enabled = true;

    ProgramFixture plain(renderer, 0x3F);
    plain.program.fragment_source = Tavro::IdentifyPicaAotShaderSource(colourText);
    // The program still claims to write all guides. The masking under test therefore cannot come
    // from this field and has to come from the fragment text.
    ASSERT_EQ(plain.program.guide_writes, 0xFF);
    const auto* plainRecord = Acquire(renderer, draw.view, plain.program);
    ASSERT_NE(plainRecord, nullptr);
    // This program has no render-interface form, so it gets a plain pipeline although the bridge
    // is running.
    EXPECT_FALSE(plainRecord->nri_owned);
    EXPECT_NE(plainRecord->pipeline, VK_NULL_HANDLE);

    ProgramFixture owned(renderer, 0x3F);
    // The same fragment source as the plain program, so the owned and the plain pipeline are made
    // for one shader that writes colour alone.
    owned.program.fragment_source = plain.program.fragment_source;
    AddNriForm(renderer, owned);
    const auto* ownedRecord = Acquire(renderer, draw.view, owned.program, false, false, Acquisition::OwnedOnly);
    ASSERT_NE(ownedRecord, nullptr);
    EXPECT_TRUE(ownedRecord->nri_owned);
    EXPECT_TRUE(PicaPipelineAccess::Bridge(renderer).OwnedPipelineReady(ownedRecord->id));
    // The ninth argument asks for the Vulkan pipeline as well. The owned pipeline alone would
    // satisfy a blocking call, so without it the plain half would not be made.
    EXPECT_EQ(renderer.GetOrCreateNativePicaPipeline(draw.view, owned.program, false, Tavro::PicaShaderDomain::Canonical,
                                                     {}, {}, false, false, true, Acquisition::Blocking, nullptr),
              ownedRecord);
    EXPECT_NE(ownedRecord->pipeline, VK_NULL_HANDLE);

    // The draw has the same depth state as the first one, so the shader text and what it writes
    // are what set the two apart.
    DrawFixture everyGuide(0x3F);
    everyGuide.view.depth_test_enabled = everyGuide.view.depth_write_enabled = true;
    ProgramFixture writesAll(renderer, 0x3F);
    const std::string allText = FragmentText(6);
    writesAll.program.nri_fragment_spirv = PicaPipelineAccess::Compile(renderer, allText, false);
    writesAll.program.nri_fragment_source = Tavro::IdentifyPicaAotShaderSource(allText);
    writesAll.program.nri_fragment_available = true;
    const auto* all = Acquire(renderer, everyGuide.view, writesAll.program, false, false, Acquisition::OwnedOnly);
    ASSERT_NE(all, nullptr);
    // Sharing the record would either mask guides that this program writes or leave the
    // colour-only program's attachments unwritten.
    EXPECT_NE(all->id, ownedRecord->id);
    // The records go first, then the requirements return to zero, and the bridge is shut down
    // last, when no record refers to its pipelines any more.
    PicaPipelineAccess::ResetPipelines(renderer);
    PicaPipelineAccess::Requirements(renderer) = 0;
    PicaPipelineAccess::Bridge(renderer).Shutdown();
}

TEST_F(GfxVulkanPicaPipelineTest, AProgramWritingOnlyTheColourMasksEveryGuideWithDynamicRendering) {
    ASSERT_TRUE(PicaPipelineAccess::DynamicRendering(*renderer_));
    ExpectColourOnlyProgramsMaskEveryGuide(*renderer_);
}

TEST_F(GfxVulkanPicaPipelineRenderPassTest, AProgramWritingOnlyTheColourMasksEveryGuideWithRenderPasses) {
    ASSERT_FALSE(PicaPipelineAccess::DynamicRendering(*renderer_));
    ExpectColourOnlyProgramsMaskEveryGuide(*renderer_);
}

// The bridge is restarted without pipeline libraries: on this device the kit's library path brings up
// validation messages of its own.
TEST_F(GfxVulkanPicaPipelineTest, WithTheBridgeTheOwnedPipelineComesFirst) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    // The bridge's own reason is printed on failure, since a plain false would not tell a disabled
    // bridge from a missing feature.
    ASSERT_TRUE(PicaPipelineAccess::StartBridge(renderer)) << PicaPipelineAccess::Bridge(renderer).UnavailableReason();
    ProgramFixture program(renderer);
    AddNriForm(renderer, program);
    DrawFixture draw;

    // Owned only: the bridge owns a ready pipeline and no Vulkan pipeline is made.
    bool pending = true;
    const auto* record = Acquire(renderer, draw.view, program.program, false, false, Acquisition::OwnedOnly, &pending);
    EXPECT_FALSE(pending);
    EXPECT_TRUE(record->nri_owned);
    EXPECT_EQ(record->pipeline, VK_NULL_HANDLE);
    EXPECT_TRUE(PicaPipelineAccess::Bridge(renderer).OwnedPipelineReady(record->id));
    // A blocking draw is content with the owned pipeline.
    EXPECT_EQ(Acquire(renderer, draw.view, program.program), record);
    // Still null: the blocking call did not make a second pipeline next to the ready one.
    EXPECT_EQ(record->pipeline, VK_NULL_HANDLE);
    // Asking for the Vulkan pipeline gives one beside the owned one.
    EXPECT_EQ(renderer.GetOrCreateNativePicaPipeline(draw.view, program.program, false, Tavro::PicaShaderDomain::Canonical,
                                                     {}, {}, false, false, true, Acquisition::Blocking, nullptr),
              record);
    EXPECT_NE(record->pipeline, VK_NULL_HANDLE);
    EXPECT_TRUE(PicaPipelineAccess::Bridge(renderer).OwnedPipelineReady(record->id));

    // A bridge started without owned draws gives a new identity a plain pipeline.
    {
        // The old record already has an owned pipeline, so it must go first; otherwise the same
        // draw would find it and the new bridge setting would not be tested.
        PicaPipelineAccess::ResetPipelines(renderer);
        PicaPipelineAccess::Bridge(renderer).Shutdown();
        // The bridge takes this setting when it starts, so it is set before StartBridge. It is
        // lifted at the end of the block, and the bridge started after that owns draws again.
        ScopedEnv draws("TAVRO_GRAPHICS_NRI_PICA_DRAWS", "0");
        ASSERT_TRUE(PicaPipelineAccess::StartBridge(renderer));
        const auto* plain = Acquire(renderer, draw.view, program.program);
        EXPECT_FALSE(plain->nri_owned);
        EXPECT_NE(plain->pipeline, VK_NULL_HANDLE);
        PicaPipelineAccess::ResetPipelines(renderer);
        PicaPipelineAccess::Bridge(renderer).Shutdown();
    }
    ASSERT_TRUE(PicaPipelineAccess::StartBridge(renderer));

    // Asynchronous with a queue: pending first, then the ready owned pipeline. Every worker is held
    // until the request is in, so the creation cannot finish before the first answer.
    ASSERT_TRUE(PicaPipelineAccess::HasQueue(renderer));
    {
        DrawFixture later;
        // A cull mode not used before makes a new identity. The earlier draw may already have a
        // ready pipeline and would not be pending.
        later.view.cull_mode = 2;
        // The order is hold, request, check, release. Requesting before the workers are held would
        // leave the pending check to chance.
        WorkerHold hold(PicaPipelineAccess::Queue(renderer), PicaPipelineAccess::QueueWorkers(renderer));
        const auto* asynchronous =
            Acquire(renderer, later.view, program.program, false, false, Acquisition::Asynchronous, &pending);
        // The record is marked as owned as soon as the request is in, before its pipeline exists.
        // Ownership alone therefore does not mean that it can be drawn with.
        EXPECT_TRUE(asynchronous->nri_owned);
        EXPECT_EQ(asynchronous->pipeline, VK_NULL_HANDLE);
        EXPECT_TRUE(pending);
        hold.Release();
        // Each poll repeats the acquisition, as that is how a caller learns that the pipeline is
        // ready. The test gives up after 30 seconds.
        EXPECT_TRUE(tavro_test::WaitUntil(
            [&] {
                Acquire(renderer, later.view, program.program, false, false, Acquisition::Asynchronous, &pending);
                return !pending;
            },
            std::chrono::seconds(30), std::chrono::milliseconds(10)));
        EXPECT_TRUE(PicaPipelineAccess::Bridge(renderer).OwnedPipelineReady(asynchronous->id));
        // Waiting for the owned pipeline must not have made a plain one in the meantime.
        EXPECT_EQ(asynchronous->pipeline, VK_NULL_HANDLE);
    }
    PicaPipelineAccess::ResetPipelines(renderer);
    PicaPipelineAccess::Bridge(renderer).Shutdown();
}


// A draw feeds all sixteen input locations and the vertex stage writes more varyings than a fragment
// program reads: the pipelines declare only what their stages exchange, plainly and owned, so the
// validation layer (checked at tear-down) has nothing to say.
TEST_F(GfxVulkanPicaPipelineTest, PipelinesDeclareOnlyWhatTheirStagesExchange) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    ASSERT_TRUE(PicaPipelineAccess::StartBridge(renderer)) << PicaPipelineAccess::Bridge(renderer).UnavailableReason();
    // The vertex stage reads locations 0 and 1 of the sixteen supplied and writes two varyings.
    // The fragment stage reads the first of them, so `texcoord` has no reader.
    const std::string vertexText =
        "#version 450\nlayout(location = 0) in vec4 position;\nlayout(location = 1) in vec4 colour;\n"
        "layout(location = 0) out vec4 primary;\nlayout(location = 1) out vec2 texcoord;\n"
        "void main() { gl_Position = position; primary = colour; texcoord = position.xy; }\n";
    const std::string fragmentText =
        "#version 450\nlayout(location = 0) in vec4 primary;\nlayout(location = 0) out vec4 color;\n"
        "void main() { color = primary; }\n";
    ProgramFixture program(renderer);
    program.program.vertex_spirv = PicaPipelineAccess::Compile(renderer, vertexText, true);
    program.program.vertex_source = Tavro::IdentifyPicaAotShaderSource(vertexText);
    // The plain and the render-interface form come from the same text, so both pipelines have the
    // same unused inputs and varyings to drop.
    program.program.fragment_source = Tavro::IdentifyPicaAotShaderSource(fragmentText);
    program.program.nri_fragment_spirv = PicaPipelineAccess::Compile(renderer, fragmentText, false);
    program.program.nri_fragment_source = Tavro::IdentifyPicaAotShaderSource(fragmentText);
    program.program.nri_fragment_available = true;

    DrawFixture draw;
    draw.fragmentText = fragmentText;
    draw.view.fragment_source = draw.fragmentText;
    draw.attributes.clear();
    // All sixteen attributes are four floats at offset 0 of the one binding. Their values do not
    // matter, because nothing is drawn.
    for (std::uint8_t location = 0; location < 16; ++location) draw.attributes.push_back({location, 0, 3, 4, 0});
    draw.view.vertex_attributes = draw.attributes;

    const auto* owned = Acquire(renderer, draw.view, program.program, false, false, Acquisition::OwnedOnly);
    EXPECT_TRUE(owned->nri_owned);
    EXPECT_TRUE(PicaPipelineAccess::Bridge(renderer).OwnedPipelineReady(owned->id));
    // The ninth argument again asks for the Vulkan pipeline beside the owned one, so that the
    // validation layer sees both kinds.
    const auto* plain = renderer.GetOrCreateNativePicaPipeline(draw.view, program.program, false,
                                                               Tavro::PicaShaderDomain::Canonical, {}, {}, false,
                                                               false, true, Acquisition::Blocking, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(plain->pipeline, VK_NULL_HANDLE);
    PicaPipelineAccess::ResetPipelines(renderer);
    PicaPipelineAccess::Bridge(renderer).Shutdown();
}


// The bridge refuses a render-interface form without SPIR-V: the same call warns and makes the plain
// pipeline, and the record is never asked of the bridge again.
TEST_F(GfxVulkanPicaPipelineTest, AFailedOwnedCreationWarnsOnceAndFallsBack) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    // This test uses the bridge that the fixture's start-up brought up. If it did not take draws,
    // the failure under test could not happen.
    ASSERT_TRUE(PicaPipelineAccess::Bridge(renderer).OwnedDrawsEnabled());
    ProgramFixture program(renderer);
    AddNriForm(renderer, program);
    // The program still says that its form is available, so the bridge is asked and refuses.
    // Clearing the flag as well would skip the bridge altogether.
    program.program.nri_fragment_spirv.clear();
    // The numbers are the vertex and fragment shader keys that the draws below set.
    const std::string warning = "NRI PICA pipeline creation failed for shader 17:29";

    struct Case {
        const char* name;
        Acquisition first;
        // Whether the first call itself falls back to a plain pipeline. Owned-only must not, so it
        // returns a record with neither kind.
        bool plainAtOnce;
    };
    const Case cases[] = {{"blocking", Acquisition::Blocking, true},
                          {"asynchronous", Acquisition::Asynchronous, true},
                          {"owned only", Acquisition::OwnedOnly, false}};
    std::uint8_t cull = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawFixture draw;
        draw.view.vertex_shader_key = 17;
        draw.view.fragment_shader_key = 29;
        draw.view.cull_mode = cull++;  // a new identity each
        // Empties the log, so that the count at the end covers this case alone.
        TakeLog();
        bool pending = true;
        const auto* record = Acquire(renderer, draw.view, program.program, false, false, c.first, &pending);
        EXPECT_FALSE(pending);
        // The record stays marked as owned after the failure. Whether it can be drawn with depends
        // on the bridge's ready state or on the plain pipeline.
        EXPECT_TRUE(record->nri_owned);
        EXPECT_FALSE(PicaPipelineAccess::Bridge(renderer).OwnedPipelineReady(record->id));
        EXPECT_EQ(record->pipeline != VK_NULL_HANDLE, c.plainAtOnce);
        // The next blocking call takes the failure as it stands and makes the plain pipeline if needed.
        EXPECT_EQ(Acquire(renderer, draw.view, program.program), record);
        EXPECT_NE(record->pipeline, VK_NULL_HANDLE);
        EXPECT_EQ(Acquire(renderer, draw.view, program.program), record);
        // Three calls on one record and a single warning; a retry at the bridge would add another.
        EXPECT_EQ(TextOccurrences(TakeLog(), warning), 1u);
    }
}

TEST_F(GfxVulkanPicaPipelineTest, TheInventoryEntryOfADrawReadsBackFromItsManifest) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    tavro_test::TempDir directory;
    const std::filesystem::path path = directory.Path() / "pipelines.json";
    // The inventory gets its path before the first draw, so that each recorded acquisition below
    // is counted.
    ASSERT_TRUE(PicaPipelineAccess::Inventory(renderer).Configure(path));
    ProgramFixture program(renderer);
    AddNriForm(renderer, program);
    DrawFixture draw;
    draw.view.identity.schema_version = 3;
    draw.view.identity.pipeline = 0x55;
    draw.view.vertex_shader_key = 0x1234;
    draw.view.fragment_shader_key = 0x5678;
    draw.view.cull_mode = 2;
    draw.view.blend_enabled = true;
    draw.view.blend_source_color = 6;
    // The revision is read at each acquisition. It changes between the two recorded calls and must
    // not split the entry.
    PicaPipelineAccess::SettingsRevision(renderer) = 7;

    // The two parameters decide whether the draw enters the inventory and whether it is reactive;
    // the rest of the call stays the same.
    const auto acquire = [&](bool recordInventory, bool reactive) {
        return renderer.GetOrCreateNativePicaPipeline(draw.view, program.program, reactive,
                                                      Tavro::PicaShaderDomain::Canonical, {}, {}, recordInventory,
                                                      false, false, Acquisition::Blocking, nullptr);
    };
    acquire(true, false);
    PicaPipelineAccess::SettingsRevision(renderer) = 8;
    // The same draw under revision 8 adds to the existing entry: still one entry, but two
    // observations and the revisions 7 and 8.
    acquire(true, false);
    acquire(false, true);  // not recorded
    ASSERT_EQ(PicaPipelineAccess::Inventory(renderer).EntryCount(), 1u);

    // The expected entry is built separately, from the draw view for the fixed state and from the
    // program for sources and outputs. It is compared by structure, as it has no observations of
    // its own.
    Tavro::PicaGraphicsPipelineManifestEntry expected = Tavro::DescribePicaGraphicsPipelineDraw(draw.view);
    expected.vertex_source = program.program.vertex_source;
    expected.fragment_source = program.program.fragment_source;
    expected.nri_fragment_source = program.program.nri_fragment_source;
    expected.nri_fragment_available = true;
    expected.shader_outputs = program.program.output_layout;
    ASSERT_TRUE(expected.Valid());

    std::string error;
    // Finish must come before loading, since the manifest is read back from the file and not from
    // the renderer's memory.
    ASSERT_TRUE(PicaPipelineAccess::Inventory(renderer).Finish(&error)) << error;
    Tavro::PicaGraphicsPipelineManifest manifest;
    ASSERT_TRUE(manifest.Load(path, &error)) << error;
    ASSERT_EQ(manifest.Entries().size(), 1u);
    const Tavro::PicaGraphicsPipelineManifestEntry& loaded = manifest.Entries()[0];
    EXPECT_TRUE(loaded.StructurallyEquivalent(expected));
    EXPECT_EQ(loaded.StructuralId(), expected.StructuralId());
    EXPECT_EQ(loaded.observation_count, 2u);
    // The id comes from the draw's identity set above. Both calls carried the same one, so the set
    // has one member.
    EXPECT_EQ(loaded.canonical_pipeline_ids, (std::set<std::uint64_t>{0x55}));
    EXPECT_EQ(loaded.settings_revisions, (std::set<std::uint64_t>{7, 8}));
}

// Start-up: the bridge over the interop context, the kit cache lent from its file and stored back at
// shutdown, no pipeline made.
class GfxVulkanPicaBridgeStartTest : public vulkan_backend_test::BackendWindowTest {
protected:
    // Returns what the renderer writes to standard error while it stops. The cache reports go
    // there, and the log that TakeLog reads would not be the place to look for them.
    std::string Shutdown(GfxRenderingAPIVulkan& renderer) {
        ::testing::internal::CaptureStderr();
        renderer.Shutdown();
        return ::testing::internal::GetCapturedStderr();
    }

    // Declared before the environment member that takes its path. Members are destroyed in reverse
    // order, so the variable is restored before the folder is removed.
    tavro_test::TempDir cache_;
    ScopedEnv cacheDirectory_{"CORVANE_RENDERER_CACHE_DIR", cache_.Path().c_str()};
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
};

TEST_F(GfxVulkanPicaBridgeStartTest, InitStartsTheBridgeAndTheKitCacheComesBackNextTime) {
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    // The cache folder is new and empty, so there is nothing to hand to the kit and 0 bytes are
    // accepted.
    EXPECT_THAT(TakeLog(), HasSubstr("NRI PICA pipeline cache: initialized=true, accepted 0 bytes"));
    ASSERT_TRUE(PicaPipelineAccess::Bridge(renderer).Available());
    EXPECT_TRUE(PicaPipelineAccess::Bridge(renderer).OwnedDrawsEnabled());
    EXPECT_EQ(PicaPipelineAccess::Bridge(renderer).OwnedPipelineCount(), 0u);
    EXPECT_EQ(PicaPipelineAccess::Records(renderer), 0u);
    {
        ProgramFixture program(renderer);
        AddNriForm(renderer, program);
        DrawFixture draw;
        const auto* record = Acquire(renderer, draw.view, program.program);
        EXPECT_TRUE(PicaPipelineAccess::Bridge(renderer).OwnedPipelineReady(record->id));
        EXPECT_EQ(record->pipeline, VK_NULL_HANDLE);
    }
    const std::string stopped = Shutdown(renderer);
    // One draw was acquired above, so exactly one creation and one attempt are reported.
    EXPECT_THAT(stopped, HasSubstr("CORVANE_NRI_PIPELINE_CACHE {\"created\":1,\"creation_attempts\":1,"));
    const std::string stored = "CORVANE_NRI_PIPELINE_CACHE_STORE result=stored bytes=";
    ASSERT_THAT(stopped, HasSubstr(stored));
    // Cuts out the byte count, from the end of the marker to the end of its line. It is kept as
    // text because it goes straight into the message expected next time.
    const std::size_t at = stopped.find(stored) + stored.size();
    const std::string bytes = stopped.substr(at, stopped.find('\n', at) - at);
    EXPECT_TRUE(std::filesystem::exists(cache_.Path() / "nri_pipeline_cache.bin"));
    EXPECT_FALSE(PicaPipelineAccess::Bridge(renderer).Available());
    ExpectNoValidationMessages(renderer);

    TakeLog();
    // The same renderer object starts a second time. It must accept as many bytes as the shutdown
    // stored, which shows that the file was read back whole.
    Init(renderer);
    EXPECT_THAT(TakeLog(), HasSubstr("NRI PICA pipeline cache: initialized=true, accepted " + bytes + " bytes"));
    Shutdown(renderer);
    ExpectNoValidationMessages(renderer);
}

// A cache folder that cannot be made: each pipeline cache says so once on standard error, naming its file.
TEST_F(GfxVulkanPicaBridgeStartTest, APipelineCacheThatCannotBeStoredIsSaidWithItsFile) {
    // A plain file stands where a folder is needed, so making anything below it fails with "Not a
    // directory", whatever the user's rights are.
    const std::filesystem::path blocker = cache_.Path() / "not_a_folder";
    std::ofstream(blocker) << "x";
    const std::filesystem::path folder = blocker / "cache";
    // Overrides the fixture's folder for this test and must be set before Init.
    ScopedEnv unwritable{"CORVANE_RENDERER_CACHE_DIR", folder.c_str()};
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    ASSERT_TRUE(PicaPipelineAccess::Bridge(renderer).Available());
    {
        ProgramFixture program(renderer);
        AddNriForm(renderer, program);
        DrawFixture draw;
        // Makes a pipeline first, so that the shutdown has cache contents to store and reaches the
        // failing write.
        ASSERT_NE(Acquire(renderer, draw.view, program.program), nullptr);
    }
    const std::string stopped = Shutdown(renderer);
    for (const char* line : {"NRI PICA pipeline cache: ", "TAVRO Vulkan pipeline cache: "}) {
        // The message prefix decides the file: the NRI line belongs to nri_pipeline_cache.bin and
        // the other to pipeline_cache.bin, both below the folder that could not be made.
        const std::string file = (folder / (std::string(line).starts_with("NRI") ? "nri_pipeline_cache.bin"
                                                                                  : "pipeline_cache.bin"))
                                     .string();
        const std::string said = std::string(line) + "could not make the folder " + folder.string() +
                                 " for cache file " + file + ": Not a directory\n";
        std::size_t count = 0;
        // Counted instead of just searched for, because a repeated message would also be wrong.
        for (std::size_t at = stopped.find(said); at != std::string::npos; at = stopped.find(said, at + 1)) ++count;
        EXPECT_EQ(count, 1u) << said << "in:\n" << stopped;
    }
    TakeLog();
    ExpectNoValidationMessages(renderer);
}

TEST_F(GfxVulkanPicaBridgeStartTest, WithoutTheBridgeEveryDrawGetsAPlainPipeline) {
    // Has to be set before Init, which starts the bridge and logs the reason if it does not run.
    ScopedEnv disabled("TAVRO_GRAPHICS_NRI_PICA_PIPELINES", "0");
    GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    const std::string log = TakeLog();
    EXPECT_THAT(log, HasSubstr("TAVRO Vulkan NRI PICA pipeline bridge unavailable: disabled by environment"));
    EXPECT_THAT(log, Not(HasSubstr("NRI PICA pipeline cache: initialized=")));
    {
        ProgramFixture program(renderer);
        // The program does have a render-interface form, so the plain pipeline below comes from
        // the bridge being off and not from a missing form.
        AddNriForm(renderer, program);
        DrawFixture draw;
        const auto* record = Acquire(renderer, draw.view, program.program);
        EXPECT_FALSE(record->nri_owned);
        EXPECT_NE(record->pipeline, VK_NULL_HANDLE);
        // Bridge start-up failing on a context that never started leaves the same: its reason, plain draws.
        ScopedEnv enabled("TAVRO_GRAPHICS_NRI_PICA_PIPELINES", nullptr);
        Tavro::NriInteropContext unstarted;
        PicaPipelineAccess::StartBridgeOver(renderer, unstarted);
        EXPECT_THAT(TakeLog(), HasSubstr("TAVRO Vulkan NRI PICA pipeline bridge unavailable: " +
                                         unstarted.UnavailableReason()));
        EXPECT_FALSE(PicaPipelineAccess::Bridge(renderer).OwnedDrawsEnabled());
        // A new identity, because the first draw already has its plain pipeline and would show
        // nothing about the failed start.
        draw.view.cull_mode = 1;
        const auto* other = Acquire(renderer, draw.view, program.program, false, false, Acquisition::Asynchronous);
        EXPECT_FALSE(other->nri_owned);
        // Even an asynchronous call returns with a pipeline here, since there is no bridge to hand
        // the work to.
        EXPECT_NE(other->pipeline, VK_NULL_HANDLE);
    }
    const std::string stopped = Shutdown(renderer);
    // The cache report is still written with zero creations, but without a running bridge nothing
    // is stored.
    EXPECT_THAT(stopped, HasSubstr("CORVANE_NRI_PIPELINE_CACHE {\"created\":0,"));
    EXPECT_THAT(stopped, Not(HasSubstr("CORVANE_NRI_PIPELINE_CACHE_STORE")));
    ExpectNoValidationMessages(renderer);
}

}  // namespace
}  // namespace Fast

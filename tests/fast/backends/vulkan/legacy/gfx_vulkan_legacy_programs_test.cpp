/*
 * Runs the program and pipeline caches against a live renderer supplied by the fixture. Creating a
 * program compiles its modules, stores it under its two ids and makes it current; asking for a
 * pipeline then combines that program with the renderer's current depth, cull and blend state and
 * returns a cached or new handle. The tests count cache entries through the access class to show
 * when a pipeline is shared, when a new one is made and when a failure leaves nothing behind.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>

#include "backend_window_fixture.h"
#include "compat_shader_ids.h"
#include "compat_shader_sweep.h"
#include "gfx_vulkan_legacy_test_access.h"

namespace vulkan_backend_test {
namespace {

using namespace compat_test;
using namespace Fast::CombinerOption;
using LegacyAccess = Fast::GfxRenderingAPIVulkanLegacyTestAccess;

// The interface hands out an opaque pointer that is really the address of the program record, so
// the cast gives access to its modules and input count.
const Fast::VulkanShaderProgram& Program(Fast::ShaderProgram* handle) {
    return *reinterpret_cast<const Fast::VulkanShaderProgram*>(handle);
}

using LegacyProgramTest = BackendRendererTest;

TEST_F(LegacyProgramTest, SweepProgramsGetPipelinesAndClearingLeavesNothing) {
    std::set<VkPipeline> pipelines;
    int drawable = 0;
    for (const SweepCase& c : FeatureSweep()) {
        SCOPED_TRACE(c.label);
        Fast::ShaderProgram* handle = renderer_->CreateAndLoadNewShader(c.id0, c.id1);
        ASSERT_NE(handle, nullptr);
        const Fast::VulkanShaderProgram& program = Program(handle);
        EXPECT_NE(program.vertexModule, VK_NULL_HANDLE);
        EXPECT_NE(program.fragmentModule, VK_NULL_HANDLE);
        EXPECT_EQ(renderer_->LookupShader(c.id0, c.id1), handle);
        EXPECT_EQ(LegacyAccess::Current(*renderer_), &program);
        // A program with too many inputs still compiles and can be looked up; the limit applies
        // when its pipeline is requested. It is skipped here so that it does not count as
        // drawable.
        if (program.inputCount >= 5) {
            EXPECT_THROW(renderer_->GetOrCreatePipeline(program), std::runtime_error);
            continue;
        }
        const VkPipeline pipeline = renderer_->GetOrCreatePipeline(program);
        EXPECT_NE(pipeline, VK_NULL_HANDLE);
        // A second request with unchanged state must return the same handle from the cache.
        EXPECT_EQ(renderer_->GetOrCreatePipeline(program), pipeline);
        pipelines.insert(pipeline);
        ++drawable;
    }
    // The set drops duplicates, so equal sizes prove that no two drawable programs share a
    // pipeline. The next check shows that the failed requests added no entry.
    EXPECT_EQ(pipelines.size(), static_cast<std::size_t>(drawable));
    EXPECT_EQ(LegacyAccess::Pipelines(*renderer_).size(), pipelines.size());

    renderer_->ClearShaderCache();
    EXPECT_TRUE(LegacyAccess::Pipelines(*renderer_).empty());
    EXPECT_EQ(LegacyAccess::ProgramCount(*renderer_), 0u);
    // The current program must be reset along with the cache, or it would point at a record that
    // is no longer held.
    EXPECT_EQ(LegacyAccess::Current(*renderer_), nullptr);
    const SweepCase first = FeatureSweep().front();
    EXPECT_EQ(renderer_->LookupShader(first.id0, first.id1), nullptr);
}

// The interface overlay's textured and solid programs, plain and saturated.
TEST_F(LegacyProgramTest, InterfaceOverlayProgramsStayWithinFourInputs) {
    for (const std::uint64_t id0 : {0x01080108ull, 0x10001000ull}) {
        for (const std::uint64_t id1 : {0x1ull, 0x1ull | 0x1FFFC0000ull}) {
            const auto& program = Program(renderer_->CreateAndLoadNewShader(id0, id1));
            EXPECT_EQ(program.inputCount, 1);
            EXPECT_NE(renderer_->GetOrCreatePipeline(program), VK_NULL_HANDLE);
        }
    }
    // Two values of each id give four programs, and under one draw state that makes one pipeline
    // apiece.
    EXPECT_EQ(LegacyAccess::Pipelines(*renderer_).size(), 4u);
}

TEST_F(LegacyProgramTest, KeysSeparateIdsAndDrawStateAndShutdownReleasesLivePipelines) {
    const std::uint64_t id0 = Combiner(Mix(1, 8, 9), {});
    const std::uint64_t id1 = Options(kFog, 0);
    const auto& first = Program(renderer_->CreateAndLoadNewShader(id0, id1));
    // Mask bits change the ids but not the text.
    const auto& twin = Program(renderer_->CreateAndLoadNewShader(id0, id1 | kTexture0Mask));
    const VkPipeline plain = renderer_->GetOrCreatePipeline(first);
    // The pipeline is keyed by the ids and not by the shader text, so twins with equal text still
    // get separate pipelines.
    EXPECT_NE(renderer_->GetOrCreatePipeline(twin), plain);

    LegacyAccess::SetDepth(*renderer_, false, true, false);
    const VkPipeline masked = renderer_->GetOrCreatePipeline(first);
    EXPECT_NE(masked, plain);
    LegacyAccess::SetDepth(*renderer_, true, true, true);
    LegacyAccess::SetCull(*renderer_, Fast::Renderer3ds::NativeCullMode{1});
    LegacyAccess::SetBlend(*renderer_, {1, 7, 0, 20, 6, 1, 0, {}});
    EXPECT_NE(renderer_->GetOrCreatePipeline(first), masked);
    // Returning to the earlier state must find the earlier pipeline again. The total of four is
    // plain, the twin's, masked and the one with all three states changed.
    LegacyAccess::SetDepth(*renderer_, false, true, false);
    LegacyAccess::SetCull(*renderer_, Fast::Renderer3ds::NativeCullMode{0});
    LegacyAccess::SetBlend(*renderer_, {});
    EXPECT_EQ(renderer_->GetOrCreatePipeline(first), masked);
    EXPECT_EQ(LegacyAccess::Pipelines(*renderer_).size(), 4u);

    // Remade in place: the same record, fresh modules, nothing of the old ones left.
    Fast::ShaderProgram* again = renderer_->CreateAndLoadNewShader(id0, id1);
    // The address must stay the same because references such as first are still in use after the
    // program is made again. The cache is not cleared afterwards, so what is live is left for
    // shutdown to release.
    EXPECT_EQ(&Program(again), &first);
    EXPECT_NE(first.vertexModule, VK_NULL_HANDLE);
}

TEST_F(LegacyProgramTest, FiveInputsKeepTheirEntryAndPostMultiplyWithoutInputOneCompiles) {
    const auto& five = Program(renderer_->CreateAndLoadNewShader(Combiner(Single(5), {}), Options(kAlpha, 0)));
    try {
        renderer_->GetOrCreatePipeline(five);
        ADD_FAILURE() << "five inputs made a pipeline";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "TAVRO Vulkan shader exceeds supported vertex input count");
    }
    // The limit is checked before anything is stored, so the failed request leaves no empty entry
    // that a later call could return.
    EXPECT_TRUE(LegacyAccess::Pipelines(*renderer_).empty());

    // The post-multiply without input 1 (a combiner that never names it) once wrote a text naming the
    // missing input; it compiles now, and no generated text is left that fails.
    const std::uint64_t id0 = Combiner(Single(8), {});
    const std::uint64_t id1 = Options(0, -4);
    const Fast::VulkanShaderProgram& postMultiply = Program(renderer_->CreateAndLoadNewShader(id0, id1));
    EXPECT_NE(postMultiply.vertexModule, VK_NULL_HANDLE);
    EXPECT_NE(postMultiply.fragmentModule, VK_NULL_HANDLE);
    // Creating another program moves the current pointer to it, away from the five-input one.
    EXPECT_EQ(LegacyAccess::Current(*renderer_), &postMultiply);
    EXPECT_EQ(renderer_->LookupShader(id0, id1), reinterpret_cast<Fast::ShaderProgram*>(
                                                     const_cast<Fast::VulkanShaderProgram*>(&postMultiply)));

    std::uint8_t inputs = 0;
    // The second flag starts as true so that the call has to clear it. The record of five is read
    // after another program was added, which shows that its address stayed valid and its real
    // count of 5 was kept.
    bool textures[2] = {false, true};
    renderer_->ShaderGetInfo(reinterpret_cast<Fast::ShaderProgram*>(const_cast<Fast::VulkanShaderProgram*>(&five)),
                             &inputs, textures);
    EXPECT_EQ(inputs, 5);
    EXPECT_FALSE(textures[0]);
    EXPECT_FALSE(textures[1]);
}

}  // namespace
}  // namespace vulkan_backend_test

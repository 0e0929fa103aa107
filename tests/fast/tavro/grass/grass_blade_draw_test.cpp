// Hand-made blade instances drawn with the blade programs and the pass's descriptor layout, vertex
// binding and push block into a 128 x 128 target, against a python3 model of the blade point and
// projection.

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fast/scene_view/scene_view_runtime.h"
#include "fast/tavro/grass/grass_blade_shaders.h"
#include "fast/tavro/grass/interactive_grass_pass_impl.h"
#include "grass_python_reference.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/plain_graphics_pipeline.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using namespace Fast::Tavro;

constexpr std::uint32_t kSize = 128;
constexpr std::uint32_t kSegments = 3;
// Vertex count of one blade: each of the 3 segments contributes a pair, and a single tip vertex
// closes it, so 2 * 3 + 1 = 7, numbered 0 to 6. A grouped draw's second child starts at vertex 7.
constexpr std::uint32_t kPerBlade = 2 * kSegments + 1;
// The environment record is 1680 bytes, held here as 420 floats.
constexpr std::size_t kRecordFloats = 1680 / 4;

// Offsets of the environment record's fields in floats.
enum Field : std::size_t {
    // These are float indices, not byte offsets: kDistanceLod at 348 lies at byte 1392. Each one
    // names the first float of a vector and Environment() adds the component, so the highest index
    // written is below kRecordFloats.
    kWindDetail = 268,
    kCameraPosition = 272,
    kAppearanceRoot = 276,
    kAppearanceTip = 280,
    kTextureBrightness = 288,
    kBladeShape = 340,
    kTuftLod = 344,
    kDistanceLod = 348,
};

// One blade in the order the test tables write it. This order is neither that of the instance
// record, which Words() produces, nor free to change alone: the brace initialisers in the tests
// depend on it.
struct Blade {
    float x, y, z, height, halfWidth, phase, bendX, bendZ, axisX, axisZ, seed;

    // Packs the blade into the 17-word record the vertex attributes in CreatePipeline read. Bend
    // comes before half width and phase here, unlike in the struct. The 14 floats fill words 0 to
    // 13, with the seed in word 13 at byte 52. Words 14 to 16 stay zero and feed the two integer
    // attributes. The same words serve as instance data and as entries of the root storage buffer.
    std::array<std::uint32_t, 17> Words() const {
        const float f[14] = {x, y, z, height, bendX, bendZ, halfWidth, phase, axisX, axisZ, 0, 1, 0, seed};
        std::array<std::uint32_t, 17> w{};
        std::memcpy(w.data(), f, sizeof f);
        return w;
    }
};

// Push block shared by both shader stages. flags[0] picks the projection path, 1 for the title's
// matrix and 0 for the renderer's own; flags[1] holds the segment count with the top bit marking a
// grouped draw. Draw fills flags[1] and flags[2] itself, so callers set the matrix and flags[0].
struct Push {
    float positionToClip[16];
    float jitter[4];
    float depthState[4];
    std::uint32_t flags[4];
};
// Four blocks of 64 + 16 + 16 + 16 bytes. The pipeline layout's range uses the same sizeof, so
// padding or a new member would move what the shaders read; 112 also stays within the 128 bytes
// Vulkan guarantees for push constants.
static_assert(sizeof(Push) == 112);

// Curvature and droop; no shape variation or twist, which go through a sine hash whose last digits
// the GPU's sine does not reproduce.
constexpr float kShape[4] = {0.3f, 0.2f, 0.0f, 0.0f};
// This value, kShape and the eye position go both into Environment() for the shader and into the
// argument list of the python model. Changing them here keeps the two sides equal; a literal on
// one side would make coverage differ.
constexpr float kMaxBend = 1.0f;
constexpr float kEyeX = 64.0f, kEyeZ = -1000.0f;

// Runs the model on the given blades and returns one string per target row, with '1' for covered,
// '0' for empty and '?' for a pixel that may go either way. The seed is not passed, so the model
// knows nothing of fading: hand it only the blades that are expected to appear.
std::vector<std::string> Reference(const std::vector<Blade>& blades) {
    std::ostringstream args;
    args << TAVRO_GRASS_BLADE_COVERAGE_REFERENCE << ' ' << kSegments;
    for (float v : kShape) args << ' ' << v;
    args << ' ' << kMaxBend << ' ' << kEyeX << ' ' << kEyeZ;
    for (const Blade& b : blades) {
        // Arguments are positional, ten per blade, in the struct's order rather than the record's.
        // The stream prints six significant digits by default, which the short values in these
        // tests fit.
        for (float v : {b.x, b.y, b.z, b.height, b.halfWidth, b.phase, b.bendX, b.bendZ, b.axisX, b.axisZ}) {
            args << ' ' << v;
        }
    }
    std::istringstream output(grass_test::RunReference(args.str()));
    std::vector<std::string> rows;
    for (std::string line; std::getline(output, line);) rows.push_back(line);
    return rows;
}

// Owns the Vulkan objects for one test. SetUp builds what does not depend on the blades, Draw adds
// buffers, a descriptor pool and the submission, and TearDown releases all of it. GoogleTest
// creates a new fixture per test, so no device state passes from one test to the next.
class GrassBladeDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        VkDevice device = context.Device();
        // The pass's set 0: the environment, the atlas, and the storage blocks of the vertex stage.
        std::array<VkDescriptorSetLayoutBinding, 9> bindings{};
        // Binding 1 is the one image; the other eight are storage buffers. The pool sizes and the
        // descriptor writes in Draw repeat this split and have to change with it. Only binding 0
        // is visible to the fragment stage.
        for (std::uint32_t b = 0; b < bindings.size(); ++b) {
            bindings[b].binding = b;
            bindings[b].descriptorCount = 1;
            bindings[b].descriptorType =
                b == 1 ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            bindings[b].stageFlags = b == 0 ? VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT
                                            : VK_SHADER_STAGE_VERTEX_BIT;
        }
        VkDescriptorSetLayoutCreateInfo setInfo{};
        setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        setInfo.bindingCount = static_cast<std::uint32_t>(bindings.size());
        setInfo.pBindings = bindings.data();
        ASSERT_EQ(vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &setLayout), VK_SUCCESS);
        // The stage flags must match those given to vkCmdPushConstants in Draw, because Vulkan
        // requires a push to name every stage of the ranges it overlaps.
        VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(Push)};
        VkPipelineLayoutCreateInfo layoutInfo{};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        layoutInfo.setLayoutCount = 1;
        layoutInfo.pSetLayouts = &setLayout;
        layoutInfo.pushConstantRangeCount = 1;
        layoutInfo.pPushConstantRanges = &range;
        ASSERT_EQ(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &pipelineLayout), VK_SUCCESS);

        // A one-texel, one-layer atlas: the blades here do not read it.
        atlas = context.CreateImage(1, 1, VK_FORMAT_R32G32B32A32_SFLOAT, VK_IMAGE_USAGE_SAMPLED_BIT);
        const float texel[4] = {0, 0, 0, 0};
        context.UploadSampledImage(atlas, texel, sizeof texel);
        VkImageViewCreateInfo viewInfo{};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = atlas.image;
        // An array view even though the image has a single layer: the view type has to match an
        // array sampler in the shader, and a plain 2D view would not.
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        viewInfo.format = VK_FORMAT_R32G32B32A32_SFLOAT;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        ASSERT_EQ(vkCreateImageView(device, &viewInfo, nullptr, &atlasView), VK_SUCCESS);
        VkSamplerCreateInfo samplerInfo{};
        samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        samplerInfo.addressModeU = samplerInfo.addressModeV = samplerInfo.addressModeW =
            VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        ASSERT_EQ(vkCreateSampler(device, &samplerInfo, nullptr, &sampler), VK_SUCCESS);

        target = context.CreateImage(kSize, kSize, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
        ASSERT_EQ(context.CreateColorRenderPass(VK_FORMAT_R8G8B8A8_UNORM, &renderPass), VK_SUCCESS);
        VkFramebufferCreateInfo fbInfo{};
        fbInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        fbInfo.renderPass = renderPass;
        fbInfo.attachmentCount = 1;
        fbInfo.pAttachments = &target.view;
        fbInfo.width = fbInfo.height = kSize;
        fbInfo.layers = 1;
        ASSERT_EQ(vkCreateFramebuffer(device, &fbInfo, nullptr, &framebuffer), VK_SUCCESS);
        // Comes last, since it needs both the pipeline layout and the render pass. A null viewport
        // gives the pipeline that the simpler Draw overload uses.
        pipeline = CreatePipeline(nullptr);
    }

    // Runs even when an assertion ended SetUp early. The raw handles start as VK_NULL_HANDLE,
    // which the vkDestroy calls accept and ignore.
    void TearDown() override {
        VkDevice device = context.Device();
        vkDestroyPipeline(device, pipeline, nullptr);
        for (VkPipeline p : extraPipelines) vkDestroyPipeline(device, p, nullptr);
        vkDestroyFramebuffer(device, framebuffer, nullptr);
        vkDestroyRenderPass(device, renderPass, nullptr);
        vkDestroySampler(device, sampler, nullptr);
        vkDestroyImageView(device, atlasView, nullptr);
        // Destroying the pool also frees the descriptor set allocated from it, so the set needs no
        // release of its own.
        vkDestroyDescriptorPool(device, pool, nullptr);
        vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
        vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
        for (tavro_test::VulkanTestBuffer& b : buffers) context.DestroyBuffer(b);
        context.DestroyImage(target);
        context.DestroyImage(atlas);
        // The device must outlive every destroy call above. Validation messages are checked after
        // this, so that those raised while tearing down also fail the test.
        context.Teardown();
        context.ExpectNoValidationMessages();
    }

    // Wraps SPIR-V words in a module; codeSize is in bytes, hence the factor 4. A failure is
    // recorded without stopping the test and yields a null handle. The caller destroys the module.
    VkShaderModule Module(const std::vector<std::uint32_t>& words) {
        VkShaderModuleCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        info.codeSize = words.size() * 4;
        info.pCode = words.data();
        VkShaderModule module = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateShaderModule(context.Device(), &info, nullptr, &module), VK_SUCCESS);
        return module;
    }

    // `viewport` null: the top-left one over the whole target.
    VkPipeline CreatePipeline(const VkViewport* viewport) {
        const std::string fragmentText = BuildGrassFragmentShader(false);
        // The define goes after the first line, not before it, because GLSL allows only comments
        // and white space ahead of a #version directive. `line` is the index of the second line's
        // first character.
        const std::size_t line = fragmentText.find('\n') + 1;
        const std::string canonical =
            fragmentText.substr(0, line) + "#define GRASS_AUXILIARY_OUTPUTS 0\n" + fragmentText.substr(line);
        VkShaderModule vertex = Module(tavro_test::CompileGlsl(BuildGrassVertexShader(), tavro_test::GlslStage::Vertex));
        VkShaderModule fragment = Module(tavro_test::CompileGlsl(canonical, tavro_test::GlslStage::Fragment));
        VkPipelineShaderStageCreateInfo stages[2] = {};
        stages[0].sType = stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = vertex;
        stages[0].pName = "main";
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = fragment;
        stages[1].pName = "main";
        // One instance-rate binding over the 17-word instance record.
        VkVertexInputBindingDescription binding{0, 68, VK_VERTEX_INPUT_RATE_INSTANCE};
        // Locations over the record of Words(): byte 0 position and height, 16 bend, half width
        // and phase, 32 axis, 40 the constants 0, 1, 0 and the seed, 56 and 60 the three trailing
        // zero words. The last one ends at 60 + 8 = 68, the stride. There is no per-vertex
        // binding: the vertex shader can tell a blade's vertices apart only by the vertex index.
        const VkVertexInputAttributeDescription attributes[6] = {
            {0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0},  {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16},
            {2, 0, VK_FORMAT_R32G32_SFLOAT, 32},       {3, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 40},
            {4, 0, VK_FORMAT_R32_UINT, 56},            {5, 0, VK_FORMAT_R32G32_UINT, 60}};
        VkPipelineVertexInputStateCreateInfo input{};
        input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        input.vertexBindingDescriptionCount = 1;
        input.pVertexBindingDescriptions = &binding;
        input.vertexAttributeDescriptionCount = 6;
        input.pVertexAttributeDescriptions = attributes;
        VkPipeline created = VK_NULL_HANDLE;
        EXPECT_EQ(tavro_test::CreatePlainGraphicsPipeline(context.Device(), stages, input, pipelineLayout, renderPass,
                                                          kSize, kSize, &created, viewport),
                  VK_SUCCESS);
        // Vulkan lets shader modules go once the pipeline exists. The returned pipeline belongs to
        // the caller, which keeps it in `pipeline` or `extraPipelines` for TearDown.
        vkDestroyShaderModule(context.Device(), vertex, nullptr);
        vkDestroyShaderModule(context.Device(), fragment, nullptr);
        return created;
    }

    // The pipeline drawing with the viewport the grass pass sets for its blades.
    VkPipeline PassViewportPipeline() {
        const VkViewport viewport = GrassBladeViewport(kSize, kSize);
        // Stored so that TearDown destroys it. Each call builds another pipeline, so a test that
        // draws several times should keep the handle.
        extraPipelines.push_back(CreatePipeline(&viewport));
        return extraPipelines.back();
    }

    // Creates a host-visible buffer that lives until TearDown. The reference points into a vector
    // and is invalidated by the next call that makes it grow, so callers copy the `.buffer` handle
    // at once.
    tavro_test::VulkanTestBuffer& Buffer(const void* data, std::size_t bytes, VkBufferUsageFlags usage) {
        // Vulkan forbids buffers of size zero, and an empty instance, root or group list would ask
        // for one. The 256-byte minimum covers that, and clearing the whole buffer makes the part
        // beyond the data read as zero.
        buffers.push_back(context.CreateHostBuffer(bytes < 256 ? 256 : bytes, usage));
        std::memset(buffers.back().mapped, 0, buffers.back().size);
        if (data != nullptr) std::memcpy(buffers.back().mapped, data, bytes);
        return buffers.back();
    }

    // Retention about 0.25 at the blades' distance, a fade of 1 below it and 0 above; no wind,
    // lighting, fog, toon, atlas or motion.
    static std::vector<float> Environment() {
        // Zero is the neutral value here: features not set below stay off, so only the blade's
        // shape, bend and fading affect the result.
        std::vector<float> e(kRecordFloats, 0.0f);
        e[kWindDetail + 2] = kMaxBend;
        // The eye is 1000 units in front of the blades' z = 0 plane. With x at most about 40 away
        // the distance changes by less than one unit, so the blades of a test share practically
        // the same retention.
        e[kCameraPosition + 0] = kEyeX;
        e[kCameraPosition + 1] = 64.0f;
        e[kCameraPosition + 2] = kEyeZ;
        for (int c = 0; c < 3; ++c) e[kAppearanceRoot + c] = e[kAppearanceTip + c] = 0.5f;
        e[kTextureBrightness + 0] = e[kTextureBrightness + 1] = 1.0f;
        for (int k = 0; k < 4; ++k) e[kBladeShape + k] = kShape[k];
        e[kTuftLod + 1] = 1000.0f;  // reference distance
        e[kTuftLod + 2] = 1.0f;
        e[kDistanceLod + 0] = 10000.0f;
        e[kDistanceLod + 1] = 0.5f;
        e[kDistanceLod + 2] = 0.25f;
        return e;
    }

    // Draws `instances` (non-grouped) and, when `groups` is not empty, one grouped draw of two
    // children per group over `roots`; returns the target's alpha per pixel, row 0 first.
    std::vector<std::string> Draw(const std::vector<Blade>& instances, const std::vector<Blade>& roots,
                                  const std::vector<std::array<std::uint32_t, 2>>& groups) {
        // World x and y straight onto the target; the PICA path negates clip z to 0.5.
        Push push{};
        // Column-major: clip x = x / 64 - 1, and likewise for y. For example x = 24 gives -0.625,
        // which the viewport maps to (-0.625 + 1) * 64 = pixel 24, so one world unit is one pixel
        // and row numbers grow with world y. World z has no effect, as its column is zero.
        push.positionToClip[0] = 1.0f / 64.0f;
        push.positionToClip[5] = 1.0f / 64.0f;
        push.positionToClip[12] = -1.0f;
        push.positionToClip[13] = -1.0f;
        push.positionToClip[14] = -0.5f;
        push.positionToClip[15] = 1.0f;
        push.flags[0] = 1;
        return Draw(instances, roots, groups, push, pipeline);
    }

    // The full form: packs the blades, uploads everything, records one render pass and reads the
    // target back. `push` is taken by value because its flags are completed here.
    std::vector<std::string> Draw(const std::vector<Blade>& instances, const std::vector<Blade>& roots,
                                  const std::vector<std::array<std::uint32_t, 2>>& groups, Push push,
                                  VkPipeline drawPipeline) {
        const std::vector<float> environment = Environment();
        std::vector<std::uint32_t> instanceWords, rootWords;
        for (const Blade& b : instances) {
            const auto w = b.Words();
            instanceWords.insert(instanceWords.end(), w.begin(), w.end());
        }
        for (const Blade& b : roots) {
            const auto w = b.Words();
            rootWords.insert(rootWords.end(), w.begin(), w.end());
        }
        // Two children of the blade numbering: (2k, 2k+1, 2k+2) and (2k+1, 2k+3, 2k+2) per segment.
        std::vector<std::uint32_t> indices;
        for (std::uint32_t child = 0; child < 2; ++child) {
            for (std::uint32_t k = 0; k < kSegments; ++k) {
                // First vertex of the segment's lower pair. Child 0 gives (0,1,2) (1,3,2) (2,3,4)
                // (3,5,4) (4,5,6); the last segment has no second triangle because it narrows to
                // tip vertex 6. Child 1 repeats this from 7 to 13.
                const std::uint32_t a = child * kPerBlade + 2 * k;
                indices.insert(indices.end(), {a, a + 1, a + 2});
                if (k + 1 < kSegments) indices.insert(indices.end(), {a + 1, a + 3, a + 2});
            }
        }
        // Half of the 30 indices, so 15 per blade. A plain draw uses just the first half, which is
        // child 0, while a grouped draw uses both.
        const std::uint32_t bladeIndices = static_cast<std::uint32_t>(indices.size() / 2);
        const VkBufferUsageFlags storage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
        VkBuffer envBuffer = Buffer(environment.data(), environment.size() * 4, storage).buffer;
        VkBuffer rootBuffer = Buffer(rootWords.data(), rootWords.size() * 4, storage).buffer;
        VkBuffer groupBuffer = Buffer(groups.data(), groups.size() * 8, storage).buffer;
        std::array<VkBuffer, 5> shadow{};
        // Bindings 4 to 8 are declared by the layout, so they get zero-filled buffers even though
        // the tests put no data in them.
        for (VkBuffer& b : shadow) b = Buffer(nullptr, 256, storage).buffer;
        // Stays bound for the grouped draw too, whose instance index then steps through these
        // records. With no instances it holds 256 zero bytes, enough for three 68-byte records and
        // so for at most three groups.
        VkBuffer instanceBuffer = Buffer(instanceWords.data(), instanceWords.size() * 4,
                                         VK_BUFFER_USAGE_VERTEX_BUFFER_BIT)
                                      .buffer;
        VkBuffer indexBuffer = Buffer(indices.data(), indices.size() * 4, VK_BUFFER_USAGE_INDEX_BUFFER_BIT).buffer;

        VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 8},
                                         {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}};
        VkDescriptorPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        poolInfo.maxSets = 1;
        poolInfo.poolSizeCount = 2;
        poolInfo.pPoolSizes = sizes;
        // A second draw of one test replaces the first one's pool; the first draw has completed.
        if (pool != VK_NULL_HANDLE) vkDestroyDescriptorPool(context.Device(), pool, nullptr);
        EXPECT_EQ(vkCreateDescriptorPool(context.Device(), &poolInfo, nullptr, &pool), VK_SUCCESS);
        VkDescriptorSetAllocateInfo allocInfo{};
        allocInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocInfo.descriptorPool = pool;
        allocInfo.descriptorSetCount = 1;
        allocInfo.pSetLayouts = &setLayout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        EXPECT_EQ(vkAllocateDescriptorSets(context.Device(), &allocInfo, &set), VK_SUCCESS);
        // Indexed by binding number. Slot 1 is null because that binding is the atlas, and the
        // loop below takes the image branch for it.
        const VkBuffer storageBuffers[9] = {envBuffer, VK_NULL_HANDLE, rootBuffer, groupBuffer, shadow[0],
                                            shadow[1], shadow[2],     shadow[3],  shadow[4]};
        std::array<VkDescriptorBufferInfo, 9> bufferInfos{};
        std::array<VkWriteDescriptorSet, 9> writes{};
        VkDescriptorImageInfo imageInfo{sampler, atlasView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        for (std::uint32_t b = 0; b < 9; ++b) {
            writes[b].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[b].dstSet = set;
            writes[b].dstBinding = b;
            writes[b].descriptorCount = 1;
            if (b == 1) {
                writes[b].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
                writes[b].pImageInfo = &imageInfo;
            } else {
                bufferInfos[b] = {storageBuffers[b], 0, VK_WHOLE_SIZE};
                writes[b].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
                // The write keeps a pointer into `bufferInfos`, which is a fixed array that stays
                // in place until vkUpdateDescriptorSets has read it.
                writes[b].pBufferInfo = &bufferInfos[b];
            }
        }
        vkUpdateDescriptorSets(context.Device(), 9, writes.data(), 0, nullptr);

        push.flags[1] = kSegments;
        push.flags[2] = 1;
        context.Submit([&](VkCommandBuffer cb) {
            tavro_test::BeginPlainRenderPass(cb, renderPass, framebuffer, kSize, kSize);
            vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, drawPipeline);
            vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout, 0, 1, &set, 0, nullptr);
            const VkDeviceSize zero = 0;
            vkCmdBindVertexBuffers(cb, 0, 1, &instanceBuffer, &zero);
            vkCmdBindIndexBuffer(cb, indexBuffer, 0, VK_INDEX_TYPE_UINT32);
            vkCmdPushConstants(cb, pipelineLayout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                               sizeof push, &push);
            // Either list may be empty, and its draw is then left out. When both are present they
            // go into the same render pass and their coverage adds up.
            if (!instances.empty()) {
                vkCmdDrawIndexed(cb, bladeIndices, static_cast<std::uint32_t>(instances.size()), 0, 0, 0);
            }
            if (!groups.empty()) {
                // A copy with the top bit of the segment word set: 3 becomes 0x80000003. One
                // instance is now a group, and the doubled index count draws its two children.
                Push grouped = push;
                grouped.flags[1] = kSegments | 0x80000000u;
                vkCmdPushConstants(cb, pipelineLayout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                   sizeof grouped, &grouped);
                vkCmdDrawIndexed(cb, 2 * bladeIndices, static_cast<std::uint32_t>(groups.size()), 0, 0, 0);
            }
            vkCmdEndRenderPass(cb);
        });
        const std::vector<std::uint8_t> texels = context.ReadImage(target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        std::vector<std::string> rows(kSize, std::string(kSize, '0'));
        for (std::uint32_t y = 0; y < kSize; ++y) {
            for (std::uint32_t x = 0; x < kSize; ++x) {
                // Coverage is read from alpha alone, the fourth byte of each texel. Any non-zero
                // value counts, so this relies on the cleared background having alpha 0.
                if (texels[4 * (y * kSize + x) + 3] != 0) rows[y][x] = '1';
            }
        }
        return rows;
    }

    // Compares pixel by pixel with the model. Every mismatch is counted, but only the first eight
    // are printed, as the increment sits last in the condition and runs only for real mismatches.
    static void ExpectCoverage(const std::vector<std::string>& drawn, const std::vector<std::string>& expected) {
        // Guards the indexing below when the model gave no output or the wrong number of rows. It
        // returns from this helper only, not from the calling test.
        ASSERT_EQ(expected.size(), kSize);
        int wrong = 0, covered = 0;
        for (std::uint32_t y = 0; y < kSize; ++y) {
            for (std::uint32_t x = 0; x < kSize; ++x) {
                const char e = expected[y][x];
                covered += e == '1' ? 1 : 0;
                if (e != '?' && e != drawn[y][x] && ++wrong <= 8) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") drawn " << drawn[y][x] << " expected " << e;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        // Counts pixels the model expects, so an almost empty reference cannot pass by agreeing
        // with an empty picture.
        EXPECT_GT(covered, 100);
    }

    // The lambda is called on the spot to set an option within a member initialiser, so
    // synchronization validation is on before SetUp asks for the device.
    tavro_test::VulkanTestContext context{[] {
        tavro_test::VulkanTestOptions options;
        options.synchronization_validation = true;
        return options;
    }()};
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkImageView atlasView = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    std::vector<VkPipeline> extraPipelines;
    tavro_test::VulkanTestImage atlas{}, target{};
    std::vector<tavro_test::VulkanTestBuffer> buffers;
};

// Seeds below the retention of about 0.25 are drawn whole, the one above it not at all.
TEST_F(GrassBladeDrawTest, BladesCoverTheModelledPixelsAndFadedOnesNothing) {
    // Both seeds, 0.1 and 0.05, are below 0.25. The second blade has a slanted unit axis and bends
    // in both directions, so x and z terms are exercised together.
    const std::vector<Blade> drawn = {{24, 16, 0, 60, 6, 0.7f, 0.2f, 0, 1, 0, 0.1f},
                                      {80, 30, 0, 50, 5, 2.3f, -0.3f, 0.4f, 0.6f, 0.8f, 0.05f}};
    const Blade faded{56, 70, 0, 40, 6, 1.1f, 0, 0, 1, 0, 0.9f};
    std::vector<Blade> all = drawn;
    // Seed 0.9 is above the retention. The blade is drawn but left out of the reference, so pixels
    // it produced where the model has '0' would count as wrong.
    all.push_back(faded);
    ExpectCoverage(Draw(all, {}, {}), Reference(drawn));
}

// A group of one root draws its first child; the second child lies beyond the count.
TEST_F(GrassBladeDrawTest, AGroupedChildBeyondItsCountDrawsNothing) {
    const Blade first{40, 20, 0, 55, 6, 0.4f, 0.1f, 0, 1, 0, 0.1f};
    // Really present as root 1, 60 units to the right of the first, so a draw that ignored the
    // count would show a second blade there.
    const Blade beyond{100, 20, 0, 55, 6, 0.4f, 0.1f, 0, 1, 0, 0.1f};
    // The pair {0, 1} is the group's first root and its count. Child 0 is below the count and
    // appears; child 1 is not.
    ExpectCoverage(Draw({}, {first, beyond}, {{0, 1}}), Reference({first}));
}

using Matrix = std::array<float, 16>;  // column-major

// The title's camera for the top screen, built as the title builds it: a look-at view and a frustum
// projection whose clip x comes from view y and clip y from view x (the screen shows the stored
// framebuffer a quarter turn), with depth from 0 at the near plane to -1 at the far one.
Matrix TitleWorldToClip(const std::array<float, 6>& frustum, const std::array<float, 3>& eye,
                        const std::array<float, 3>& target) {
    const auto [l, r, b, t, n, f] = frustum;
    const auto unit = [](std::array<float, 3> v) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<float, 3>{v[0] / length, v[1] / length, v[2] / length};
    };
    const auto cross = [](const std::array<float, 3>& a, const std::array<float, 3>& c) {
        return std::array<float, 3>{a[1] * c[2] - a[2] * c[1], a[2] * c[0] - a[0] * c[2], a[0] * c[1] - a[1] * c[0]};
    };
    // The camera looks along -back. The eye must differ from the target and must not look straight
    // up or down, otherwise a zero length is divided by. `top` needs no normalising, being the
    // cross product of two perpendicular unit vectors.
    const std::array<float, 3> back = unit({eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]});
    const std::array<float, 3> side = unit(cross({0, 1, 0}, back));
    const std::array<float, 3> top = cross(back, side);
    float view[4][4] = {};
    const std::array<float, 3>* axes[3] = {&side, &top, &back};
    for (int row = 0; row < 3; ++row) {
        const std::array<float, 3>& axis = *axes[row];
        for (int k = 0; k < 3; ++k) view[row][k] = axis[k];
        // The translation puts the eye at the view origin. For the eye and target used below, side
        // comes out as (-1, 0, 0), so growing world x means falling view x.
        view[row][3] = -(axis[0] * eye[0] + axis[1] * eye[1] + axis[2] * eye[2]);
    }
    view[3][3] = 1.0f;
    // Rows are clip x, y, z, w, and w = -view z. At view z = -n the third row gives 0; at -f it
    // gives (-f * f + f * n) / (f - n) = -f, which divided by w = f is -1.
    const float projection[4][4] = {{0, 2 * n / (t - b), (t + b) / (t - b), 0},
                                    {2 * n / (r - l), 0, (r + l) / (r - l), 0},
                                    {0, 0, f / (f - n), f * n / (f - n)},
                                    {0, 0, -1, 0}};
    Matrix m{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += projection[row][k] * view[k][column];
            // Projection times view, stored column by column as the push block expects: row 1 of
            // column 3 goes to index 13.
            m[4 * column + row] = sum;
        }
    }
    return m;
}

// One world placement drawn twice: through the renderer's own camera, as the scene view runtime
// builds it from the title's frustum and look-at, and through the title's own projection of that
// camera, through the viewport the grass pass sets for its blades. Both must cover the same pixels, not
// a mirrored or turned copy of them.
TEST_F(GrassBladeDrawTest, TheOwnAndTheTitleProjectionLandOnTheSamePixels) {
    // An off-centre frustum, so that a mirror in either axis moves the picture.
    const std::array<float, 6> frustum{-0.055f, 0.05f, -0.04f, 0.045f, 1.0f, 4000.0f};
    const std::array<float, 3> eye{kEyeX, 64.0f, kEyeZ};
    const std::array<float, 3> target{kEyeX, 40.0f, 0.0f};
    SceneViewRuntime& runtime = SceneViewRuntime::Instance();
    // The runtime is a process-wide singleton. Resetting before and after keeps other tests'
    // cameras out and leaves none behind, and the second reset precedes the assertion so that a
    // failure cannot skip it.
    runtime.Reset();
    runtime.PublishPerspectiveCamera(1, 2, frustum[0], frustum[1], frustum[2], frustum[3], frustum[4], frustum[5],
                                     eye, target);
    const auto camera = runtime.LatestPerspective();
    runtime.Reset();
    ASSERT_TRUE(camera && camera->has_camera);

    // At a distance of about 1000 the frustum shows roughly x from 14 to 119 and y from 0 to 85,
    // so all three blades stand inside the picture. Their seeds are below the retention.
    const std::vector<Blade> blades = {{30, 16, 0, 60, 5, 0.7f, 0.3f, 0, 1, 0, 0.1f},
                                       {70, 30, 0, 35, 4, 2.3f, -0.2f, 0.4f, 0.6f, 0.8f, 0.05f},
                                       {95, 10, 0, 20, 6, 1.1f, 0, 0, 1, 0, 0.1f}};
    Push own{};
    std::memcpy(own.positionToClip, camera->world_to_clip.data(), sizeof own.positionToClip);
    own.flags[0] = 0;
    Push title{};
    const Matrix guest = TitleWorldToClip(frustum, eye, target);
    std::memcpy(title.positionToClip, guest.data(), sizeof title.positionToClip);
    title.flags[0] = 1;

    // Both draws share this pipeline, so a difference can come only from the matrix and flags[0].
    const VkPipeline passViewport = PassViewportPipeline();
    const std::vector<std::string> viaOwn = Draw(blades, {}, {}, own, passViewport);
    const std::vector<std::string> viaTitle = Draw(blades, {}, {}, title, passViewport);
    int covered = 0, differing = 0, mirroredMatch = 0;
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            covered += viaTitle[y][x] == '1' ? 1 : 0;
            // Counts disagreement in both directions, pixels covered by one draw and missing from
            // the other. With 1000 covered pixels the limit of covered / 50 allows 20.
            differing += viaOwn[y][x] != viaTitle[y][x] ? 1 : 0;
            // Looks at the title's picture against its own top-to-bottom mirror, pairing row y
            // with row 127 - y.
            mirroredMatch += viaTitle[y][x] == '1' && viaTitle[kSize - 1 - y][x] == '1' ? 1 : 0;
        }
    }
    // Stops the test on a nearly empty picture, where the two draws would agree without showing
    // anything.
    ASSERT_GT(covered, 100);
    // The blades do not cover their own mirror image, so a mirrored draw cannot pass below.
    EXPECT_LT(mirroredMatch, covered / 4);
    // Only rounding on the blades' edges may differ between the two matrices.
    EXPECT_LE(differing, covered / 50) << "of " << covered << " covered pixels";
}

}  // namespace

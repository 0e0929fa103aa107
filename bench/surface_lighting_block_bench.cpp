// Time per per-pixel lit draw on the software device, validation off, for the two ways a program can
// read the 2,992-byte surface lighting block: as the read-only storage buffer the programs declare, and
// as the uniform block they declared before. The program is the surface lighting library with a
// directional shadow receiver block beside it (the case the uniform form ran in); every draw copies
// its block into a host buffer, writes and binds its own set and draws one triangle over a 64 x 64
// target, as the native draw path does. A frame of 64 draws is recorded, submitted and waited for.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/tavro/shaders/variants/pica_surface_lighting_library.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_uniforms.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/plain_graphics_pipeline.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

namespace R = Fast::Renderer3ds;

// One number sizes the descriptor pool, the host buffer and the draw loop, and it scales the
// per_draw counter, so changing it here keeps them in step.
constexpr std::uint32_t kDraws = 64;
constexpr std::uint32_t kSize = 64;
// The receiver's 48 bytes start at 0 and the lighting block at 256, ending at 256 + 2,992 = 3,248,
// which leaves room in 4,096. Vulkan never requires a buffer offset alignment above 256, so both
// offsets are valid on any device. A lighting block larger than 3,840 bytes would run into the
// next draw's slot.
constexpr VkDeviceSize kSlot = 4096;  // one draw's two blocks, each at a 256-byte multiple
// Must match the library's declaration text character for character, since Fragment looks it up
// with a plain string search.
constexpr std::string_view kStorageDeclaration = "readonly buffer PicaSurfaceLighting {";
constexpr std::string_view kUniformDeclaration = "uniform PicaSurfaceLighting {";

// Needs no vertex buffer: indices 0, 1 and 2 give corners (0,0), (2,0) and (0,2), so positions
// (-1,-1), (3,-1) and (-1,3). That one triangle covers the whole target, so every pixel runs the
// lit fragment program.
constexpr std::string_view kVertex = R"(#version 450
layout(location=0) out vec3 pica_view;
layout(location=1) out vec2 pica_texcoord0;
layout(location=9) out vec3 pica_surface_normal;
layout(location=10) out vec4 pica_surface_tint;
void main() {
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    pica_view = vec3(corner - 0.5, -1.0);
    pica_texcoord0 = corner;
    pica_surface_normal = normalize(vec3(corner - 0.5, 1.0));
    pica_surface_tint = vec4(1.0);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Builds both variants from the same library text, so the two programs differ only in how the
// lighting block is declared. The pieces are joined in an order GLSL accepts: the helper functions
// and the receiver block come before the code that uses them.
std::string Fragment(bool storage) {
    std::string declarations(R::PicaSurfaceLightingDeclarations());
    if (!storage) {
        // Throwing when the text is missing stops the uniform run from quietly measuring the
        // storage form under the wrong label.
        const std::size_t at = declarations.find(kStorageDeclaration);
        if (at == std::string::npos) throw std::runtime_error("surface lighting block declaration not found");
        declarations.replace(at, kStorageDeclaration.size(), kUniformDeclaration);
    }
    // The receiver is three vec4 in std140, 48 bytes, the size of the twelve floats Frame copies.
    // The point shadow function returns a constant, so it adds no shadow lookup to the measured
    // cost. The library body works on rounded_primary_color, which is set before it and written
    // out after it.
    return "#version 450\n"
           "layout(location=0) in vec3 pica_view;\n"
           "layout(location=1) in vec2 pica_texcoord0;\n"
           "layout(location=0) out vec4 pica_color;\n"
           "layout(set=0,binding=12,std140) uniform PicaVirtualShadowReceiver { vec4 strength[3]; } receiver;\n"
           "vec3 byteround3(vec3 v) { return round(v * 255.0) / 255.0; }\n" +
           declarations +
           "vec3 pica_surface_shadow(int slot) { return vec3(1.0 - receiver.strength[slot].x); }\n"
           "float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) { return 1.0; }\n"
           "void main() {\n    vec4 rounded_primary_color = vec4(0.5, 0.4, 0.3, 1.0);\n" +
           std::string(R::PicaSurfaceLightingBody()) + "    pica_color = rounded_primary_color;\n}\n";
}

// The block the draws share, with its three lights, the environment and eight scene points on.
R::PicaSurfaceLightingUniforms Block() {
    // The braces zero every field first, so whatever is not assigned below reaches the shader as
    // zero rather than as leftover memory.
    R::PicaSurfaceLightingUniforms block{};
    block.material_diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
    block.material_ambient = {0.2f, 0.2f, 0.2f, 1.0f};
    // The 8 agrees with the number of scene points filled below; change the two together.
    block.control = {1, 1, 8, 0};
    // Ones on the diagonal over zeroed rows make an identity, so directions keep their values
    // through this matrix.
    for (std::size_t row = 0; row < 3; ++row) block.view_to_world_linear[row][row] = 1.0f;
    for (auto& light : block.lights) {
        light.direction_enabled = {0.0f, 0.7f, 0.7f, 1.0f};
        light.diffuse = {0.6f, 0.6f, 0.5f, 0.0f};
    }
    block.environment_parameters = {1.0f, 1.0f, 0.0f, 1.0f};
    // The points stand at x = 0 to 7 with the same y and z, so they are at most 7 apart, far less
    // than the 50 in the fourth component.
    for (std::size_t i = 0; i < 8; ++i) {
        block.scene_points[i].position_radius = {static_cast<float>(i), 1.0f, -2.0f, 50.0f};
        block.scene_points[i].color = {0.3f, 0.2f, 0.1f, 1.0f};
    }
    return block;
}

// Owns everything one variant needs and keeps it across frames, so only Frame's work falls inside
// the timed part. The context is the first member: it is built before the constructor body uses it
// and destroyed after the destructor body has released the handles made from its device.
struct Device {
    explicit Device(bool storage) : context(Options()) {
        const VkDevice device = context.Device();
        const VkDescriptorType lightingType =
            storage ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        // Kept for Frame, whose descriptor writes must name the same type as the set layout.
        this->lightingType = lightingType;
        // Binding 12 is the receiver block declared in Fragment and binding 16 the lighting block.
        // Only the type of the second changes between the variants.
        const std::array<VkDescriptorSetLayoutBinding, 2> bindings{{
            {12, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
            {16, lightingType, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
        }};
        VkDescriptorSetLayoutCreateInfo setInfo{};
        setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        setInfo.bindingCount = static_cast<std::uint32_t>(bindings.size());
        setInfo.pBindings = bindings.data();
        Check(vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &setLayout));
        VkPipelineLayoutCreateInfo layoutInfo{};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        layoutInfo.setLayoutCount = 1;
        layoutInfo.pSetLayouts = &setLayout;
        Check(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout));
        // Sized for either variant: the uniform one takes two uniform descriptors a set, 128 for
        // 64 draws, while the storage one takes 64 uniform and 64 storage.
        const std::array<VkDescriptorPoolSize, 2> sizes{{{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2 * kDraws},
                                                         {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kDraws}}};
        VkDescriptorPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        // One set a draw for a single frame. The pool is created without the flag for freeing
        // single sets, so sets come back only through the reset at the start of Frame.
        poolInfo.maxSets = kDraws;
        poolInfo.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
        poolInfo.pPoolSizes = sizes.data();
        Check(vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool));

        target = context.CreateImage(kSize, kSize, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
        Check(context.CreateColorRenderPass(VK_FORMAT_R8G8B8A8_UNORM, &renderPass));
        VkFramebufferCreateInfo framebufferInfo{};
        framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        framebufferInfo.renderPass = renderPass;
        framebufferInfo.attachmentCount = 1;
        framebufferInfo.pAttachments = &target.view;
        framebufferInfo.width = kSize;
        framebufferInfo.height = kSize;
        framebufferInfo.layers = 1;
        Check(vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffer));

        const VkShaderModule vertex = Module(tavro_test::CompileGlsl(kVertex, tavro_test::GlslStage::Vertex));
        const VkShaderModule fragment =
            Module(tavro_test::CompileGlsl(Fragment(storage), tavro_test::GlslStage::Fragment));
        VkPipelineShaderStageCreateInfo stages[2]{};
        for (VkPipelineShaderStageCreateInfo& stage : stages) {
            stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stage.pName = "main";
        }
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = vertex;
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = fragment;
        // Left without bindings or attributes because the vertex program works from gl_VertexIndex
        // alone.
        VkPipelineVertexInputStateCreateInfo vertexInput{};
        vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        Check(tavro_test::CreatePlainGraphicsPipeline(device, stages, vertexInput, layout, renderPass, kSize, kSize,
                                                      &pipeline));
        // Vulkan lets shader modules go once the pipeline has been created, so they are not kept
        // as members.
        vkDestroyShaderModule(device, vertex, nullptr);
        vkDestroyShaderModule(device, fragment, nullptr);

        // Both usages are requested so that the variants share the same kind of buffer and differ
        // only in the descriptor. It holds 64 slots of 4,096 bytes, 256 KiB.
        buffer = context.CreateHostBuffer(kSlot * kDraws,
                                          VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        // Done once here because Frame records no layout transition of its own before it begins
        // the render pass.
        context.Submit([&](VkCommandBuffer cb) {
            tavro_test::VulkanTestContext::TransitionImage(cb, target.image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                           VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        });
    }
    ~Device() {
        const VkDevice device = context.Device();
        // Vulkan forbids destroying objects that submitted work still uses, so the device must be
        // idle before the first destroy call.
        vkDeviceWaitIdle(device);
        context.DestroyBuffer(buffer);
        vkDestroyPipeline(device, pipeline, nullptr);
        vkDestroyFramebuffer(device, framebuffer, nullptr);
        vkDestroyRenderPass(device, renderPass, nullptr);
        context.DestroyImage(target);
        // Destroying the pool also frees the sets allocated from it, which is why none are
        // released one by one.
        vkDestroyDescriptorPool(device, pool, nullptr);
        vkDestroyPipelineLayout(device, layout, nullptr);
        vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
    }

    // Static because it runs in the initializer of context, before any member exists. The
    // environment is prepared first so that it is in place when the context is created.
    static tavro_test::VulkanTestOptions Options() {
        tavro_test::PrepareGpuTestEnvironment();
        tavro_test::VulkanTestOptions options;
        options.validation = false;
        return options;
    }
    static void Check(VkResult result) {
        // Stricter than a test for negative codes: positive status codes other than VK_SUCCESS
        // throw as well.
        if (result != VK_SUCCESS) throw std::runtime_error("Vulkan call failed: " + std::to_string(result));
    }
    VkShaderModule Module(const std::vector<std::uint32_t>& words) {
        VkShaderModuleCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        // Vulkan wants the size in bytes while the vector counts 32-bit words, so 100 words give
        // 400.
        info.codeSize = words.size() * sizeof(std::uint32_t);
        info.pCode = words.data();
        VkShaderModule module = VK_NULL_HANDLE;
        Check(vkCreateShaderModule(context.Device(), &info, nullptr, &module));
        return module;
    }

    // One frame of kDraws draws, each with its own copy of the block and its own set.
    void Frame(const R::PicaSurfaceLightingUniforms& block) {
        const VkDevice device = context.Device();
        // Takes back the previous frame's 64 sets; without it the second frame would exceed
        // maxSets. It is allowed only when no submitted work still uses those sets, so the frame
        // before must have finished.
        Check(vkResetDescriptorPool(device, pool, 0));
        // The shader reads the first float of each group of four, so slots 0, 1 and 2 hold 0.25,
        // 0.5 and 0, and the shadow factors are 0.75, 0.5 and 1.
        const std::array<float, 12> receiver{0.25f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        auto* bytes = static_cast<std::uint8_t*>(buffer.mapped);
        context.Submit([&](VkCommandBuffer cb) {
            tavro_test::BeginPlainRenderPass(cb, renderPass, framebuffer, kSize, kSize);
            vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
            for (std::uint32_t draw = 0; draw < kDraws; ++draw) {
                // Draw 3 starts at byte 12,288, with its receiver there and its lighting block at
                // 12,544.
                const VkDeviceSize offset = draw * kSlot;
                std::memcpy(bytes + offset, receiver.data(), sizeof receiver);
                std::memcpy(bytes + offset + 256, &block, sizeof block);
                VkDescriptorSetAllocateInfo allocate{};
                allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
                allocate.descriptorPool = pool;
                allocate.descriptorSetCount = 1;
                allocate.pSetLayouts = &setLayout;
                // A set already bound in this command buffer may not be rewritten before it
                // executes, so each draw allocates a new one.
                VkDescriptorSet set = VK_NULL_HANDLE;
                Check(vkAllocateDescriptorSets(device, &allocate, &set));
                // The ranges are the exact block sizes, not the whole slot.
                const std::array<VkDescriptorBufferInfo, 2> infos{
                    {{buffer.buffer, offset, sizeof receiver}, {buffer.buffer, offset + 256, sizeof block}}};
                std::array<VkWriteDescriptorSet, 2> writes{};
                for (std::uint32_t i = 0; i < 2; ++i) {
                    writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
                    writes[i].dstSet = set;
                    writes[i].dstBinding = i == 0 ? 12 : 16;
                    writes[i].descriptorCount = 1;
                    writes[i].descriptorType = i == 0 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : lightingType;
                    writes[i].pBufferInfo = &infos[i];
                }
                // Must come before the bind below. The writes point into infos, which only has to
                // live until this call returns.
                vkUpdateDescriptorSets(device, 2, writes.data(), 0, nullptr);
                // No dynamic offsets are passed, because each set already carries its draw's
                // offset.
                vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0, nullptr);
                vkCmdDraw(cb, 3, 1, 0, 0);
            }
            vkCmdEndRenderPass(cb);
        });
    }

    tavro_test::VulkanTestContext context;
    VkDescriptorType lightingType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    tavro_test::VulkanTestImage target{};
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    tavro_test::VulkanTestBuffer buffer{};
};

// The per_draw counter divides the draws by the measured time and inverts the result: 10
// iterations are 640 draws, and over 1.28 s they give 0.002 s a draw.
void SurfaceLitDraws(benchmark::State& state) {
    const bool storage = state.range(0) != 0;
    try {
        Device device(storage);
        const R::PicaSurfaceLightingUniforms block = Block();
        // An untimed first frame keeps one-time costs of first use out of the results.
        device.Frame(block);
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            device.Frame(block);
            // The benchmark uses manual time, so this value is what gets reported for the
            // iteration.
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    } catch (const std::exception& error) {
        // Setup and frame failures both arrive here as exceptions. Returning at once leaves the
        // per_draw counter unset for a failed run.
        state.SkipWithError(error.what());
        return;
    }
    // Seconds per draw, recording, execution and the wait included.
    state.counters["per_draw"] = benchmark::Counter(static_cast<double>(state.iterations()) * kDraws,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// 0: the former uniform block; 1: the storage buffer the programs now read.
BENCHMARK(SurfaceLitDraws)->Arg(0)->Arg(1)->ArgName("storage_block")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

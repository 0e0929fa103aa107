/*
 * Loads a JSON scene, draws it with Vulkan into a 400x240 image, scales that image into an SDL
 * window and reports set-up time and mean frame time. The scene becomes one ordered triangle list,
 * which is read again each frame to write the vertices and issue the draws. Vulkan objects are
 * built once; after that each frame waits for its slot's fence, acquires a window image, records
 * two passes, submits and presents. The two slots take turns, so the CPU can prepare one frame
 * while the GPU still works on the other. Failures travel as exceptions up to the entry point,
 * which turns them into false and a message.
 */
#include "picture_baseline_renderer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_test/glsl_compiler.h"
#include "tavro_test/vulkan_test_context.h"

namespace picture_bench {
namespace {

// The target lies in landscape, while the scene's framebuffer defaults to portrait, 240 by 400;
// WriteVertices swaps the axes.
constexpr std::uint32_t kTargetWidth = 400;
constexpr std::uint32_t kTargetHeight = 240;
constexpr std::uint32_t kWindowWidth = 1280;
constexpr std::uint32_t kWindowHeight = 720;
// Number of frames that may be in flight. It is independent of the number of swapchain images,
// which the driver has a say in.
constexpr std::uint32_t kSlots = 2;
constexpr VkFormat kTargetFormat = VK_FORMAT_R8G8B8A8_UNORM;
constexpr VkFormat kDepthFormat = VK_FORMAT_D32_SFLOAT;

// Throws on anything but VK_SUCCESS, including positive status codes, so a caller that accepts
// VK_SUBOPTIMAL_KHR must filter it out first, as Frame does.
void Check(VkResult result, const char* what) {
    if (result != VK_SUCCESS) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(result));
}

// One corner as the GPU reads it: ten packed floats, 40 bytes. The flag must stay right behind
// texcoord, because the third vertex attribute fetches both as one vec3. A change here needs the
// same change in CreatePipeline and the scene's vertex shader.
struct Vertex {
    float position[3];
    float color[4];
    float texcoord[2];
    float textured;
};

// One triangle in guest coordinates. A period of 0 means that it stands still; the texture
// coordinates matter just when textured is set.
struct Triangle {
    std::array<std::array<float, 2>, 3> corners{};  // guest framebuffer column, row
    std::array<std::array<float, 2>, 3> texcoords{};
    std::array<float, 4> color{};
    float depth = 0.0f;
    bool textured = false;
    std::array<float, 2> step{};  // per frame, for `period` frames
    int period = 0;
};

// All that the renderer needs from the scene file. The order of the triangles is the draw order,
// which decides between triangles of equal depth.
struct Scene {
    std::array<float, 4> fill{};
    float framebufferWidth = 240.0f;
    float framebufferHeight = 400.0f;
    std::vector<Triangle> triangles;
    // Tightly packed rows, row 0 first, so the size is width * height * 4 bytes.
    std::vector<std::uint8_t> texels;  // RGBA8
    std::uint32_t textureWidth = 0;
    std::uint32_t textureHeight = 0;
};

// Maps four components from 0..255 to 0..1, for example 51 to 0.2. The value must hold four
// numbers.
std::array<float, 4> Color(const nlohmann::json& value) {
    return {value[0].get<float>() / 255.0f, value[1].get<float>() / 255.0f, value[2].get<float>() / 255.0f,
            value[3].get<float>() / 255.0f};
}

// Reads what the flat, moving and textured triangles have in common. Without a colour entry the
// colour stays zero, which does no harm to a textured triangle, as its fragments take their colour
// from the texture.
Triangle TriangleOf(const nlohmann::json& entry) {
    Triangle triangle;
    for (std::size_t i = 0; i < 3; ++i) {
        triangle.corners[i] = {entry["vertices"][i][0].get<float>(), entry["vertices"][i][1].get<float>()};
    }
    triangle.depth = entry["depth"].get<float>();
    if (entry.contains("color")) triangle.color = Color(entry["color"]);
    return triangle;
}

// Turns the scene file into a Scene. A file that cannot be opened or parsed throws; the entries
// read below are required, apart from a triangle's colour.
Scene LoadScene(const std::filesystem::path& path) {
    std::ifstream stream(path);
    if (!stream) throw std::runtime_error("cannot read " + path.string());
    const nlohmann::json document = nlohmann::json::parse(stream);
    Scene scene;
    scene.framebufferWidth = document["framebuffer"]["width"].get<float>();
    scene.framebufferHeight = document["framebuffer"]["height"].get<float>();
    scene.fill = Color(document["fill"]["color"]);
    for (const auto& entry : document["flat_triangles"]) scene.triangles.push_back(TriangleOf(entry));
    const auto& moving = document["moving_triangle"];
    Triangle movingTriangle = TriangleOf(moving);
    movingTriangle.step = {moving["step"][0].get<float>(), moving["step"][1].get<float>()};
    movingTriangle.period = moving["period_frames"].get<int>();
    // The moving triangle follows the flat ones and precedes the textured one. With the LESS depth
    // test the earlier triangle wins where depths are equal, so reordering these pushes can change
    // the picture.
    scene.triangles.push_back(movingTriangle);
    const auto& textured = document["textured_triangle"];
    Triangle texturedTriangle = TriangleOf(textured);
    texturedTriangle.textured = true;
    for (std::size_t i = 0; i < 3; ++i) {
        texturedTriangle.texcoords[i] = {textured["texcoords"][i][0].get<float>(),
                                         textured["texcoords"][i][1].get<float>()};
    }
    scene.triangles.push_back(texturedTriangle);

    const auto& texture = document["texture"];
    scene.textureWidth = texture["width"].get<std::uint32_t>();
    scene.textureHeight = texture["height"].get<std::uint32_t>();
    const auto& quadrants = texture["quadrants"];
    // Widening the first factor makes the whole product a size_t, so it is not computed in 32
    // bits.
    scene.texels.resize(std::size_t{scene.textureWidth} * scene.textureHeight * 4);
    for (std::uint32_t row = 0; row < scene.textureHeight; ++row) {
        for (std::uint32_t column = 0; column < scene.textureWidth; ++column) {
            // Picks the colour by texture half, whatever the real size, though the keys are named
            // for an 8x8 texture. There, row 5 and column 2 give row4_column0, and the texel
            // starts at byte (5 * 8 + 2) * 4 = 168.
            const char* key = row < scene.textureHeight / 2
                                  ? (column < scene.textureWidth / 2 ? "row0_column0" : "row0_column4")
                                  : (column < scene.textureWidth / 2 ? "row4_column0" : "row4_column4");
            for (std::size_t c = 0; c < 4; ++c) {
                scene.texels[(std::size_t{row} * scene.textureWidth + column) * 4 + c] =
                    quadrants[key][c].get<std::uint8_t>();
            }
        }
    }
    return scene;
}

// Positions arrive ready in clip space. With w = 1 there is no perspective division to speak of,
// and the triangle's depth lands unchanged in the depth buffer under the 0..1 viewport range.
constexpr const char* kSceneVertex = R"(#version 450
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec3 texcoordTextured;
layout(location = 0) out vec4 vColor;
layout(location = 1) out vec3 vTexcoord;
void main() {
    gl_Position = vec4(position, 1.0);
    vColor = color;
    vTexcoord = texcoordTextured;
}
)";

// The flag in vTexcoord.z is equal at all three corners, so it stays 0 or 1 across the triangle
// and 0.5 splits the two cases.
constexpr const char* kSceneFragment = R"(#version 450
layout(set = 0, binding = 0) uniform sampler2D picture;
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec3 vTexcoord;
layout(location = 0) out vec4 outColor;
void main() {
    outColor = vTexcoord.z > 0.5 ? texture(picture, vTexcoord.xy) : vColor;
}
)";

// Makes one triangle that covers the viewport without a vertex buffer. Vertices 0, 1 and 2 give
// corners (0,0), (2,0) and (0,2), hence positions (-1,-1), (3,-1) and (-1,3). Inside the viewport
// the texture coordinates run from 0 to 1, and no flip is needed, as Vulkan's y also points down.
constexpr const char* kScaleVertex = R"(#version 450
layout(location = 0) out vec2 vTexcoord;
void main() {
    vec2 corner = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    vTexcoord = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Uses the same set and binding as the scene's fragment shader, which lets both pipelines share
// one layout.
constexpr const char* kScaleFragment = R"(#version 450
layout(set = 0, binding = 0) uniform sampler2D picture;
layout(location = 0) in vec2 vTexcoord;
layout(location = 0) out vec4 outColor;
void main() {
    outColor = texture(picture, vTexcoord);
}
)";

// Owns the window and one reference on SDL's video subsystem, released in reverse order. Copying
// is disabled, since a second owner would destroy the window twice.
struct SdlWindow {
    SDL_Window* window = nullptr;
    SdlWindow() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("SDL: ") + SDL_GetError());
        window = SDL_CreateWindow("picture baseline", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWindowWidth,
                                  kWindowHeight, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        if (window == nullptr) {
            // A constructor that throws gets no destructor call, so the subsystem must be released
            // here.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            throw std::runtime_error(std::string("SDL window: ") + SDL_GetError());
        }
    }
    ~SdlWindow() {
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Asks twice, first for the count and then for the names. The Vulkan instance needs these
    // extensions before a surface can be made for this window.
    std::vector<const char*> InstanceExtensions() const {
        unsigned count = 0;
        if (!SDL_Vulkan_GetInstanceExtensions(window, &count, nullptr)) throw std::runtime_error(SDL_GetError());
        std::vector<const char*> names(count);
        if (!SDL_Vulkan_GetInstanceExtensions(window, &count, names.data())) throw std::runtime_error(SDL_GetError());
        return names;
    }
};

// The window must exist already, as its extensions go into the instance. The swapchain extension
// goes to the device. Validation is off, since its checks would count towards the measured frames.
tavro_test::VulkanTestOptions ContextOptions(const SdlWindow& window) {
    tavro_test::VulkanTestOptions options;
    options.instance_extensions = window.InstanceExtensions();
    options.device_extensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    options.validation = false;
    return options;
}

// Holds the window, device and drawing objects for one run. Construct it, call Frame with rising
// numbers from 0, then Finish; the destructor waits for the GPU itself.
class Baseline {
public:
    Baseline(const Scene& scene)
        : scene_(scene), context_(ContextOptions(window_)), device_(context_.Device()) {
        if (!SDL_Vulkan_CreateSurface(window_.window, context_.Instance(), &surface_)) {
            throw std::runtime_error(std::string("SDL surface: ") + SDL_GetError());
        }
        VkBool32 presentable = VK_FALSE;
        // A graphics queue need not be able to present to a given surface, so this is asked before
        // a swapchain is built on it.
        Check(vkGetPhysicalDeviceSurfaceSupportKHR(context_.PhysicalDevice(), context_.QueueFamily(), surface_,
                                                   &presentable),
              "vkGetPhysicalDeviceSurfaceSupportKHR");
        if (!presentable) throw std::runtime_error("the graphics queue cannot present to the window");
        // The order matters: the descriptors refer to the target views, both pipelines need the
        // pipeline layout made with the descriptors, and the scaling pipeline needs the format
        // chosen for the swapchain.
        CreateSwapchain();
        CreateTargets();
        CreateDescriptors();
        scenePipeline_ = CreatePipeline(kSceneVertex, kSceneFragment, kTargetFormat, true);
        scalePipeline_ = CreatePipeline(kScaleVertex, kScaleFragment, swapchainFormat_, false);
        CreateFrameSlots();
    }

    ~Baseline() {
        if (device_ == VK_NULL_HANDLE) return;
        // Frames may still be in flight, and objects in use by the GPU must not be destroyed.
        vkDeviceWaitIdle(device_);
        for (auto& slot : slots_) {
            vkDestroyFence(device_, slot.fence, nullptr);
            vkDestroySemaphore(device_, slot.acquired, nullptr);
            context_.DestroyBuffer(slot.vertices);
        }
        for (VkSemaphore semaphore : rendered_) vkDestroySemaphore(device_, semaphore, nullptr);
        // The views are destroyed here, but the images behind them belong to the swapchain and go
        // with it.
        for (VkImageView view : swapchainViews_) vkDestroyImageView(device_, view, nullptr);
        vkDestroyPipeline(device_, scenePipeline_, nullptr);
        vkDestroyPipeline(device_, scalePipeline_, nullptr);
        vkDestroyPipelineLayout(device_, pipelineLayout_, nullptr);
        // Destroying the pool also frees both descriptor sets, so they need no call of their own.
        vkDestroyDescriptorPool(device_, descriptorPool_, nullptr);
        vkDestroyDescriptorSetLayout(device_, setLayout_, nullptr);
        vkDestroySampler(device_, sampler_, nullptr);
        vkDestroySampler(device_, scaleSampler_, nullptr);
        context_.DestroyImage(texture_);
        context_.DestroyImage(target_);
        vkDestroyImageView(device_, depthView_, nullptr);
        vkDestroyImage(device_, depth_, nullptr);
        vkFreeMemory(device_, depthMemory_, nullptr);
        // The swapchain must go before its surface, and the surface before the instance, which is
        // still needed for the call below.
        vkDestroySwapchainKHR(device_, swapchain_, nullptr);
        vkDestroySurfaceKHR(context_.Instance(), surface_, nullptr);
    }
    Baseline(const Baseline&) = delete;
    Baseline& operator=(const Baseline&) = delete;

    // Draws and presents one frame. The number selects the slot and the position of the moving
    // triangle, so it must not be negative; even numbers use slot 0 and odd ones slot 1.
    void Frame(int frame) {
        Slot& slot = slots_[static_cast<std::size_t>(frame) % kSlots];
        // Until this fence signals, the GPU may still read the slot's vertices and commands, both
        // of which are rewritten below. The fences start signalled, so the first use of a slot
        // passes straight through.
        Check(vkWaitForFences(device_, 1, &slot.fence, VK_TRUE, UINT64_MAX), "vkWaitForFences");
        std::uint32_t image = 0;
        const VkResult acquired =
            vkAcquireNextImageKHR(device_, swapchain_, UINT64_MAX, slot.acquired, VK_NULL_HANDLE, &image);
        // A suboptimal acquire still delivers a usable image. An out-of-date swapchain throws and
        // ends the run, as nothing here rebuilds it.
        if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR) Check(acquired, "vkAcquireNextImageKHR");
        // Reset after the acquire has succeeded: a fence reset without a submission to follow
        // would never signal again.
        Check(vkResetFences(device_, 1, &slot.fence), "vkResetFences");
        WriteVertices(frame, static_cast<Vertex*>(slot.vertices.mapped));
        Check(vkResetCommandBuffer(slot.commands, 0), "vkResetCommandBuffer");
        Record(slot, image);

        // Vertex work may start before the window image is available; colour output waits for it.
        // The stage must match the source stage of the window image's first barrier in Record.
        const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.waitSemaphoreCount = 1;
        submit.pWaitSemaphores = &slot.acquired;
        submit.pWaitDstStageMask = &waitStage;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &slot.commands;
        submit.signalSemaphoreCount = 1;
        // Chosen by image and not by slot: the present may still be waiting on the semaphore when
        // the slot comes round again, whereas an image that is acquired again has finished its
        // earlier present.
        submit.pSignalSemaphores = &rendered_[image];
        Check(vkQueueSubmit(context_.Queue(), 1, &submit, slot.fence), "vkQueueSubmit");

        VkPresentInfoKHR present{};

        present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
        present.waitSemaphoreCount = 1;
        present.pWaitSemaphores = &rendered_[image];
        present.swapchainCount = 1;
        present.pSwapchains = &swapchain_;
        present.pImageIndices = &image;
        const VkResult presented = vkQueuePresentKHR(context_.Queue(), &present);
        if (presented != VK_SUCCESS && presented != VK_SUBOPTIMAL_KHR) Check(presented, "vkQueuePresentKHR");
        // The window stays open and responsive, as a program's would.
        SDL_Event event;
        // Events are drained and dropped, so closing the window does not end the run.
        while (SDL_PollEvent(&event)) {
        }
    }

    // Waits for the submitted work, so that a time read afterwards includes the last frames on the
    // GPU.
    void Finish() { Check(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle"); }

private:
    // What one frame in flight needs for itself. The acquire semaphore belongs to the slot because
    // the image index is not known until the acquire returns.
    struct Slot {
        VkCommandBuffer commands = VK_NULL_HANDLE;
        VkFence fence = VK_NULL_HANDLE;
        VkSemaphore acquired = VK_NULL_HANDLE;
        tavro_test::VulkanTestBuffer vertices{};
    };

    // Chooses format, present mode, size and image count from what the surface offers, then makes
    // a view and a semaphore per image. Both lists are indexed by the image number that the
    // acquire returns.
    void CreateSwapchain() {
        VkSurfaceCapabilitiesKHR capabilities{};
        Check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(context_.PhysicalDevice(), surface_, &capabilities),
              "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
        std::uint32_t count = 0;
        vkGetPhysicalDeviceSurfaceFormatsKHR(context_.PhysicalDevice(), surface_, &count, nullptr);
        std::vector<VkSurfaceFormatKHR> formats(count);
        vkGetPhysicalDeviceSurfaceFormatsKHR(context_.PhysicalDevice(), surface_, &count, formats.data());
        if (formats.empty()) throw std::runtime_error("the window offers no surface format");
        // Starts from the first offer and prefers B8G8R8A8_UNORM, which stores colours without
        // sRGB encoding. The loop has no break, so with several colour spaces for that format the
        // last one is taken.
        VkSurfaceFormatKHR format = formats.front();
        for (const auto& candidate : formats) {
            if (candidate.format == VK_FORMAT_B8G8R8A8_UNORM) format = candidate;
        }
        // This call overwrites count, so the format count is gone from here on.
        vkGetPhysicalDeviceSurfacePresentModesKHR(context_.PhysicalDevice(), surface_, &count, nullptr);
        std::vector<VkPresentModeKHR> modes(count);
        vkGetPhysicalDeviceSurfacePresentModesKHR(context_.PhysicalDevice(), surface_, &count, modes.data());
        // No vertical sync, as the project's throughput run.
        VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
        // The last match wins: IMMEDIATE beats MAILBOX, and FIFO, which Vulkan requires of every
        // surface, remains when neither is offered.
        for (VkPresentModeKHR wanted : {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}) {
            if (std::find(modes.begin(), modes.end(), wanted) != modes.end()) mode = wanted;
        }
        extent_ = capabilities.currentExtent;
        // UINT32_MAX is Vulkan's way of saying that the swapchain decides the size, so the
        // window's requested size is used.
        if (extent_.width == UINT32_MAX) extent_ = {kWindowWidth, kWindowHeight};
        // Asks for at least three images within the surface's limits. A minimum of 2 with a
        // maximum of 2 gives 3 and then 2; a maximum of 0 means no upper limit and must not be
        // passed to min.
        std::uint32_t images = std::max(capabilities.minImageCount, 3u);
        if (capabilities.maxImageCount != 0) images = std::min(images, capabilities.maxImageCount);

        VkSwapchainCreateInfoKHR info{};

        info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
        info.surface = surface_;
        info.minImageCount = images;
        info.imageFormat = format.format;
        info.imageColorSpace = format.colorSpace;
        info.imageExtent = extent_;
        info.imageArrayLayers = 1;
        // The images can be rendered to but not copied to, which is why the picture reaches the
        // window through a draw.
        info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.preTransform = capabilities.currentTransform;
        info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        info.presentMode = mode;
        info.clipped = VK_TRUE;
        Check(vkCreateSwapchainKHR(device_, &info, nullptr, &swapchain_), "vkCreateSwapchainKHR");
        swapchainFormat_ = format.format;

        // The driver may create more images than requested, so the real number is queried again.
        vkGetSwapchainImagesKHR(device_, swapchain_, &count, nullptr);
        swapchainImages_.resize(count);
        vkGetSwapchainImagesKHR(device_, swapchain_, &count, swapchainImages_.data());
        for (VkImage image : swapchainImages_) {
            swapchainViews_.push_back(CreateView(image, swapchainFormat_, VK_IMAGE_ASPECT_COLOR_BIT));
            VkSemaphoreCreateInfo semaphore{};
            semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
            // The empty entry gives vkCreateSemaphore a place to write to and keeps the list in
            // step with the views.
            rendered_.push_back(VK_NULL_HANDLE);
            Check(vkCreateSemaphore(device_, &semaphore, nullptr, &rendered_.back()), "vkCreateSemaphore");
        }
    }

    // Makes a 2D view of the first mip level and layer; the caller must destroy it.
    VkImageView CreateView(VkImage image, VkFormat format, VkImageAspectFlags aspect) {
        VkImageViewCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        info.image = image;
        info.viewType = VK_IMAGE_VIEW_TYPE_2D;
        info.format = format;
        info.subresourceRange = {aspect, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        Check(vkCreateImageView(device_, &info, nullptr, &view), "vkCreateImageView");
        return view;
    }

    // Creates the off-screen colour target, the scene's texture and the depth buffer. There is one
    // target and one depth buffer for both slots, so the barriers in Record have to keep
    // consecutive frames apart.
    void CreateTargets() {
        target_ = context_.CreateImage(kTargetWidth, kTargetHeight, kTargetFormat,
                                       VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
        texture_ = context_.CreateImage(scene_.textureWidth, scene_.textureHeight, VK_FORMAT_R8G8B8A8_UNORM,
                                        VK_IMAGE_USAGE_SAMPLED_BIT);
        // Record has no barrier for this texture, so the upload has to leave it in the shader-read
        // layout that its descriptor names.
        context_.UploadSampledImage(texture_, scene_.texels.data(), scene_.texels.size());

        VkImageCreateInfo info{};

        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = kDepthFormat;
        info.extent = {kTargetWidth, kTargetHeight, 1};
        info.mipLevels = 1;
        info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        // Depth is used for testing within the scene pass and is never sampled.
        info.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
        Check(vkCreateImage(device_, &info, nullptr, &depth_), "vkCreateImage");
        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(device_, depth_, &requirements);
        VkMemoryAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        // The type must be one that the image's requirements allow, so this comes after the
        // requirements query.
        allocate.memoryTypeIndex =
            context_.FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        Check(vkAllocateMemory(device_, &allocate, nullptr, &depthMemory_), "vkAllocateMemory");
        // Memory must be bound before a view of the image is made.
        Check(vkBindImageMemory(device_, depth_, depthMemory_, 0), "vkBindImageMemory");
        depthView_ = CreateView(depth_, kDepthFormat, VK_IMAGE_ASPECT_DEPTH_BIT);
    }

    // Prepares two sets of one layout: one with the scene's texture for the first pass, one with
    // the finished target for the second. They are written once, so no frame in flight can see
    // them change.
    void CreateDescriptors() {
        VkSamplerCreateInfo sampler{};
        sampler.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        sampler.magFilter = VK_FILTER_NEAREST;
        sampler.minFilter = VK_FILTER_NEAREST;
        sampler.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        sampler.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        sampler.maxLod = 0.0f;
        Check(vkCreateSampler(device_, &sampler, nullptr, &sampler_), "vkCreateSampler");
        // The picture is scaled with bilinear filtering, as the program's scanout does.
        sampler.magFilter = VK_FILTER_LINEAR;
        // The structure is reused for the second sampler; apart from the two filters all settings
        // carry over, including clamping to the edge.
        sampler.minFilter = VK_FILTER_LINEAR;
        Check(vkCreateSampler(device_, &sampler, nullptr, &scaleSampler_), "vkCreateSampler");

        VkDescriptorSetLayoutBinding binding{};
        binding.binding = 0;
        binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        binding.descriptorCount = 1;
        binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
        VkDescriptorSetLayoutCreateInfo layout{};
        layout.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        layout.bindingCount = 1;
        layout.pBindings = &binding;
        Check(vkCreateDescriptorSetLayout(device_, &layout, nullptr, &setLayout_), "vkCreateDescriptorSetLayout");

        // Sized exactly for the two sets. Another set needs higher numbers both here and in
        // maxSets.
        VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2};
        VkDescriptorPoolCreateInfo pool{};
        pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        pool.maxSets = 2;
        pool.poolSizeCount = 1;
        pool.pPoolSizes = &size;
        Check(vkCreateDescriptorPool(device_, &pool, nullptr, &descriptorPool_), "vkCreateDescriptorPool");
        const std::array<VkDescriptorSetLayout, 2> layouts = {setLayout_, setLayout_};
        VkDescriptorSetAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocate.descriptorPool = descriptorPool_;
        allocate.descriptorSetCount = 2;
        allocate.pSetLayouts = layouts.data();
        std::array<VkDescriptorSet, 2> sets{};
        Check(vkAllocateDescriptorSets(device_, &allocate, sets.data()), "vkAllocateDescriptorSets");
        textureSet_ = sets[0];
        targetSet_ = sets[1];
        // The order follows the sets above: texture first, target second. The layouts must be
        // those that the images are in while sampled; for the target, the barrier between the two
        // passes sees to that.
        const std::array<VkDescriptorImageInfo, 2> images = {
            VkDescriptorImageInfo{sampler_, texture_.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
            VkDescriptorImageInfo{scaleSampler_, target_.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}};
        std::array<VkWriteDescriptorSet, 2> writes{};
        for (std::size_t i = 0; i < 2; ++i) {
            writes[i] = {};
            writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[i].dstSet = sets[i];
            writes[i].descriptorCount = 1;
            writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            writes[i].pImageInfo = &images[i];
        }
        vkUpdateDescriptorSets(device_, 2, writes.data(), 0, nullptr);

        VkPipelineLayoutCreateInfo pipelineLayout{};

        pipelineLayout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        pipelineLayout.setLayoutCount = 1;
        pipelineLayout.pSetLayouts = &setLayout_;
        Check(vkCreatePipelineLayout(device_, &pipelineLayout, nullptr, &pipelineLayout_), "vkCreatePipelineLayout");
    }

    // Compiles GLSL at run time, which therefore counts as set-up time. The caller destroys the
    // module; codeSize is in bytes, hence the multiplication by the word size.
    VkShaderModule Module(const char* source, tavro_test::GlslStage stage) {
        const std::vector<std::uint32_t> code = tavro_test::CompileGlsl(source, stage, "picture baseline");
        VkShaderModuleCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        info.codeSize = code.size() * sizeof(std::uint32_t);
        info.pCode = code.data();
        VkShaderModule module = VK_NULL_HANDLE;
        Check(vkCreateShaderModule(device_, &info, nullptr, &module), "vkCreateShaderModule");
        return module;
    }

    // Builds either pipeline. With scene set it reads vertices and tests depth; without it, it
    // draws the vertex-less scaling triangle. The colour format must be that of the image rendered
    // to.
    VkPipeline CreatePipeline(const char* vertexSource, const char* fragmentSource, VkFormat colorFormat,
                              bool scene) {
        const VkShaderModule vertex = Module(vertexSource, tavro_test::GlslStage::Vertex);
        const VkShaderModule fragment = Module(fragmentSource, tavro_test::GlslStage::Fragment);
        std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
        stages[0] = {};
        stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = vertex;
        stages[0].pName = "main";
        stages[1] = {};
        stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = fragment;
        stages[1].pName = "main";

        // The third attribute starts at texcoord, byte 28, and its 12 bytes run into the textured
        // flag, ending at the stride of 40.
        const VkVertexInputBindingDescription binding{0, sizeof(Vertex), VK_VERTEX_INPUT_RATE_VERTEX};
        const std::array<VkVertexInputAttributeDescription, 3> attributes = {
            VkVertexInputAttributeDescription{0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(Vertex, position)},
            VkVertexInputAttributeDescription{1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(Vertex, color)},
            VkVertexInputAttributeDescription{2, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(Vertex, texcoord)}};
        VkPipelineVertexInputStateCreateInfo vertexInput{};
        vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        // For the scaling pass the counts stay zero, as its vertices come from gl_VertexIndex.
        if (scene) {
            vertexInput.vertexBindingDescriptionCount = 1;
            vertexInput.pVertexBindingDescriptions = &binding;
            vertexInput.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
            vertexInput.pVertexAttributeDescriptions = attributes.data();
        }
        VkPipelineInputAssemblyStateCreateInfo assembly{};
        assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        VkPipelineViewportStateCreateInfo viewport{};
        viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
        viewport.viewportCount = 1;
        viewport.scissorCount = 1;
        VkPipelineRasterizationStateCreateInfo raster{};
        raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        // Triangles show in either winding, so the swapped axes in WriteVertices cannot make any
        // disappear.
        raster.cullMode = VK_CULL_MODE_NONE;
        raster.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo multisample{};
        multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineDepthStencilStateCreateInfo depth{};
        depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
        depth.depthTestEnable = scene ? VK_TRUE : VK_FALSE;
        depth.depthWriteEnable = scene ? VK_TRUE : VK_FALSE;
        // Depth is cleared to 1.0, so a triangle at exactly 1.0 is not drawn, and at equal depth
        // the one drawn first stays.
        depth.depthCompareOp = VK_COMPARE_OP_LESS;
        VkPipelineColorBlendAttachmentState attachment{};
        // Blending stays disabled, so colours replace what is there. The mask must be set, as the
        // zeroed structure would write no channel.
        attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                    VK_COLOR_COMPONENT_A_BIT;
        VkPipelineColorBlendStateCreateInfo blend{};
        blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        blend.attachmentCount = 1;
        blend.pAttachments = &attachment;
        // Viewport and scissor are left out of the pipeline, so Record must set both before each
        // pass draws.
        const std::array<VkDynamicState, 2> dynamicStates = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
        VkPipelineDynamicStateCreateInfo dynamic{};
        dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
        dynamic.dynamicStateCount = static_cast<std::uint32_t>(dynamicStates.size());
        dynamic.pDynamicStates = dynamicStates.data();
        // Dynamic rendering replaces a render pass object, so the attachment formats are given
        // here and must agree with the attachments in Record.
        VkPipelineRenderingCreateInfo rendering{};
        rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachmentFormats = &colorFormat;
        rendering.depthAttachmentFormat = scene ? kDepthFormat : VK_FORMAT_UNDEFINED;

        VkGraphicsPipelineCreateInfo info{};

        info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
        info.pNext = &rendering;
        info.stageCount = static_cast<std::uint32_t>(stages.size());
        info.pStages = stages.data();
        info.pVertexInputState = &vertexInput;
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewport;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depth;
        info.pColorBlendState = &blend;
        info.pDynamicState = &dynamic;
        info.layout = pipelineLayout_;
        VkPipeline pipeline = VK_NULL_HANDLE;
        const VkResult result = vkCreateGraphicsPipelines(device_, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
        // The modules are not needed once the call returns. Destroying them before the check frees
        // them on failure too.
        vkDestroyShaderModule(device_, vertex, nullptr);
        vkDestroyShaderModule(device_, fragment, nullptr);
        Check(result, "vkCreateGraphicsPipelines");
        return pipeline;
    }

    // Gives each slot its own command buffer, fence, semaphore and vertex buffer, so the CPU can
    // fill one slot while the other is being drawn.
    void CreateFrameSlots() {
        VkCommandBufferAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate.commandPool = context_.CommandPool();
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        for (auto& slot : slots_) {
            Check(vkAllocateCommandBuffers(device_, &allocate, &slot.commands), "vkAllocateCommandBuffers");
            VkFenceCreateInfo fence{};
            fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
            // Created signalled, or the first wait in Frame would block forever.
            fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
            Check(vkCreateFence(device_, &fence, nullptr, &slot.fence), "vkCreateFence");
            VkSemaphoreCreateInfo semaphore{};
            semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
            Check(vkCreateSemaphore(device_, &semaphore, nullptr, &slot.acquired), "vkCreateSemaphore");
            // Holds three vertices per triangle, 120 bytes each, so five triangles take 600 bytes.
            // The triangle count must not grow afterwards. LoadScene adds at least the moving and
            // textured triangles, so the size is not zero.
            slot.vertices =
                context_.CreateHostBuffer(sizeof(Vertex) * 3 * scene_.triangles.size(), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        }
    }

    // Guest framebuffer columns run down the 240 rows of the target, its rows across the 400 columns.
    void WriteVertices(int frame, Vertex* out) const {
        for (const Triangle& triangle : scene_.triangles) {
            // The motion restarts after each period: with a period of 60, frame 130 is moved by 10
            // steps. The test also keeps a period of 0 out of the modulo.
            const float moved = triangle.period > 0 ? static_cast<float>(frame % triangle.period) : 0.0f;
            for (std::size_t i = 0; i < 3; ++i) {
                const float column = triangle.corners[i][0] + triangle.step[0] * moved;
                const float row = triangle.corners[i][1] + triangle.step[1] * moved;
                // Vertices are written in list order without gaps, which Record relies on when it
                // starts triangle n at vertex 3n.
                Vertex& vertex = *out++;
                // Maps 0..size to -1..1. With a 240x400 framebuffer, row 100 gives x = -0.5 and
                // column 60 gives y = -0.5.
                vertex.position[0] = 2.0f * row / scene_.framebufferHeight - 1.0f;
                vertex.position[1] = 2.0f * column / scene_.framebufferWidth - 1.0f;
                vertex.position[2] = triangle.depth;
                std::memcpy(vertex.color, triangle.color.data(), sizeof(vertex.color));
                vertex.texcoord[0] = triangle.texcoords[i][0];
                // The scene counts v from the opposite edge to Vulkan, where v = 0 is the first
                // uploaded row; 0.25 becomes 0.75.
                vertex.texcoord[1] = 1.0f - triangle.texcoords[i][1];
                vertex.textured = triangle.textured ? 1.0f : 0.0f;
            }
        }
    }

    // Describes a layout change for an image's first mip level and layer, without a change of
    // queue family. Barriers records the result.
    static VkImageMemoryBarrier2 Barrier(VkImage image, VkImageAspectFlags aspect, VkImageLayout from, VkImageLayout to,
                                         VkPipelineStageFlags2 srcStage, VkAccessFlags2 srcAccess,
                                         VkPipelineStageFlags2 dstStage, VkAccessFlags2 dstAccess) {
        VkImageMemoryBarrier2 barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
        barrier.srcStageMask = srcStage;
        barrier.srcAccessMask = srcAccess;
        barrier.dstStageMask = dstStage;
        barrier.dstAccessMask = dstAccess;
        barrier.oldLayout = from;
        barrier.newLayout = to;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = {aspect, 0, 1, 0, 1};
        return barrier;
    }

    static void Barriers(VkCommandBuffer commands, const VkImageMemoryBarrier2* barriers, std::uint32_t count) {
        VkDependencyInfo dependency{};
        dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
        dependency.imageMemoryBarrierCount = count;
        dependency.pImageMemoryBarriers = barriers;
        vkCmdPipelineBarrier2(commands, &dependency);
    }

    // Records the scene pass into the target, then the scaling pass into the given window image.
    // The barriers between them carry the layout changes and the ordering that dynamic rendering
    // does not supply.
    void Record(const Slot& slot, std::uint32_t image) {
        VkCommandBuffer commands = slot.commands;
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        Check(vkBeginCommandBuffer(commands, &begin), "vkBeginCommandBuffer");

        // The old contents may be dropped (UNDEFINED), since both images are cleared. The source
        // stages still matter, because both slots share the images: the target waits until the
        // previous frame has finished sampling it, which takes no access mask after a read, and
        // the depth buffer waits for the previous frame's writes.
        const std::array<VkImageMemoryBarrier2, 2> toDraw = {
            Barrier(target_.image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                    VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, 0,
                    VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT),
            Barrier(depth_, VK_IMAGE_ASPECT_DEPTH_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                    VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
                    VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT,
                    VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                    VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT,
                    VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT)};
        Barriers(commands, toDraw.data(), static_cast<std::uint32_t>(toDraw.size()));

        VkRenderingAttachmentInfo color{};

        color.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        color.imageView = target_.view;
        color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        // The scene's fill is the background wherever no triangle lands.
        std::memcpy(color.clearValue.color.float32, scene_.fill.data(), sizeof(float) * 4);
        VkRenderingAttachmentInfo depth{};
        depth.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        depth.imageView = depthView_;
        depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
        depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        // Nothing reads the depth after this pass, so it need not be stored; the colour must be,
        // as the second pass samples it.
        depth.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        depth.clearValue.depthStencil = {1.0f, 0};
        VkRenderingInfo rendering{};
        rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
        rendering.renderArea = {{0, 0}, {kTargetWidth, kTargetHeight}};
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachments = &color;
        rendering.pDepthAttachment = &depth;
        vkCmdBeginRendering(commands, &rendering);
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, scenePipeline_);
        const VkViewport targetViewport{0.0f, 0.0f, float(kTargetWidth), float(kTargetHeight), 0.0f, 1.0f};
        const VkRect2D targetScissor{{0, 0}, {kTargetWidth, kTargetHeight}};
        vkCmdSetViewport(commands, 0, 1, &targetViewport);
        vkCmdSetScissor(commands, 0, 1, &targetScissor);
        vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout_, 0, 1, &textureSet_, 0,
                                nullptr);
        const VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(commands, 0, 1, &slot.vertices.buffer, &offset);
        // One draw per triangle, as the title issues them.
        for (std::uint32_t triangle = 0; triangle < scene_.triangles.size(); ++triangle) {
            // The first vertex is three times the triangle number, so triangle 4 starts at vertex
            // 12.
            vkCmdDraw(commands, 3, 1, triangle * 3, 0);
        }
        vkCmdEndRendering(commands);

        // The first barrier makes the finished colours visible to the sampling in the next pass.
        // The second names colour output as its source stage, so it follows the acquire
        // semaphore's wait and does not change the layout before the image is available.
        const std::array<VkImageMemoryBarrier2, 2> toScale = {
            Barrier(target_.image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                    VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                    VK_ACCESS_2_SHADER_SAMPLED_READ_BIT),
            Barrier(swapchainImages_[image], VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                    VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, 0,
                    VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT)};
        Barriers(commands, toScale.data(), static_cast<std::uint32_t>(toScale.size()));

        VkRenderingAttachmentInfo window{};

        window.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        window.imageView = swapchainViews_[image];
        window.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // The clear covers the whole window and so paints the black bars around the picture.
        window.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        window.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        window.clearValue.color = {{0.0f, 0.0f, 0.0f, 1.0f}};
        VkRenderingInfo present{};
        present.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
        present.renderArea = {{0, 0}, extent_};
        present.layerCount = 1;
        present.colorAttachmentCount = 1;
        present.pColorAttachments = &window;
        vkCmdBeginRendering(commands, &present);
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, scalePipeline_);
        // The largest whole-screen 5:3 picture, centred.
        const float scale = std::min(float(extent_.width) / float(kTargetWidth), float(extent_.height) / float(kTargetHeight));
        // In a 1280x720 window the factors are 3.2 and 3, so the scale is 3 and the picture
        // 1200x720.
        const float width = float(kTargetWidth) * scale;
        const float height = float(kTargetHeight) * scale;
        // Halving the rest centres the picture: 40 pixels on the left for 1280x720, none above.
        // The triangle is clipped to this viewport, so the bars stay black although the scissor
        // spans the window.
        const VkViewport windowViewport{(float(extent_.width) - width) / 2.0f, (float(extent_.height) - height) / 2.0f,
                                        width, height, 0.0f, 1.0f};
        const VkRect2D windowScissor{{0, 0}, extent_};
        vkCmdSetViewport(commands, 0, 1, &windowViewport);
        vkCmdSetScissor(commands, 0, 1, &windowScissor);
        vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout_, 0, 1, &targetSet_, 0,
                                nullptr);
        vkCmdDraw(commands, 3, 1, 0, 0);
        vkCmdEndRendering(commands);

        // Presenting needs its own layout. No later stage is named, since the present waits on the
        // semaphore that the submission signals.
        const VkImageMemoryBarrier2 toPresent =
            Barrier(swapchainImages_[image], VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                    VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                    VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_2_NONE, 0);
        Barriers(commands, &toPresent, 1);
        Check(vkEndCommandBuffer(commands), "vkEndCommandBuffer");
    }

    // A reference, not a copy: the caller's Scene must outlive this object, as each frame reads
    // its triangles.
    const Scene& scene_;
    // Destruction runs in reverse order of declaration, so the context goes before the window it
    // was set up for.
    SdlWindow window_;
    tavro_test::VulkanTestContext context_;
    VkDevice device_ = VK_NULL_HANDLE;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    VkFormat swapchainFormat_ = VK_FORMAT_UNDEFINED;
    VkExtent2D extent_{};
    std::vector<VkImage> swapchainImages_;
    std::vector<VkImageView> swapchainViews_;
    std::vector<VkSemaphore> rendered_;  // per swap chain image: a present waits on its own
    tavro_test::VulkanTestImage target_{};
    tavro_test::VulkanTestImage texture_{};
    VkImage depth_ = VK_NULL_HANDLE;
    VkDeviceMemory depthMemory_ = VK_NULL_HANDLE;
    VkImageView depthView_ = VK_NULL_HANDLE;
    VkSampler sampler_ = VK_NULL_HANDLE;       // the scene's texture: nearest, as the fixture samples it
    VkSampler scaleSampler_ = VK_NULL_HANDLE;  // the 400x240 picture into the window
    VkDescriptorSetLayout setLayout_ = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool_ = VK_NULL_HANDLE;
    VkDescriptorSet textureSet_ = VK_NULL_HANDLE;
    VkDescriptorSet targetSet_ = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout_ = VK_NULL_HANDLE;
    VkPipeline scenePipeline_ = VK_NULL_HANDLE;
    VkPipeline scalePipeline_ = VK_NULL_HANDLE;
    // Used in turn by frame number; each entry's fence guards the rest of it.
    std::array<Slot, kSlots> slots_{};
};

}  // namespace

// Runs the warm-up frames and then the measured ones. On success it fills figures, which must not
// be null, and returns true. On failure it returns false, leaves figures untouched and stores the
// reason if message is given.
bool RunPictureBaseline(const std::filesystem::path& sceneFile, const BaselineRun& run, BaselineFigures* figures,
                        std::string* message) {
    try {
        const Scene scene = LoadScene(sceneFile);
        // Reading the scene file is left out of the set-up time; window, device, shader
        // compilation and warm-up frames are included.
        const auto start = std::chrono::steady_clock::now();
        Baseline baseline(scene);
        // The number runs on through both loops, so the change from warm-up to measurement
        // disturbs neither the slot order nor the motion.
        int frame = 0;
        for (; frame < run.warmupFrames; ++frame) baseline.Frame(frame);
        const auto measured = std::chrono::steady_clock::now();
        for (; frame < run.warmupFrames + run.frames; ++frame) baseline.Frame(frame);
        // Must come before the end time is read, or frames still on the GPU would be missing from
        // the total.
        baseline.Finish();
        const auto end = std::chrono::steady_clock::now();
        figures->setupMilliseconds = std::chrono::duration<double, std::milli>(measured - start).count();
        // A mean over the measured frames: 600 frames in 300 ms give 0.5. The lower bound of 1
        // avoids a division by zero when no frames are requested.
        figures->frameMilliseconds =
            std::chrono::duration<double, std::milli>(end - measured).count() / std::max(run.frames, 1);
        return true;
    } catch (const std::exception& failure) {
        if (message != nullptr) *message = failure.what();
        return false;
    }
}

}  // namespace picture_bench

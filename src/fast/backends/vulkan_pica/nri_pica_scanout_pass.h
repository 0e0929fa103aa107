#pragma once

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Fast::Renderer3ds {
class PicaPreparationQueue;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

class EffectPassBarrierExecution;
class NriInteropContext;
struct EffectPassBarrierPlan;
struct PicaScanoutProgramSwitches;

// One scanout: the eleven scanout images drawn with one full-screen triangle into the swap-chain image
// or, offscreen, into a composition canvas.
struct NriPicaScanoutDesc {
    struct Viewport {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
    };
    struct Scissor {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };

    std::uint32_t frame_slot = 0;
    // The frame counter: a new value restarts the slot's descriptor ring, and the outline's guides and
    // mask are freed once no frame in flight can read them.
    std::uint64_t frame_identity = 0;
    VkCommandBuffer command_buffer = VK_NULL_HANDLE;
    VkImage target_image = VK_NULL_HANDLE;
    VkImageView target_view = VK_NULL_HANDLE;
    VkFormat target_format = VK_FORMAT_UNDEFINED;
    std::uint32_t target_width = 0;
    std::uint32_t target_height = 0;
    std::array<VkImage, 11> source_images{};  // binding order of the scanout program
    std::array<VkFormat, 11> source_formats{};
    // The scanout push block; words 5 and 6 hold the reciprocal source width and height.
    std::array<std::uint8_t, 128> push_constants{};
    Viewport viewport;
    Scissor scissor;
    std::array<float, 4> clear_color{};
    std::uint8_t overlay_presentation = 0;  // blend over the target's contents instead of clearing it
    std::uint8_t offscreen = 0;             // draw upright into a canvas; no overlay then
};

// The scanout recorded through the interop context with its own pipelines (base and overlay for the
// swap-chain format, offscreen for the canvas format), two rings of 8 descriptor sets and the tracked
// states of its targets. Nothing here throws; a refused request falls back to the Vulkan scanout.
// Each pipeline runs the program specialised for the effect switches of the request's push block
// (PicaScanoutProgramSwitches): the configure calls build the one with every effect off, a request
// with other switches builds theirs the first time.
class NriPicaScanoutPass {
public:
    NriPicaScanoutPass();
    ~NriPicaScanoutPass();
    NriPicaScanoutPass(NriPicaScanoutPass&&) noexcept;
    NriPicaScanoutPass& operator=(NriPicaScanoutPass&&) noexcept;
    NriPicaScanoutPass(const NriPicaScanoutPass&) = delete;
    NriPicaScanoutPass& operator=(const NriPicaScanoutPass&) = delete;

    bool Initialize(VkDevice device, NriInteropContext& context);
    void Shutdown();
    // Base and overlay pipelines for the swap-chain format; a new format waits for recorded work first.
    bool Configure(VkFormat format);
    bool ConfigureOffscreen(VkFormat format);
    bool Execute(const NriPicaScanoutDesc& desc, const EffectPassBarrierPlan& plan);
    // The program for `switches` made on the queue for later frames, while the frames go on with the
    // programs they have; true once it is ready (or the pass is not configured for `format`, where no
    // frame would use it). One program is made at a time.
    bool Prepare(bool offscreen, VkFormat format, const PicaScanoutProgramSwitches& switches,
                 Renderer3ds::PicaPreparationQueue& queue);
    // Whether no program is being made in the background any more; `wait` waits for one that is.
    // Shutdown and a new format wait for it themselves.
    bool PreparationDone(bool wait);
    // The swap chain's images are gone: forget their states and restart both rings; pipelines stay.
    void ResetTargets();
    bool Available() const;
    bool PipelineOwnedByNri() const;
    bool DescriptorsOwnedByNri() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;
    const std::string& UnavailableReason() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro

// The first picture: one hand-assembled command list (a fill, one red triangle, a display transfer)
// runs through the frontend, the submission queue, the session's drain with the real plan builder and
// the presentation scheduler into the Vulkan backend on a 1280 x 720 window. The target, the display
// image and a screenshot are then held against first_picture_model.py.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tavro_test/test_program_child.h"
#include "fast/backends/vulkan/device/gfx_vulkan_buffer_allocation.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "pica_compute_readback.h"
#include "pica_screen_window_fixture.h"
#include "pica_shader_corpus_recorder.h"
#include "tavro_native/pica/pica_command_list.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"
#include "tavro_native/planning/tavro_pica_draw_plan_builder.h"
#include "tavro_native/planning/tavro_pica_presentation_scheduler.h"
#include "tavro_native/planning/tavro_pica_visual_frame.h"
#include "tavro_native/session/native_pica_drain.h"
#include "tavro_native/trace/tavro_pica_raw_draw_recorder.h"
#include "tavro_native/trace/tavro_pica_semantic_trace_writer.h"
#include "tavro_test/pica_fake_guest.h"
#include "tavro_test/pica_shader_assembler.h"
#include "tavro_test/temp_dir.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "tavro_test/renderer_cache_environment.h"

namespace Fast {

// This program's own access to the renderer (the friend's name is borrowed from the scanout tests,
// which live in another program).
struct GfxRenderingAPIVulkanPicaScanoutTestAccess {
    using R = GfxRenderingAPIVulkan;
    static std::uint8_t& Requirements(R& r) { return r.mFrameSettings->attachmentContract; }
    static VkFormat SwapchainFormat(R& r) { return r.mSwapchainState->mSwapchainFormat; }
    static VkExtent2D SwapchainExtent(R& r) { return r.mSwapchainState->mSwapchainExtent; }
    static VkDevice Device(R& r) { return r.mCore->mDevice; }
    static VkCommandBuffer BeginImmediate(R& r) { return r.BeginImmediateCommands(); }
    static void EndImmediate(R& r, VkCommandBuffer commands) { r.EndImmediateCommands(commands); }
    static const R::NativePicaDisplayImage* DisplayImage(R& r, std::uint64_t ns, std::uint32_t address) {
        const auto found = r.mPicaTargets->mNativePicaDisplayImages.find({ns, address});
        return found != r.mPicaTargets->mNativePicaDisplayImages.end() ? &found->second : nullptr;
    }
    static const R::NativePicaRenderTarget* Target(R& r, const R::NativePicaRenderTargetKey& key) {
        const auto found = r.mPicaTargets->mNativePicaTargets.find(key);
        return found != r.mPicaTargets->mNativePicaTargets.end() ? &found->second : nullptr;
    }
};

namespace {

using Access = GfxRenderingAPIVulkanPicaScanoutTestAccess;
using Key = GfxRenderingAPIVulkan::NativePicaRenderTargetKey;
using namespace TavroNativeGame;
namespace asm_ = tavro_test::pica;

constexpr const char* kWindowTitle = "first picture test";
constexpr std::uint32_t kWidth = 240;
constexpr std::uint32_t kHeight = 400;
constexpr std::uint64_t kNamespace = 2;

// Guest memory: physical 0x20000000 onwards is seen at guest 0x14000000.
constexpr std::uint32_t kPhysical = 0x20000000;
constexpr std::uint32_t kLinear = 0x14000000;
constexpr std::uint32_t kMemorySize = 0x280000;
constexpr std::uint32_t kVertices = 0x000000;
constexpr std::uint32_t kColor = 0x100000;   // C
constexpr std::uint32_t kDepth = 0x180000;
constexpr std::uint32_t kOutput = 0x200000;  // O
constexpr std::uint32_t kBufferBytes = kWidth * kHeight * 4;
constexpr std::uint32_t kFillColor = 0x203040FF;

constexpr Key kTargetKey{kNamespace, kPhysical + kColor, kPhysical + kDepth, kWidth, kHeight, 0, 3, 1000};

// A single-precision value as the PICA's 24-bit float.
std::uint32_t Float24(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    if ((bits & 0x7FFFFFFFu) == 0) return (bits >> 8) & 0x800000u;
    const std::uint32_t exponent = ((bits >> 23) & 0xFFu) - 64;
    return ((bits >> 31) << 23) | (exponent << 16) | ((bits >> 7) & 0xFFFFu);
}

// Guest pixel (column, row from the bottom) to clip space.
std::array<float, 2> Clip(float column, float row) {
    return {column * 2.0f / kWidth - 1.0f, row * 2.0f / kHeight - 1.0f};
}

// Three vertices of position (x, y, z, w) and colour (r, g, b, a), all floats.
std::vector<std::uint8_t> VertexBytes() {
    std::vector<float> values;
    for (const auto& [column, row] : {std::array<float, 2>{40, 40}, {200, 40}, {40, 360}}) {
        const auto [x, y] = Clip(column, row);
        values.insert(values.end(), {x, y, -0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f});
    }
    std::vector<std::uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// o0 = v0 (position), o1 = v1 (colour).
std::vector<std::uint32_t> PassThroughProgram() {
    return {asm_::Arith(asm_::Op::Mov, asm_::Out(0), asm_::In(0), 0, 0),
            asm_::Arith(asm_::Op::Mov, asm_::Out(1), asm_::In(1), 0, 0), asm_::Flow(asm_::Op::End)};
}

std::vector<std::uint32_t> DrawList() {
    tavro_test::PicaCommandList list;
    const std::vector<std::uint32_t> program = PassThroughProgram();
    list.Write(0x2CB, 0).Repeat(0x2CC, program);
    list.Write(0x2D5, 0).Write(0x2D6, asm_::Operands{}.Encode());
    list.Write(0x2BF, 0x7FFF0000u | static_cast<std::uint32_t>(program.size() - 1));
    // Rasteriser: no culling, the whole buffer as viewport, depth from z.
    list.Write(0x040, 0).Write(0x041, Float24(kWidth / 2.0f)).Write(0x043, Float24(kHeight / 2.0f));
    list.Write(0x04D, Float24(-1.0f)).Write(0x04E, Float24(0.0f));
    // Outputs: o0 position, o1 colour.
    list.Write(0x04F, 2);
    list.Write(0x050, 0x03020100u, 0xF,
               {0x0B0A0908u, 0x1F1F1F1Fu, 0x1F1F1F1Fu, 0x1F1F1F1Fu, 0x1F1F1F1Fu, 0x1F1F1F1Fu}, true);
    list.Write(0x064, 1).Write(0x065, 0).Write(0x068, 0).Write(0x06D, 1).Write(0x06F, 0x00000103u);
    list.Write(0x080, 0);  // no texture units
    // Stage 0 replaces with the primary colour; stages 1 to 5 pass the previous stage on.
    list.Write(0x0C0, 0, 0xF, {0, 0, 0, 0}, true);
    for (const std::uint16_t stage : {0xC8, 0xD0, 0xD8, 0xF0, 0xF8}) {
        list.Write(stage, 0x000F000Fu, 0xF, {0, 0, 0, 0}, true);
    }
    list.Write(0x0E0, 0);  // no fog
    // Output merger: no blending, copy, no alpha or stencil test, depth test off without writes.
    list.Write(0x100, 0).Write(0x101, 0x01010000u).Write(0x102, 3);
    list.Write(0x104, 0).Write(0x105, 0).Write(0x106, 0).Write(0x107, 0x0F10u);
    list.Write(0x110, 1).Write(0x112, 0xF).Write(0x113, 0xF).Write(0x114, 3).Write(0x115, 3);
    list.Write(0x116, 3).Write(0x117, 2);  // D24S8, RGBA8
    list.Write(0x11C, (kPhysical + kDepth) >> 3).Write(0x11D, (kPhysical + kColor) >> 3);
    list.Write(0x11E, 0x01000000u | ((kHeight - 1) << 12) | kWidth);
    // One loader of 32-byte vertices: position and colour, four floats each.
    list.Write(0x200, (kPhysical + kVertices) >> 3).Write(0x201, 0xFFu).Write(0x202, 0x10000000u);
    list.Write(0x203, 0, 0xF, {0x10u, (2u << 28) | (32u << 16)}, true);
    list.Write(0x227, 0).Write(0x229, 0);
    list.Write(0x242, 1).Write(0x244, 0).Write(0x24A, 1).Write(0x251, 1).Write(0x25E, 1);
    list.Write(0x2B9, 0xA0000000u | 1).Write(0x2BA, 0x7FFF0000u);
    list.Write(0x2BB, 0x76543210u).Write(0x2BC, 0xFEDCBA98u).Write(0x2BD, 0x3);
    list.Write(0x25F, 1).Write(0x228, 3).Write(0x22A, 0).Draw().Write(0x231, 1);
    list.Write(0x111, 1);           // flush the colour and depth buffers
    list.Write(0x010, 0x12345678u);  // done: the P3D interrupt
    return list.words;
}

TavroGspCommandPacket FillPacket() {
    TavroGspCommandPacket packet;
    packet.words = {2u, kLinear + kColor, kFillColor, kLinear + kColor + kBufferBytes, 0, 0, 0, 0x0201u};
    return packet;
}

// C to O, the same extent, flags 0.
TavroGspCommandPacket TransferPacket() {
    constexpr std::uint32_t size = (kHeight << 16) | kWidth;
    TavroGspCommandPacket packet;
    packet.words = {3u, kLinear + kColor, kLinear + kOutput, size, size, 0u, 0, 0};
    return packet;
}

// The guest's side: memory, frontend, queue, and the session's drain into a scheduler.
class GuestPicture {
public:
    GuestPicture() {
        std::vector<std::uint8_t> memory(kMemorySize, 0);
        const std::vector<std::uint8_t> vertices = VertexBytes();
        std::copy(vertices.begin(), vertices.end(), memory.begin() + kVertices);
        guest_.ranges[kLinear] = std::move(memory);
        queue_.emplace(guest_.View({{kPhysical, kLinear, kMemorySize}}), true);
        frontend_.SetPacketSink(&*queue_);
    }

    // The guest's refresh: fill, command list, transfer; then the drain. Returns the transfer.
    std::optional<TavroPicaDisplayTransferSubmission> Run(std::string& error) {
        bool submitted = false;
        std::string guestError;
        std::optional<TavroPicaDisplayTransferSubmission> transfer;
        const TavroA32Window::NativePicaDrainServices services{
            .queue = *queue_,
            .pendingDraws = pendingDraws_,
            .counters = counters_,
            .lastDrawSubmissionId = lastDrawSubmissionId_,
            .p3dCompletions = p3d_,
            .ppfCompletions = ppf_,
            .completionsRecorded = recorded_,
            .phaseTimes = phaseTimes_,
            .hostFrameNumber = 1,
            .refreshCount = 1,
            .trace = trace_,
            .rawDraws = rawDraws_,
            .flags = flags_,
            .errorText = errorText_,
            .runGuest =
                [&] {
                    if (submitted) return;
                    submitted = true;
                    std::string e;
                    if (!frontend_.SubmitGspCommand(FillPacket(), {}, &e) ||
                        !tavro_test::SubmitList(frontend_, DrawList(), 0x00100000, &e) ||
                        !frontend_.SubmitGspCommand(TransferPacket(), {}, &e)) {
                        guestError = e.empty() ? "submission refused" : e;
                    }
                },
            .flushDependencies = [] { return false; },
            .publishSceneView = [] {},
            .backdrops = [] { return TavroA32Window::FrontendBackdropTextures{}; },
            .buildPlan =
                [this](TavroPicaDrawSubmission& draw, TavroPicaVulkanDrawPlan& plan, std::string* e) {
                    if (corpusRecorder != nullptr) corpusRecorder->Observe(draw.packet, false);
                    return BuildTavroPicaVulkanDrawPlanAndConsumeResources(draw, plan, e, nullptr);
                },
            .capturePlan = nullptr,
            // As the session captures: each plan built where it stays.
            .openCapture = [this]() -> TavroPicaVulkanDrawPlan& { return scheduler.OpenCapture(); },
            .closeCapture = [this](bool keep) { scheduler.CloseCapture(keep); },
            .reservePlans = [this](std::size_t count) { scheduler.ReservePlans(count); },
            .handleFill = [this](const TavroPicaMemoryFillSubmission& fill) { scheduler.Capture(fill); },
            .handleTransfer =
                [this, &transfer](const TavroPicaDisplayTransferSubmission& submission) {
                    scheduler.Capture(submission);
                    transfer = submission;
                },
            .signalInterrupt = [](TavroPicaInterruptId) { return true; },
            .recordDrawDocument = nullptr,
        };
        try {
            TavroA32Window::RunNativePicaDrain(services);
        } catch (const std::exception& e) {
            error = e.what();
            return std::nullopt;
        }
        if (!guestError.empty()) {
            error = guestError;
            return std::nullopt;
        }
        return transfer;
    }

    TavroPicaPresentationScheduler scheduler;
    tavro_test::PicaShaderCorpusRecorder* corpusRecorder = nullptr;  // sees every draw the drain plans
    TavroNativePicaSubmissionQueue& Queue() { return *queue_; }
    TavroPicaPhysicalMemoryView View() const { return guest_.View({{kPhysical, kLinear, kMemorySize}}); }

private:
    tavro_test::PicaFakeGuest guest_;
    std::optional<TavroNativePicaSubmissionQueue> queue_;
    TavroNativePicaFrontend frontend_;
    std::vector<TavroPicaDrawSubmission> pendingDraws_;
    TavroA32Window::NativePicaDrainCounters counters_;
    std::uint64_t lastDrawSubmissionId_ = 0;
    std::uint64_t p3d_ = 0, ppf_ = 0, recorded_ = 0;
    ::HostFramePhaseTimes phaseTimes_;
    TavroPicaSemanticTraceWriter trace_{std::filesystem::path{}};
    TavroPicaRawDrawRecorder rawDraws_;
    TavroA32Window::NativePicaDrainPassFlags flags_;
    std::string errorText_;
};

// Every pixel of two 240 x 400 images as RGBA8 words, in image row order: one invocation per column
// (the read-back runs one workgroup).
constexpr const char* kImagePairReadGlsl = R"(#version 450
layout(local_size_x = 240) in;
layout(set = 0, binding = 0) uniform sampler2D first_image;
layout(set = 0, binding = 1) uniform sampler2D second_image;
layout(set = 0, binding = 2) buffer Result { uint pixels[]; };
void main() {
    const int x = int(gl_LocalInvocationID.x);
    for (int y = 0; y < 400; ++y) {
        pixels[y * 240 + x] = packUnorm4x8(texelFetch(first_image, ivec2(x, y), 0));
        pixels[96000 + y * 240 + x] = packUnorm4x8(texelFetch(second_image, ivec2(x, y), 0));
    }
}
)";

void Transition(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to) {
    if (from == to) return;
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
}

std::filesystem::path WriteBytes(const tavro_test::TempDir& dir, const char* name, const std::uint32_t* words,
                                 std::size_t count) {
    const std::filesystem::path path = dir.Path() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(words), std::streamsize(count * 4));
    return path;
}

int RunModel(const std::string& arguments) {
    const std::string command = std::string(TAVRO_PYTHON3) + " " + FIRST_PICTURE_MODEL + " " + arguments;
    return std::system(command.c_str());
}

class FirstPicture : public vulkan_backend_test::PicaScreenWindowTest<Access> {
protected:
    static void SetUpTestSuite() {
        // Synchronization validation, in the setting names of older and newer validation layers.
        setenv("VK_KHRONOS_VALIDATION_VALIDATE_SYNC", "true", 0);
        setenv("VK_LAYER_ENABLES", "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT", 0);
        PicaScreenWindowTest::SetUpTestSuite();
    }

    void SetUp() override {
        BackendWindowTest::SetUp();
        OpenWindow(kWindowTitle, 1280, 720);
        ASSERT_EQ(Access::SwapchainExtent(*renderer_).width, 1280u);
        ASSERT_EQ(Access::SwapchainExtent(*renderer_).height, 720u);
    }

    // One host frame around `work`, waited for.
    template <class Work>
    void Frame(std::uint64_t hostFrame, Work work) {
        Start();
        guest_.scheduler.BeginPresentation(hostFrame);
        work();
        FinishAndWait();
    }

    // The target's colour and the display image of O, each 240 x 400 RGBA8 in image row order.
    std::array<std::vector<std::uint32_t>, 2> ReadTargetAndDisplay() {
        const GfxRenderingAPIVulkan::NativePicaRenderTarget* target = Access::Target(*renderer_, kTargetKey);
        const GfxRenderingAPIVulkan::NativePicaDisplayImage* display =
            Access::DisplayImage(*renderer_, kNamespace, kPhysical + kOutput);
        if (target == nullptr || display == nullptr) {
            ADD_FAILURE() << "no target or display image";
            return {};
        }
        EXPECT_EQ(target->width, kWidth);
        EXPECT_EQ(target->height, kHeight);
        EXPECT_EQ(display->width, kWidth);
        EXPECT_EQ(display->height, kHeight);
        const VkImage colour = target->color.image;
        const std::array<vulkan_backend_test::ComputeReadbackImage, 2> images{{
            {target->color.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
            {display->slot.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        }};
        const std::vector<std::uint32_t> words = vulkan_backend_test::RunComputeReadback<Access>(
            *renderer_, kImagePairReadGlsl, images, 2 * kWidth * kHeight, {},
            [colour](VkCommandBuffer c) {
                Transition(c, colour, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                           VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
            },
            [colour](VkCommandBuffer c) {
                Transition(c, colour, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                           VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            });
        const auto half = static_cast<std::ptrdiff_t>(kWidth * kHeight);
        return {std::vector<std::uint32_t>(words.begin(), words.begin() + half),
                std::vector<std::uint32_t>(words.begin() + half, words.end())};
    }

    // The window's screenshot held against the model.
    void ExpectScreenshot(const tavro_test::TempDir& dir, const char* name) {
        const std::string file = (dir.Path() / name).string();
        const std::string on = "DISPLAY=" + display_->Name() + " ";
        const std::string capture = on + "xwd -silent -id $(" + on + "xdotool search --name '" + kWindowTitle +
                                    "' | head -n 1) -out " + file;
        ASSERT_EQ(std::system(capture.c_str()), 0) << capture;
        EXPECT_EQ(RunModel("screenshot " + file + (SrgbSwapchain() ? " 1" : " 0")), 0) << name;
    }

    GuestPicture guest_;
};

TEST_F(FirstPicture, TheTriangleReachesTheTargetTheDisplayAndTheScreen) {
    std::string error;
    const std::optional<TavroPicaDisplayTransferSubmission> transfer = guest_.Run(error);
    ASSERT_TRUE(transfer.has_value()) << error;
    EXPECT_EQ(transfer->flags, 0u);
    std::optional<TavroPicaVisualFrame> frame = guest_.scheduler.FinishFrame(*transfer);
    ASSERT_TRUE(frame.has_value());
    ASSERT_EQ(frame->plans.size(), 1u);
    ASSERT_EQ(frame->fills.size(), 1u);
    TavroPicaVisualFrameViewSample sample;
    ASSERT_TRUE(ViewTavroPicaVisualFrame(*frame, sample, false));

    Frame(1, [&] {
        ASSERT_TRUE(guest_.scheduler.Execute(*renderer_, sample, kNamespace,
                                             TavroPicaPresentationExecutionKind::Current, true, &error))
            << error;
    });
    if (HasFailure()) return;
    EXPECT_EQ(renderer_->NativePicaDrawCounts().draws, 1u);
    tavro_test::TempDir dir;
    const auto [target, display] = ReadTargetAndDisplay();
    ASSERT_EQ(target.size(), std::size_t{kWidth} * kHeight);
    EXPECT_EQ(RunModel("target " + WriteBytes(dir, "target.rgba", target.data(), target.size()).string()), 0);
    EXPECT_TRUE(display == target) << "the display image differs from the target";
    ExpectScreenshot(dir, "first.xwd");

    // A next frame without a transfer shows the same picture again.
    Frame(2, [&] {
        ASSERT_TRUE(guest_.scheduler.PresentExisting(*renderer_, *transfer, kNamespace, &error)) << error;
    });
    ExpectScreenshot(dir, "again.xwd");
}

// The queue the first picture leaves, with a texture copy from its drawn target as a ledger producer,
// goes through its state document and back: caches, producer and spans survive, the known target is
// invalidated. No GPU is involved.
TEST(FirstPictureQueueState, TheDrainedQueueRoundTripsThroughItsStateDocument) {
    GuestPicture guest;
    const auto observe = [](std::uint32_t, std::uint64_t) { return true; };
    guest.Queue().BindGuestWriteObservation(observe);
    std::string error;
    ASSERT_TRUE(guest.Run(error).has_value()) << error;
    bool deferred = false;
    bool awaiting = false;
    ASSERT_TRUE(guest.Queue().SubmitDisplayTransfer({kLinear + kColor, kLinear + kOutput, 0, 0, 0, 0x100}, &deferred,
                                                    &error, &awaiting))
        << error;
    guest.Queue().TakePendingBatch();
    ASSERT_TRUE(guest.Queue().IsQuiescent());

    const nlohmann::json first = guest.Queue().CaptureState();
    EXPECT_EQ(first["geometry_snapshot_cache"].size(), 1u);
    EXPECT_EQ(first["known_color_render_targets"], nlohmann::json{kPhysical + kColor});
    ASSERT_EQ(first["raw_copy_producers"].size(), 1u);
    EXPECT_EQ(first["raw_copy_producers"][0]["spans"],
              (nlohmann::json{{{"address", kPhysical + kOutput}, {"byte_count", 0x100}}}));

    TavroNativePicaSubmissionQueue restored(guest.View(), true);
    restored.BindGuestWriteObservation(observe);
    ASSERT_TRUE(restored.RestoreState(first, &error)) << error;
    nlohmann::json expected = first;
    expected["known_color_render_targets"] = nlohmann::json::array();
    expected["invalidated_color_render_targets"] = nlohmann::json{kPhysical + kColor};
    EXPECT_EQ(restored.CaptureState(), expected);
}

// The built-in fragment packs are generated from a committed corpus; its entries of this picture are
// what the recorder writes for the draws the guest side plans, so corpus and picture stay in step.
// TAVRO_WRITE_SHADER_CORPUS=<corpus file> puts the recorded entries in place of the file's own.
TEST(FirstPictureShaderCorpus, TheCorpusHoldsTheEntriesTheRecorderWritesForThePicture) {
    constexpr const char* kOrigin = "fixture:first_picture";
    GuestPicture guest;
    tavro_test::PicaShaderCorpusRecorder recorder("fixture.first_picture", kOrigin);
    guest.corpusRecorder = &recorder;
    std::string error;
    ASSERT_TRUE(guest.Run(error).has_value()) << error;
    ASSERT_FALSE(recorder.Corpus().entries.empty());

    const char* target = std::getenv("TAVRO_WRITE_SHADER_CORPUS");
    const std::filesystem::path path = target != nullptr && *target != '\0' ? target : TAVRO_SHADER_CORPUS;
    std::ifstream stream(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    Fast::Tavro::PicaShaderCorpus committed;
    ASSERT_TRUE(Fast::Tavro::ParsePicaShaderCorpus(text, committed, &error)) << error;
    std::vector<Fast::Tavro::PicaShaderCorpusEntry> own;
    std::erase_if(committed.entries, [&](const Fast::Tavro::PicaShaderCorpusEntry& entry) {
        if (entry.origin != kOrigin) return false;
        own.push_back(entry);
        return true;
    });
    if (target != nullptr && *target != '\0') {
        committed.entries.insert(committed.entries.end(), recorder.Corpus().entries.begin(),
                                 recorder.Corpus().entries.end());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << Fast::Tavro::FormatPicaShaderCorpus(committed);
        GTEST_SKIP() << "wrote " << path;
    }
    EXPECT_EQ(own, recorder.Corpus().entries);
}

// The same picture with the backend's switches, each read once per process: in a child of its own.
struct Form {
    const char* name;
    const char* variable;  // NAME=value
    friend void PrintTo(const Form& form, std::ostream* out) { *out << form.name; }
};

class FirstPictureForm : public ::testing::TestWithParam<Form> {};

TEST_P(FirstPictureForm, DrawsTheSamePicture) {
    const tavro_test::ChildResult child = tavro_test::RunTestChild(
        "FirstPicture.TheTriangleReachesTheTargetTheDisplayAndTheScreen", {GetParam().variable},
        {"TAVRO_GRAPHICS_PICA_DYNAMIC_RENDERING=", "TAVRO_GRAPHICS_NRI_PICA_SCOPE="});
    EXPECT_TRUE(child.passed) << child.output;
}

INSTANTIATE_TEST_SUITE_P(Switches, FirstPictureForm,
                         ::testing::Values(Form{"WithoutDynamicRendering", "TAVRO_GRAPHICS_PICA_DYNAMIC_RENDERING=0"},
                                           Form{"WithoutNriScope", "TAVRO_GRAPHICS_NRI_PICA_SCOPE=0"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Fast

// The renderer caches stay private (the SPIR-V store is the run's shared one), not in the user's folder.
[[maybe_unused]] static ::testing::Environment* const kRendererCaches = tavro_test::AddRendererCacheEnvironment();

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_scanout_pass.h"
#include "fast/nri/resources.h"
#include "fast/pica/pica_preparation_queue.h"
#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/effects/display/pica_scanout_policy.h"
#include "fast/tavro/effects/display/pica_scanout_program_switches.h"
#include "fast/tavro/effects/display/pica_scanout_shaders.h"
#include "interop_gpu_fixture.h"
#include "tavro_test/offscreen_draw_pipeline.h"

namespace Fast::Tavro {
namespace {

constexpr VkFormat kFormat = VK_FORMAT_R8G8B8A8_UNORM;
constexpr std::uint32_t kSourceW = 16, kSourceH = 24;  // a guest picture lying turned in its source
constexpr std::uint32_t kTargetW = 48, kTargetH = 32;

using Texels = std::vector<std::uint8_t>;
using Rgba = std::array<std::uint8_t, 4>;

constexpr Rgba kQuadrants[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};

// Top left red, top right green, bottom left blue, bottom right white.
Texels QuadrantPattern() {
    Texels texels;
    for (std::uint32_t y = 0; y < kSourceH; ++y) {
        for (std::uint32_t x = 0; x < kSourceW; ++x) {
            const Rgba& c = kQuadrants[(y >= kSourceH / 2 ? 2 : 0) + (x >= kSourceW / 2 ? 1 : 0)];
            texels.insert(texels.end(), c.begin(), c.end());
        }
    }
    return texels;
}

Rgba At(const Texels& texels, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (std::size_t{y} * width + x) * 4;
    return {texels[i], texels[i + 1], texels[i + 2], texels[i + 3]};
}

// The layer records rendering scopes through VK_KHR_dynamic_rendering.
class ScanoutInteropTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        tavro_test::VulkanTestOptions options = interop_test::GpuOptions();
        options.device_extensions.push_back(VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME);
        vulkan = std::make_unique<tavro_test::VulkanTestContext>(options);
        ASSERT_TRUE(vulkan->ValidationLayerEnabled());
        context = std::make_unique<NriInteropContext>();
        ASSERT_TRUE(Initialize());
    }
};

EffectPassBarrierPlan Plan(EffectResource resource) {
    EffectPassBarrierPlan plan;
    // Left readable by the test instead of presented.
    plan.outputs[0] = {resource, ResourceAccess::ColorAttachment, ResourceAccess::ShaderRead, true};
    plan.output_count = 1;
    plan.managed_output_count = 1;
    plan.transitions_per_execution = 2;
    plan.valid = true;
    return plan;
}

class NriPicaScanoutPassGpu : public ScanoutInteropTest {
protected:
    void SetUp() override {
        ScanoutInteropTest::SetUp();
        context->SetRecordedWorkBoundary([this] {
            ++boundaries_;
            return true;
        });
        source_ = &Image(kSourceW, kSourceH, kFormat);
        const Texels pattern = QuadrantPattern();
        vulkan->UploadSampledImage(*source_, pattern.data(), pattern.size());
        for (std::size_t i = 1; i < 10; ++i) {
            guides_[i] = &Image(1, 1, kFormat);
            vulkan->UploadSampledImage(*guides_[i], nullptr, 4);
        }
        guides_[10] = &Image(1, 1, VK_FORMAT_R32G32B32A32_UINT);
        vulkan->UploadSampledImage(*guides_[10], nullptr, 16);
    }
    void TearDown() override {
        pass.Shutdown();
        for (auto& image : images_) vulkan->DestroyImage(image);
        ScanoutInteropTest::TearDown();
    }

    tavro_test::VulkanTestImage& Image(std::uint32_t width, std::uint32_t height, VkFormat format) {
        images_.push_back(vulkan->CreateImage(width, height, format,
                                              VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT));
        return images_.back();
    }

    NriPicaScanoutDesc Desc(const tavro_test::VulkanTestImage& target, VkCommandBuffer commands) const {
        NriPicaScanoutDesc desc;
        desc.command_buffer = commands;
        desc.target_image = target.image;
        desc.target_view = target.view;
        desc.target_format = target.format;
        desc.target_width = target.width;
        desc.target_height = target.height;
        desc.source_images[0] = source_->image;
        desc.source_formats[0] = kFormat;
        for (std::size_t i = 1; i < 11; ++i) {
            desc.source_images[i] = guides_[i]->image;
            desc.source_formats[i] = guides_[i]->format;
        }
        PicaScanoutPolicyInput input;
        input.transfer_flags = 0x01;  // upright as stored: no vertical flip
        input.width = kSourceW;
        input.height = kSourceH;
        input.color_encoding = 2;
        const ScanoutState state = BuildPicaScanoutPushConstants(input);
        std::memcpy(desc.push_constants.data(), &state, sizeof(state));
        desc.viewport = {0.0f, 0.0f, static_cast<float>(target.width), static_cast<float>(target.height)};
        desc.scissor = {0, 0, target.width, target.height};
        return desc;
    }

    // The request with the outline switched on.
    static NriPicaScanoutDesc WithOutline(NriPicaScanoutDesc desc) {
        ScanoutState state;
        std::memcpy(&state, desc.push_constants.data(), sizeof(state));
        state.outline = 1;
        std::memcpy(desc.push_constants.data(), &state, sizeof(state));
        return desc;
    }

    // The extent the pass wrapped an image with.
    std::pair<std::uint32_t, std::uint32_t> WrappedExtent(VkImage image) const {
        const nri::Texture* texture = NriInteropAccess::Texture(*context, image);
        return texture != nullptr ? std::pair<std::uint32_t, std::uint32_t>{texture->desc.width, texture->desc.height}
                                  : std::pair<std::uint32_t, std::uint32_t>{0, 0};
    }

    NriPicaScanoutPass pass;
    std::deque<tavro_test::VulkanTestImage> images_;
    tavro_test::VulkanTestImage* source_ = nullptr;
    std::array<tavro_test::VulkanTestImage*, 11> guides_{};
    int boundaries_ = 0;
    const EffectPassBarrierPlan display_ = Plan(EffectResource::PresentationTarget);
    const EffectPassBarrierPlan offscreen_ = Plan(EffectResource::SceneCompositionOutput);
};

TEST_F(NriPicaScanoutPassGpu, DisplayScanoutTurnsThePictureAndAnOverlayKeepsWhatLiesOutsideItsScissor) {
    ASSERT_TRUE(pass.Initialize(vulkan->Device(), *context)) << pass.UnavailableReason();
    EXPECT_FALSE(pass.Available());
    ASSERT_TRUE(pass.Configure(kFormat)) << pass.UnavailableReason();
    EXPECT_TRUE(pass.Available());
    EXPECT_TRUE(pass.PipelineOwnedByNri());
    EXPECT_TRUE(pass.DescriptorsOwnedByNri());
    EXPECT_EQ(boundaries_, 0);  // nothing was built before

    auto& target = Image(kTargetW, kTargetH, kFormat);
    Submit([&](VkCommandBuffer commands) {
        NriPicaScanoutDesc desc = Desc(target, commands);
        desc.clear_color = {0.0f, 0.0f, 0.0f, 1.0f};
        desc.viewport = {8.0f, 0.0f, 32.0f, 32.0f};  // pillarboxed
        ASSERT_TRUE(pass.Execute(desc, display_));
    });
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);
    const Texels picture = vulkan->ReadImage(target, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // Outside the viewport the clear colour stays; inside, target (u, v) shows source (1 - v, u): the
    // target's top left the source's top right, its top right the bottom right, and so on.
    EXPECT_EQ(At(picture, kTargetW, 2, 16), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(At(picture, kTargetW, 45, 16), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(At(picture, kTargetW, 12, 4), kQuadrants[1]);
    EXPECT_EQ(At(picture, kTargetW, 35, 4), kQuadrants[3]);
    EXPECT_EQ(At(picture, kTargetW, 12, 28), kQuadrants[0]);
    EXPECT_EQ(At(picture, kTargetW, 35, 28), kQuadrants[2]);

    // An overlay loads the picture and blends only inside its scissor (the right half).
    Submit([&](VkCommandBuffer commands) {
        NriPicaScanoutDesc desc = Desc(target, commands);
        desc.frame_identity = 1;
        desc.overlay_presentation = 1;
        desc.source_images[0] = guides_[1]->image;  // transparent black
        desc.scissor = {24, 0, 24, kTargetH};
        desc.clear_color = {1.0f, 1.0f, 1.0f, 1.0f};
        ASSERT_TRUE(pass.Execute(desc, display_));
    });
    const Texels overlaid = vulkan->ReadImage(target, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(At(overlaid, kTargetW, 12, 4), kQuadrants[1]);
    EXPECT_EQ(At(overlaid, kTargetW, 2, 16), (Rgba{0, 0, 0, 255}));
    // Transparent black over white: colour unchanged, alpha kept.
    EXPECT_EQ(At(overlaid, kTargetW, 35, 4), kQuadrants[3]);
}

TEST_F(NriPicaScanoutPassGpu, RefusalsRingsAndReconfiguration) {
    ASSERT_TRUE(pass.Initialize(vulkan->Device(), *context)) << pass.UnavailableReason();
    ASSERT_TRUE(pass.Configure(kFormat));
    EXPECT_TRUE(pass.Configure(kFormat));
    EXPECT_EQ(boundaries_, 0);  // the same format rebuilds nothing
    auto& target = Image(kTargetW, kTargetH, kFormat);
    auto& other = Image(kTargetW, kTargetH, VK_FORMAT_B8G8R8A8_UNORM);
    Submit([&](VkCommandBuffer commands) {
        const NriPicaScanoutDesc base = Desc(target, commands);
        NriPicaScanoutDesc offscreenOverlay = base;
        offscreenOverlay.offscreen = 1;
        offscreenOverlay.overlay_presentation = 1;
        EXPECT_FALSE(pass.Execute(offscreenOverlay, offscreen_));
        EXPECT_FALSE(pass.Execute(Desc(other, commands), display_));  // not the configured format
        NriPicaScanoutDesc noSource = base;
        noSource.source_images[4] = VK_NULL_HANDLE;
        EXPECT_FALSE(pass.Execute(noSource, display_));
        EXPECT_FALSE(pass.Execute(base, offscreen_));  // the plan has no entry for the swap-chain image
        EXPECT_EQ(BarrierCommands(), 0u);
        for (int i = 0; i < 8; ++i) EXPECT_TRUE(pass.Execute(base, display_)) << i;
        EXPECT_FALSE(pass.Execute(base, display_));  // a ninth with the same identity on ring 0
    });
    Submit([&](VkCommandBuffer commands) {
        NriPicaScanoutDesc next = Desc(target, commands);
        next.frame_identity = 2;
        EXPECT_TRUE(pass.Execute(next, display_));
    });
    // A new format waits for the recorded work before replacing the pipelines.
    ASSERT_TRUE(pass.Configure(VK_FORMAT_B8G8R8A8_UNORM));
    EXPECT_EQ(boundaries_, 1);
    Submit([&](VkCommandBuffer commands) {
        NriPicaScanoutDesc desc = Desc(other, commands);
        desc.frame_identity = 3;
        EXPECT_TRUE(pass.Execute(desc, display_));
        EXPECT_FALSE(pass.Execute(Desc(target, commands), display_));
    });
    pass.ResetTargets();
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 0u);
    EXPECT_TRUE(pass.Available());
}

TEST_F(NriPicaScanoutPassGpu, SourcesAreWrappedWithTheNearestExtentOfTheirReciprocals) {
    ASSERT_TRUE(pass.Initialize(vulkan->Device(), *context)) << pass.UnavailableReason();
    ASSERT_TRUE(pass.ConfigureOffscreen(kFormat));
    EXPECT_FALSE(pass.Available());  // the display pipelines are not built
    auto& canvas = Image(kTargetW, kTargetH, kFormat);
    struct Case {
        float inverseWidth, inverseHeight;
        std::uint32_t width, height;
    };
    // 1 / (1 / 240.0f) truncates to 239; a word that is not positive gives 1.
    const Case cases[] = {{1.0f / 240.0f, 1.0f / 400.0f, 240, 400}, {0.0f, -0.5f, 1, 1}};
    std::uint64_t identity = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        auto& source = Image(c.width, c.height, kFormat);
        vulkan->UploadSampledImage(source, nullptr, VkDeviceSize{c.width} * c.height * 4);
        Submit([&](VkCommandBuffer commands) {
            NriPicaScanoutDesc desc = Desc(canvas, commands);
            desc.frame_identity = identity++;
            desc.offscreen = 1;
            desc.source_images[0] = source.image;
            std::memcpy(desc.push_constants.data() + offsetof(ScanoutState, inverse_size), &c.inverseWidth, 4);
            std::memcpy(desc.push_constants.data() + offsetof(ScanoutState, inverse_size) + 4, &c.inverseHeight, 4);
            EXPECT_TRUE(pass.Execute(desc, offscreen_));
        });
        EXPECT_EQ(WrappedExtent(source.image), (std::pair<std::uint32_t, std::uint32_t>{c.width, c.height}));
    }
}

// Guides of one extent with a depth step, so the outline draws a band of edge pixels and the plain
// picture elsewhere.
struct OutlineScene {
    std::uint32_t width = 0, height = 0;
    std::vector<tavro_test::OffscreenDrawImage> images;  // binding order, as uploaded
};

OutlineScene StepScene(std::uint32_t width, std::uint32_t height) {
    OutlineScene scene{width, height, std::vector<tavro_test::OffscreenDrawImage>(11)};
    Texels surface, depth, normal, cover;
    std::vector<std::uint32_t> geometry;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // One colour: the pass filters the picture, the test pipeline does not.
            surface.insert(surface.end(), {200, 100, 50, 255});
            depth.insert(depth.end(), {128, 0, 0, 255});
            normal.insert(normal.end(), {128, 128, 255, 255});
            cover.insert(cover.end(), {0, 0, 0, 0});
            const float d = x < width / 3 ? 0.3f : 0.7f;
            std::uint32_t bits = 0;
            std::memcpy(&bits, &d, sizeof(bits));
            geometry.insert(geometry.end(), {0x80008000u, 0u, 0u, bits});
        }
    }
    Texels geometryBytes(geometry.size() * 4);
    std::memcpy(geometryBytes.data(), geometry.data(), geometryBytes.size());
    for (auto& image : scene.images) image = {kFormat, 1, 1, Texels(4, 0)};
    scene.images[0] = {kFormat, width, height, surface};
    scene.images[2] = {kFormat, width, height, depth};
    scene.images[3] = {kFormat, width, height, normal};
    scene.images[8] = {kFormat, width, height, cover};
    scene.images[10] = {VK_FORMAT_R32G32B32A32_UINT, width, height, geometryBytes};
    return scene;
}

// The outline switched on, off and on again and its guides' extent changed while the title runs: each
// picture is the whole scanout program's for its push block, drawn in one pass by the test pipeline.
TEST_F(NriPicaScanoutPassGpu, TheMaskedOutlineDrawsTheWholeProgramsPictureThroughItsChanges) {
    ASSERT_TRUE(pass.Initialize(vulkan->Device(), *context)) << pass.UnavailableReason();
    ASSERT_TRUE(pass.Configure(kFormat));
    auto& target = Image(kTargetW, kTargetH, kFormat);
    struct Uploaded {
        OutlineScene scene;
        std::array<VkImage, 11> images{};
    };
    const auto upload = [&](std::uint32_t width, std::uint32_t height) {
        Uploaded uploaded{StepScene(width, height), {}};
        for (std::size_t i = 0; i < 11; ++i) {
            const tavro_test::OffscreenDrawImage& image = uploaded.scene.images[i];
            auto& created = Image(image.width, image.height, image.format);
            vulkan->UploadSampledImage(created, image.texels.data(), image.texels.size());
            uploaded.images[i] = created.image;
        }
        return uploaded;
    };
    const Uploaded full = upload(kSourceW, kSourceH);
    const Uploaded half = upload(kSourceW / 2, kSourceH / 2);

    const auto push = [&](const OutlineScene& scene, bool outline) {
        PicaScanoutPolicyInput input;
        input.transfer_flags = 0x01;
        input.width = scene.width;
        input.height = scene.height;
        input.color_encoding = 2;
        input.outline = outline;
        input.toon.OutlineWidth = 54.0f;  // 0.8 texels of the full extent: the mask's first radius
        input.toon.OutlineOpacity = 1.0f;
        return BuildPicaScanoutPushConstants(input);
    };
    // The whole program over the packed guide, in one draw.
    const std::string vertex = BuildPicaScanoutVertexShader();
    const auto expected = [&](const OutlineScene& scene, bool outline) {
        const ScanoutState state = push(scene, outline);
        tavro_test::OffscreenDrawDesc packDesc;
        const std::string packText = BuildPicaOutlineSurfacePackShader();
        packDesc.vertex_glsl = vertex;
        packDesc.fragment_glsl = packText;
        packDesc.images = scene.images;
        packDesc.separate_samplers = true;
        packDesc.push_constant_bytes = sizeof(ScanoutState);
        packDesc.target_format = VK_FORMAT_R32G32B32A32_UINT;
        packDesc.width = scene.width;
        packDesc.height = scene.height;
        tavro_test::OffscreenDrawPipeline packer(*vulkan, packDesc);
        packer.Draw(&state);
        std::string text = SpecializePicaScanoutFragmentShader(
            BuildPicaScanoutFragmentShader(true, 0, PicaScanoutOrientation::Display, PicaOutlineSurfaceSource::PackedGuide),
            PicaScanoutProgramSwitchesOf(state));
        // The test pipeline's sampler follows its twelve images.
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"binding = 11) uniform sampler", "binding = 12) uniform sampler"},
                                       {"binding = 12) uniform utexture2D", "binding = 11) uniform utexture2D"}}) {
            text.replace(text.find(from), from.size(), to);
        }
        tavro_test::OffscreenDrawDesc desc;
        desc.vertex_glsl = vertex;
        desc.fragment_glsl = text;
        desc.images = scene.images;
        desc.images.push_back({VK_FORMAT_R32G32B32A32_UINT, scene.width, scene.height, packer.ReadTarget(16)});
        desc.separate_samplers = true;
        desc.push_constant_bytes = sizeof(ScanoutState);
        desc.width = kTargetW;
        desc.height = kTargetH;
        tavro_test::OffscreenDrawPipeline whole(*vulkan, desc);
        whole.Draw(&state);
        return whole.ReadTarget();
    };
    const Texels outlined = expected(full.scene, true);
    const Texels plain = expected(full.scene, false);
    ASSERT_NE(outlined, plain) << "the outline drew no edge";

    std::uint64_t identity = 1;
    const auto scanout = [&](const Uploaded& uploaded, bool outline) {
        Submit([&](VkCommandBuffer commands) {
            NriPicaScanoutDesc desc = Desc(target, commands);
            desc.frame_identity = identity++;
            for (std::size_t i = 0; i < 11; ++i) {
                desc.source_images[i] = uploaded.images[i];
                desc.source_formats[i] = uploaded.scene.images[i].format;
            }
            const ScanoutState state = push(uploaded.scene, outline);
            std::memcpy(desc.push_constants.data(), &state, sizeof(state));
            ASSERT_TRUE(pass.Execute(desc, display_));
        });
        return vulkan->ReadImage(target, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    };
    EXPECT_EQ(scanout(full, true), outlined);
    // Off long enough for the outline's images to go, and on again.
    for (int frame = 0; frame < 4; ++frame) EXPECT_EQ(scanout(full, false), plain) << frame;
    EXPECT_EQ(scanout(full, true), outlined);
    EXPECT_EQ(scanout(full, false), plain);
    EXPECT_EQ(scanout(full, true), outlined);
    // Another render scale and back: the guides of each extent replace the other's.
    EXPECT_EQ(scanout(half, true), expected(half.scene, true));
    EXPECT_EQ(scanout(full, true), outlined);
}

class NriPicaScanoutSwitch : public ScanoutInteropTest {
protected:
    static void Set(const char* name, const char* value) {
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
};

TEST_F(NriPicaScanoutSwitch, OnlyTheSingleCharacterZeroDisablesThePassAndSolidIsReadAtEveryInitialisation) {
    const char* old = getenv("TAVRO_GRAPHICS_NRI_SCANOUT");
    const std::string saved = old != nullptr ? old : "";
    NriPicaScanoutPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "NRI PICA scanout is not initialized");
    for (const char* value : {"0", "00", "", "1"}) {
        SCOPED_TRACE(value);
        Set("TAVRO_GRAPHICS_NRI_SCANOUT", value);
        const bool disabled = std::string(value) == "0";
        EXPECT_EQ(pass.Initialize(vulkan->Device(), *context), !disabled);
        EXPECT_EQ(pass.UnavailableReason(), disabled ? "NRI PICA scanout disabled by environment" : "");
        EXPECT_EQ(pass.DescriptorsOwnedByNri(), !disabled);
        EXPECT_FALSE(pass.Available());
    }
    Set("TAVRO_GRAPHICS_NRI_SCANOUT", old != nullptr ? saved.c_str() : nullptr);
    EXPECT_FALSE(pass.Initialize(VK_NULL_HANDLE, *context));
    EXPECT_EQ(pass.UnavailableReason(), "NRI PICA scanout device is invalid");
    EXPECT_FALSE(pass.Configure(kFormat));  // refused while a reason stands
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "NRI PICA scanout is not initialized");
    EXPECT_FALSE(pass.DescriptorsOwnedByNri());
}

TEST_F(NriPicaScanoutPassGpu, SolidModeClearsDisplayScanoutsToGreen) {
    const char* old = getenv("CORVANE_VULKAN_SCANOUT_SOLID");
    const std::string saved = old != nullptr ? old : "";
    setenv("CORVANE_VULKAN_SCANOUT_SOLID", "1", 1);
    testing::internal::CaptureStderr();
    const bool initialized = pass.Initialize(vulkan->Device(), *context);
    const std::string err = testing::internal::GetCapturedStderr();
    old != nullptr ? setenv("CORVANE_VULKAN_SCANOUT_SOLID", saved.c_str(), 1) : unsetenv("CORVANE_VULKAN_SCANOUT_SOLID");
    ASSERT_TRUE(initialized);
    EXPECT_NE(err.find("CORVANE_VULKAN_SCANOUT_SOLID enabled=1 color=green\n"), std::string::npos);
    ASSERT_TRUE(pass.Configure(kFormat));
    auto& target = Image(kTargetW, kTargetH, kFormat);
    Submit([&](VkCommandBuffer commands) {
        ASSERT_TRUE(pass.Execute(Desc(target, commands), display_));
    });
    const Texels picture = vulkan->ReadImage(target, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    for (std::uint32_t y : {0u, 16u, 31u}) {
        for (std::uint32_t x : {0u, 24u, 47u}) EXPECT_EQ(At(picture, kTargetW, x, y), (Rgba{0, 255, 0, 255}));
    }
}

// The configured pipelines run the program with every effect off; the first scanout with other
// switches builds theirs in the same format without waiting for recorded work, and a new format
// retires every program.
TEST_F(NriPicaScanoutPassGpu, AScanoutWithOtherSwitchesBuildsTheirProgramOnce) {
    ASSERT_TRUE(pass.Initialize(vulkan->Device(), *context)) << pass.UnavailableReason();
    ASSERT_TRUE(pass.Configure(kFormat));
    const auto requests = [&] { return context->shaderCompiler.Stats().requests; };
    const std::uint64_t configured = requests();
    auto& target = Image(kTargetW, kTargetH, kFormat);
    const auto withOutline = WithOutline;
    Submit([&](VkCommandBuffer commands) {
        EXPECT_TRUE(pass.Execute(Desc(target, commands), display_));
        EXPECT_EQ(requests(), configured);
        EXPECT_TRUE(pass.Execute(withOutline(Desc(target, commands)), display_));
        // The vertex and fragment programs of its two masked draws, the outline's surface pack and its
        // window guide.
        EXPECT_EQ(requests(), configured + 8);
        EXPECT_TRUE(pass.Execute(withOutline(Desc(target, commands)), display_));
        EXPECT_EQ(requests(), configured + 8);
    });
    EXPECT_EQ(boundaries_, 0);
    EXPECT_TRUE(pass.Available());

    auto& other = Image(kTargetW, kTargetH, VK_FORMAT_B8G8R8A8_UNORM);
    ASSERT_TRUE(pass.Configure(VK_FORMAT_B8G8R8A8_UNORM));
    EXPECT_EQ(boundaries_, 1);
    const std::uint64_t reconfigured = requests();
    Submit([&](VkCommandBuffer commands) {
        NriPicaScanoutDesc desc = withOutline(Desc(other, commands));
        desc.frame_identity = 2;
        EXPECT_TRUE(pass.Execute(desc, display_));
        EXPECT_EQ(requests(), reconfigured + 4);
    });
}

// A program prepared on the preparation queue is made off the frame: the scanouts meanwhile draw with
// the programs they have, and the first scanout with its switches compiles nothing and draws what a pass
// that built it there draws. Shutdown waits for a build that is still running.
TEST_F(NriPicaScanoutPassGpu, AProgramPreparedInTheBackgroundIsTakenInByTheFirstScanoutThatNeedsIt) {
    ASSERT_TRUE(pass.Initialize(vulkan->Device(), *context)) << pass.UnavailableReason();
    ASSERT_TRUE(pass.Configure(kFormat));
    const auto requests = [&] { return context->shaderCompiler.Stats().requests; };
    const auto withReflections = [](NriPicaScanoutDesc desc) {
        ScanoutState state;
        std::memcpy(&state, desc.push_constants.data(), sizeof(state));
        state.reflections = 1;
        std::memcpy(desc.push_constants.data(), &state, sizeof(state));
        return desc;
    };
    auto& target = Image(kTargetW, kTargetH, kFormat);
    const PicaScanoutProgramSwitches switches =
        PicaScanoutProgramSwitchesOf(withReflections(Desc(target, VK_NULL_HANDLE)).push_constants.data());
    ASSERT_TRUE(switches.reflections);
    Texels built;
    {
        // One worker that waits until the frame below has been recorded.
        Renderer3ds::PicaPreparationQueue queue(1);
        std::mutex gate;
        std::unique_lock hold(gate);
        queue.Submit([&gate] { const std::lock_guard wait(gate); });
        EXPECT_FALSE(pass.Prepare(false, kFormat, switches, queue));
        EXPECT_FALSE(pass.Prepare(false, kFormat, switches, queue));
        EXPECT_FALSE(pass.PreparationDone(false));
        const std::uint64_t before = requests();
        Submit([&](VkCommandBuffer commands) { EXPECT_TRUE(pass.Execute(Desc(target, commands), display_)); });
        EXPECT_EQ(requests(), before);
        hold.unlock();
        EXPECT_TRUE(pass.PreparationDone(true));
        EXPECT_TRUE(pass.Prepare(false, kFormat, switches, queue));
        const std::uint64_t prepared = requests();
        Submit([&](VkCommandBuffer commands) {
            NriPicaScanoutDesc desc = withReflections(Desc(target, commands));
            desc.frame_identity = 1;
            EXPECT_TRUE(pass.Execute(desc, display_));
        });
        EXPECT_EQ(requests(), prepared);
        built = vulkan->ReadImage(target, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

        // A build still running when the pass shuts down is waited for.
        EXPECT_FALSE(pass.Prepare(false, kFormat, PicaScanoutProgramSwitches{.ambient_occlusion = true}, queue));
        pass.Shutdown();
    }
    NriPicaScanoutPass fresh;
    ASSERT_TRUE(fresh.Initialize(vulkan->Device(), *context)) << fresh.UnavailableReason();
    ASSERT_TRUE(fresh.Configure(kFormat));
    auto& expected = Image(kTargetW, kTargetH, kFormat);
    Submit([&](VkCommandBuffer commands) {
        EXPECT_TRUE(fresh.Execute(withReflections(Desc(expected, commands)), display_));
    });
    EXPECT_EQ(built, vulkan->ReadImage(expected, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL));
    fresh.Shutdown();
}

// With the outline off its packed surface guide is freed once no frame in flight can read it (a frame
// counter past the last use by more than the frames in flight), without waiting for the GPU; on again
// and at another render scale the picture is the one a fresh pass draws.
TEST_F(NriPicaScanoutPassGpu, TheOutlineSurfaceIsFreedOnceNoFrameInFlightReadsIt) {
    ASSERT_TRUE(pass.Initialize(vulkan->Device(), *context)) << pass.UnavailableReason();
    ASSERT_TRUE(pass.Configure(kFormat));
    auto& target = Image(kTargetW, kTargetH, kFormat);
    // Surfaces at two depths, left and right, fully covered: the outline draws their contour.
    auto& normal = Image(1, 1, kFormat);
    const Texels covered = {128, 128, 255, 255};
    vulkan->UploadSampledImage(normal, covered.data(), covered.size());
    auto& geometry = Image(kSourceW, kSourceH, VK_FORMAT_R32G32B32A32_UINT);
    std::vector<std::uint32_t> surfaces;
    for (std::uint32_t i = 0; i < kSourceW * kSourceH; ++i) {
        const float depth = i % kSourceW < kSourceW / 2 ? 0.25f : 0.75f;
        std::uint32_t bits = 0;
        std::memcpy(&bits, &depth, sizeof(bits));
        surfaces.insert(surfaces.end(), {0u, 0u, 0u, bits});
    }
    vulkan->UploadSampledImage(geometry, surfaces.data(), surfaces.size() * sizeof(std::uint32_t));
    std::uint64_t frame = 1;
    const auto draw = [&](NriPicaScanoutPass& scanout, bool outline, std::uint32_t sourceWidth = kSourceW,
                          bool fxaa = false) {
        Submit([&](VkCommandBuffer commands) {
            NriPicaScanoutDesc desc = Desc(target, commands);
            desc.frame_identity = frame++;
            desc.source_images[3] = normal.image;
            desc.source_images[10] = geometry.image;
            if (outline) desc = WithOutline(desc);
            ScanoutState state;
            std::memcpy(&state, desc.push_constants.data(), sizeof(state));
            state.inverse_size[0] = 1.0f / static_cast<float>(sourceWidth);
            state.outline_width = 1.0f;
            state.outline_depth_sensitivity = 1.0f;
            state.outline_opacity = 1.0f;
            state.aa_mode = fxaa ? 1u : 0u;
            std::memcpy(desc.push_constants.data(), &state, sizeof(state));
            EXPECT_TRUE(scanout.Execute(desc, display_));
        });
        return vulkan->ReadImage(target, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    };
    const auto allocations = [&] { return context->DeviceMemory().allocations; };
    const NriDeviceMemory before = context->DeviceMemory();
    const Texels outlined = draw(pass, true);
    // The packed surface guide, the mask's window guide and its depth at the target's extent.
    const NriDeviceMemory held = context->DeviceMemory();
    EXPECT_EQ(held.allocations, before.allocations + 3);
    EXPECT_GE(held.bytes - before.bytes, std::uint64_t{kSourceW} * kSourceH * 32 + kTargetW * kTargetH * 2);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The next two frames may run while the last outlined one is still in flight.
        EXPECT_NE(draw(pass, false), outlined);
        draw(pass, false);
        EXPECT_EQ(allocations(), held.allocations);
        draw(pass, false);
        EXPECT_EQ(allocations(), before.allocations);
        EXPECT_EQ(context->DeviceMemory().bytes, before.bytes);
        EXPECT_EQ(draw(pass, true), outlined);
        EXPECT_EQ(allocations(), held.allocations);
    }
    // Off for a frame and on again keeps the guide.
    draw(pass, false);
    EXPECT_EQ(draw(pass, true), outlined);
    EXPECT_EQ(allocations(), held.allocations);
    // Anti-aliasing composes neighbouring pixels, so the outline draws whole: the mask's images go in
    // the same way and the surface guide stays.
    for (int frame = 0; frame < 3; ++frame) draw(pass, true, kSourceW, true);
    EXPECT_EQ(allocations(), before.allocations + 1);
    EXPECT_EQ(draw(pass, true), outlined);
    EXPECT_EQ(allocations(), held.allocations);
    EXPECT_EQ(boundaries_, 0);

    // Another render scale packs the guide at the new extent.
    const Texels scaled = draw(pass, true, 2 * kSourceW);
    EXPECT_EQ(allocations(), held.allocations);
    NriPicaScanoutPass fresh;
    ASSERT_TRUE(fresh.Initialize(vulkan->Device(), *context)) << fresh.UnavailableReason();
    ASSERT_TRUE(fresh.Configure(kFormat));
    EXPECT_EQ(draw(fresh, true, 2 * kSourceW), scaled);
    fresh.Shutdown();
}

}  // namespace
}  // namespace Fast::Tavro

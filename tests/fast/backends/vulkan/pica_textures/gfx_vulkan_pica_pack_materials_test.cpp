// A texture pack's PBR material from the pack folder to the renderer's material bundle: the frame
// start configures the process-wide pack runtime from the graphics settings, the draw's material
// lookup resolves it, and the material upload makes its images.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_textures.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_records.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "tavro_native/shader/fragment/pica_tev_program.h"
#include "tavro_native/texturepack/razizi_texture_identity.h"
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"
#include "tavro_test/temp_dir.h"

namespace Fast {
namespace {

using ::Tavro::Renderer::RaziziResolveStatus;
using ::Tavro::Renderer::RaziziTexturePackRuntime;
using vulkan_backend_test::ScopedEnv;

// Ties the two sides together: the generated pack stores its material under this hash, and the
// draw lookup asks for the same one.
constexpr std::uint64_t kTextureHash = 0x00000000C0FFEE01ull;

// Runs the fixture script with the pack folder, the texture hash and the specular level, and
// returns true only if it exits with status 0. The level travels as decimal text, 0.5f as
// 0.500000. The tests use 0.5 and 1.75, which survive that trip exactly and can be compared with
// ==.
bool MakePack(const std::filesystem::path& pack, float specularLevel) {
    const std::string command = std::string(TAVRO_PYTHON3) + " '" + TAVRO_TEXTUREPACK_FIXTURES +
                                "/make_pbr_pack.py' '" + pack.string() + "' " + ::Tavro::Renderer::Hex16(kTextureHash) +
                                " " + std::to_string(specularLevel);
    return std::system(command.c_str()) == 0;
}

// A native draw whose combiner reads texture unit 0 (that texture times the primary colour), with
// current fragment hooks.
struct TexturedDraw {
    std::string fragment = std::string(64, 'f');
    std::vector<std::uint8_t> uniforms = std::vector<std::uint8_t>(6112, 0);
    // Declared after the string and the bytes it is filled from, so those are constructed before
    // it and destroyed after it.
    Renderer3ds::PicaDrawView view;

    TexturedDraw() {
        Renderer3ds::PicaTevProgram program;
        // Each word repeats its value in the low and high half: 3u | 3u << 16 is 0x00030003,
        // because the shift binds tighter than the or.
        program.stages[5] = {3u | 3u << 16, 0, 1u | 1u << 16, 0};
        // The program has to lie at byte 2112 of the uniform block, and it must fit in the bytes
        // that remain up to 6112.
        std::memcpy(uniforms.data() + 2112, &program, sizeof(program));
        view.fragment_source = fragment;
        view.fragment_uniform_bytes = uniforms;
        Renderer3ds::PicaShaderHookLayout& hooks = view.fragment_hook_layout;
        hooks.version = 10;
        // The size must match the source it describes, and the offsets below it rise from 4 to 20
        // within those 64 characters.
        hooks.source_size = fragment.size();
        hooks.main_offset = 4;
        hooks.body_offset = 10;
        hooks.lighting_offset = 20;
        hooks.output_contract = {1, 1, 0, 1, 0, 0};
        for (std::uint8_t unit = 0; unit < 3; ++unit) hooks.texture_coordinates[unit] = {unit, 1};
    }
};

class GfxVulkanPackMaterialTest : public vulkan_backend_test::WindowedRendererTest {
protected:
    // A fatal assertion in a helper leaves only the helper. The test records the failure but goes
    // on with whatever follows the call.
    void Start() {
        renderer_->StartFrame();
        ASSERT_TRUE(renderer_->HasActiveFrame());
    }
    void Finish() {
        renderer_->EndFrame();
        renderer_->FinishRender();
    }
    void Frame() {
        Start();
        Finish();
    }
    // Frames until the worker is idle, so the frame start has configured the runtime and its
    // rebuild and loads have finished.
    void Settle() {
        // Each round runs a whole frame and then spins until the worker is neither busy nor has
        // loads pending. The second frame therefore starts after the work of the first is done.
        // The wait has no time limit.
        for (int frame = 0; frame < 2; ++frame) {
            Frame();
            for (;;) {
                const auto status = RaziziTexturePackRuntime::Instance().Snapshot();
                if (!status.busy && status.pendingLoads == 0) break;
                std::this_thread::yield();
            }
        }
    }
    // The material the draw translation's search finds for the draw's unit 0, after its load has finished.
    std::optional<NativePicaMaterialCandidate> FindLoaded() {
        const TexturedDraw draw;
        EXPECT_TRUE(NativePicaMaterialEligible(draw.view, true, Tavro::SurfaceLightingMode::NativePBR));
        // Only slot 0 has a hash, so a candidate can come from that slot alone.
        const std::array<std::uint64_t, kNativePicaTextureSlots> hashes{kTextureHash, 0, 0};
        const std::array<bool, kNativePicaTextureSlots> shadows{false, false, false};
        std::optional<NativePicaMaterialCandidate> found;
        for (int attempt = 0; attempt < 4; ++attempt) {
            // The generation is read again on every attempt, since settling may have moved it on.
            // A first lookup can merely queue the load, and after a reload it may still return the
            // older material, so the loop ends early only when the generations match. After four
            // attempts the last result is returned as it is, possibly empty.
            const std::uint64_t generation = RaziziTexturePackRuntime::Instance().Generation();
            found = FindNativePicaMaterial(draw.view, std::nullopt, hashes, shadows, generation,
                                           NativePicaTexturePackMaterialRuntime());
            if (found && found->material->generation == generation) break;
            Settle();
        }
        return found;
    }
    // The bundle once every map has reached its image.
    GfxRenderingAPIVulkan::NativePicaMaterialBundle* Upload(
        const std::shared_ptr<const ::Tavro::Renderer::RaziziPbrMaterial>& material) {
        GfxRenderingAPIVulkan::NativePicaMaterialBundle* bundle = nullptr;
        // The call returns null while maps are still on their way, so it is repeated once per
        // frame for up to eight frames. The frame is finished even when the bundle arrives, and
        // the caller has to check for null.
        for (int frame = 0; frame < 8 && bundle == nullptr; ++frame) {
            Start();
            bundle = renderer_->GetOrCreateNativePicaMaterial(material);
            Finish();
        }
        return bundle;
    }

    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
    ScopedEnv uploads_{"TAVRO_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS", "0"};
    tavro_test::TempDir dir_;
};

// Follows one material from disk to images, then repeats the trip after the descriptor changes.
// The settings and the pack runtime are process-wide, so the order matters: apply the settings,
// let a frame pick them up, and only then look the material up.
TEST_F(GfxVulkanPackMaterialTest, APackMaterialReachesItsBundleAndFollowsItsDescriptor) {
    const std::filesystem::path pack = dir_.Path() / "pack";
    ASSERT_TRUE(MakePack(pack, 0.5f));
    Tavro::GraphicsSettingsRuntime& settings = Tavro::GraphicsSettingsRuntime::Instance();
    Tavro::GraphicsSettings next = settings.Snapshot();
    next.TexturePacks.Razizi.LoadCustomTextures = true;
    next.TexturePacks.Razizi.DumpTextures = false;
    next.TexturePacks.Razizi.LoadDirectory = pack.string();
    next.Preset = Tavro::GraphicsPreset::Custom;  // a named preset brings its own lighting
    next.Effects.SurfaceLighting = Tavro::SurfaceLightingMode::NativePBR;
    const auto validation = settings.Apply(next, false);
    // Validation issues are reported without stopping. The assertion after the loop decides
    // whether the lighting mode really reached the settings used for rendering.
    for (const auto& issue : validation.Issues) ADD_FAILURE() << issue.Path << ": " << issue.Message;
    ASSERT_EQ(settings.SnapshotForRendering().Settings.Effects.SurfaceLighting, Tavro::SurfaceLightingMode::NativePBR);
    Settle();

    const std::uint64_t generation = RaziziTexturePackRuntime::Instance().Generation();
    EXPECT_EQ(RaziziTexturePackRuntime::Instance().ResolveMaterialOrQueue(kTextureHash, generation).status,
              RaziziResolveStatus::Pending);  // the draw only queues the load
    const std::optional<NativePicaMaterialCandidate> first = FindLoaded();
    ASSERT_TRUE(first.has_value()) << RaziziTexturePackRuntime::Instance().Snapshot().lastError;
    EXPECT_EQ(first->slot, 0);
    EXPECT_FALSE(first->preview.has_value());
    // Uses the generation read before the load, so it also shows that loading a material does not
    // start a new generation.
    EXPECT_EQ(RaziziTexturePackRuntime::Instance().ResolveMaterialOrQueue(kTextureHash, generation).status,
              RaziziResolveStatus::Ready);
    const auto& material = *first->material;
    EXPECT_EQ(material.hash, kTextureHash);
    EXPECT_EQ(material.parameters.specularLevel, 0.5f);
    EXPECT_EQ(material.parameters.normalStrength, 2.0f);
    EXPECT_EQ(material.parameters.roughnessFactor, 0.5f);
    EXPECT_EQ(material.parameters.metallicFactor, 1.0f);  // an ORM map makes metal the default
    // The pack supplies the first two maps and the base colour. The material keeps the base colour
    // apart from its four maps, while the bundle stores it behind them at index 4.
    ASSERT_NE(material.maps[0], nullptr);
    ASSERT_NE(material.maps[1], nullptr);
    EXPECT_EQ(material.maps[2], nullptr);
    EXPECT_EQ(material.maps[3], nullptr);
    ASSERT_NE(material.baseColor, nullptr);
    EXPECT_EQ(material.baseColor->width, 4u);
    EXPECT_EQ(RaziziTexturePackRuntime::Instance().Snapshot().lastError, "");

    GfxRenderingAPIVulkan::NativePicaMaterialBundle* bundle = Upload(first->material);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->material, first->material);
    EXPECT_NE(bundle->maps[0].image, VK_NULL_HANDLE);
    EXPECT_EQ(bundle->maps[0].width, 4u);
    EXPECT_NE(bundle->maps[1].image, VK_NULL_HANDLE);
    EXPECT_EQ(bundle->maps[1].width, 2u);
    EXPECT_NE(bundle->maps[4].image, VK_NULL_HANDLE);  // base colour

    // The editor saves a changed descriptor and asks for a reload: the next rebuild delivers it.
    ASSERT_TRUE(MakePack(pack, 1.75f));
    // The pack is completely rewritten before the reload is requested, so the rebuild reads the
    // new descriptor.
    RaziziTexturePackRuntime::Instance().Reload();
    Settle();
    const std::optional<NativePicaMaterialCandidate> second = FindLoaded();
    ASSERT_TRUE(second.has_value());
    // A reload yields a new material object and leaves the old one untouched. The first candidate
    // still holds the old one, so its address cannot be reused and comparing the pointers is
    // reliable.
    EXPECT_NE(second->material, first->material);
    EXPECT_EQ(second->material->parameters.specularLevel, 1.75f);
    bundle = Upload(second->material);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->material, second->material);
    EXPECT_EQ(RaziziTexturePackRuntime::Instance().Snapshot().lastError, "");
}

}  // namespace
}  // namespace Fast

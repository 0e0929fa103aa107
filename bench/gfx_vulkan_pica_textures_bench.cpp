// Native PICA textures on the software device under a private X display, validation off: what every
// draw pays for a texture already in the cache (the content hash over the snapshot, unless the draw
// carries one, and the two map lookups), and the CPU side of row uploads through the staging arena.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench_vulkan_renderer.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache.h"

namespace Fast {

struct GfxRenderingAPIVulkanPicaTextureTestAccess {
    using R = GfxRenderingAPIVulkan;
    static void Storage(R& r, R::TextureRecord& record, std::uint32_t width, std::uint32_t height) {
        r.CreateNativePicaTextureStorage(record, width, height, 1, VK_FORMAT_R8G8B8A8_UNORM, false);
    }
    static void Rows(R& r, R::TextureRecord& record, std::span<const std::uint8_t> bytes, std::uint32_t width,
                     std::uint32_t height) {
        r.UploadNativePicaTextureRows(record, bytes, width, height, 0, 1, VK_FORMAT_R8G8B8A8_UNORM, 0, height);
    }
    static void EmptyArena(R& r) { r.mPicaTextures->mNativePicaStagingUsed[r.mFrame->mFrameSlot] = 0; }
    static void Retire(R& r, R::TextureRecord& record) { r.RetireNativePicaTexture(record); }
};

}  // namespace Fast

namespace {

using Access = Fast::GfxRenderingAPIVulkanPicaTextureTestAccess;

// Arguments: snapshot side in RGBA8 texels (128: 64 KB, 512: 1 MB), and whether the view's hash is given.
void BM_NativeTextureLookupHit(benchmark::State& state) {
    setenv("TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0", 1);
    WithBenchRenderer("pica texture bench", [&](Fast::GfxRenderingAPIVulkan& renderer) {
        const auto side = static_cast<std::uint16_t>(state.range(0));
        const std::vector<std::uint8_t> bytes(std::size_t{side} * side * 4, 0x5A);
        Fast::Renderer3ds::PicaTextureView view;
        view.width = side;
        view.height = side;
        view.wrap_s = 2;
        view.wrap_t = 2;
        view.physical_address = 0x18400000;
        view.bytes = bytes;
        // A draw view that carries its hash gives it for both the content and the base level.
        view.content_hash_available = state.range(1) != 0;
        view.content_hash = 0x1234;
        const std::uint64_t* hash = view.content_hash_available ? &view.content_hash : nullptr;
        renderer.StartFrame();
        const bool made = renderer.GetOrCreateNativePicaTexture(view, nullptr, 0, 1, hash) != nullptr;
        renderer.EndFrame();
        renderer.FinishRender();
        if (!made) {
            state.SkipWithError("the texture was not made");
            return;
        }
        for (auto _ : state) benchmark::DoNotOptimize(renderer.GetOrCreateNativePicaTexture(view, nullptr, 0, 1, hash));
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (hash != nullptr ? 0 : bytes.size()));
    });
}
BENCHMARK(BM_NativeTextureLookupHit)->Args({128, 0})->Args({128, 1})->Args({512, 0})->Args({512, 1});

// One 256 x 256 level (256 KB) a call, recorded into one frame; the arena is emptied between calls.
void BM_StagingArenaRowUpload(benchmark::State& state) {
    setenv("TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0", 1);
    setenv("TAVRO_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS", "0", 1);
    WithBenchRenderer("pica texture bench", [&](Fast::GfxRenderingAPIVulkan& renderer) {
        constexpr std::uint32_t kSide = 256;
        const std::vector<std::uint8_t> bytes(std::size_t{kSide} * kSide * 4, 0x33);
        Fast::GfxRenderingAPIVulkan::TextureRecord record;
        Access::Storage(renderer, record, kSide, kSide);
        renderer.StartFrame();
        for (auto _ : state) {
            Access::Rows(renderer, record, bytes, kSide, kSide);
            Access::EmptyArena(renderer);
        }
        renderer.EndFrame();
        renderer.FinishRender();
        Access::Retire(renderer, record);
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
    });
    unsetenv("TAVRO_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS");
}
BENCHMARK(BM_StagingArenaRowUpload);

}  // namespace

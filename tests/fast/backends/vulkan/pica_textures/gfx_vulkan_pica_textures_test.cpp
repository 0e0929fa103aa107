/*
 * Tests the Vulkan renderer's PICA texture path on real device images: tiled guest bytes, lighting
 * tables and material maps go in through the renderer's lookups, and a compute shader reads the
 * texels back for comparison. An access struct reaches the renderer's internals, two fixtures set
 * the environment and own the window and renderer, and most tests do their work inside one or more
 * complete frames. Two frame slots run through everything: each has its own staging arena count
 * and its own list of retired objects, so many checks depend on which frame does what. Records
 * made directly by a test sit outside the caches and must be retired by that test before shutdown.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_steps.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "pica_compute_readback.h"
#include "tavro_native/pica/decode/pica_texture_rgba8.h"
#include "tavro_native/pica/tavro_pica_content_hash.h"
#include "tavro_native/texturepack/razizi_texture_pack_records.h"
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

// Static forwarders into renderer internals. Those that return references let a test overwrite
// state, such as arena use or the frame counter, to reach an edge without running hundreds of
// frames. The struct is also the template argument of the compute readback helper, while the tests
// themselves do not call Device, BeginImmediate or EndImmediate.
struct GfxRenderingAPIVulkanPicaTextureTestAccess {
    using R = GfxRenderingAPIVulkan;
    using Record = R::TextureRecord;
    static VkDevice Device(R& r) { return r.mCore->mDevice; }
    static VkCommandBuffer BeginImmediate(R& r) { return r.BeginImmediateCommands(); }
    static void EndImmediate(R& r, VkCommandBuffer commands) { r.EndImmediateCommands(commands); }
    static void Image(R& r, Record& record, std::span<const std::uint8_t> bytes, std::uint32_t width,
                      std::uint32_t height, std::uint32_t levels, VkFormat format) {
        r.CreateNativePicaTextureImage(record, bytes, width, height, levels, format, false);
    }
    // Creates a one-level RGBA8 image without contents. Rows fills it afterwards, so tests can
    // upload to the same image in several steps and frames.
    static void Storage(R& r, Record& record, std::uint32_t width, std::uint32_t height) {
        r.CreateNativePicaTextureStorage(record, width, height, 1, VK_FORMAT_R8G8B8A8_UNORM, false);
    }
    // The level and level count are fixed at 0 and 1. The bytes begin at firstRow, not at the top
    // of the image: rows 4 to 7 of an 8 x 8 image take 128 bytes.
    static void Rows(R& r, Record& record, std::span<const std::uint8_t> bytes, std::uint32_t width,
                     std::uint32_t height, std::uint32_t firstRow, std::uint32_t rowCount) {
        r.UploadNativePicaTextureRows(record, bytes, width, height, 0, 1, VK_FORMAT_R8G8B8A8_UNORM, firstRow, rowCount);
    }
    static void Retire(R& r, Record& record) { r.RetireNativePicaTexture(record); }
    // Counts what waits in the list of the slot now recording. The index follows the current
    // frame, so the same call reads the other list one frame later.
    static std::size_t RetireList(R& r) {
        return r.mTextureTables->mDeferredTextureDestroys[r.mFrame->mFrameSlot].size();
    }
    // What frame start retires waits for the slot that may still sample it.
    static std::size_t OtherSlotRetireList(R& r) {
        // Slots are numbered 0 and 1, so the exclusive or with 1 picks the one that is not
        // recording.
        return r.mTextureTables->mDeferredTextureDestroys[r.mFrame->mFrameSlot ^ 1u].size();
    }
    static std::size_t RetiredTotal(R& r) {
        return r.mTextureTables->mDeferredTextureDestroys[0].size() +
               r.mTextureTables->mDeferredTextureDestroys[1].size();
    }
    // A writable reference to the current slot's count. Tests raise it close to Capacity to make
    // the arena look full without uploading megabytes.
    static VkDeviceSize& ArenaUsed(R& r) { return r.mPicaTextures->mNativePicaStagingUsed[r.mFrame->mFrameSlot]; }
    static VkDeviceSize Capacity(R& r) { return r.mPicaTextures->mNativePicaStagingCapacity; }
    static bool UploadPassAvailable(R& r) { return r.mPicaTextures->mNriPicaTextureUploads.Available(); }
    static const VulkanPicaTextureCache::NativePicaTextureStats& Stats(R& r) { return r.mPicaTextures->mNativePicaTextureStats; }
    static std::map<R::NativePicaTextureKey, Record>& Textures(R& r) { return r.mPicaTextures->mNativePicaTextures; }
    static std::optional<std::uint64_t>& Generation(R& r) { return r.mPicaTextures->mNativePicaTextureGeneration; }
    static std::map<std::uint64_t, R::NativePicaMaterialEntry>& Materials(R& r) { return r.mPicaTextures->mNativePicaMaterials; }
    static std::uint64_t UploadedBytes(R& r) { return r.mPicaTextures->mNativePicaUploadedBytes; }
    static bool& TaaHistory(R& r) { return r.mFrameSettings->taaHasHistory; }
    static std::uint32_t& FrameCounter(R& r) { return r.mFrame->mFrameCounter; }
    static std::uint64_t& EvictionFrames(R& r) { return r.mPicaTextures->mNativePicaTextureEvictionFrames; }
    static std::map<std::uint64_t, R::NativePicaLightingLutTexture>& LightingLuts(R& r) {
        return r.mPicaTextures->mNativePicaLightingLuts;
    }
    static void BeginTextureFrame(R& r) {
        r.mPicaTextures->BeginFrame(r.mFrame->mFrameSlot, r.mFrame->mFrameCounter,
                                    r.mTextureTables->mDeferredTextureDestroys[r.mFrame->mFrameSlot]);
    }
    // Runs the stale-entry step alone, with whatever the frame counter holds at that moment. A
    // test can therefore move the counter and see the effect inside a frame that is already open.
    static void RetireStaleTextures(R& r) {
        r.mPicaTextures->RetireStale(r.mFrame->mFrameCounter, r.mFrameSettings->texturePackGeneration, r.mFrame->Slot(),
                                     r.mTextureTables->mDeferredTextureDestroys);
    }
    static R::NativePicaRenderTarget& Target(R& r, const R::NativePicaRenderTargetKey& key) {
        return r.GetOrCreateNativePicaRenderTarget(key, 0, 0);
    }
    // The destroy call works on the entry inside the map, so it has to come before the erase; the
    // other order would leave at() without an entry and throw.
    static void DestroyTarget(R& r, const R::NativePicaRenderTargetKey& key) {
        r.DestroyNativePicaRenderTarget(r.mPicaTargets->mNativePicaTargets.at(key));
        r.mPicaTargets->mNativePicaTargets.erase(key);
    }
    // Passes the view's own size as the storage size, so the record is as large as the view that
    // samples it.
    static Record& GpuCopied(R& r, const R::NativePicaTextureKey& key, const Renderer3ds::PicaTextureView& view) {
        return r.CreateGpuCopiedTextureRecord(key, view, view.width, view.height);
    }
};

namespace {

using PicaTextureAccess = GfxRenderingAPIVulkanPicaTextureTestAccess;
using Record = GfxRenderingAPIVulkan::TextureRecord;
using Bytes = std::vector<std::uint8_t>;
using vulkan_backend_test::ScopedEnv;

// texelFetch takes exact coordinates and a level, so the record's filter and wrap settings cannot
// change the result. Multiplying by 255 and rounding gives back the stored byte: 128 is read as
// about 0.50196 and returns to 128. Red goes in the lowest byte, so on a little-endian host the
// words copy out in RGBA byte order.
constexpr const char* kColorLevelGlsl = R"(#version 450
layout(local_size_x = 1) in;
layout(set = 0, binding = 0) uniform sampler2D image_in;
layout(set = 0, binding = 1) buffer Result { uint texels[]; };
layout(push_constant) uniform Level { int lod; int width; int height; };
void main() {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uvec4 b = uvec4(round(clamp(texelFetch(image_in, ivec2(x, y), lod), 0.0, 1.0) * 255.0));
            texels[y * width + x] = b.r | (b.g << 8) | (b.b << 16) | (b.a << 24);
        }
    }
}
)";
// Integer formats need a usampler2D, and their words are written out unscaled, so all 32 bits can
// be compared.
constexpr const char* kUintLevelGlsl = R"(#version 450
layout(local_size_x = 1) in;
layout(set = 0, binding = 0) uniform usampler2D image_in;
layout(set = 0, binding = 1) buffer Result { uint texels[]; };
layout(push_constant) uniform Level { int lod; int width; int height; };
void main() {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) texels[y * width + x] = texelFetch(image_in, ivec2(x, y), lod).r;
    }
}
)";

// The level's texels as RGBA8 bytes (or R32_UINT words as their bytes), rows top to bottom.
Bytes ReadLevel(GfxRenderingAPIVulkan& renderer, const Record& record, std::uint32_t level, bool integer = false) {
    // Each side halves per level and stops at one: a 16 x 8 image is 2 x 1 at level 3 and 1 x 1 at
    // level 4, where 8 >> 4 alone would give zero rows.
    const std::uint32_t width = std::max(1u, record.width >> level);
    const std::uint32_t height = std::max(1u, record.height >> level);
    // The layout comes from the record, since it differs by kind: a record that samples a live
    // shadow target is in the general layout.
    const std::array<vulkan_backend_test::ComputeReadbackImage, 1> images{{{record.view, record.layout}}};
    // The order matches the push constant block of both shaders: lod, width, height.
    const std::array<std::uint32_t, 3> push{level, width, height};
    // One result word is requested per texel, because both shaders index texels by y * width + x.
    // The two callbacks are empty and add no commands of their own.
    const std::vector<std::uint32_t> words = vulkan_backend_test::RunComputeReadback<PicaTextureAccess>(
        renderer, integer ? kUintLevelGlsl : kColorLevelGlsl, images, std::size_t{width} * height, push,
        [](VkCommandBuffer) {}, [](VkCommandBuffer) {});
    Bytes bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// Repeatable pseudo-random bytes: the same seed gives the same data, and different seeds let a
// test tell which upload a texel came from.
Bytes Pattern(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    // Unsigned arithmetic wraps by definition, so the overflow in this step and in the loop is
    // well defined.
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator cycle quickly: the lowest
        // eight repeat at least every 256 steps, which could hide a swapped row or tile.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// Base for tests that construct renderers themselves, for instance one per environment setting.
// The swapchain variable is set while the fixture is constructed, so it is in place before a
// renderer is initialised.
class GfxVulkanPicaTextureTest : public vulkan_backend_test::BackendWindowTest {
protected:
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};

    // One frame: `work` records into it, then it is submitted and finished.
    template <typename Work>
    void InFrame(GfxRenderingAPIVulkan& renderer, Work&& work) {
        // An ASSERT that fails here returns from InFrame and leaves the test running. In the same
        // way, one inside the work lambda ends just the lambda, and the frame is still submitted
        // and finished. Code after the call must not take for granted that the work ran to its
        // end.
        renderer.StartFrame();
        ASSERT_TRUE(renderer.HasActiveFrame());
        work();
        renderer.EndFrame();
        renderer.FinishRender();
    }
};

// Renderer initialised once per test, with the staging arena as the upload path unless a test asks for more.
class GfxVulkanPicaTextureRendererTest : public GfxVulkanPicaTextureTest {
protected:
    // The base runs first because the renderer is constructed on the window it provides. The
    // renderer is fully initialised before texture packs are settled.
    void SetUp() override {
        GfxVulkanPicaTextureTest::SetUp();
        renderer_ = std::make_unique<GfxRenderingAPIVulkan>(window_.get());
        Init(*renderer_);
        vulkan_backend_test::SettleTexturePacks(*renderer_);
    }
    // Messages are checked after Shutdown so that complaints about destroyed or leaked objects
    // count as well, and before reset because the check reads them from the renderer. The base
    // comes last, so the window outlives the renderer. The log is printed just for a failed test.
    void TearDown() override {
        renderer_->Shutdown();
        ExpectNoValidationMessages(*renderer_);
        if (HasFailure()) std::fprintf(stderr, "%s\n", TakeLog().c_str());
        renderer_.reset();
        GfxVulkanPicaTextureTest::TearDown();
    }

    // Set during construction, before SetUp initialises the renderer. Tests on the arena depend on
    // it: with the NRI upload pass active the arena's use stays at zero and filling it would prove
    // nothing.
    ScopedEnv uploads_{"TAVRO_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS", "0"};
    std::unique_ptr<GfxRenderingAPIVulkan> renderer_;
};

TEST_F(GfxVulkanPicaTextureTest, ChainsReadBackEqualPerLevelWhicheverPathUploadsThem) {
    struct Case {
        const char* uploads;
        const char* images;
    };
    // A null pointer leaves the variable unset. The two settings are independent, so all four
    // combinations run: the first decides which path uploads, the second whether the image is
    // owned by NRI.
    const Case cases[] = {{"0", "0"}, {"0", nullptr}, {nullptr, "0"}, {nullptr, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("uploads ") + (c.uploads ? c.uploads : "unset") + " images " +
                     (c.images ? c.images : "unset"));
        ScopedEnv uploads("TAVRO_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS", c.uploads);
        ScopedEnv images("TAVRO_GRAPHICS_NRI_PICA_TEXTURE_IMAGES", c.images);
        GfxRenderingAPIVulkan renderer(window_.get());
        Init(renderer);
        const bool nriPass = PicaTextureAccess::UploadPassAvailable(renderer);
        // An unset variable turns the pass on and "0" turns it off. The byte and upload counts
        // below follow from this one flag.
        EXPECT_EQ(nriPass, c.uploads == nullptr);
        // Levels of 16 x 8, 8 x 4 and 4 x 2 texels at four bytes each take 512, 128 and 32 bytes,
        // 672 together, packed without gaps. The readback slices below use the same offsets.
        const Bytes chain = Pattern((16 * 8 + 8 * 4 + 4 * 2) * 4, 3);
        Record record;
        InFrame(renderer, [&] {
            PicaTextureAccess::Image(renderer, record, chain, 16, 8, 3, VK_FORMAT_R8G8B8A8_UNORM);
            // Levels start on 16-byte boundaries of the arena: 512, then 128 at 512, then 32 at 640.
            EXPECT_EQ(PicaTextureAccess::ArenaUsed(renderer), nriPass ? 0u : 672u);
        });
        EXPECT_TRUE(record.ready);
        EXPECT_EQ(record.uploadedLevels, 3u);
        EXPECT_NE(record.sampler, VK_NULL_HANDLE);
        EXPECT_EQ(record.nriOwned, c.images == nullptr);
        // The statistic counts uploads per level, so one chain of three levels adds three. On the
        // staging path both NRI counters stay at zero.
        EXPECT_EQ(PicaTextureAccess::Stats(renderer).nriUploads, nriPass ? 3u : 0u);
        EXPECT_EQ(PicaTextureAccess::Stats(renderer).nriUploadBytes, nriPass ? chain.size() : 0u);
        EXPECT_EQ(ReadLevel(renderer, record, 0), Bytes(chain.begin(), chain.begin() + 512));
        EXPECT_EQ(ReadLevel(renderer, record, 1), Bytes(chain.begin() + 512, chain.begin() + 640));
        EXPECT_EQ(ReadLevel(renderer, record, 2), Bytes(chain.begin() + 640, chain.end()));
        // The record belongs to this loop pass and is in no cache, so the renderer cannot find its
        // objects by itself. Retiring hands them over before Shutdown, ahead of the check for
        // validation messages.
        PicaTextureAccess::Retire(renderer, record);
        renderer.Shutdown();
        ExpectNoValidationMessages(renderer);
    }
}

TEST_F(GfxVulkanPicaTextureTest, LaterRowsKeepTheEarlierOnesOnEitherPath) {
    // The cast gives both list elements the type const char*. A bare nullptr has its own type, and
    // the element type of the list could not be deduced.
    for (const char* uploads : {"0", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(uploads != nullptr ? "staging" : "NRI pass");
        ScopedEnv pass("TAVRO_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS", uploads);
        GfxRenderingAPIVulkan renderer(window_.get());
        Init(renderer);
        const Bytes first = Pattern(8 * 8 * 4, 1);
        // Four rows of eight texels, 128 bytes, from a different seed than the full image, so a
        // stale row in the lower half would show.
        const Bytes second = Pattern(8 * 4 * 4, 2);
        Record record;
        InFrame(renderer, [&] {
            PicaTextureAccess::Storage(renderer, record, 8, 8);
            PicaTextureAccess::Rows(renderer, record, first, 8, 8, 0, 8);
        });
        // A later frame: the level is sampled by then, so the barrier starts from shader-read-only.
        InFrame(renderer, [&] { PicaTextureAccess::Rows(renderer, record, second, 8, 8, 4, 4); });
        // The upper four rows, 4 * 32 = 128 bytes, must survive from the first upload; the lower
        // four come from the second. A barrier that discarded the old contents could lose the
        // upper half.
        Bytes expected(first.begin(), first.begin() + 128);
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(ReadLevel(renderer, record, 0), expected);
        PicaTextureAccess::Retire(renderer, record);
        renderer.Shutdown();
        ExpectNoValidationMessages(renderer);
    }
}

TEST_F(GfxVulkanPicaTextureRendererTest, InvalidSizesAndAFullArenaFailBeforeAnythingIsRecorded) {
    InFrame(*renderer_, [&] {
        // Three levels are requested for a 1 x 1 image, and each level counts as at least one
        // texel of four bytes, so 12 bytes is the one accepted size. The values cover one byte too
        // few, one too many and none at all.
        for (const std::size_t size : {11u, 13u, 0u}) {
            Record record;
            const Bytes bytes(size, 9);
            try {
                PicaTextureAccess::Image(*renderer_, record, bytes, 1, 1, 3, VK_FORMAT_R8G8B8A8_UNORM);
                ADD_FAILURE() << size << " bytes were accepted";
            } catch (const std::runtime_error& failure) {
                EXPECT_STREQ(failure.what(), "native PICA texture upload size is invalid");
            }
            // A null image shows that the size is checked before anything is created, so a refused
            // record needs no retiring.
            EXPECT_EQ(record.image, VK_NULL_HANDLE);
        }
        Record twelve;
        // The byte count is checked against the three levels asked for, while the image gets the
        // number of levels its size allows. All 12 bytes are accepted although one level is
        // stored.
        PicaTextureAccess::Image(*renderer_, twelve, Bytes(12, 9), 1, 1, 3, VK_FORMAT_R8G8B8A8_UNORM);
        EXPECT_TRUE(twelve.ready);
        EXPECT_EQ(twelve.mipLevels, 1u);  // a 1 x 1 image has one level
        EXPECT_EQ(twelve.uploadedLevels, 1u);
        PicaTextureAccess::Retire(*renderer_, twelve);

        Record record;
        PicaTextureAccess::Storage(*renderer_, record, 8, 8);
        const Bytes rows(8 * 4 * 4, 1);
        struct Region {
            std::uint32_t firstRow, rowCount;
            std::size_t bytes;
        };
        // Rows are 32 bytes wide and the image has eight of them. The first region starts below
        // the image, the second is empty, the third ends at row 10, and the last is one byte short
        // of 4 * 32 = 128. In each, the other values are consistent, so one rule at a time is
        // tested.
        for (const Region& region : {Region{9, 1, 32}, Region{0, 0, 0}, Region{6, 4, 128}, Region{0, 4, 127}}) {
            try {
                PicaTextureAccess::Rows(*renderer_, record, std::span(rows).first(region.bytes), 8, 8, region.firstRow,
                             region.rowCount);
                ADD_FAILURE() << "rows " << region.firstRow << "+" << region.rowCount << " were accepted";
            } catch (const std::runtime_error& failure) {
                EXPECT_STREQ(failure.what(), "native PICA texture upload region is invalid");
            }
        }
        // Leaves 100 bytes, while four rows need 128. The region itself is valid, so the call
        // passes the earlier checks and fails on space.
        const VkDeviceSize nearlyFull = PicaTextureAccess::Capacity(*renderer_) - 100;
        PicaTextureAccess::ArenaUsed(*renderer_) = nearlyFull;
        try {
            PicaTextureAccess::Rows(*renderer_, record, rows, 8, 8, 0, 4);
            ADD_FAILURE() << "the arena took more than it holds";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "native PICA texture exceeds the per-frame upload arena");
        }
        // A refused upload must leave the count where it was, or repeated failures would use up
        // the arena for the rest of the frame.
        EXPECT_EQ(PicaTextureAccess::ArenaUsed(*renderer_), nearlyFull);
        PicaTextureAccess::Retire(*renderer_, record);
    });
}

TEST_F(GfxVulkanPicaTextureRendererTest, LightingTablesAreOneImageOfTwentyFourRowsKeptByContent) {
    std::vector<std::uint32_t> words(6144);
    // Multiplying by an odd constant modulo 2^32 gives a different word for each index, so a
    // shifted or swapped row cannot compare equal by chance.
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint32_t>(i * 2654435761u);
    Renderer3ds::PicaLightingLutView view;
    view.words = words;
    // The hash identifies the table in the cache and is taken as given; it does not have to match
    // the words. It must be nonzero, as a refused case below shows.
    view.content_hash = 0x1234;
    view.content_hash_valid = true;

    // The pointer is used after the frame and compared in a later one. That works because the
    // cache is a std::map, whose entries stay in place when others are added.
    Record* first = nullptr;
    InFrame(*renderer_, [&] {
        std::string error;
        first = renderer_->GetOrCreateNativePicaLightingLut(view, &error);
        ASSERT_NE(first, nullptr) << error;
        Renderer3ds::PicaLightingLutView bad = view;
        // One word short of 256 * 24 = 6144. The cases after it restore the view first, so each
        // changes one thing.
        bad.words = std::span(words).first(6143);
        EXPECT_EQ(renderer_->GetOrCreateNativePicaLightingLut(bad, &error), nullptr);
        EXPECT_EQ(error, "native PICA lighting LUT state is invalid");
        bad = view;
        // Zero is refused even though the flag still says the hash is valid.
        bad.content_hash = 0;
        EXPECT_EQ(renderer_->GetOrCreateNativePicaLightingLut(bad, &error), nullptr);
        bad = view;
        bad.content_hash_valid = false;
        // The error pointer is optional, on failure as well as on success.
        EXPECT_EQ(renderer_->GetOrCreateNativePicaLightingLut(bad, nullptr), nullptr);
    });
    EXPECT_EQ(first->width, 256u);
    EXPECT_EQ(first->height, 24u);
    // Read as integers because the table holds raw 32-bit words; the colour shader would clamp and
    // scale them.
    const Bytes texels = ReadLevel(*renderer_, *first, 0, true);
    std::vector<std::uint32_t> read(texels.size() / 4);
    std::memcpy(read.data(), texels.data(), texels.size());
    EXPECT_EQ(read, words);
    // A later frame with the same view must return the same record, so the table is not uploaded
    // again.
    InFrame(*renderer_, [&] { EXPECT_EQ(renderer_->GetOrCreateNativePicaLightingLut(view, nullptr), first); });
}

TEST_F(GfxVulkanPicaTextureRendererTest, RetiredObjectsWaitForTheirSlotAndEmptyRecordsMoveNothing) {
    Record record;
    // This frame uses one slot and the next frame the other. The retirement therefore lands in the
    // second slot's list, which decides when the object is freed.
    InFrame(*renderer_, [&] { PicaTextureAccess::Image(*renderer_, record, Bytes(8 * 8 * 4, 5), 8, 8, 1, VK_FORMAT_R8G8B8A8_UNORM); });
    InFrame(*renderer_, [&] {
        // A record without objects adds no list entry, so retiring one is harmless and the count
        // stays exact for the check that follows.
        Record empty;
        PicaTextureAccess::Retire(*renderer_, empty);
        EXPECT_EQ(PicaTextureAccess::RetireList(*renderer_), 0u);
        PicaTextureAccess::Retire(*renderer_, record);
        EXPECT_EQ(PicaTextureAccess::RetireList(*renderer_), 1u);
        // Retiring moves the handles into the list and resets the record to its defaults,
        // including one mip level. The record can be filled again, and its old objects cannot be
        // destroyed twice through it.
        EXPECT_EQ(record.image, VK_NULL_HANDLE);
        EXPECT_EQ(record.sampler, VK_NULL_HANDLE);
        EXPECT_EQ(record.mipLevels, 1u);
        EXPECT_FALSE(record.ready);
    });
    // This frame has the slot of the upload, so its start leaves the other slot's list alone. When
    // the next frame returns to the slot that did the retiring, its start frees the object and the
    // total drops to zero.
    InFrame(*renderer_, [&] { EXPECT_EQ(PicaTextureAccess::RetiredTotal(*renderer_), 1u); });
    InFrame(*renderer_, [&] { EXPECT_EQ(PicaTextureAccess::RetiredTotal(*renderer_), 0u); });
}

// An 8 x 8 RGBA8 view over `bytes`.
Renderer3ds::PicaTextureView View(std::span<const std::uint8_t> bytes, std::uint16_t size = 8) {
    Renderer3ds::PicaTextureView view;
    view.width = size;
    view.height = size;
    view.format = 0;
    view.wrap_s = 2;
    view.wrap_t = 2;
    // More levels than the image has. The chain ends at a side of eight: an 8 x 8 view gives one
    // level, and a 32 x 32 view gives 32, 16 and 8.
    view.max_mip_level = 7;
    view.physical_address = 0x18400000;
    // The view refers to the caller's bytes without owning them, so they must outlive each lookup
    // made with it.
    view.bytes = bytes;
    return view;
}

TEST_F(GfxVulkanPicaTextureRendererTest, TheCacheSeparatesSamplingStateAndKeepsOneRecordPerKey) {
    const Bytes bytes = Pattern(8 * 8 * 4, 7);
    InFrame(*renderer_, [&] {
        const Renderer3ds::PicaTextureView base = View(bytes);
        std::string error;
        Record* first = renderer_->GetOrCreateNativePicaTexture(base, &error, 0, 1, nullptr);
        ASSERT_NE(first, nullptr) << error;
        // The fourth argument differs from the first lookup and the record is still the same, so
        // that argument is not part of the key.
        EXPECT_EQ(renderer_->GetOrCreateNativePicaTexture(base, &error, 0, 2, nullptr), first);
        // Each variant changes one field of the base. With identical bytes the content hash is
        // equal for all of them, so a new record proves that the changed field belongs to the key.
        std::vector<Renderer3ds::PicaTextureView> variants(5, base);
        variants[0].wrap_t = 3;
        variants[1].mag_linear = true;
        variants[2].max_mip_level = 0;
        variants[3].physical_address += 0x1000;
        variants[4].lod_bias_raw = -1;
        std::set<Record*> records{first};
        for (const Renderer3ds::PicaTextureView& variant : variants) {
            Record* record = renderer_->GetOrCreateNativePicaTexture(variant, &error, 0, 1, nullptr);
            ASSERT_NE(record, nullptr) << error;
            records.insert(record);
        }
        EXPECT_EQ(records.size(), 6u);
        EXPECT_EQ(PicaTextureAccess::Textures(*renderer_).size(), 6u);
        EXPECT_EQ(PicaTextureAccess::Textures(*renderer_).begin()->first.lod_bias, -1);  // signed: first of equal hashes

        const std::uint64_t given = 0x600D;
        // A hash passed by the caller replaces the one computed from the bytes. The same view
        // therefore gets a second record, and exactly one key carries the given value.
        Record* hashed = renderer_->GetOrCreateNativePicaTexture(base, &error, 0, 1, &given);
        ASSERT_NE(hashed, nullptr) << error;
        EXPECT_NE(hashed, first);
        std::size_t withGiven = 0;
        for (const auto& [key, record] : PicaTextureAccess::Textures(*renderer_)) withGiven += key.content_hash == given;
        EXPECT_EQ(withGiven, 1u);
        // Hits count as lookups too: one for the base, one repeat, five variants and one with a
        // given hash make eight.
        EXPECT_EQ(PicaTextureAccess::Stats(*renderer_).lookups, 8u);
    });
}

TEST_F(GfxVulkanPicaTextureRendererTest, DecodedChainsMatchTheDecoderLevelByLevel) {
    // 32 x 32 RGBA8 levels of 4,096, 1,024 and 256 bytes.
    const Bytes guest = Pattern(4096 + 1024 + 256, 11);
    Renderer3ds::PicaTextureView view = View(guest, 32);
    view.min_linear = true;
    view.mip_linear = true;
    Record* record = nullptr;
    InFrame(*renderer_, [&] {
        std::string error;
        record = renderer_->GetOrCreateNativePicaTexture(view, &error, 0, 1, nullptr);
        ASSERT_NE(record, nullptr) << error;
    });
    // The content hash covers the whole snapshot, levels after the base included.
    EXPECT_EQ(PicaTextureAccess::Textures(*renderer_).begin()->first.content_hash, TavroNativeGame::TavroPicaContentHash(guest));
    EXPECT_EQ(record->mipLevels, 3u);
    // Filter settings are combined into one number: min_linear with mip_linear gives 5 here, while
    // min_linear alone gives 1 in the test of copied records. The view's wrap value 2 becomes 1 in
    // the sampler state.
    EXPECT_EQ(record->samplerState.min_filter, 5);
    EXPECT_EQ(record->samplerState.wrap_s, 1);
    // Each level is tiled by itself, so the decoder runs on every level's own slice. The offset
    // moves from 0 to 4,096 and then to 5,120.
    std::size_t offset = 0;
    for (std::uint32_t level = 0; level < 3; ++level) {
        const std::uint16_t side = static_cast<std::uint16_t>(32 >> level);
        const std::size_t size = std::size_t{side} * side * 4;
        Bytes decoded;
        ASSERT_TRUE(::Tavro::Renderer::DecodePicaTextureRgba8(0, side, side, std::span(guest).subspan(offset, size),
                                                             decoded, nullptr));
        EXPECT_EQ(ReadLevel(*renderer_, *record, level), decoded) << "level " << level;
        offset += size;
    }
}

// Grass rules read decoded textures from the grass texture source cache: the base level arrives there
// under its own content hash.
TEST_F(GfxVulkanPicaTextureRendererTest, TheDecodedBaseLevelReachesTheGrassTextureCache) {
    // The grass cache is one instance for the whole process. Clearing it before and after keeps
    // entries of other tests out of this one and the other way round.
    Tavro::GrassTextureSourceCache& grass = Tavro::GrassTextureSourceCache::Instance();
    grass.Clear();
    const Bytes guest = Pattern(4096 + 1024 + 256, 23);
    Renderer3ds::PicaTextureView view = View(guest, 32);
    view.min_linear = true;
    view.mip_linear = true;
    InFrame(*renderer_, [&] {
        std::string error;
        ASSERT_NE(renderer_->GetOrCreateNativePicaTexture(view, &error, 0, 1, nullptr), nullptr) << error;
    });
    Bytes decoded;
    ASSERT_TRUE(::Tavro::Renderer::DecodePicaTextureRgba8(0, 32, 32, std::span(guest).first(4096), decoded, nullptr));
    // This key covers the first 4,096 bytes, while the renderer's own key for the same texture
    // covers all 5,376. A lookup here with the full hash would ask for a different entry.
    const std::uint64_t key = TavroNativeGame::TavroPicaContentHash(std::span(guest).first(4096));
    const Tavro::GrassTexturePreview preview = grass.AcquirePreview(key);
    EXPECT_EQ(preview.width, 32);
    EXPECT_EQ(preview.height, 32);
    EXPECT_EQ(preview.rgba8, decoded);
    grass.Clear();
}

// Each case damages one property of an otherwise valid view and expects a null result with the
// exact message. None of them may leave an entry behind, since a later lookup could find it and
// take it for a usable texture.
TEST_F(GfxVulkanPicaTextureRendererTest, RefusedViewsNameTheirFaultAndLeaveNoEntry) {
    const Bytes bytes = Pattern(8 * 8 * 4, 7);
    const Renderer3ds::PicaTextureCopyReference reference{};
    InFrame(*renderer_, [&] {
        struct Case {
            const char* name;
            // A plain function pointer, so the lambdas in the table cannot capture anything. Data
            // they need has to be static.
            void (*change)(Renderer3ds::PicaTextureView&);
            const char* message;
        };
        // Static storage lets the captureless lambdas reach the reference. It is assigned again on
        // each run, because the object it points to is local to the test and a value kept from an
        // earlier run would dangle.
        static const Renderer3ds::PicaTextureCopyReference* copies = nullptr;
        copies = &reference;
        const Case cases[] = {
            {"format 14", [](Renderer3ds::PicaTextureView& v) { v.format = 14; }, "native PICA mip chain is truncated"},
            {"short", [](Renderer3ds::PicaTextureView& v) { v.bytes = v.bytes.first(255); },
             "native PICA mip chain is truncated"},
            {"short level 1",
             [](Renderer3ds::PicaTextureView& v) {
                 // Static because the view keeps just a span, which is read after this lambda has
                 // returned. The base level is complete, so the refusal comes from the second
                 // level being one byte short.
                 static const Bytes chain(4096 + 1023, 1);  // level 1 of 32 x 32 needs 1,024
                 v.width = v.height = 32;
                 v.bytes = chain;
             },
             "native PICA mip chain is truncated"},
            {"no width", [](Renderer3ds::PicaTextureView& v) { v.width = 0; }, "native PICA texture has no valid mip levels"},
            {"border S", [](Renderer3ds::PicaTextureView& v) { v.wrap_s = 1; },
             "native PICA clamp-to-border requires border color state"},
            {"border T", [](Renderer3ds::PicaTextureView& v) { v.wrap_t = 1; },
             "native PICA clamp-to-border requires border color state"},
            {"asymmetric", [](Renderer3ds::PicaTextureView& v) { v.wrap_t = 4; },
             "native PICA asymmetric wrap mode is unsupported"},
            {"GPU copy", [](Renderer3ds::PicaTextureView& v) { v.copy_references = std::span(copies, 1); },
             "raw PICA copy samples cannot be resolved: a producer reference lies outside the sampled texture"},
            {"shadow copy",
             [](Renderer3ds::PicaTextureView& v) {
                 v.type = 2;
                 v.copy_references = std::span(copies, 1);
             },
             "GPU-produced PICA copies require an RGBA sampler, not a packed shadow sampler"},
            {"short shadow",
             [](Renderer3ds::PicaTextureView& v) {
                 v.type = 2;
                 // An 8 x 8 shadow texture needs 64 words, 256 bytes. Here the decoder's own
                 // message is passed on behind a prefix that names the failed step.
                 v.bytes = v.bytes.first(255);
             },
             "native PICA Shadow2D decode failed: PICA Shadow2D tiled buffer is truncated"},
        };
        ::testing::internal::CaptureStderr();
        for (const Case& c : cases) {
            // A fresh view for each case, so changes do not add up, and a fresh error string, so a
            // message left over from the case before cannot satisfy the check.
            Renderer3ds::PicaTextureView view = View(bytes);
            c.change(view);
            std::string error;
            EXPECT_EQ(renderer_->GetOrCreateNativePicaTexture(view, &error, 0, 1, nullptr), nullptr) << c.name;
            EXPECT_EQ(error, c.message) << c.name;
        }
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(PicaTextureAccess::Textures(*renderer_).size(), 0u);
        // Two cases carry copy references and just one is counted: the shadow case is refused for
        // its sampler type and does not reach this counter.
        EXPECT_EQ(PicaTextureAccess::Stats(*renderer_).gpuCopyFailures[3], 1u);  // a zero byte count: the layout
        // Printed once per process; another test of this program may have printed it.
        EXPECT_TRUE(printed.empty() ||
                    printed == "CORVANE_GPU_COPY_UNRESOLVED reason=3 texture=8x8 address=0x18400000 detail=a "
                               "producer reference lies outside the sampled texture\n")
            << printed;
    });
}

TEST_F(GfxVulkanPicaTextureRendererTest, AFailedImageLeavesNoEntryAndTheNextLookupRetries) {
    const Bytes bytes = Pattern(8 * 8 * 4, 7);
    const Renderer3ds::PicaTextureView view = View(bytes);
    InFrame(*renderer_, [&] {
        // Leaves 16 bytes for a level of 256, so the lookup gets as far as the upload and fails
        // there, after the image exists.
        PicaTextureAccess::ArenaUsed(*renderer_) = PicaTextureAccess::Capacity(*renderer_) - 16;
        std::string error;
        EXPECT_EQ(renderer_->GetOrCreateNativePicaTexture(view, &error, 0, 1, nullptr), nullptr);
        EXPECT_EQ(error, "native PICA texture exceeds the per-frame upload arena");
        // The entry made for this key has to be removed again. If it stayed, the next lookup would
        // find a record without contents and not try to build it.
        EXPECT_EQ(PicaTextureAccess::Textures(*renderer_).size(), 0u);
        EXPECT_EQ(PicaTextureAccess::RetireList(*renderer_), 1u);  // the storage already made
    });
    // The next frame records into the other slot, whose arena count was not raised, so the same
    // lookup now has room.
    InFrame(*renderer_, [&] {
        std::string error;
        EXPECT_NE(renderer_->GetOrCreateNativePicaTexture(view, &error, 0, 1, nullptr), nullptr) << error;
        EXPECT_EQ(PicaTextureAccess::Textures(*renderer_).size(), 1u);
    });
}

TEST_F(GfxVulkanPicaTextureRendererTest, OldGenerationsGoAtTheNextFrameStart) {
    const Bytes bytes = Pattern(8 * 8 * 4, 7);
    const Renderer3ds::PicaTextureView view = View(bytes);
    // The frame start configures the pack runtime; its generation holds still once the rebuild it
    // asked for has published.
    InFrame(*renderer_, [] {});
    while (::Tavro::Renderer::RaziziTexturePackRuntime::Instance().Snapshot().busy) std::this_thread::yield();
    std::uint64_t current = 0;
    InFrame(*renderer_, [&] {
        // The frame start has stored the pack generation it saw. It is compared with the runtime's
        // value to make sure that both speak of the same generation before entries are keyed by
        // it.
        ASSERT_TRUE(PicaTextureAccess::Generation(*renderer_).has_value());
        current = *PicaTextureAccess::Generation(*renderer_);
        EXPECT_EQ(current, ::Tavro::Renderer::RaziziTexturePackRuntime::Instance().Generation());
        ASSERT_NE(renderer_->GetOrCreateNativePicaTexture(view, nullptr, current, 1, nullptr), nullptr);
        // The third argument is part of the key, so identical views of two generations are two
        // entries. Both are created in one frame and differ in nothing else.
        ASSERT_NE(renderer_->GetOrCreateNativePicaTexture(view, nullptr, current + 1, 1, nullptr), nullptr);
        EXPECT_EQ(PicaTextureAccess::Textures(*renderer_).size(), 2u);
    });
    InFrame(*renderer_, [&] { EXPECT_EQ(PicaTextureAccess::Textures(*renderer_).size(), 2u); });  // generation unchanged
    PicaTextureAccess::Generation(*renderer_) = current + 1;  // as if the pack had been one generation further
    // The frame start finds the stored generation different from the runtime's, which is still
    // current. It keeps the entry of the runtime's generation and retires the one keyed current +
    // 1.
    InFrame(*renderer_, [&] {
        ASSERT_EQ(PicaTextureAccess::Textures(*renderer_).size(), 1u);
        EXPECT_EQ(PicaTextureAccess::Textures(*renderer_).begin()->first.generation, current);
        // The entry was used by the previous frame, so it goes to that frame's slot. Put into the
        // list of the slot just starting, it could be freed while that earlier frame still samples
        // it.
        EXPECT_EQ(PicaTextureAccess::OtherSlotRetireList(*renderer_), 1u);
    });
}

TEST_F(GfxVulkanPicaTextureRendererTest, ALiveShadowTargetIsSampledWhereItIs) {
    // The view below repeats the address 0x18000000 and the size 64 x 32 from this key, and so
    // finds the live target.
    const GfxRenderingAPIVulkan::NativePicaRenderTargetKey key{1, 0x18000000, 0x18100000, 64, 32, 0, 3, 1000};
    const auto& target = PicaTextureAccess::Target(*renderer_, key);
    ASSERT_NE(target.shadow_storage.image, VK_NULL_HANDLE);
    // Contents for a valid size of 8,192 bytes. They are not what gets sampled, because the record
    // ends up on the target's image.
    const Bytes bytes(64 * 32 * 4, 0);
    Renderer3ds::PicaTextureView view = View(bytes);
    view.type = 2;
    view.width = 64;
    view.height = 32;
    view.physical_address = 0x18000000;
    view.wrap_s = 0;
    InFrame(*renderer_, [&] {
        std::string error;
        Record* record = renderer_->GetOrCreateNativePicaTexture(view, &error, 0, 1, nullptr);
        ASSERT_NE(record, nullptr) << error;
        // The same image handle, not a copy: the record refers to the storage of the target. That
        // is also why its layout is the general one and not that of an uploaded texture.
        EXPECT_EQ(record->image, target.shadow_storage.image);
        EXPECT_TRUE(record->externalImage);
        EXPECT_EQ(record->layout, VK_IMAGE_LAYOUT_GENERAL);
        EXPECT_NE(record->view, VK_NULL_HANDLE);
        EXPECT_EQ(record->samplerState.min_filter, 0);
        // One level with no linear filtering, whatever max_mip_level the view asks for.
        EXPECT_EQ(record->samplerState.max_level, 0u);
        EXPECT_EQ(renderer_->GetOrCreateNativePicaTexture(view, &error, 0, 1, nullptr), record);
    });
    // The cached record does not outlive the target it samples.
    PicaTextureAccess::DestroyTarget(*renderer_, key);
    // An entry left behind would keep the handle of a destroyed image, and the next lookup with
    // this view would return it.
    EXPECT_EQ(PicaTextureAccess::Textures(*renderer_).size(), 0u);
}

TEST_F(GfxVulkanPicaTextureRendererTest, AShadowTextureWithoutALiveTargetIsDetiledFromItsBytes) {
    // 16 x 8: two tiles; texel (x, y) of tile t sits at word 64 t + its Morton position.
    Bytes bytes(16 * 8 * 4, 0);
    // Writes a word with its lowest byte first, as the guest bytes are laid out, whatever the byte
    // order of the host. Within a tile the bits of x and y alternate, x first, so (1, 0) is word
    // 1, (0, 1) is word 2 and (7, 7) is word 63.
    const auto put = [&](std::size_t word, std::uint32_t value) {
        for (int b = 0; b < 4; ++b) bytes[word * 4 + b] = static_cast<std::uint8_t>(value >> (8 * b));
    };
    put(1, 0x11223344u);       // (1, 0)
    put(2, 0x55667788u);       // (0, 1)
    put(64, 0x99AABBCCu);      // (8, 0)
    put(64 + 63, 0xDDEEFF00u); // (15, 7)
    Renderer3ds::PicaTextureView view = View(bytes);
    view.type = 2;
    view.width = 16;
    view.height = 8;
    view.wrap_s = 0;
    // No target was created at this address, so the lookup has to fall back to the bytes.
    view.physical_address = 0x18200000;
    Record* record = nullptr;
    InFrame(*renderer_, [&] {
        std::string error;
        record = renderer_->GetOrCreateNativePicaTexture(view, &error, 0, 1, nullptr);
        ASSERT_NE(record, nullptr) << error;
        EXPECT_FALSE(record->externalImage);
        EXPECT_EQ(record->mipLevels, 1u);
    });
    // Repeated outside the lambda, since a failed ASSERT inside it does not stop the test and the
    // readback would dereference null.
    ASSERT_NE(record, nullptr);
    const Bytes level = ReadLevel(*renderer_, *record, 0, true);
    ASSERT_EQ(level.size(), bytes.size());
    // The image is linear, so a texel sits at y * 16 + x, unlike its place in the tiled input.
    // Texel (15, 7) is word 127 in both, but (8, 0) moves from word 64 to word 8.
    const auto texel = [&](std::size_t x, std::size_t y) {
        std::uint32_t value = 0;
        std::memcpy(&value, level.data() + (y * 16 + x) * 4, 4);
        return value;
    };
    EXPECT_EQ(texel(1, 0), 0x11223344u);
    EXPECT_EQ(texel(0, 1), 0x55667788u);
    EXPECT_EQ(texel(8, 0), 0x99AABBCCu);
    EXPECT_EQ(texel(15, 7), 0xDDEEFF00u);
    // A word that was not written must stay zero, which rules out a value spread over its
    // neighbours.
    EXPECT_EQ(texel(0, 0), 0u);
}

TEST_F(GfxVulkanPicaTextureRendererTest, RestoredPayloadsBecomeImagesOnFirstUseWhenTheirSizeIsRight) {
    const Bytes bytes = Pattern(8 * 8 * 4, 7);
    const Renderer3ds::PicaTextureView view = View(bytes);
    // From another seed than the guest bytes, so the readback tells whether the image came from
    // the payload or was decoded again from the view.
    const Bytes payload = Pattern(8 * 8 * 4, 8);
    // As a savestate restore leaves a record: not ready, its decoded chain pending.
    const auto restore = [&](Record& record, std::size_t payloadBytes) {
        // Retiring comes first because it resets the record. The size and payload set afterwards
        // would otherwise be lost, and the old image would leak if the handles were just
        // overwritten.
        PicaTextureAccess::Retire(*renderer_, record);
        record.width = 8;
        record.height = 8;
        record.mipLevels = 1;
        record.pendingPayload.assign(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(payloadBytes));
    };
    Record* record = nullptr;
    InFrame(*renderer_, [&] {
        ASSERT_NE(renderer_->GetOrCreateNativePicaTexture(view, nullptr, 0, 1, nullptr), nullptr);
        // The map holds one entry, so begin() is the record just made. Its key is unchanged, and
        // the next lookup with the same view finds it.
        restore(PicaTextureAccess::Textures(*renderer_).begin()->second, payload.size());
        std::string error;
        record = renderer_->GetOrCreateNativePicaTexture(view, &error, 0, 1, nullptr);
        ASSERT_NE(record, nullptr) << error;
        EXPECT_TRUE(record->ready);
        // The payload is dropped once the image exists, so it is neither uploaded twice nor kept
        // in memory beside the image.
        EXPECT_TRUE(record->pendingPayload.empty());
    });
    EXPECT_EQ(ReadLevel(*renderer_, *record, 0), payload);
    InFrame(*renderer_, [&] {
        // One byte short of the 256 that an 8 x 8 level needs. The size is checked when the record
        // is first used, since that is when the payload turns into an image.
        restore(*record, payload.size() - 1);
        std::string error;
        EXPECT_EQ(renderer_->GetOrCreateNativePicaTexture(view, &error, 0, 1, nullptr), nullptr);
        EXPECT_EQ(error, "restored native PICA texture payload is invalid");
    });
}

TEST_F(GfxVulkanPicaTextureRendererTest, GpuCopiedRecordsAreReadyStorageOfTheGivenSize) {
    const Bytes bytes = Pattern(8 * 8 * 4, 7);
    Renderer3ds::PicaTextureView view = View(bytes);
    view.min_linear = true;
    GfxRenderingAPIVulkan::NativePicaTextureKey key;
    // These records are found by a key the caller builds, and the copy identity is part of it.
    key.copy_identity = 77;
    Record& record = PicaTextureAccess::GpuCopied(*renderer_, key, view);
    // The record counts as ready with one uploaded level although no texels went through the
    // upload path; for such records, filling the storage is separate from making it.
    EXPECT_TRUE(record.ready);
    EXPECT_EQ(record.uploadedLevels, 1u);
    EXPECT_EQ(record.samplerState.min_filter, 1);
    EXPECT_NE(record.sampler, VK_NULL_HANDLE);
    // A second call with the same key returns the same record and does not allocate again.
    EXPECT_EQ(&PicaTextureAccess::GpuCopied(*renderer_, key, view), &record);
    view.wrap_s = 1;
    // A new key, so the existing record cannot answer the call and the wrap mode is actually
    // examined. The map size afterwards shows that the exception leaves no half-made entry.
    key.copy_identity = 78;
    EXPECT_THROW(PicaTextureAccess::GpuCopied(*renderer_, key, view), std::runtime_error);
    EXPECT_EQ(PicaTextureAccess::Textures(*renderer_).size(), 1u);
}

// Materials: maps are shared decoded images.
std::shared_ptr<const ::Tavro::Renderer::RaziziTextureReplacement> MapImage(std::uint32_t side, std::uint64_t identity,
                                                                            std::size_t bytesPerTexel = 4) {
    auto image = std::make_shared<::Tavro::Renderer::RaziziTextureReplacement>();
    image->width = side;
    image->height = side;
    image->contentHash = identity;
    // Sized by bytesPerTexel, which a test sets to 3 to get an image whose bytes do not match its
    // width and height.
    image->rgba8 = std::make_shared<const Bytes>(std::size_t{side} * side * bytesPerTexel, 0x80);
    return image;
}

std::shared_ptr<const ::Tavro::Renderer::RaziziPbrMaterial> Material(
    std::uint64_t revision, std::array<std::shared_ptr<const ::Tavro::Renderer::RaziziTextureReplacement>, 4> maps,
    std::shared_ptr<const ::Tavro::Renderer::RaziziTextureReplacement> baseColor = nullptr, std::uint64_t title = 1) {
    auto material = std::make_shared<::Tavro::Renderer::RaziziPbrMaterial>();
    material->titleId = title;
    // The same hash for every material here. They all compete for one cache entry, and what
    // differs is the revision, the title and the maps.
    material->hash = 0xFEED;
    material->generation = revision;
    material->maps = std::move(maps);
    material->baseColor = std::move(baseColor);
    return material;
}

// Each map takes 2048 * 2048 * 4 = 16,777,216 bytes, so two fill the frame's budget of 33,554,432
// exactly. The material needs a second frame for the third map.
TEST_F(GfxVulkanPicaTextureRendererTest, MaterialMapsShareThirtyTwoMebibytesAFrame) {
    const auto material = Material(1, {MapImage(2048, 1), MapImage(2048, 2), MapImage(2048, 3), nullptr});
    InFrame(*renderer_, [&] {
        EXPECT_EQ(renderer_->GetOrCreateNativePicaMaterial(material), nullptr);
        EXPECT_EQ(PicaTextureAccess::UploadedBytes(*renderer_), 33554432u);
        const auto& pending = PicaTextureAccess::Materials(*renderer_).at(0xFEED).pending;
        // Progress is kept in rows per slot: four maps and, last, the base colour. The next frame
        // goes on from these counts and does not upload the first two maps again.
        EXPECT_EQ(pending.uploaded_rows, (std::array<std::uint32_t, 5>{2048, 2048, 0, 0, 0}));
        EXPECT_EQ(pending.maps[2].image, VK_NULL_HANDLE);
    });
    // Raised by hand so that the next frame can show it being cleared: when the finished bundle
    // takes effect the surface changes, and history from before no longer fits it.
    PicaTextureAccess::TaaHistory(*renderer_) = true;
    InFrame(*renderer_, [&] {
        GfxRenderingAPIVulkan::NativePicaMaterialBundle* bundle = renderer_->GetOrCreateNativePicaMaterial(material);
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(bundle->material, material);
        for (std::size_t slot = 0; slot < 3; ++slot) {
            EXPECT_TRUE(bundle->maps[slot].ready) << slot;
            EXPECT_EQ(bundle->maps[slot].contentStamp, 0xFEEDu);
            // The identities given to MapImage were 1, 2 and 3 for slots 0, 1 and 2. The stamp is
            // the material's hash and the same for all maps.
            EXPECT_EQ(bundle->maps[slot].pixelIdentity, slot + 1);
        }
        // A map the material does not have leaves its slot empty and does not keep the bundle from
        // being complete.
        EXPECT_EQ(bundle->maps[3].image, VK_NULL_HANDLE);
        EXPECT_FALSE(PicaTextureAccess::TaaHistory(*renderer_));
        EXPECT_EQ(renderer_->GetOrCreateNativePicaMaterial(material), bundle);
    });
}

TEST_F(GfxVulkanPicaTextureRendererTest, ARowAboveTheBudgetNeverUploads) {
    auto wide = std::make_shared<::Tavro::Renderer::RaziziTextureReplacement>();
    // One row of 8,388,609 * 4 = 33,554,436 bytes, four more than the frame's budget. Uploads are
    // divided by whole rows, so this one fits in no frame.
    wide->width = 8388609;
    wide->height = 1;
    wide->rgba8 = std::make_shared<const Bytes>(std::size_t{8388609} * 4, 0);
    const auto material = Material(1, {wide, nullptr, nullptr, nullptr});
    // The second frame starts with a fresh budget and still uploads nothing, so the first result
    // was not due to earlier uploads.
    for (int frame = 0; frame < 2; ++frame) {
        InFrame(*renderer_, [&] {
            EXPECT_EQ(renderer_->GetOrCreateNativePicaMaterial(material), nullptr);
            EXPECT_EQ(PicaTextureAccess::UploadedBytes(*renderer_), 0u);
        });
    }
}

TEST_F(GfxVulkanPicaTextureRendererTest, ANewRevisionMovesUnchangedMapsAndUploadsTheRest) {
    // The same image object is in both revisions. The second map has identity 20 in one and 21 in
    // the other, so it must be replaced.
    const auto normal = MapImage(64, 10);
    const auto first = Material(1, {normal, MapImage(64, 20), nullptr, nullptr});
    const auto second = Material(2, {normal, MapImage(64, 21), nullptr, nullptr});
    InFrame(*renderer_, [&] {
        GfxRenderingAPIVulkan::NativePicaMaterialBundle* bundle = renderer_->GetOrCreateNativePicaMaterial(first);
        ASSERT_NE(bundle, nullptr);
        // The handles are copied now, because the second lookup moves one image and retires the
        // other, and the old bundle no longer holds them afterwards.
        const VkImage normalImage = bundle->maps[0].image;
        const VkImage oldOrm = bundle->maps[1].image;
        const std::uint64_t before = PicaTextureAccess::UploadedBytes(*renderer_);
        const std::size_t retiredBefore = PicaTextureAccess::RetireList(*renderer_);
        bundle = renderer_->GetOrCreateNativePicaMaterial(second);
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(bundle->material, second);
        EXPECT_EQ(bundle->reused_maps, 1u);
        EXPECT_EQ(bundle->maps[0].image, normalImage);
        EXPECT_NE(bundle->maps[1].image, VK_NULL_HANDLE);
        EXPECT_NE(bundle->maps[1].image, oldOrm);
        // Just the changed map is uploaded, 16,384 bytes. The unchanged one keeps its image handle
        // and costs nothing.
        EXPECT_EQ(PicaTextureAccess::UploadedBytes(*renderer_) - before, 64u * 64u * 4u);
        EXPECT_EQ(PicaTextureAccess::RetireList(*renderer_) - retiredBefore, 1u);  // only the old occlusion map
    });
}

TEST_F(GfxVulkanPicaTextureRendererTest, AFailedRevisionIsNotRetriedButALaterOneIs) {
    const auto normal = MapImage(16, 10);
    // The base colour has three bytes per texel, 768 where 1,024 are needed, so this revision
    // cannot be completed. The normal map beside it is valid.
    const auto bad = Material(5, {normal, nullptr, nullptr, nullptr}, MapImage(16, 11, 3));
    const auto good = Material(6, {normal, nullptr, nullptr, nullptr}, MapImage(16, 11));
    InFrame(*renderer_, [&] {
        EXPECT_EQ(renderer_->GetOrCreateNativePicaMaterial(bad), nullptr);
        const auto& entry = PicaTextureAccess::Materials(*renderer_).at(0xFEED);
        // The failed revision is remembered and its pending bundle dropped. Without that number
        // each later lookup would start the same uploads again.
        EXPECT_EQ(entry.failed_revision, 5u);
        EXPECT_EQ(entry.pending.material, nullptr);
        const std::uint64_t uploaded = PicaTextureAccess::UploadedBytes(*renderer_);
        EXPECT_EQ(renderer_->GetOrCreateNativePicaMaterial(bad), nullptr);
        EXPECT_EQ(PicaTextureAccess::UploadedBytes(*renderer_), uploaded);
        // Revision 6 differs from the remembered 5, so it is tried, and it succeeds. The number
        // stays at 5 afterwards and goes on blocking that revision alone.
        EXPECT_NE(renderer_->GetOrCreateNativePicaMaterial(good), nullptr);
        EXPECT_EQ(PicaTextureAccess::Materials(*renderer_).at(0xFEED).failed_revision, 5u);
    });
}

TEST_F(GfxVulkanPicaTextureRendererTest, AnIdentityChangeDiscardsBothBundles) {
    const auto first = Material(1, {MapImage(16, 1), nullptr, nullptr, nullptr});
    const auto pendingOne = Material(2, {MapImage(2048, 2), MapImage(2048, 3), MapImage(16, 4), nullptr});
    // Another title with the same hash, revision and map identity as the first material. It lands
    // on the same cache entry but is a different material.
    const auto other = Material(1, {MapImage(16, 1), nullptr, nullptr, nullptr}, nullptr, 2);
    InFrame(*renderer_, [&] { ASSERT_NE(renderer_->GetOrCreateNativePicaMaterial(first), nullptr); });
    InFrame(*renderer_, [&] {
        // Two 16 MiB maps fill the frame; the third keeps the revision pending.
        EXPECT_EQ(renderer_->GetOrCreateNativePicaMaterial(pendingOne)->material, first);
    });
    InFrame(*renderer_, [&] {
        // Read after the frame start has freed what was due, so the difference counts what this
        // lookup retires.
        const std::size_t retired = PicaTextureAccess::RetireList(*renderer_);
        GfxRenderingAPIVulkan::NativePicaMaterialBundle* bundle = renderer_->GetOrCreateNativePicaMaterial(other);
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(bundle->material, other);
        // The map has the same identity as the active one and is still uploaded anew, because maps
        // carry over between revisions of one material, not between titles.
        EXPECT_EQ(bundle->reused_maps, 0u);
        EXPECT_EQ(PicaTextureAccess::RetireList(*renderer_) - retired, 3u);  // the active map and the two pending ones
        EXPECT_EQ(PicaTextureAccess::Materials(*renderer_).at(0xFEED).pending.material, nullptr);
    });
}

TEST_F(GfxVulkanPicaTextureRendererTest, MaterialsUnusedForMoreThan240FramesAreEvicted) {
    const auto material = Material(1, {MapImage(16, 1), nullptr, nullptr, nullptr});
    InFrame(*renderer_, [&] {
        ASSERT_NE(renderer_->GetOrCreateNativePicaMaterial(material), nullptr);
        // The limits are set relative to the recorded last use, so the test does not depend on how
        // many frames ran before it.
        const std::uint64_t used = PicaTextureAccess::Materials(*renderer_).at(0xFEED).last_used_frame;
        const std::uint32_t now = PicaTextureAccess::FrameCounter(*renderer_);
        // An age of exactly 240 frames is kept and 241 is evicted, so the two steps pin the limit
        // from both sides.
        PicaTextureAccess::FrameCounter(*renderer_) = static_cast<std::uint32_t>(used + 240);
        PicaTextureAccess::RetireStaleTextures(*renderer_);
        EXPECT_EQ(PicaTextureAccess::Materials(*renderer_).size(), 1u);
        PicaTextureAccess::FrameCounter(*renderer_) = static_cast<std::uint32_t>(used + 241);
        const std::size_t retired = PicaTextureAccess::OtherSlotRetireList(*renderer_);
        PicaTextureAccess::RetireStaleTextures(*renderer_);
        EXPECT_EQ(PicaTextureAccess::Materials(*renderer_).size(), 0u);
        EXPECT_EQ(PicaTextureAccess::OtherSlotRetireList(*renderer_) - retired, 1u);
        // Put back before the frame ends, so the rest of the frame does not run with the moved
        // counter.
        PicaTextureAccess::FrameCounter(*renderer_) = now;
    });
}

TEST_F(GfxVulkanPicaTextureRendererTest, TexturesAndTablesUnusedPastTheWindowAreRetiredWhileUsedOnesStay) {
    constexpr std::uint64_t kWindow = 3;
    EXPECT_EQ(PicaTextureAccess::EvictionFrames(*renderer_), 240u);  // the documented default
    // A short window lets twelve frames show several evictions in place of hundreds.
    PicaTextureAccess::EvictionFrames(*renderer_) = kWindow;
    const Bytes bytes = Pattern(8 * 8 * 4, 7);
    const Renderer3ds::PicaTextureView kept = View(bytes);
    std::vector<std::uint32_t> words(6144, 9);
    Renderer3ds::PicaLightingLutView table;
    table.words = words;
    table.content_hash_valid = true;

    // Every frame one new texture and one new table beside the texture and table the frame always uses.
    constexpr int kFrames = 12;
    // Set in the first frame and compared in each later one. A kept entry that was evicted and
    // rebuilt could show up as a different address.
    Record* keptRecord = nullptr;
    Record* keptTable = nullptr;
    for (int frame = 0; frame < kFrames; ++frame) {
        InFrame(*renderer_, [&] {
            std::string error;
            Record* record = renderer_->GetOrCreateNativePicaTexture(kept, &error, 0, 1, nullptr);
            ASSERT_NE(record, nullptr) << error;
            if (keptRecord == nullptr) keptRecord = record;
            EXPECT_EQ(record, keptRecord);
            Renderer3ds::PicaTextureView fresh = kept;
            // The added one keeps the first frame's new texture from having the address of the
            // kept one, which would make it a hit.
            fresh.physical_address += 0x1000 * (frame + 1);
            ASSERT_NE(renderer_->GetOrCreateNativePicaTexture(fresh, &error, 0, 1, nullptr), nullptr) << error;
            table.content_hash = 0x100;
            Record* used = renderer_->GetOrCreateNativePicaLightingLut(table, &error);
            ASSERT_NE(used, nullptr) << error;
            if (keptTable == nullptr) keptTable = used;
            EXPECT_EQ(used, keptTable);
            // New hashes start at 0x200, apart from the kept table's 0x100. The words are the same
            // each time, which shows that the hash alone separates the tables.
            table.content_hash = 0x200 + frame;
            ASSERT_NE(renderer_->GetOrCreateNativePicaLightingLut(table, &error), nullptr) << error;
        });
    }
    // The frame start counts the new frame: the fresh entries of it and of the window's frames before it stay.
    const std::size_t resident = kWindow + 1;
    // With twelve frames numbered 0 to 11, the last frame start evicts what was last used more
    // than three frames ago, frames 0 to 7. Frames 8 to 11 leave four fresh entries, and the kept
    // one makes five.
    EXPECT_EQ(PicaTextureAccess::Textures(*renderer_).size(), resident + 1);
    EXPECT_EQ(PicaTextureAccess::LightingLuts(*renderer_).size(), resident + 1);
    // The same numbers from the other side: 12 - 4 = 8 evictions for each cache.
    EXPECT_EQ(PicaTextureAccess::Stats(*renderer_).textureEvictions, kFrames - resident);
    EXPECT_EQ(PicaTextureAccess::Stats(*renderer_).lightingLutEvictions, kFrames - resident);
    EXPECT_TRUE(keptRecord->ready);
    EXPECT_NE(keptRecord->image, VK_NULL_HANDLE);
    // The evicted objects went through the retire lists; the ones of the last two frames still wait there.
    EXPECT_GT(PicaTextureAccess::RetiredTotal(*renderer_), 0u);
    // Reading the kept image after all evictions confirms that its objects are still alive and not
    // just its record.
    const Bytes texels = ReadLevel(*renderer_, *keptRecord, 0);
    EXPECT_EQ(texels.size(), bytes.size());

    // A window below two is taken as two: the other slot's frame may still sample last frame's entries.
    PicaTextureAccess::EvictionFrames(*renderer_) = 0;
    InFrame(*renderer_, [&] {});
    // This frame is number 12. With a window of two, the entries last used in frames 10 and 11
    // stay, and so does the kept texture, last used in frame 11.
    EXPECT_EQ(PicaTextureAccess::Textures(*renderer_).size(), 3u);  // the last two new ones and the kept one
}

}  // namespace
}  // namespace Fast

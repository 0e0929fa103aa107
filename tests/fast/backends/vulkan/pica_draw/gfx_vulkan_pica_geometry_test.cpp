/*
 * The tests drive the renderer's placement of native PICA geometry and its water surface
 * resolution, and check the results on the GPU and in the counters. A request goes through the
 * geometry registry's Resolve, and Place then puts the result into a persistent buffer of the
 * current frame slot or into that slot's transient arena. The tests work with two frame slots, so
 * a buffer given up in one frame is expected to stay on its slot's retired list until that slot
 * starts again. Most steps therefore sit between Start and Finish. The water tests build a draw
 * view over fixture memory and read the registry's build count to see how far a draw got.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_geometry_state.h"
#include "fast/pica/pica_texture_base_level_hash.h"
#include "tavro_test/temp_dir.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

// Reaches the renderer state that its public calls do not show: registry, arenas, retired lists
// and frame slot. Keeping this in one struct means a renamed member is corrected here and not in
// the tests.
struct GfxRenderingAPIVulkanPicaGeometryTestAccess {
    using R = GfxRenderingAPIVulkan;
    static Tavro::PicaGeometryRegistry& Registry(R& r) { return r.mPicaGeometry->mPicaGeometryRegistry; }
    static R::NativePicaGeometryPlacement Place(R& r, const Tavro::PicaGeometryResolveResult& result,
                                                TavroVulkanNativePicaCpuTimings* timings) {
        return r.PlaceNativePicaGeometry(result, timings);
    }
    static void Retire(R& r, std::uint64_t key) { r.RetireNativePicaGeometry(key); }
    static std::size_t Retired(R& r, std::uint32_t slot) { return r.mPicaGeometry->mRetiredNativePicaGeometryBuffers[slot].size(); }
    static const R::NativePicaGeometryArena& Arena(R& r, std::uint32_t slot) { return r.mPicaGeometry->mNativePicaGeometryArenas[slot]; }
    static bool HasEntry(R& r, std::uint64_t key) { return r.mPicaGeometry->mNativePicaGeometry.contains(key); }
    static std::uint32_t Slot(R& r) { return r.mFrame->mFrameSlot; }
    static VkCommandBuffer Commands(R& r) { return r.mFrame->CommandBuffer(); }
    // The bytes of `size` at `offset` of `buffer`, copied on the GPU.
    static std::vector<std::uint8_t> ReadBack(R& r, VkBuffer buffer, VkDeviceSize offset, VkDeviceSize size) {
        bool coherent = false;
        R::BufferAllocation readback = r.CreateReadbackBuffer(size, &coherent);
        // The copy goes through an immediate command buffer and not through the frame's own, so
        // the bytes can be read while a frame is still being recorded. The mapping is read
        // straight after EndImmediateCommands, which relies on the copy being complete when that
        // call returns.
        const VkCommandBuffer commands = r.BeginImmediateCommands();
        const VkBufferCopy region{offset, 0, size};
        vkCmdCopyBuffer(commands, buffer, readback.buffer, 1, &region);
        r.EndImmediateCommands(commands);
        // Without host coherence the CPU may still see old bytes after the copy, so the range is
        // invalidated first. Starting at 0 with VK_WHOLE_SIZE avoids rounding the size to the
        // device's atom size.
        if (!coherent) {
            const VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, readback.memory, 0,
                                            VK_WHOLE_SIZE};
            vkInvalidateMappedMemoryRanges(r.mCore->mDevice, 1, &range);
        }
        const auto* bytes = static_cast<const std::uint8_t*>(readback.mapped);
        // Copied out before the buffer is destroyed, because the mapped pointer ends with it.
        std::vector<std::uint8_t> out(bytes, bytes + size);
        r.DestroyBuffer(readback);
        return out;
    }
};

namespace {

using PicaGeometryAccess = GfxRenderingAPIVulkanPicaGeometryTestAccess;
using vulkan_backend_test::ScopedEnv;

// A float3 position stream of `vertices` vertices, drawn without indices.
struct Geometry {
    // A vertex takes 12 bytes. The pattern starts at the fill and goes up by 7 per byte, wrapping
    // at 256: the default gives 0x3c, 0x43, 0x4a and so on. Different fills give different
    // contents of the same size, which tells one version from another on read-back.
    explicit Geometry(std::uint32_t vertices, std::uint8_t fill = 0x3c) : bytes(std::size_t{vertices} * 12) {
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(fill + i * 7);
        stream = {{0, 12, false}, bytes};
    }
    // The spans point at members of this object, so the geometry has to outlive the request and
    // must not move while it is used. The tests pass key 0 for geometry without an identity, which
    // lands in the transient arena; a non-zero key gives persistent placement.
    Tavro::PicaGeometryRequest Request(std::uint64_t key, std::uint64_t version) const {
        Tavro::PicaGeometryRequest request;
        request.identityKey = key;
        request.identityVersion = version;
        request.identityKind = 1;
        request.streams = std::span(&stream, 1);
        request.attributes = std::span(&attribute, 1);
        request.vertexCount = static_cast<std::uint32_t>(bytes.size() / 12);
        return request;
    }
    std::vector<std::uint8_t> bytes;
    Renderer3ds::PicaNriSourceVertexStream stream;
    Renderer3ds::PicaNriSourceVertexAttribute attribute{0, 0, 3, 3, 0};
};

class GfxVulkanPicaGeometryTest : public vulkan_backend_test::BackendRendererTest {
protected:
    Tavro::PicaGeometryResolveResult Resolve(const Tavro::PicaGeometryRequest& request) {
        return PicaGeometryAccess::Registry(*renderer_).Resolve(request);
    }
    // Binds the buffer in the frame, so that the validation layer sees a destruction while it is in use.
    void Bind(const GfxRenderingAPIVulkan::NativePicaGeometryPlacement& placement) {
        const VkDeviceSize offset = placement.offset;
        vkCmdBindVertexBuffers(PicaGeometryAccess::Commands(*renderer_), 0, 1, &placement.buffer, &offset);
    }

};

// Follows one key through three frames. Four vertices are 48 bytes, so the upload counter tells a
// copy from a reuse at each step.
TEST_F(GfxVulkanPicaGeometryTest, PersistentGeometryUploadsOncePerSlotAndVersion) {
    const Geometry first(4);
    Start();
    const std::uint32_t slot = PicaGeometryAccess::Slot(*renderer_);
    TavroVulkanNativePicaCpuTimings timings;
    const auto placed = PicaGeometryAccess::Place(*renderer_, Resolve(first.Request(11, 1)), &timings);
    EXPECT_TRUE(placed.persistent);
    EXPECT_EQ(placed.offset, 0u);
    EXPECT_EQ(placed.bufferSize, 48u);
    EXPECT_EQ(PicaGeometryAccess::ReadBack(*renderer_, placed.buffer, 0, 48), first.bytes);
    EXPECT_EQ(timings.geometry_persistent_upload_bytes, 48u);
    Bind(placed);
    // The same key and version in the same slot: the draw counter goes to 2 while the uploaded
    // bytes stay at 48, so the second placement only looked the buffer up.
    const auto again = PicaGeometryAccess::Place(*renderer_, Resolve(first.Request(11, 1)), &timings);
    EXPECT_EQ(again.buffer, placed.buffer);
    EXPECT_EQ(timings.geometry_persistent_upload_bytes, 48u);
    EXPECT_EQ(timings.geometry_persistent_draws, 2u);
    Finish();

    // The other slot has a buffer of its own.
    Start();
    ASSERT_NE(PicaGeometryAccess::Slot(*renderer_), slot);
    const auto other = PicaGeometryAccess::Place(*renderer_, Resolve(first.Request(11, 1)), &timings);
    EXPECT_NE(other.buffer, placed.buffer);
    // 48 bytes for the first slot and 48 for this one. The content had not changed, but this slot
    // had no copy yet.
    EXPECT_EQ(timings.geometry_persistent_upload_bytes, 96u);
    Finish();

    // A new version of the same size re-uploads into the slot's buffer.
    const Geometry second(4, 0x90);
    // The third frame is back in the first slot, which is why the buffer is compared with the
    // first placement and not with the one from the frame before.
    Start();
    const auto updated = PicaGeometryAccess::Place(*renderer_, Resolve(second.Request(11, 2)), &timings);
    EXPECT_EQ(updated.buffer, placed.buffer);
    EXPECT_EQ(PicaGeometryAccess::ReadBack(*renderer_, updated.buffer, 0, 48), second.bytes);
    Bind(updated);
    // A second new version within the frame must not overwrite what the first draw reads.
    const Geometry third(4, 0x11);
    const auto replaced = PicaGeometryAccess::Place(*renderer_, Resolve(third.Request(11, 3)), &timings);
    EXPECT_NE(replaced.buffer, updated.buffer);
    EXPECT_EQ(PicaGeometryAccess::ReadBack(*renderer_, updated.buffer, 0, 48), second.bytes);
    EXPECT_EQ(PicaGeometryAccess::ReadBack(*renderer_, replaced.buffer, 0, 48), third.bytes);
    // The buffer of version 2 was bound earlier in this frame, so version 3 got a new one and the
    // old one waits on the list of the current slot.
    EXPECT_EQ(PicaGeometryAccess::Retired(*renderer_, PicaGeometryAccess::Slot(*renderer_)), 1u);
    Bind(replaced);
    Finish();
}

TEST_F(GfxVulkanPicaGeometryTest, RetiredBuffersLiveUntilTheirSlotStartsAgain) {
    const Geometry geometry(3);
    Start();
    const std::uint32_t slot = PicaGeometryAccess::Slot(*renderer_);
    // Placed and bound once in each of two frames, so that both slots own a buffer for key 21 when
    // it is retired. The timings pointer may be null here and in other calls.
    Bind(PicaGeometryAccess::Place(*renderer_, Resolve(geometry.Request(21, 1)), nullptr));
    Finish();
    Start();
    Bind(PicaGeometryAccess::Place(*renderer_, Resolve(geometry.Request(21, 1)), nullptr));
    // Evicted now: both slots' buffers may still be read by frames in flight.
    PicaGeometryAccess::Retire(*renderer_, 21);
    EXPECT_FALSE(PicaGeometryAccess::HasEntry(*renderer_, 21));
    EXPECT_EQ(PicaGeometryAccess::Retired(*renderer_, 0), 1u);
    EXPECT_EQ(PicaGeometryAccess::Retired(*renderer_, 1), 1u);
    PicaGeometryAccess::Retire(*renderer_, 21);  // a second retirement finds nothing
    EXPECT_EQ(PicaGeometryAccess::Retired(*renderer_, 0), 1u);
    Finish();

    // Starting a slot empties only its own retired list. The other slot's buffer stays for one
    // more frame, since that slot has not come round yet.
    Start();
    ASSERT_EQ(PicaGeometryAccess::Slot(*renderer_), slot);
    EXPECT_EQ(PicaGeometryAccess::Retired(*renderer_, slot), 0u);
    EXPECT_EQ(PicaGeometryAccess::Retired(*renderer_, 1 - slot), 1u);
    Finish();
    Start();
    EXPECT_EQ(PicaGeometryAccess::Retired(*renderer_, 1 - slot), 0u);
    Finish();
}

TEST_F(GfxVulkanPicaGeometryTest, TransientArenaGrowsOnceForAnOversizedDraw) {
    const Geometry small(3);
    const Geometry large(600000);  // 7.2 MB, more than the first arena holds
    Start();
    const std::uint32_t slot = PicaGeometryAccess::Slot(*renderer_);
    TavroVulkanNativePicaCpuTimings timings;
    // Key 0 has no identity to cache under, so the bytes go to the slot's arena and the result is
    // not persistent.
    const auto first = PicaGeometryAccess::Place(*renderer_, Resolve(small.Request(0, 0)), &timings);
    EXPECT_FALSE(first.persistent);
    EXPECT_EQ(first.offset, 0u);
    const VkDeviceSize initial = first.bufferSize;
    Bind(first);

    const auto grown = PicaGeometryAccess::Place(*renderer_, Resolve(large.Request(0, 0)), &timings);
    EXPECT_NE(grown.buffer, first.buffer);
    EXPECT_EQ(grown.offset, 0u);
    // The new arena has twice the old size or the size of the draw, whichever is larger. The draw
    // is 600,000 * 12 = 7,200,000 bytes, so one growth is enough even when doubling would fall
    // short.
    EXPECT_EQ(grown.bufferSize, std::max<VkDeviceSize>(2 * initial, large.bytes.size()));
    EXPECT_EQ(PicaGeometryAccess::Retired(*renderer_, slot), 1u);  // the first arena waits for the slot's fence
    EXPECT_EQ(PicaGeometryAccess::ReadBack(*renderer_, grown.buffer, 0, large.bytes.size()), large.bytes);
    Bind(grown);

    const auto next = PicaGeometryAccess::Place(*renderer_, Resolve(small.Request(0, 0)), &timings);
    EXPECT_EQ(next.buffer, grown.buffer);
    // Offsets in the arena are rounded up to 16. Here 7,200,000 is already a multiple of 16, so
    // the small draw starts directly behind the large one.
    EXPECT_EQ(next.offset, (large.bytes.size() + 15) / 16 * 16);
    EXPECT_EQ(PicaGeometryAccess::ReadBack(*renderer_, next.buffer, next.offset, 36), small.bytes);
    EXPECT_EQ(timings.geometry_transient_draws, 3u);
    EXPECT_EQ(timings.geometry_transient_upload_bytes, 36u + large.bytes.size() + 36u);
    Finish();

    // The next frame of the slot starts its arena over.
    Start();
    // An empty frame for the other slot; only the frame after it comes back to the slot under
    // test.
    Finish();
    Start();
    ASSERT_EQ(PicaGeometryAccess::Slot(*renderer_), slot);
    EXPECT_EQ(PicaGeometryAccess::Retired(*renderer_, slot), 0u);
    EXPECT_EQ(PicaGeometryAccess::Arena(*renderer_, slot).used, 0u);
    EXPECT_EQ(PicaGeometryAccess::Place(*renderer_, Resolve(small.Request(0, 0)), nullptr).offset, 0u);
    Finish();
}

TEST_F(GfxVulkanPicaGeometryTest, FailedPreparationIsRefused) {
    Start();
    // The message is checked inside the lambda, and the rethrow then lets EXPECT_THROW check the
    // type as well. A default result stands for a preparation that did not succeed.
    EXPECT_THROW(
        {
            try {
                PicaGeometryAccess::Place(*renderer_, {}, nullptr);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "native PICA geometry preparation failed");
                throw;
            }
        },
        std::runtime_error);
    Finish();
}

// The water resolution of a draw: the catalogue, the gates and the errors. Building the world-space
// instance is not part of this build, so no draw gets bounds yet.
class GfxVulkanPicaWaterTest : public GfxVulkanPicaGeometryTest {
protected:
    // In a folder of this test's own: tests of other processes write their catalogues at the same time.
    std::filesystem::path WriteCatalog(const std::string& text) {
        const std::filesystem::path path = folder_.Path() / "water-catalog.txt";
        // Binary mode keeps the size exact where text mode would widen line ends, which the 16 MiB
        // cases depend on. The temporary stream closes at the end of the statement, so the file is
        // complete when its path is returned. A second call replaces the first catalogue.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    tavro_test::TempDir folder_;

    // A triangle draw with a vertex stream, an attribute, 80 bytes of uniforms and a view matrix.
    Renderer3ds::PicaDrawView View() {
        // The view holds spans over fixture members, so changing a member changes what an existing
        // view sees. A test that needs a different draw edits its own copy of the view.
        Renderer3ds::PicaDrawView view;
        view.geometry_identity = 31;
        view.geometry_content_version = 1;
        view.geometry_identity_available = true;
        view.vertex_count = 3;
        view.vertex_bindings = std::span(&binding_, 1);
        view.vertex_attributes = std::span(&attribute_, 1);
        view.vertex_uniform_bytes = uniforms_;
        view.light_binding.worldToView = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        view.textures = std::span(&texture_, 1);
        return view;
    }

    std::vector<std::uint8_t> positions_ = std::vector<std::uint8_t>(36, 0);
    std::vector<std::uint8_t> uniforms_ = std::vector<std::uint8_t>(1616, 0);
    std::vector<std::uint8_t> texels_ = std::vector<std::uint8_t>(8 * 8 * 4, 0x55);
    // Members are initialised in the order they are declared. The binding has to follow the
    // positions, and the texture below has to follow the texels, or their views would be taken
    // from vectors that do not exist yet.
    Renderer3ds::PicaVertexBindingView binding_{0, 12, false, positions_};
    Renderer3ds::PicaVertexAttributeView attribute_{0, 0, 3, 3, 0};
    Renderer3ds::PicaTextureView texture_ = [this] {
        Renderer3ds::PicaTextureView texture;
        texture.width = 8;
        texture.height = 8;
        texture.bytes = texels_;
        return texture;
    }();
};

TEST_F(GfxVulkanPicaWaterTest, CatalogueLoadsOnceAndReportsItsSize) {
    // After the header, a line holds a hash in hex digits, a width, a height and one more number.
    // Two such lines give the two entries expected below.
    const std::filesystem::path path = WriteCatalog("corvane-water-textures 1\nabc 8 8 1\n12 16 16 4\n");
    ScopedEnv env("CORVANE_WATER_TEXTURE_CATALOG", path.string().c_str());
    // Throws away what was logged so far, so the next TakeLog holds only the lines of the load.
    TakeLog();
    const Renderer3ds::PicaWaterTextureCatalog* catalog = renderer_->WaterTextureCatalog();
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(catalog->Entries().size(), 2u);
    EXPECT_NE(TakeLog().find("Water texture catalog: 2 textures"), std::string::npos);
    // With the file gone, a second read could not succeed. The same pointer and an empty log show
    // that the first result is kept.
    std::filesystem::remove(path);
    EXPECT_EQ(renderer_->WaterTextureCatalog(), catalog);  // not read again
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(GfxVulkanPicaWaterTest, UnreadableCataloguesWarnOnce) {
    // One line end more than 16 MiB, on top of the 25 bytes of header: 16,777,242 bytes in all.
    const std::string big = "corvane-water-textures 1\n" + std::string((16u << 20) + 1, '\n');
    struct Case {
        const char* name;
        std::string content;  // empty: no file
    };
    // The malformed entry differs from an accepted one in the case of its hash digits only: abc
    // loads in the test above, ABC does not.
    const std::array<Case, 3> cases{{{"missing file", ""},
                                     {"malformed", "corvane-water-textures 1\nABC 8 8 1\n"},
                                     {"above 16 MiB", big}}};
    for (const Case& c : cases) {
        // The outcome of a load, failure included, is kept per renderer, so a case needs a
        // renderer of its own. Two calls and one log line show that the failure is remembered.
        GfxRenderingAPIVulkan renderer(window_.get());
        std::filesystem::path path = folder_.Path() / "no-such-catalog.txt";
        if (!c.content.empty()) path = WriteCatalog(c.content);
        ScopedEnv env("CORVANE_WATER_TEXTURE_CATALOG", path.string().c_str());
        TakeLog();
        EXPECT_EQ(renderer.WaterTextureCatalog(), nullptr) << c.name;
        EXPECT_EQ(renderer.WaterTextureCatalog(), nullptr) << c.name;
        const std::string log = TakeLog();
        EXPECT_EQ(log, "Water texture catalog is unreadable: " + path.string() + "\n") << c.name;
    }
    // 16 MiB exactly is still read.
    {
        GfxRenderingAPIVulkan renderer(window_.get());
        std::string exact = "corvane-water-textures 1\n";
        // Padded with blank lines to exactly 16,777,216 bytes, the largest size that is accepted.
        exact.resize(16u << 20, '\n');
        ScopedEnv env("CORVANE_WATER_TEXTURE_CATALOG", WriteCatalog(exact).string().c_str());
        EXPECT_NE(renderer.WaterTextureCatalog(), nullptr);
    }
    GfxRenderingAPIVulkan unset(window_.get());
    ScopedEnv env("CORVANE_WATER_TEXTURE_CATALOG", "");
    TakeLog();
    EXPECT_EQ(unset.WaterTextureCatalog(), nullptr);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(GfxVulkanPicaWaterTest, DrawsWithoutWaterEvidenceAreLeftAlone) {
    ScopedEnv env("CORVANE_WATER_TEXTURE_CATALOG", nullptr);
    Start();
    // Neither a catalogue nor a water body speaks for this draw, so it is dropped before its
    // geometry is resolved; the build count of 0 shows that.
    const GfxRenderingAPIVulkan::NativePicaWaterSurface surface = renderer_->ResolveNativePicaWaterSurface(View());
    EXPECT_FALSE(surface.bounds);
    EXPECT_EQ(PicaGeometryAccess::Registry(*renderer_).Stats().cacheBuilds, 0u);
    Finish();
}

TEST_F(GfxVulkanPicaWaterTest, CataloguedAndBodyDrawsPrepareTheirGeometry) {
    Renderer3ds::PicaTextureView listed = texture_;
    const std::optional<std::uint64_t> hash = ResolveNativeTextureBaseLevelContentHash(listed);
    ASSERT_TRUE(hash);
    char line[64];
    // The catalogue entry is made from the texture's own hash, so the test does not depend on a
    // fixed value. At most 16 hex digits, 7 further characters and the terminator fit the 64 bytes
    // easily.
    std::snprintf(line, sizeof(line), "%llx 8 8 1\n", static_cast<unsigned long long>(*hash));
    ScopedEnv env("CORVANE_WATER_TEXTURE_CATALOG",
                  WriteCatalog(std::string("corvane-water-textures 1\n") + line).string().c_str());
    auto bodies = std::make_shared<Renderer3ds::PicaSceneWaterBodies>();
    bodies->bodies[0] = {0, 0, 10, 10, 0};
    bodies->count = 1;
    Start();
    // Catalogued through its texture.
    EXPECT_FALSE(renderer_->ResolveNativePicaWaterSurface(View()).bounds);
    EXPECT_EQ(PicaGeometryAccess::Registry(*renderer_).Stats().cacheBuilds, 1u);
    // Through the scene's water bodies only.
    Renderer3ds::PicaDrawView view = View();
    // Without textures the catalogue cannot match, which leaves the scene's bodies as the only
    // reason to go on. The new identity 32 forces a build that shows in the count; identity 31
    // would be found in the cache.
    view.textures = {};
    view.geometry_identity = 32;
    view.light_binding.waterBodies = bodies;
    EXPECT_FALSE(renderer_->ResolveNativePicaWaterSurface(view).bounds);
    EXPECT_EQ(PicaGeometryAccess::Registry(*renderer_).Stats().cacheBuilds, 2u);
    EXPECT_EQ(PicaGeometryAccess::Registry(*renderer_).Stats().packedFailures, 0u);

    // The geometry gate stops a draw before its geometry is prepared.
    view.geometry_identity = 33;
    view.light_binding.worldToView.reset();
    renderer_->ResolveNativePicaWaterSurface(view);
    view = View();
    view.geometry_identity = 34;
    // One byte short of the 80 the gate asks for. View() has restored the matrix and the
    // catalogued texture, so the size alone stops this draw. Identities 33 and 34 are new, so a
    // build for either would raise the count above 2.
    view.vertex_uniform_bytes = std::span(uniforms_).first(79);
    renderer_->ResolveNativePicaWaterSurface(view);
    EXPECT_EQ(PicaGeometryAccess::Registry(*renderer_).Stats().cacheBuilds, 2u);
    Finish();
}

TEST_F(GfxVulkanPicaWaterTest, RefusedTopologiesAndFailedGeometryThrow) {
    auto bodies = std::make_shared<Renderer3ds::PicaSceneWaterBodies>();
    // One body is enough evidence for the draws to get as far as the topology check.
    bodies->count = 1;
    struct Case {
        const char* name;
        std::uint8_t topology;
        bool oddIndices;
        const char* message;
    };
    const std::uint8_t odd[3] = {0, 1, 2};
    // The first two cases stop at the topology. The third has a valid topology and fails later,
    // because 3 bytes cannot be split into 16-bit indices.
    const std::array<Case, 3> cases{{{"fan", 2, false, "native PICA triangle fan requires index expansion"},
                                     {"topology 4", 4, false, "invalid native PICA topology"},
                                     {"odd 16-bit index bytes", 0, true, "native PICA geometry preparation failed"}}};
    Start();
    for (const Case& c : cases) {
        Renderer3ds::PicaDrawView view = View();
        view.light_binding.waterBodies = bodies;
        view.topology = c.topology;
        if (c.oddIndices) {
            view.indexed = true;
            view.indices_are_16_bit = true;
            view.index_bytes = odd;
        }
        // A plain try block lets the loop go on to the next case and compares the message, which
        // tells the three refusals apart where the type alone would not.
        try {
            renderer_->ResolveNativePicaWaterSurface(view);
            ADD_FAILURE() << c.name << " resolved";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message) << c.name;
        }
    }
    // A strip resolves.
    Renderer3ds::PicaDrawView strip = View();
    strip.light_binding.waterBodies = bodies;
    strip.topology = 1;
    EXPECT_NO_THROW(renderer_->ResolveNativePicaWaterSurface(strip));
    Finish();
}

}  // namespace
}  // namespace Fast

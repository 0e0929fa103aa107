/*
 * Exercises the texture upload pass first without a device and then against real Vulkan images
 * through NRI. The device-less test pins down which missing condition Initialize reports; the
 * fixture then adds validation telemetry, a 64x64 RGBA8 image and one pass per test. The GPU tests
 * initialize the pass, record uploads inside Submit, and afterwards read the image back or look at
 * the upload buffer sizes of a slot. Each description carries a frame number, and a new number on
 * a slot is what trims the buffers the previous frame added there.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../../tavro/interop/interop_gpu_fixture.h"
#include "fast/tavro/interop/nri_pica_texture_upload_pass.h"
#include "fast/tavro/interop/pica_nri_texture_upload_plan.h"
#include "fast/renderer_validation_telemetry.h"
#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {
namespace {

constexpr const char* kTextureUploadSwitch = "TAVRO_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS";

// Sets the switch for its life, restoring what was there.
class SwitchValue {
public:
    // A null value stands for an unset variable. The old value is copied into a string first,
    // because the pointer from getenv need not survive the setenv or unsetenv that follows.
    explicit SwitchValue(const char* value) {
        if (const char* old = getenv(kTextureUploadSwitch)) old_ = old;
        value != nullptr ? setenv(kTextureUploadSwitch, value, 1) : unsetenv(kTextureUploadSwitch);
    }
    // A disengaged old_ means the variable did not exist, so it is unset again; an engaged one is
    // written back even if its string is empty, which keeps unset and empty apart.
    ~SwitchValue() { old_ ? setenv(kTextureUploadSwitch, old_->c_str(), 1) : unsetenv(kTextureUploadSwitch); }

private:
    std::optional<std::string> old_;
};

// Builds tightly packed four-byte texels where byte i holds (i * 7 + seed) modulo 256: seed 3
// starts with 3, 10, 17. Two seeds that differ modulo 256 give data that differs in every byte.
// The width is widened first so that the size is not computed in 32 bits.
std::vector<std::uint8_t> Rows(std::uint32_t width, std::uint32_t rows, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(std::size_t{width} * rows * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return bytes;
}

TEST(NriPicaTextureUploadPass, UnavailableWithTheReasonOfWhatIsMissing) {
    NriPicaTextureUploadPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "NRI PICA texture upload is not initialized");
    NriInteropContext context;
    {
        // The context has not been initialized either, yet the reason given is the switch, so the
        // switch takes precedence over the state of the context.
        SwitchValue off("0");
        EXPECT_FALSE(pass.Initialize(context, 4096));
        EXPECT_EQ(pass.UnavailableReason(), "NRI PICA texture uploads disabled by environment");
    }
    // Only the single character "0" disables.
    for (const char* value : {"00", "1"}) {
        SwitchValue on(value);
        EXPECT_FALSE(pass.Initialize(context, 4096));
        // With the switch out of the way, the pass hands on the context's own reason instead of
        // wording one itself.
        EXPECT_EQ(pass.UnavailableReason(), context.UnavailableReason());
    }
    EXPECT_FALSE(pass.Available());
    const std::vector<std::uint8_t> rows = Rows(1, 1, 0);
    // The description is consistent, one texel with its four bytes, so what refuses it is the
    // uninitialized pass. The image handle is an arbitrary non-null value that belongs to no
    // device.
    EXPECT_FALSE(pass.Execute({0, 1, reinterpret_cast<VkImage>(0x10), VK_FORMAT_R8G8B8A8_UNORM, 1, 1, 0, 1, rows}));
    EXPECT_EQ(pass.LastUploadedBytes(), 0u);
    // Shutdown must be harmless on a pass that never initialized, and it replaces the last failure
    // with the initial reason.
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "NRI PICA texture upload is not initialized");
}

class NriPicaTextureUploadGpuTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        // Errors the kit layer sees count here.
        ASSERT_TRUE(Initialize(&telemetry_));
        // Reached only if the assertion above held, since a failed ASSERT returns from SetUp. One
        // mip level and the sampled usage are all that the tests here need.
        image_ = vulkan->CreateImage(64, 64, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT);
    }
    void TearDown() override {
        // The order matters: the pass and the context let go of the image before it is destroyed,
        // and the base fixture, which owns what these calls use, goes last. Telemetry is read
        // after the destruction, so messages raised by this cleanup count as well.
        pass_.Shutdown();
        context->ForgetTexture(image_.image);
        vulkan->DestroyImage(image_);
        EXPECT_EQ(telemetry_.Snapshot().nri_validation_error_count, 0u);
        EXPECT_EQ(telemetry_.Snapshot().nri_validation_warning_count, 0u);
        InteropGpuTest::TearDown();
    }
    // Describes mip 0 of the one-level 64x64 image. The defaults, first row 0 with row count 0,
    // mean the whole level; a row count of 0 from a later row is refused.
    NriPicaTextureUploadDesc Level(std::uint64_t frame, const std::vector<std::uint8_t>& data,
                                   std::uint32_t firstRow = 0, std::uint32_t rowCount = 0) const {
        return {0, frame, image_.image, image_.format, 64, 64, 0, 1, data, firstRow, rowCount};
    }
    // Bytes an upload of width x rows needs in a fresh buffer, rounded as the pass rounds its buffers.
    std::uint64_t NeededBuffer(std::uint32_t width, std::uint32_t rows) const {
        // The alignments come from the device, so the expected sizes follow the hardware rather
        // than fixed numbers. A plan ending at byte 4176 gives (4176 + 255) / 256 * 256 = 4352. No
        // plan gives 0, which the size assertions in the pressure test would catch.
        const nri::DeviceDesc& limits = NriInteropAccess::Core(*context)->GetDeviceDesc(*NriInteropAccess::Device(*context));
        const auto layout = PlanPicaNriTextureUpload(0, UINT64_MAX, width, rows, 4, limits.uploadBufferTextureRowAlignment,
                                                     limits.uploadBufferTextureSliceAlignment);
        return layout ? (layout->end + 255) / 256 * 256 : 0;
    }

    RendererValidationTelemetry telemetry_;
    NriPicaTextureUploadPass pass_;
    tavro_test::VulkanTestImage image_;
};

TEST_F(NriPicaTextureUploadGpuTest, WholeLevelReadsBackAndEndsReadyForShaders) {
    // The second round initializes a pass that is already up. That must succeed and still leave
    // one 64 KiB buffer on each of the two slots, as checked below.
    for (const char* value : {"00", "1"}) {
        SwitchValue on(value);
        ASSERT_TRUE(pass_.Initialize(*context, 64 * 1024)) << pass_.UnavailableReason();
    }
    EXPECT_TRUE(pass_.Available());
    EXPECT_EQ(pass_.UploadBufferSizes(0), (std::vector<std::uint64_t>{64 * 1024}));
    EXPECT_EQ(pass_.UploadBufferSizes(1), (std::vector<std::uint64_t>{64 * 1024}));
    const std::vector<std::uint8_t> texels = Rows(64, 64, 3);
    Submit([&](VkCommandBuffer) { ASSERT_TRUE(pass_.Execute(Level(1, texels))); });
    EXPECT_EQ(pass_.LastUploadedBytes(), texels.size());
    // The tracked state has to agree with the real layout: the readback on the next line starts
    // from the shader-read layout, and a mismatch would surface as a validation error.
    EXPECT_EQ(pass_.TrackedState(image_.image, 0), (ResourceState{ResourceAccess::ShaderRead}));
    EXPECT_EQ(vulkan->ReadImage(image_, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL), texels);

    // A null handle is accepted and ignored, while forgetting the real image drops its tracked
    // state.
    pass_.ForgetTexture(VK_NULL_HANDLE);
    pass_.ForgetTexture(image_.image);
    EXPECT_FALSE(pass_.TrackedState(image_.image, 0).has_value());
}

TEST_F(NriPicaTextureUploadGpuTest, TwoUploadsToOneLevelInAFrameChainTheirBarriers) {
    ASSERT_TRUE(pass_.Initialize(*context, 64 * 1024));
    const std::vector<std::uint8_t> texels = Rows(64, 64, 9);
    // Splits the level after row 40: the top part is 64 * 40 * 4 = 10240 bytes and the bottom
    // part, 24 rows, is 6144.
    const std::vector<std::uint8_t> top(texels.begin(), texels.begin() + 64 * 40 * 4);
    const std::vector<std::uint8_t> bottom(texels.begin() + 64 * 40 * 4, texels.end());
    // Seeds 100 and 9 differ in every byte, so a row that kept the first upload would show in the
    // readback. All three copies go into one command buffer, where only barriers between them make
    // the later writes win.
    const std::vector<std::uint8_t> stale = Rows(64, 64, 100);
    Submit([&](VkCommandBuffer) {
        // The whole level, then the same rows again in two parts.
        ASSERT_TRUE(pass_.Execute(Level(1, stale)));
        ASSERT_TRUE(pass_.Execute(Level(1, top, 0, 40)));
        ASSERT_TRUE(pass_.Execute(Level(1, bottom, 40, 24)));
    });
    // The count covers the last Execute alone, 6144 bytes here, and does not add up over the
    // frame.
    EXPECT_EQ(pass_.LastUploadedBytes(), bottom.size());
    EXPECT_EQ(vulkan->ReadImage(image_, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL), texels);
}

TEST_F(NriPicaTextureUploadGpuTest, RefusesDescriptionsThatDoNotDescribeTheirRows) {
    ASSERT_TRUE(pass_.Initialize(*context, 64 * 1024));
    const std::vector<std::uint8_t> level = Rows(64, 64, 0);
    const std::vector<std::uint8_t> oneRow = Rows(64, 1, 0);
    struct Case {
        const char* what;
        NriPicaTextureUploadDesc desc;
    };
    // Starts from a description that is valid for the whole level and spoils it in one respect, so
    // that a refusal can be put down to that change.
    const auto with = [&](auto spoil) {
        NriPicaTextureUploadDesc desc = Level(1, level);
        spoil(desc);
        return desc;
    };
    // The row cases sit right at the limits: first row 64 plus one row ends at 65 in a level of 64
    // rows, and one row of 256 bytes is offered where two rows need 512.
    const Case cases[] = {
        {"row count 0 from row 5", Level(1, level, 5, 0)},
        {"rows past the height", Level(1, oneRow, 64, 1)},
        {"first row beyond the height", Level(1, level, 65, 0)},
        {"data of another size", Level(1, oneRow, 0, 2)},
        {"no image", with([](NriPicaTextureUploadDesc& d) { d.image = VK_NULL_HANDLE; })},
        {"no format", with([](NriPicaTextureUploadDesc& d) { d.format = VK_FORMAT_UNDEFINED; })},
        {"no width", with([](NriPicaTextureUploadDesc& d) { d.width = 0; })},
        {"no mips", with([](NriPicaTextureUploadDesc& d) { d.mip_count = 0; })},
        {"a mip past the count", with([](NriPicaTextureUploadDesc& d) { d.mip_level = 1; })},
        {"a level whose image extent would wrap", with([](NriPicaTextureUploadDesc& d) {
             // Mip 40 lies below the count of 41, so a range check on the mip alone would let it
             // through. Scaling an extent of 64 up by 40 levels gives 2^46, which does not fit in
             // 32 bits.
             d.mip_level = 40;
             d.mip_count = 41;
         })},
    };
    Submit([&](VkCommandBuffer) {
        // A valid upload of row 5 comes first and leaves a count of 256, so the first refusal has
        // something to reset to zero.
        ASSERT_TRUE(pass_.Execute(Level(1, oneRow, 5, 1)));
        EXPECT_EQ(pass_.LastUploadedBytes(), oneRow.size());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_FALSE(pass_.Execute(c.desc));
            EXPECT_EQ(pass_.LastUploadedBytes(), 0u);
        }
    });
}

TEST_F(NriPicaTextureUploadGpuTest, PressureAddsBuffersAndTheNextFrameKeepsTheFirstAndTheLargest) {
    // A narrow image, so that what an upload needs is not already a multiple of 256.
    tavro_test::VulkanTestImage narrow = vulkan->CreateImage(20, 64, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT);
    ASSERT_TRUE(pass_.Initialize(*context, 4096));
    ASSERT_EQ(pass_.UploadBufferSizes(0), (std::vector<std::uint64_t>{4096}));
    // Packed, 33 rows take 33 * 80 = 2640 bytes, less than the 4096 of the arena. It is the row
    // alignment of the device that pushes the need past it, for example a pitch of 128 bytes to
    // 4352 after rounding, so the assertions below check this precondition first.
    const std::uint64_t large = NeededBuffer(20, 33);
    const std::uint64_t larger = NeededBuffer(20, 64);
    ASSERT_GT(large, 4096u);
    ASSERT_GT(larger, large);
    const std::vector<std::uint8_t> small = Rows(20, 4, 1);
    const std::vector<std::uint8_t> mid = Rows(20, 33, 2);
    const std::vector<std::uint8_t> whole = Rows(20, 64, 3);
    const auto upload = [&](std::uint64_t frame, const std::vector<std::uint8_t>& data) {
        // One row of 20 texels is 80 bytes, so the row count follows from the data: 2640 / 80 =
        // 33.
        const auto rows = static_cast<std::uint32_t>(data.size() / 80);
        return pass_.Execute({0, frame, narrow.image, narrow.format, 20, 64, 0, 1, data, 0, rows});
    };
    Submit([&](VkCommandBuffer) {
        ASSERT_TRUE(upload(1, small));
        // Larger than the arena: one new buffer of exactly what it needs.
        ASSERT_TRUE(upload(1, mid));
        EXPECT_EQ(pass_.UploadBufferSizes(0), (std::vector<std::uint64_t>{4096, large}));
        ASSERT_TRUE(upload(1, whole));
        // The earlier buffers are taken up by copies already recorded in this frame and cannot be
        // overwritten yet, so a repeated 33-row upload adds another buffer instead of reusing the
        // one of the same size.
        ASSERT_TRUE(upload(1, mid));
        EXPECT_EQ(pass_.UploadBufferSizes(0), (std::vector<std::uint64_t>{4096, large, larger, large}));
    });
    EXPECT_EQ(pass_.UploadBufferSizes(1), (std::vector<std::uint64_t>{4096}));
    Submit([&](VkCommandBuffer) {
        // The next frame on the slot reuses the first and the largest from the start.
        ASSERT_TRUE(upload(2, small));
        EXPECT_EQ(pass_.UploadBufferSizes(0), (std::vector<std::uint64_t>{4096, larger}));
        ASSERT_TRUE(upload(2, whole));
        EXPECT_EQ(pass_.UploadBufferSizes(0), (std::vector<std::uint64_t>{4096, larger}));
    });
    // The last upload of frame 2 covers all 64 rows, so nothing of the earlier uploads may remain.
    EXPECT_EQ(vulkan->ReadImage(narrow, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL), whole);
    // Shut down before the narrow image is destroyed. TearDown calls Shutdown again, so a repeated
    // call has to be harmless.
    pass_.Shutdown();
    EXPECT_TRUE(pass_.UploadBufferSizes(0).empty());
    EXPECT_EQ(pass_.UnavailableReason(), "NRI PICA texture upload is not initialized");
    context->ForgetTexture(narrow.image);
    vulkan->DestroyImage(narrow);
}

TEST_F(NriPicaTextureUploadGpuTest, EmptyArenaIsRefused) {
    EXPECT_FALSE(pass_.Initialize(*context, 0));
    EXPECT_EQ(pass_.UnavailableReason(), "NRI PICA texture upload arena is empty");
    // A size that is not zero passes the empty check and fails later, at buffer creation, with a
    // reason of its own. The failed attempt must leave no buffer behind on the slot.
    EXPECT_FALSE(pass_.Initialize(*context, UINT64_MAX));
    EXPECT_EQ(pass_.UnavailableReason(), "NRI PICA texture upload buffer creation failed");
    EXPECT_TRUE(pass_.UploadBufferSizes(0).empty());
}

}  // namespace
}  // namespace Fast::Tavro

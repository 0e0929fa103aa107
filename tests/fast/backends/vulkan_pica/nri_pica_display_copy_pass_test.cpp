/*
 * Runs the display copy pass on a Vulkan device and compares the bytes it leaves with software
 * models of the same arithmetic. A test creates images through the fixture, fills a descriptor,
 * records it with Execute or ExecuteRegion inside Submit and reads the destination back once
 * Submit has returned. HalvingModel stands for the averaging resample and DeriveModel for the
 * region copy, so a change to the rounding in the shaders needs the same change here. Refused
 * requests must return false and record no barriers. The descriptor check and the shader text are
 * tested without a device.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_display_copy_pass.h"
#include "fast/backends/vulkan_pica/pica_texture_copy_derive_shader.h"
#include "interop_gpu_fixture.h"
#include "shaders/shader_validation.h"
#include "tavro_test/glsl_compiler.h"

namespace Fast::Tavro {
namespace {

constexpr VkImageUsageFlags kUsage =
    VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;

using Texels = std::vector<std::uint8_t>;

// A source whose every texel differs, so that any wrong position shows.
Texels CoordinateEncoded(std::uint32_t width, std::uint32_t height) {
    Texels texels;
    texels.reserve(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The casts keep each channel modulo 256, so values wrap instead of saturating: red of
            // texel (40, 10) is 290, stored as 34. The channels weigh x and y differently, which
            // makes swapped channels visible.
            texels.push_back(static_cast<std::uint8_t>(x * 7 + y));
            texels.push_back(static_cast<std::uint8_t>(y * 5 + x * 3));
            texels.push_back(static_cast<std::uint8_t>(x ^ y));
            texels.push_back(static_cast<std::uint8_t>(255 - x * 11 - y * 13));
        }
    }
    return texels;
}

// The guest's box filter: integer halving of the horizontal pair, then of the two rows.
Texels HalvingModel(const Texels& source, std::uint32_t sw, std::uint32_t sh, std::uint32_t dw, std::uint32_t dh,
                    std::uint32_t sx, std::uint32_t sy) {
    // Coordinates past the edge read the last column or row, so a pair that starts on the last
    // column averages that column with itself.
    const auto at = [&](std::uint32_t x, std::uint32_t y, int c) -> std::uint32_t {
        x = std::min(x, sw - 1);
        y = std::min(y, sh - 1);
        return source[(std::size_t{y} * sw + x) * 4 + c];
    };
    Texels out(std::size_t{dw} * dh * 4);
    for (std::uint32_t y = 0; y < dh; ++y) {
        for (std::uint32_t x = 0; x < dw; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Both divisions drop the fraction, so doing them in two steps is part of the
                // result. For the pairs 1, 2 and 2, 3 the rows give 1 and 2, whose mean is cut to
                // 1, while a single mean of all four would be 2. An axis with one sample skips its
                // step.
                const auto row = [&](std::uint32_t yy) {
                    std::uint32_t v = at(x * sx, yy, c);
                    return sx == 2 ? (v + at(x * sx + 1, yy, c)) / 2 : v;
                };
                std::uint32_t v = row(y * sy);
                if (sy == 2) v = (v + row(y * sy + 1)) / 2;
                out[(std::size_t{y} * dw + x) * 4 + c] = static_cast<std::uint8_t>(v);
            }
        }
    }
    return out;
}

// C++ division truncates towards zero, which would merge positions just before the source with
// column 0. For -1 / 4 it gives 0, and the correction makes that -1. The divisor must be positive,
// as the doubled products of density and native extent in DeriveModel are.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
    std::int64_t q = value / divisor;
    if (q * divisor > value) --q;
    return q;
}

// Repeats the top three of the five bits in the low three, so the range keeps its ends: 31 becomes
// 255, 16 becomes 132 and 0 stays 0. The argument must be below 32.
std::uint8_t Expand5(std::uint32_t v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

// The derive arithmetic and the PICA format quantisation, texel by texel, into `out` inside the rect.
void DeriveModel(const NriPicaDisplayCopyRegionDesc& d, const Texels& source, Texels& out) {
    for (std::uint32_t j = 0; j < d.rect_height; ++j) {
        for (std::uint32_t i = 0; i < d.rect_width; ++i) {
            const std::int64_t dx = d.rect_x + i;
            const std::int64_t dy = d.rect_y + j;
            // Counts in half texels so that the centre of a destination texel, 2 * dx + 1, is an
            // integer. The delta is in native texels and is scaled by the density. With density 2,
            // delta 2, native width 12 and source width 24, column 2 gives (5 + 8) * 24 / 48,
            // which floors to source column 6.
            std::int64_t sx = FloorDiv((2 * dx + 1 + 2 * std::int64_t{d.density_x} * d.delta_x) * d.source_width,
                                       2 * std::int64_t{d.density_x} * d.source_native_width);
            std::int64_t row = 2 * dy + 1 + 2 * std::int64_t{d.density_y} * d.delta_y;
            // Captured rows are mirrored about the native height before they are scaled. At
            // density 1 with native height 10, source height 20 and delta -1, destination row 2
            // gives 3 half rows and reads source row 3; when captured, 20 - 3 makes it source row
            // 17.
            if (d.captured_attachment != 0) row = 2 * std::int64_t{d.density_y} * d.source_native_height - row;
            std::int64_t sy = FloorDiv(row * d.source_height, 2 * std::int64_t{d.density_y} * d.source_native_height);
            sx = std::clamp<std::int64_t>(sx, 0, d.source_width - 1);
            sy = std::clamp<std::int64_t>(sy, 0, d.source_height - 1);
            const std::uint8_t* c = &source[(static_cast<std::size_t>(sy) * d.source_width + sx) * 4];
            std::array<std::uint8_t, 4> q{c[0], c[1], c[2], c[3]};
            // The narrower formats drop low bits and refill them with the channel's top bits.
            // Green 157 in format 2 keeps six bits, 156, and gains the top two, giving 158; in
            // format 4 the same byte, 0x9D, becomes 0x99. Format 3 cuts alpha at 128, and format 0
            // changes nothing.
            switch (d.format) {
                case 1:
                    q[3] = 255;
                    break;
                case 2:
                    q = {Expand5(c[0] >> 3), static_cast<std::uint8_t>(((c[1] >> 2) << 2) | (c[1] >> 6)),
                         Expand5(c[2] >> 3), 255};
                    break;
                case 3:
                    q = {Expand5(c[0] >> 3), Expand5(c[1] >> 3), Expand5(c[2] >> 3),
                         static_cast<std::uint8_t>(c[3] >= 128 ? 255 : 0)};
                    break;
                case 4:
                    for (auto& v : q) v = static_cast<std::uint8_t>((v & 0xF0) | (v >> 4));
                    break;
                default:
                    break;
            }
            std::copy(q.begin(), q.end(), &out[(static_cast<std::size_t>(dy) * d.destination_width + dx) * 4]);
        }
    }
}

class NriPicaDisplayCopyPassGpu : public interop_test::InteropGpuTest {
protected:
    // The pass is initialised from the context, so the context has to come up first. When an
    // assertion fails here, gtest skips the test body but still calls TearDown, which then meets a
    // pass that never became available.
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize());
        ASSERT_TRUE(pass.Initialize(*context)) << pass.UnavailableReason();
    }
    void TearDown() override {
        // The pass is shut down while the images it worked on still exist, and the images are
        // destroyed before the base class cleans up.
        pass.Shutdown();
        for (auto& image : images_) vulkan->DestroyImage(image);
        InteropGpuTest::TearDown();
    }

    // The image comes back in the shader-read-only layout, from which the tests transition it and
    // which Resample declares for the source. Null texels serve where the contents do not matter.
    // Images of earlier rounds of a loop live on until TearDown.
    tavro_test::VulkanTestImage& Image(std::uint32_t width, std::uint32_t height, const Texels* texels,
                                       VkImageUsageFlags usage = kUsage) {
        images_.push_back(vulkan->CreateImage(width, height, VK_FORMAT_R8G8B8A8_UNORM, usage));
        tavro_test::VulkanTestImage& image = images_.back();
        vulkan->UploadSampledImage(image, texels != nullptr ? texels->data() : nullptr,
                                   VkDeviceSize{width} * height * 4);
        return image;
    }

    // Reads sx by sy source texels for each destination texel. Fields not set here, such as
    // plain_copy, copy_when_exact and frame_slot, keep the descriptor's defaults until a test
    // changes them.
    NriPicaDisplayCopyDesc Resample(const tavro_test::VulkanTestImage& source,
                                    const tavro_test::VulkanTestImage& destination, std::uint32_t sx,
                                    std::uint32_t sy) const {
        NriPicaDisplayCopyDesc desc;
        desc.source = source.image;
        desc.destination = destination.image;
        desc.format = VK_FORMAT_R8G8B8A8_UNORM;
        desc.source_width = source.width;
        desc.source_height = source.height;
        desc.destination_width = destination.width;
        desc.destination_height = destination.height;
        desc.sample_count_x = sx;
        desc.sample_count_y = sy;
        desc.source_rests_as_shader_resource = 1;
        return desc;
    }

    NriPicaDisplayCopyPass pass;
    std::deque<tavro_test::VulkanTestImage> images_;  // references stay valid
};

TEST_F(NriPicaDisplayCopyPassGpu, ResampleEqualsTheIntegerHalvingModelByteForByte) {
    const Texels texels = CoordinateEncoded(400, 480);
    const auto& source = Image(400, 480, &texels);
    struct Case {
        std::uint32_t sx, sy, dw, dh;
    };
    for (const Case c : {Case{2, 2, 200, 240}, Case{2, 1, 200, 480}, Case{1, 2, 400, 240}, Case{1, 1, 400, 480}}) {
        SCOPED_TRACE(testing::Message() << c.sx << "x" << c.sy);
        const auto& destination = Image(c.dw, c.dh, nullptr);
        bool executed = false;
        // The handle is ignored because the pass finds its command buffer by frame slot. The
        // result is asserted outside, since a fatal assertion within the lambda would leave just
        // the lambda and not the test.
        Submit([&](VkCommandBuffer) { executed = pass.Execute(Resample(source, destination, c.sx, c.sy)); });
        ASSERT_TRUE(executed);
        EXPECT_EQ(pass.LastBarrierCount(), 4u);
        const Texels got = vulkan->ReadImage(destination, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        EXPECT_TRUE(got == HalvingModel(texels, 400, 480, c.dw, c.dh, c.sx, c.sy));
    }
}

TEST_F(NriPicaDisplayCopyPassGpu, PlainCopyNeedsEqualExtentsAndAPreservedDestination) {
    const Texels texels = CoordinateEncoded(64, 32);
    const auto& source = Image(64, 32, &texels);
    const auto& destination = Image(64, 32, nullptr);
    const auto& wider = Image(65, 32, nullptr);
    // The plain copy takes its destination in the colour attachment layout and leaves it there, as
    // the final read expects. Image returns it shader-read-only, so it is moved first.
    vulkan->Submit([&](VkCommandBuffer commands) {
        tavro_test::VulkanTestContext::TransitionImage(commands, destination.image,
                                                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                                       VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    });
    NriPicaDisplayCopyDesc copy = Resample(source, destination, 1, 1);
    copy.plain_copy = 1;
    copy.preserve_destination = 1;
    NriPicaDisplayCopyDesc unequal = Resample(source, wider, 1, 1);
    unequal.plain_copy = 1;
    unequal.preserve_destination = 1;
    NriPicaDisplayCopyDesc discarded = copy;
    discarded.preserve_destination = 0;
    // The extents agree with the sample count, 32 times 2 being 64, yet a copy cannot average.
    NriPicaDisplayCopyDesc averaged = copy;
    averaged.sample_count_x = 2;
    averaged.destination_width = 32;
    bool copied = false;
    Submit([&](VkCommandBuffer) {
        EXPECT_FALSE(pass.Execute(unequal));
        EXPECT_FALSE(pass.Execute(discarded));
        EXPECT_FALSE(pass.Execute(averaged));
        // The count speaks for the latest request, which was refused. The valid copy comes last
        // and shows that the refusals left the command buffer usable.
        EXPECT_EQ(pass.LastBarrierCount(), 0u);
        copied = pass.Execute(copy);
    });
    ASSERT_TRUE(copied);
    EXPECT_EQ(pass.LastBarrierCount(), 4u);
    EXPECT_TRUE(vulkan->ReadImage(destination, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL) == texels);
}

// A resample that gives every texel back is an image copy when the caller allows one: the destination
// needs no storage usage then (the program's storage view of it would be a validation error), and it
// holds the source and rests as a shader resource either way. An averaging resample still runs the
// program.
TEST_F(NriPicaDisplayCopyPassGpu, AnExactResampleIsACopyWhenAllowed) {
    const Texels texels = CoordinateEncoded(64, 32);
    const auto& source = Image(64, 32, &texels);
    constexpr VkImageUsageFlags kNoStorage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    const auto& fresh = Image(64, 32, nullptr, kNoStorage);
    const auto& preserved = Image(64, 32, nullptr, kNoStorage);
    const auto& halved = Image(32, 16, nullptr);
    NriPicaDisplayCopyDesc first = Resample(source, fresh, 1, 1);
    first.copy_when_exact = 1;
    NriPicaDisplayCopyDesc second = Resample(source, preserved, 1, 1);
    second.copy_when_exact = 1;
    second.preserve_destination = 1;
    NriPicaDisplayCopyDesc averaged = Resample(source, halved, 2, 2);
    averaged.copy_when_exact = 1;
    bool executed = true;
    Submit([&](VkCommandBuffer) {
        for (const NriPicaDisplayCopyDesc& desc : {first, second, averaged}) {
            // Execute stands on the left so that an earlier failure does not short-circuit the
            // requests that follow.
            executed = pass.Execute(desc) && executed;
            EXPECT_EQ(pass.LastBarrierCount(), 4u);
        }
    });
    ASSERT_TRUE(executed);
    EXPECT_TRUE(vulkan->ReadImage(fresh, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) == texels);
    EXPECT_TRUE(vulkan->ReadImage(preserved, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) == texels);
    EXPECT_TRUE(vulkan->ReadImage(halved, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) ==
                HalvingModel(texels, 64, 32, 32, 16, 2, 2));
}

TEST_F(NriPicaDisplayCopyPassGpu, RequestsThatDoNotFitAreRefusedBeforeRecording) {
    const auto& source = Image(400, 480, nullptr);
    const auto& wide = Image(201, 240, nullptr);
    const auto& fits = Image(200, 240, nullptr);
    struct Case {
        const char* what;
        void (*spoil)(NriPicaDisplayCopyDesc&);
    };
    // The first entry leaves its descriptor alone: 201 columns of two samples need 402 source
    // columns, and there are 400.
    const Case cases[] = {
        {"201 wide from 400 at 2x2", [](NriPicaDisplayCopyDesc&) {}},
        {"no source", [](NriPicaDisplayCopyDesc& d) { d.source = VK_NULL_HANDLE; }},
        {"source is the destination", [](NriPicaDisplayCopyDesc& d) { d.source = d.destination; }},
        {"no format", [](NriPicaDisplayCopyDesc& d) { d.format = VK_FORMAT_UNDEFINED; }},
        {"no source height", [](NriPicaDisplayCopyDesc& d) { d.source_height = 0; }},
        {"three samples", [](NriPicaDisplayCopyDesc& d) { d.sample_count_y = 3; }},
        {"zero samples", [](NriPicaDisplayCopyDesc& d) { d.sample_count_x = 0; }},
    };
    Submit([&](VkCommandBuffer) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            NriPicaDisplayCopyDesc desc = Resample(source, wide, 2, 2);
            c.spoil(desc);
            EXPECT_FALSE(pass.Execute(desc));
        }
        // Covers the whole loop, so a refusal that came after a recorded barrier would show here.
        EXPECT_EQ(BarrierCommands(), 0u);
        EXPECT_TRUE(pass.Execute(Resample(source, fits, 2, 2)));
    });
}

TEST_F(NriPicaDisplayCopyPassGpu, EachSlotServes256DispatchesPerSerial) {
    const auto& source = Image(16, 16, nullptr);
    const auto& destination = Image(8, 8, nullptr);
    NriPicaDisplayCopyDesc desc = Resample(source, destination, 2, 2);
    desc.frame_serial = 7;
    std::uint32_t accepted = 0;
    Submit([&](VkCommandBuffer) {
        // A slot serves 256 dispatches in one serial. The 257th must be refused rather than take a
        // place that commands already recorded for this submission still use.
        for (int i = 0; i < 257; ++i) accepted += pass.Execute(desc) ? 1 : 0;
        EXPECT_EQ(accepted, 256u);
        // No command buffer was wrapped for the other parity.
        desc.frame_slot = 1;
        EXPECT_FALSE(pass.Execute(desc));
    });
    // The next serial is the next frame of this slot: its ring starts again.
    desc.frame_slot = 0;
    desc.frame_serial = 8;
    Submit([&](VkCommandBuffer) {
        EXPECT_TRUE(pass.Execute(desc));
        desc.preserve_destination = 1;
        EXPECT_TRUE(pass.Execute(desc));
    });
}

// One derive case: a captured copy `source` of `native` texels stored at `sw` x `sh`, read into a
// destination at `density`.
struct DeriveCase {
    std::uint8_t format;
    std::uint32_t density;
    bool captured;
    // Offsets in native texels: at density 2, a dx of 2 moves the read by four destination texels.
    std::int32_t dx, dy;
};

TEST_F(NriPicaDisplayCopyPassGpu, DerivedRegionsEqualTheModelOfTheirArithmeticAndQuantisation) {
    // The source stores two texels per native texel on each axis. A destination at density 1
    // therefore takes every second one, and a destination at density 2 takes them one for one.
    constexpr std::uint32_t kNativeW = 12, kNativeH = 10;
    const Texels texels = CoordinateEncoded(kNativeW * 2, kNativeH * 2);
    const auto& source = Image(kNativeW * 2, kNativeH * 2, &texels);
    std::vector<DeriveCase> cases;
    for (std::uint8_t format = 0; format < 5; ++format) {
        for (std::uint32_t density : {1u, 2u}) {
            for (bool captured : {false, true}) cases.push_back({format, density, captured, 2, -1});
        }
    }
    for (const DeriveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int(c.format) << " density " << c.density << " captured "
                                        << c.captured);
        const std::uint32_t w = 8 * c.density, h = 6 * c.density;
        const Texels before = CoordinateEncoded(w, h);
        const auto& destination = Image(w, h, &before);
        NriPicaDisplayCopyRegionDesc d;
        d.source = source.image;
        d.source_format = VK_FORMAT_R8G8B8A8_UNORM;
        d.source_width = source.width;
        d.source_height = source.height;
        d.destination = destination.image;
        d.destination_format = VK_FORMAT_R8G8B8A8_UNORM;
        d.destination_width = w;
        d.destination_height = h;
        d.preserve_destination = 1;
        // The margins are uneven: at density 1 the 8 by 6 image keeps 1 column left, 2 right, 2
        // rows above and 1 below. A mirrored or shifted rect would overwrite bytes of the
        // preserved contents, which the comparison covers too.
        d.rect_x = c.density;
        d.rect_y = 2 * c.density;
        d.rect_width = w - 3 * c.density;
        d.rect_height = h - 3 * c.density;
        d.delta_x = c.dx;
        d.delta_y = c.dy;
        d.captured_attachment = c.captured ? 1 : 0;
        d.density_x = c.density;
        d.density_y = c.density;
        d.source_native_width = kNativeW;
        d.source_native_height = kNativeH;
        d.format = c.format;
        bool executed = false;
        Submit([&](VkCommandBuffer) { executed = pass.ExecuteRegion(d); });
        ASSERT_TRUE(executed);
        EXPECT_EQ(pass.LastBarrierCount(), 4u);
        Texels expected = before;
        DeriveModel(d, texels, expected);
        const Texels got = vulkan->ReadImage(destination, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        ASSERT_EQ(got.size(), expected.size());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // The counter rises only on a mismatch, so the first four wrong bytes of a case are
            // reported and later ones dropped. At w = 8, byte 77 is channel 1 of texel 3,2.
            if (got[i] != expected[i] && wrong++ < 4) {
                ADD_FAILURE() << "texel " << i / 4 % w << "," << i / 4 / w << " channel " << i % 4 << ": "
                              << int(got[i]) << " instead of " << int(expected[i]);
            }
        }
    }
}

// The handles are made-up values, non-null and different from each other, for the descriptor check
// alone; they must not reach a Vulkan call. The rect fills the destination exactly, so moving it
// by one texel is enough to make the region invalid.
NriPicaDisplayCopyRegionDesc ValidRegion() {
    NriPicaDisplayCopyRegionDesc d;
    d.source = reinterpret_cast<VkImage>(std::uintptr_t{0x10});
    d.destination = reinterpret_cast<VkImage>(std::uintptr_t{0x20});
    d.source_format = d.destination_format = VK_FORMAT_R8G8B8A8_UNORM;
    d.source_width = 1024;
    d.source_height = 1024;
    d.destination_width = d.destination_height = 64;
    d.rect_width = d.rect_height = 64;
    d.source_native_width = d.source_native_height = 512;
    return d;
}

TEST(NriPicaDisplayCopyRegionDesc, RefusesWhatThe32BitProgramCannotServe) {
    EXPECT_TRUE(ValidateNriPicaDisplayCopyRegionDesc(ValidRegion()));
    struct Case {
        const char* what;
        void (*spoil)(NriPicaDisplayCopyRegionDesc&);
        bool valid;
    };
    // The 32-bit case picks rect_y so that a narrow sum would look valid: 0xFFFFFFF0 + 64 is 48
    // modulo 2^32, which is within the 64 rows of the destination.
    const Case cases[] = {
        {"rect past the destination", [](NriPicaDisplayCopyRegionDesc& d) { d.rect_x = 1; }, false},
        {"rect past the destination in 32 bits",
         [](NriPicaDisplayCopyRegionDesc& d) { d.rect_y = 0xFFFFFFF0u; }, false},
        {"format 5", [](NriPicaDisplayCopyRegionDesc& d) { d.format = 5; }, false},
        {"format 4", [](NriPicaDisplayCopyRegionDesc& d) { d.format = 4; }, true},
        {"same image", [](NriPicaDisplayCopyRegionDesc& d) { d.destination = d.source; }, false},
        {"no density", [](NriPicaDisplayCopyRegionDesc& d) { d.density_y = 0; }, false},
        {"no native extent", [](NriPicaDisplayCopyRegionDesc& d) { d.source_native_width = 0; }, false},
        {"no destination format", [](NriPicaDisplayCopyRegionDesc& d) { d.destination_format = VK_FORMAT_UNDEFINED; },
         false},
        // (|dx| * 2 + 2 * 64 - 1) * 1024 against 2^31: 1048512 is the largest delta that fits.
        {"column product just below 2^31", [](NriPicaDisplayCopyRegionDesc& d) { d.delta_x = -1048512; }, true},
        {"column product reaching 2^31", [](NriPicaDisplayCopyRegionDesc& d) { d.delta_x = 1048513; }, false},
        {"row product reaching 2^31", [](NriPicaDisplayCopyRegionDesc& d) { d.delta_y = -1048513; }, false},
        {"captured rows add the native height",
         [](NriPicaDisplayCopyRegionDesc& d) {
             // Mirroring adds 2 * 512 half rows, so the largest delta shrinks by 512: (1048000 * 2
             // + 127 + 1024) * 1024 is 2147482624, just below 2^31. One more row passes the limit.
             d.delta_y = 1048512 - 512;
             d.captured_attachment = 1;
         },
         true},
        {"captured rows reaching 2^31",
         [](NriPicaDisplayCopyRegionDesc& d) {
             d.delta_y = 1048513 - 512;
             d.captured_attachment = 1;
         },
         false},
        {"a delta of 2^31 times a density of 2^32 does not wrap",
         [](NriPicaDisplayCopyRegionDesc& d) {
             // Twice 2^31 times (2^32 - 1) is 2^64 - 2^32, beyond a signed 64-bit integer, and the
             // factor of 1024 takes it beyond an unsigned one. A check that multiplied first could
             // wrap to a small number and accept the region.
             d.delta_x = INT32_MIN;
             d.density_x = 0xFFFFFFFFu;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NriPicaDisplayCopyRegionDesc d = ValidRegion();
        c.spoil(d);
        EXPECT_EQ(ValidateNriPicaDisplayCopyRegionDesc(d), c.valid);
    }
}

TEST(NriPicaTextureCopyDeriveShader, PassesTheReferenceCompilerAndTheSpirvValidator) {
    const std::string text = BuildPicaTextureCopyDeriveComputeShader();
    const tavro_test::GlslangValidatorResult reference =
        tavro_test::RunGlslangValidator(text, tavro_test::GlslStage::Compute);
    EXPECT_EQ(reference.exit_code, 0) << reference.output;
    EXPECT_EQ(effects_test::ShaderProblems(text), "");
}

// Separate from the fixture above, whose SetUp already initialises the context and demands an
// available pass; this test starts before either has happened.
class NriPicaDisplayCopySwitch : public interop_test::InteropGpuTest {};

TEST_F(NriPicaDisplayCopySwitch, OnlyTheSingleCharacterZeroDisablesThePass) {
    const char* old = getenv("TAVRO_GRAPHICS_NRI_PICA_DISPLAY_COPIES");
    const std::string saved = old != nullptr ? old : "";
    NriPicaDisplayCopyPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "NRI PICA display transfer is not initialized");
    EXPECT_FALSE(pass.Initialize(*context));
    EXPECT_EQ(pass.UnavailableReason(), context->UnavailableReason());
    // Comes before the first setenv, so a failure that ends the test here leaves the environment
    // untouched.
    ASSERT_TRUE(Initialize());
    for (const char* value : {"0", "00", "", "1"}) {
        SCOPED_TRACE(value);
        setenv("TAVRO_GRAPHICS_NRI_PICA_DISPLAY_COPIES", value, 1);
        const bool disabled = std::string(value) == "0";
        // The same pass is initialised again for each value, so being disabled by the first one
        // must not stick.
        EXPECT_EQ(pass.Initialize(*context), !disabled);
        EXPECT_EQ(pass.Available(), !disabled);
        EXPECT_EQ(pass.UnavailableReason(), disabled ? "NRI PICA display transfers disabled by environment" : "");
    }
    // The text comes from the copy in saved, because setenv may invalidate what getenv returned;
    // old is only compared with null. A variable that was unset is removed again.
    old != nullptr ? setenv("TAVRO_GRAPHICS_NRI_PICA_DISPLAY_COPIES", saved.c_str(), 1)
                   : unsetenv("TAVRO_GRAPHICS_NRI_PICA_DISPLAY_COPIES");
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "NRI PICA display transfer is not initialized");
    EXPECT_FALSE(pass.Available());
}

}  // namespace
}  // namespace Fast::Tavro

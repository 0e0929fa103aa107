/*
 * Tests two sides of render-target initialization without creating a Vulkan device: which
 * descriptors the validator accepts, and what the pass reports while it cannot run. A shared
 * builder makes descriptors that are complete for a sample count and a guide mask. The first test
 * checks four of them as built, then breaks one field at a time; the second hands one to a pass
 * whose initialization has failed. That second test also changes a process-wide environment
 * variable and puts it back.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "fast/backends/vulkan_pica/nri_pica_render_target_init_pass.h"
#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {
namespace {

// The handle is just a number and names no Vulkan object, so it can be compared or tested for null
// but must not reach a Vulkan call.
VkImage FakeImage(std::uintptr_t value) { return reinterpret_cast<VkImage>(value); }

NriPicaRenderTargetInitDesc DescribedTargetInit(VkSampleCountFlagBits samples, std::uint8_t guides) {
    NriPicaRenderTargetInitDesc desc;
    desc.width = 320;
    desc.height = 240;
    desc.depth_format = VK_FORMAT_D32_SFLOAT;
    desc.samples = samples;
    desc.guide_bits = guides;
    // Counting up from a non-zero value keeps each handle distinct and different from
    // VK_NULL_HANDLE. Four samples with guides 0x3f use 3 + 12 + 2 = 17 handles, 0x100 to 0x110.
    std::uintptr_t next = 0x100;
    desc.images.color = FakeImage(next++);
    desc.images.shadow_storage = FakeImage(next++);
    desc.images.depth = FakeImage(next++);
    const bool msaa = samples != VK_SAMPLE_COUNT_1_BIT;
    // Any non-zero mask fills all six guides; single bits are not looked at here.
    for (std::size_t i = 0; i < 6; ++i) {
        if (guides != 0) desc.images.guides[i] = FakeImage(next++);
        if (guides != 0 && msaa) desc.images.msaa_guides[i] = FakeImage(next++);
    }
    if (msaa) {
        desc.images.msaa_color = FakeImage(next++);
        desc.images.msaa_depth = FakeImage(next++);
    }
    return desc;
}

TEST(NriPicaRenderTargetInitDesc, ValidOnlyWithTheImagesItsSamplesAndGuidesCallFor) {
    EXPECT_TRUE(ValidateNriPicaRenderTargetInitDesc(DescribedTargetInit(VK_SAMPLE_COUNT_1_BIT, 0)));
    EXPECT_TRUE(ValidateNriPicaRenderTargetInitDesc(DescribedTargetInit(VK_SAMPLE_COUNT_1_BIT, 0x3f)));
    EXPECT_TRUE(ValidateNriPicaRenderTargetInitDesc(DescribedTargetInit(VK_SAMPLE_COUNT_4_BIT, 0)));
    EXPECT_TRUE(ValidateNriPicaRenderTargetInitDesc(DescribedTargetInit(VK_SAMPLE_COUNT_4_BIT, 0x3f)));

    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*spoil)(NriPicaRenderTargetInitDesc&);
    };
    const Case cases[] = {
        {"no width", [](NriPicaRenderTargetInitDesc& d) { d.width = 0; }},
        {"no height", [](NriPicaRenderTargetInitDesc& d) { d.height = 0; }},
        {"no depth format", [](NriPicaRenderTargetInitDesc& d) { d.depth_format = VK_FORMAT_UNDEFINED; }},
        {"no colour", [](NriPicaRenderTargetInitDesc& d) { d.images.color = VK_NULL_HANDLE; }},
        {"no shadow storage", [](NriPicaRenderTargetInitDesc& d) { d.images.shadow_storage = VK_NULL_HANDLE; }},
        {"no depth", [](NriPicaRenderTargetInitDesc& d) { d.images.depth = VK_NULL_HANDLE; }},
        {"one guide missing", [](NriPicaRenderTargetInitDesc& d) { d.images.guides[5] = VK_NULL_HANDLE; }},
        {"guides without guide bits", [](NriPicaRenderTargetInitDesc& d) { d.guide_bits = 0; }},
        {"one MSAA guide missing", [](NriPicaRenderTargetInitDesc& d) { d.images.msaa_guides[0] = VK_NULL_HANDLE; }},
        {"MSAA images at one sample", [](NriPicaRenderTargetInitDesc& d) { d.samples = VK_SAMPLE_COUNT_1_BIT; }},
        {"no MSAA depth", [](NriPicaRenderTargetInitDesc& d) { d.images.msaa_depth = VK_NULL_HANDLE; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilt for each case so that spoils do not add up. Four samples with guides fill every
        // image field, so each case has something to remove or contradict.
        NriPicaRenderTargetInitDesc desc = DescribedTargetInit(VK_SAMPLE_COUNT_4_BIT, 0x3f);
        c.spoil(desc);
        EXPECT_FALSE(ValidateNriPicaRenderTargetInitDesc(desc));
    }
}

TEST(NriPicaRenderTargetInitPass, UnavailableWithTheReasonOfWhatIsMissing) {
    NriPicaRenderTargetInitPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "NRI PICA render-target initialization is not initialized");
    NriInteropContext context;
    const char* old = getenv("TAVRO_GRAPHICS_NRI_PICA_RENDER_TARGET_INITIALIZATION");
    // Copied because the setenv calls below may invalidate the pointer getenv returned.
    const std::string saved = old != nullptr ? old : "";
    setenv("TAVRO_GRAPHICS_NRI_PICA_RENDER_TARGET_INITIALIZATION", "0", 1);
    EXPECT_FALSE(pass.Initialize(context));
    EXPECT_EQ(pass.UnavailableReason(), "NRI PICA render-target initialization disabled by environment");
    // "00" gets past the switch, so the refusal now carries the reason of the context, which was
    // never initialized.
    setenv("TAVRO_GRAPHICS_NRI_PICA_RENDER_TARGET_INITIALIZATION", "00", 1);
    EXPECT_FALSE(pass.Initialize(context));
    EXPECT_EQ(pass.UnavailableReason(), context.UnavailableReason());
    // An unset variable and an empty one both save as "", so the old pointer decides between
    // restoring and unsetting.
    old != nullptr ? setenv("TAVRO_GRAPHICS_NRI_PICA_RENDER_TARGET_INITIALIZATION", saved.c_str(), 1)
                   : unsetenv("TAVRO_GRAPHICS_NRI_PICA_RENDER_TARGET_INITIALIZATION");
    EXPECT_FALSE(pass.Available());
    // The first test accepts this same descriptor, so the refusal comes from the pass's state.
    EXPECT_FALSE(pass.Execute(DescribedTargetInit(VK_SAMPLE_COUNT_1_BIT, 0)));
    EXPECT_EQ(pass.LastBarrierCount(), 0u);
    EXPECT_EQ(pass.LastClearedImageCount(), 0u);
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "NRI PICA render-target initialization is not initialized");
}

}  // namespace
}  // namespace Fast::Tavro

/*
 * Tests the two owners that create PICA images through an NriPicaOwnedTextureSource: one for whole
 * render-target sets, one for single texture images. FakeTextureSource takes the place of the real
 * source, logs each successful creation and tracks which images are alive, so a test can compare
 * the request with the result and detect leaks. Both owners must be initialised with a source
 * before Create works, and an environment variable set to "0" turns them off. EnvGuard sets such
 * variables for one scope.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_render_target_owner.h"
#include "fast/backends/vulkan_pica/nri_pica_texture_image_owner.h"

namespace Fast::Tavro {
namespace {

// Sets a variable for the guard's lifetime, or unsets it when the value is null, and restores the
// former state afterwards. Guards on the same name may nest, since they are destroyed in reverse
// order.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : name_(name) {
        // Copied into a string because the pointer from getenv may no longer be valid after setenv
        // or unsetenv.
        if (const char* old = getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~EnvGuard() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    // Kept as a bare pointer, so the name must outlive the guard; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

// Hands out distinct fake handles and remembers what is alive; can fail the n-th creation.
class FakeTextureSource final : public NriPicaOwnedTextureSource {
public:
    bool available = true;
    std::string reason = "NRI interop is unavailable for the test";
    // Index of the creation that fails, counted from 0. The default -1 never matches a count.
    int failAt = -1;
    // Lets creation succeed without the requested storage view, a partial result the owner has to
    // clean up.
    bool omitStorageView = false;
    std::vector<NriOwnedTexture2DDesc> created;
    std::set<VkImage> alive;

    bool Available() const override { return available; }
    const std::string& UnavailableReason() const override { return reason; }
    bool CreateOwnedTexture2D(const NriOwnedTexture2DDesc& desc, NriOwnedTexture2D& out) override {
        // A failed creation is not logged, so the count stays at failAt and later attempts fail as
        // well.
        if (static_cast<int>(created.size()) == failAt) return false;
        created.push_back(desc);
        // The log never shrinks on destruction, so a destroyed image's handle is not given out
        // again. The first image is 0x1000 + 16 = 0x1010.
        out.image = reinterpret_cast<VkImage>(std::uintptr_t{0x1000} + created.size() * 16);
        out.sampledView = reinterpret_cast<VkImageView>(std::uintptr_t{0x9000} + created.size() * 16);
        if ((desc.usage & VK_IMAGE_USAGE_STORAGE_BIT) != 0 && !omitStorageView) {
            out.storageView = reinterpret_cast<VkImageView>(std::uintptr_t{0xA000} + created.size() * 16);
        }
        alive.insert(out.image);
        return true;
    }
    void DestroyOwnedTexture(VkImage image) override { alive.erase(image); }
    bool OwnsTexture(VkImage image) const override { return alive.count(image) != 0; }
};

bool AllNull(const NriPicaRenderTargetImages& images) {
    for (VkImage image : images.Handles()) {
        if (image != VK_NULL_HANDLE) return false;
    }
    return true;
}

// The set depends on sample count and guide mask. Colour, shadow storage and depth make 3 images;
// guides add 6, and multisampling adds its own colour and depth plus 6 more guides when guides are
// on.
TEST(NriPicaRenderTargetOwner, CreatesTheSetTheSampleCountAndGuidesAsk) {
    struct Case {
        VkSampleCountFlagBits samples;
        std::uint8_t guides;
        std::uint32_t images;
    };
    // The totals are 3, 3 + 6 = 9, 3 + 2 = 5 and 9 + 2 + 6 = 17. The last case sets a single guide
    // bit and still gets the full guide set.
    for (const Case& c : {Case{VK_SAMPLE_COUNT_1_BIT, 0, 3}, Case{VK_SAMPLE_COUNT_1_BIT, 0x3f, 9},
                          Case{VK_SAMPLE_COUNT_4_BIT, 0, 5}, Case{VK_SAMPLE_COUNT_4_BIT, 0x01, 17}}) {
        FakeTextureSource source;
        NriPicaRenderTargetOwner owner;
        ASSERT_TRUE(owner.Initialize(source));
        NriPicaRenderTargetImages images;
        ASSERT_TRUE(owner.Create({320, 240, VK_FORMAT_D24_UNORM_S8_UINT, c.samples, c.guides}, images));
        EXPECT_EQ(CountNriPicaRenderTargetImages(images), c.images);
        EXPECT_TRUE(ValidateNriPicaRenderTargetImages(images, c.samples, c.guides));
        ASSERT_EQ(source.created.size(), c.images);
        EXPECT_EQ(source.created[0].format, VK_FORMAT_R8G8B8A8_UNORM);
        // Vulkan usage bits: transfer source 0x1, transfer destination 0x2, sampled 0x4 and colour
        // attachment 0x10.
        EXPECT_EQ(source.created[0].usage, 0x17u);
        for (const auto& desc : source.created) {
            EXPECT_EQ(desc.width, 320u);
            EXPECT_EQ(desc.height, 240u);
            EXPECT_EQ(desc.mipCount, 1u);
        }
        owner.Destroy(images);
        EXPECT_TRUE(source.alive.empty());
    }
}

// Pins format, usage and sample count of each image in the largest set. The comparison goes by
// position, so the order of creation is part of what is checked.
TEST(NriPicaRenderTargetOwner, MultisampledGuideSetUsesTheGuideFormatsAndUsages) {
    FakeTextureSource source;
    NriPicaRenderTargetOwner owner;
    ASSERT_TRUE(owner.Initialize(source));
    NriPicaRenderTargetImages images;
    ASSERT_TRUE(owner.Create({64, 32, VK_FORMAT_D32_SFLOAT, VK_SAMPLE_COUNT_4_BIT, 0x3f}, images));
    struct Expected {
        VkFormat format;
        std::uint32_t usage, samples;
    };
    // The order is colour, six guides, shadow storage, depth, then the multisampled colour, guides
    // and depth. In Vulkan's usage bits 0x0E contains storage (0x8), and 0x26 is a sampled depth
    // attachment with transfer destination. The multisampled images lack the sampled bit: 0x12 is
    // colour and 0x22 is depth, each with transfer destination.
    const Expected expected[] = {
        {VK_FORMAT_R8G8B8A8_UNORM, 0x17, 1},      {VK_FORMAT_R8G8B8A8_UNORM, 0x16, 1},
        {VK_FORMAT_R8G8B8A8_UNORM, 0x16, 1},      {VK_FORMAT_R16G16B16A16_SFLOAT, 0x16, 1},
        {VK_FORMAT_R8G8B8A8_UNORM, 0x16, 1},      {VK_FORMAT_R8G8B8A8_UNORM, 0x16, 1},
        {VK_FORMAT_R32G32B32A32_UINT, 0x16, 1},   {VK_FORMAT_R32_UINT, 0x0E, 1},
        {VK_FORMAT_D32_SFLOAT, 0x26, 1},          {VK_FORMAT_R8G8B8A8_UNORM, 0x12, 4},
        {VK_FORMAT_R8G8B8A8_UNORM, 0x12, 4},      {VK_FORMAT_R8G8B8A8_UNORM, 0x12, 4},
        {VK_FORMAT_R16G16B16A16_SFLOAT, 0x12, 4}, {VK_FORMAT_R8G8B8A8_UNORM, 0x12, 4},
        {VK_FORMAT_R8G8B8A8_UNORM, 0x12, 4},      {VK_FORMAT_R32G32B32A32_UINT, 0x12, 4},
        {VK_FORMAT_D32_SFLOAT, 0x22, 4},
    };
    ASSERT_EQ(source.created.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(source.created[i].format, static_cast<std::uint32_t>(expected[i].format)) << i;
        EXPECT_EQ(source.created[i].usage, expected[i].usage) << i;
        EXPECT_EQ(source.created[i].samples, expected[i].samples) << i;
    }
    const auto handles = images.Handles();
    // Seventeen distinct handles show that no image was stored in two fields or lost.
    EXPECT_EQ(std::set<VkImage>(handles.begin(), handles.end()).size(), 17u);
}

// Fails each of the 17 creations in turn. With failAt 16, for instance, sixteen images exist
// already and all must be destroyed again.
TEST(NriPicaRenderTargetOwner, AnyFailingCreationLeavesNothing) {
    for (int failAt = 0; failAt < 17; ++failAt) {
        FakeTextureSource source;
        source.failAt = failAt;
        NriPicaRenderTargetOwner owner;
        ASSERT_TRUE(owner.Initialize(source));
        NriPicaRenderTargetImages images;
        // A leftover value in the output shows that a failed Create clears the struct, even when
        // the very first creation fails.
        images.color = reinterpret_cast<VkImage>(std::uintptr_t{1});
        EXPECT_FALSE(owner.Create({64, 64, VK_FORMAT_D24_UNORM_S8_UINT, VK_SAMPLE_COUNT_4_BIT, 0x3f}, images))
            << failAt;
        EXPECT_TRUE(AllNull(images)) << failAt;
        EXPECT_TRUE(source.alive.empty()) << failAt;
    }
}

// A zero width, a zero height or an undefined depth format is refused before the source is asked
// for anything.
TEST(NriPicaRenderTargetOwner, RefusesIncompleteDescriptions) {
    FakeTextureSource source;
    NriPicaRenderTargetOwner owner;
    ASSERT_TRUE(owner.Initialize(source));
    NriPicaRenderTargetImages images;
    EXPECT_FALSE(owner.Create({0, 64, VK_FORMAT_D32_SFLOAT, VK_SAMPLE_COUNT_1_BIT, 0}, images));
    EXPECT_FALSE(owner.Create({64, 0, VK_FORMAT_D32_SFLOAT, VK_SAMPLE_COUNT_1_BIT, 0}, images));
    EXPECT_FALSE(owner.Create({64, 64, VK_FORMAT_UNDEFINED, VK_SAMPLE_COUNT_1_BIT, 0}, images));
    EXPECT_TRUE(source.created.empty());
    // Availability follows the source after initialisation too, so an owner that was ready must
    // refuse once its source is not.
    source.available = false;
    EXPECT_FALSE(owner.Available());
    EXPECT_FALSE(owner.Create({64, 64, VK_FORMAT_D32_SFLOAT, VK_SAMPLE_COUNT_1_BIT, 0}, images));
}

// Just the exact string "0" turns the owner off; "00", "false" and an empty value leave it on. The
// reason text must match the state at each step.
TEST(NriPicaRenderTargetOwner, OnlyAnExactZeroDisables) {
    struct Case {
        const char* value;
        bool available;
        const char* reason;
    };
    const Case cases[] = {
        {nullptr, true, ""},
        {"0", false, "NRI PICA render-target ownership disabled by environment"},
        {"00", true, ""},
        {"false", true, ""},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        // Lives for one iteration, so no value leaks into the next case. The null entry tests an
        // unset variable.
        EnvGuard env("TAVRO_GRAPHICS_NRI_PICA_RENDER_TARGETS", c.value);
        FakeTextureSource source;
        NriPicaRenderTargetOwner owner;
        EXPECT_EQ(owner.UnavailableReason(), "NRI PICA render-target ownership is not initialized");
        EXPECT_EQ(owner.Initialize(source), c.available) << (c.value ? c.value : "unset");
        EXPECT_EQ(owner.Available(), c.available);
        EXPECT_EQ(owner.UnavailableReason(), c.reason);
        owner.Shutdown();
        EXPECT_FALSE(owner.Available());
        EXPECT_EQ(owner.UnavailableReason(), "NRI PICA render-target ownership is not initialized");
    }
    FakeTextureSource unavailable;
    unavailable.available = false;
    NriPicaRenderTargetOwner owner;
    EXPECT_FALSE(owner.Initialize(unavailable));
    // When the source itself is unavailable, the owner passes on the source's reason instead of
    // one of its own.
    EXPECT_EQ(owner.UnavailableReason(), unavailable.reason);
}

// Validation demands exactly the images that sample count and guide mask call for: an extra one is
// rejected just like a missing one.
TEST(ValidateNriPicaRenderTargetImages, RejectsStrayAndMissingImages) {
    const auto handle = [](std::uintptr_t v) { return reinterpret_cast<VkImage>(v); };
    NriPicaRenderTargetImages plain;
    plain.color = handle(1);
    plain.shadow_storage = handle(2);
    plain.depth = handle(3);
    EXPECT_TRUE(ValidateNriPicaRenderTargetImages(plain, VK_SAMPLE_COUNT_1_BIT, 0));
    EXPECT_FALSE(ValidateNriPicaRenderTargetImages(plain, VK_SAMPLE_COUNT_1_BIT, 0x3f));
    EXPECT_FALSE(ValidateNriPicaRenderTargetImages(plain, VK_SAMPLE_COUNT_4_BIT, 0));

    // Each guide position is tried alone, so a check that skipped one of them would show up by
    // index.
    for (std::size_t i = 0; i < plain.guides.size(); ++i) {
        NriPicaRenderTargetImages stray = plain;
        stray.guides[i] = handle(10 + i);
        EXPECT_FALSE(ValidateNriPicaRenderTargetImages(stray, VK_SAMPLE_COUNT_1_BIT, 0)) << i;
    }
    NriPicaRenderTargetImages strayMsaa = plain;
    strayMsaa.msaa_color = handle(20);
    EXPECT_FALSE(ValidateNriPicaRenderTargetImages(strayMsaa, VK_SAMPLE_COUNT_1_BIT, 0));
    NriPicaRenderTargetImages noShadow = plain;
    noShadow.shadow_storage = VK_NULL_HANDLE;
    EXPECT_FALSE(ValidateNriPicaRenderTargetImages(noShadow, VK_SAMPLE_COUNT_1_BIT, 0));

    // Multisampling without guides needs two more images, colour and depth; one multisampled guide
    // on top is already a stray.
    NriPicaRenderTargetImages msaa = plain;
    msaa.msaa_color = handle(4);
    msaa.msaa_depth = handle(5);
    EXPECT_TRUE(ValidateNriPicaRenderTargetImages(msaa, VK_SAMPLE_COUNT_4_BIT, 0));
    msaa.msaa_guides[2] = handle(6);
    EXPECT_FALSE(ValidateNriPicaRenderTargetImages(msaa, VK_SAMPLE_COUNT_4_BIT, 0));
}

// This owner is told the switch variable and a label at initialisation, and the label becomes the
// start of its reason texts. A failed Initialize must not prevent a later one from succeeding.
TEST(NriPicaTextureImageOwner, InitialisesByLabelAndSwitch) {
    EnvGuard env("TAVRO_TEST_PICA_IMAGES", nullptr);
    FakeTextureSource source;
    NriPicaTextureImageOwner owner;
    EXPECT_EQ(owner.UnavailableReason(), "NRI PICA texture image ownership is not initialized");
    // A null variable name is an invalid policy and not the same as having no switch, so
    // Initialize fails.
    EXPECT_FALSE(owner.Initialize(source, nullptr, "NRI PICA display image ownership"));
    EXPECT_EQ(owner.UnavailableReason(), "NRI PICA display image ownership environment policy is invalid");
    // Without a label the reason falls back to the general wording.
    EXPECT_FALSE(owner.Initialize(source, "", nullptr));
    EXPECT_EQ(owner.UnavailableReason(), "NRI PICA image ownership environment policy is invalid");
    {
        // Overrides the outer guard inside this block. At its end the variable is unset again,
        // which the successful Initialize below depends on.
        EnvGuard off("TAVRO_TEST_PICA_IMAGES", "0");
        EXPECT_FALSE(owner.Initialize(source, "TAVRO_TEST_PICA_IMAGES", "NRI PICA display image ownership"));
        EXPECT_EQ(owner.UnavailableReason(), "NRI PICA display image ownership disabled by environment");
    }
    EXPECT_TRUE(owner.Initialize(source, "TAVRO_TEST_PICA_IMAGES", "NRI PICA display image ownership"));
    EXPECT_TRUE(owner.Available());
    owner.Shutdown();
    EXPECT_EQ(owner.UnavailableReason(), "NRI PICA texture image ownership is not initialized");
}

// Create either delivers the image with the views asked for or leaves no image behind.
TEST(NriPicaTextureImageOwner, CreatesWithTheAskedViewsOrNothing) {
    FakeTextureSource source;
    NriPicaTextureImageOwner owner;
    ASSERT_TRUE(owner.Initialize(source, "TAVRO_TEST_PICA_IMAGES", "label"));
    NriPicaTextureImage image;
    // The last argument asks for storage access, which adds the storage usage bit and makes a
    // storage view mandatory.
    ASSERT_TRUE(owner.Create(400, 240, VK_FORMAT_R8G8B8A8_UNORM, 1, image, true));
    EXPECT_NE(image.sampled_view, VK_NULL_HANDLE);
    EXPECT_NE(image.storage_view, VK_NULL_HANDLE);
    EXPECT_EQ(source.created.back().usage, static_cast<std::uint32_t>(VK_IMAGE_USAGE_SAMPLED_BIT |
                                                                      VK_IMAGE_USAGE_STORAGE_BIT));
    EXPECT_TRUE(owner.Owns(image.image));
    owner.Destroy(image.image);
    EXPECT_FALSE(owner.Owns(image.image));

    ASSERT_TRUE(owner.Create(16, 16, VK_FORMAT_R8G8B8A8_UNORM, 5, image, false));
    EXPECT_EQ(image.storage_view, VK_NULL_HANDLE);
    EXPECT_EQ(source.created.back().mipCount, 5u);
    owner.Destroy(image.image);

    // The source reports success but gives no storage view. The owner must treat that as failure,
    // destroy the image and null the output handle.
    source.omitStorageView = true;
    EXPECT_FALSE(owner.Create(16, 16, VK_FORMAT_R8G8B8A8_UNORM, 1, image, true));
    EXPECT_EQ(image.image, VK_NULL_HANDLE);
    EXPECT_TRUE(source.alive.empty());
    // The image without a storage view counts here, as the source did create it. The refusals
    // below must leave the number unchanged, which shows that bad arguments never reach the
    // source.
    const std::size_t made = source.created.size();
    EXPECT_FALSE(owner.Create(16, 16, VK_FORMAT_UNDEFINED, 1, image, false));
    EXPECT_FALSE(owner.Create(16, 16, VK_FORMAT_R8G8B8A8_UNORM, 0, image, false));
    EXPECT_FALSE(owner.Create(0, 16, VK_FORMAT_R8G8B8A8_UNORM, 1, image, false));
    EXPECT_EQ(source.created.size(), made);
}

}  // namespace
}  // namespace Fast::Tavro

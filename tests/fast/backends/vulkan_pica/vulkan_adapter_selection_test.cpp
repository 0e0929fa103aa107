#include "fast/backends/vulkan_pica/vulkan_adapter_selection.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace Fast::Tavro {
namespace {

constexpr const char* kIndexError = "TAVRO_GRAPHICS_VULKAN_ADAPTER must be an enumerated numeric adapter index";

VulkanAdapterCandidate Capable(std::uint32_t index, std::uint8_t type, std::uint32_t maxImage, std::uint32_t major = 1,
                               std::uint32_t minor = 3) {
    VulkanAdapterCandidate c;
    c.index = index;
    c.name = "GPU " + std::to_string(index);
    c.device_type = type;
    c.max_image_dimension_2d = maxImage;
    c.graphics_queue = c.present_queue = c.swapchain_extension = c.surface_formats = c.present_modes = true;
    c.api_major = major;
    c.api_minor = minor;
    return c;
}

TEST(ParseVulkanAdapterIndex, AcceptsOnlyWholeDecimalThirtyTwoBitNumbers) {
    struct Case {
        const char* text;
        bool valid;
        std::uint32_t index;
    };
    const Case cases[] = {
        {"0", true, 0},           {"000", true, 0},
        {"007", true, 7},         {"0001", true, 1},
        {"01", true, 1},          {"4294967295", true, 4294967295u},
        {"4294967296", false, 0}, {"99999999999999999999", false, 0},
        {"1 ", false, 0},         {" 1", false, 0},
        {"-1", false, 0},         {"+1", false, 0},
        {"0x1", false, 0},        {"1a", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        const VulkanAdapterIndex result = ParseVulkanAdapterIndex(c.text);
        EXPECT_EQ(result.valid, c.valid) << '"' << c.text << '"';
        if (c.valid) {
            EXPECT_EQ(result.index, c.index) << c.text;
            EXPECT_EQ(result.error, "") << c.text;
        } else {
            EXPECT_EQ(result.error, kIndexError) << c.text;
        }
    }
}

TEST(ScoreVulkanAdapter, DiscreteGpusGainAHundredThousandAndUnsuitableOnesScoreLowest) {
    EXPECT_EQ(ScoreVulkanAdapter(Capable(0, 2, 16384)), 116384);
    EXPECT_EQ(ScoreVulkanAdapter(Capable(0, 1, 32768)), 32768);
    EXPECT_EQ(ScoreVulkanAdapter(Capable(0, 4, 8192)), 8192);

    EXPECT_TRUE(IsVulkanAdapterSuitable(Capable(0, 1, 1, 2, 0)));   // API 2.0
    EXPECT_TRUE(IsVulkanAdapterSuitable(Capable(0, 1, 1, 1, 2)));   // API 1.2
    EXPECT_FALSE(IsVulkanAdapterSuitable(Capable(0, 1, 1, 1, 1)));  // API 1.1
    EXPECT_EQ(ScoreVulkanAdapter(Capable(0, 2, 16384, 1, 1)), std::numeric_limits<std::int64_t>::min());

    // Each of the five capabilities is needed on its own.
    bool VulkanAdapterCandidate::*flags[] = {
        &VulkanAdapterCandidate::graphics_queue, &VulkanAdapterCandidate::present_queue,
        &VulkanAdapterCandidate::swapchain_extension, &VulkanAdapterCandidate::surface_formats,
        &VulkanAdapterCandidate::present_modes};
    for (bool VulkanAdapterCandidate::*flag : flags) {
        VulkanAdapterCandidate c = Capable(0, 2, 16384);
        c.*flag = false;
        EXPECT_FALSE(IsVulkanAdapterSuitable(c));
        EXPECT_EQ(ScoreVulkanAdapter(c), std::numeric_limits<std::int64_t>::min());
    }
}

TEST(SelectVulkanAdapter, ChoosesByScoreOrByRequestWithTheExactReasons) {
    VulkanAdapterCandidate old = Capable(1, 2, 16384, 1, 1);
    old.name = "Old GPU";
    const std::string outdated =
        "the graphics driver of Old GPU supports Vulkan 1.1; Corvane needs Vulkan 1.2 or newer: update the graphics "
        "driver from the GPU maker's site";
    VulkanAdapterCandidate headless = Capable(2, 2, 65536);
    headless.present_queue = false;

    struct Case {
        const char* name;
        std::vector<VulkanAdapterCandidate> candidates;
        std::optional<std::uint32_t> requested;
        bool found;
        std::uint64_t position;
        std::string error;
    };
    const Case cases[] = {
        {"discrete beats a larger integrated limit", {Capable(0, 1, 32768), Capable(1, 2, 16384)}, {}, true, 1, ""},
        {"equal scores keep the first", {Capable(0, 1, 16384), Capable(1, 1, 16384)}, {}, true, 0, ""},
        {"unsuitable candidates are passed over", {headless, old, Capable(3, 1, 4096)}, {}, true, 2, ""},
        {"only an outdated capable adapter", {headless, old}, {}, false, 0, outdated},
        {"nothing capable",
         {headless},
         {},
         false,
         0,
         "no Vulkan adapter supports graphics, presentation and swapchain"},
        {"no candidates", {}, {}, false, 0, "no Vulkan adapter supports graphics, presentation and swapchain"},
        {"a request for a lower score wins", {Capable(0, 2, 16384), Capable(1, 1, 4096)}, 1u, true, 1, ""},
        {"a request equal to the count",
         {Capable(0, 1, 4096), Capable(1, 1, 4096)},
         2u,
         false,
         0,
         "requested Vulkan adapter index was not enumerated"},
        {"a request for a headless adapter",
         {Capable(0, 1, 4096), Capable(1, 1, 4096), headless},
         2u,
         false,
         0,
         "requested Vulkan adapter is not presentation-capable"},
        {"a request for an outdated adapter", {Capable(0, 1, 4096), old}, 1u, false, 0, outdated},
    };
    for (const Case& c : cases) {
        const VulkanAdapterSelection selection = SelectVulkanAdapter(c.candidates, c.requested);
        EXPECT_EQ(selection.found, c.found) << c.name;
        EXPECT_EQ(selection.explicit_request, c.requested.has_value()) << c.name;
        EXPECT_EQ(selection.error, c.error) << c.name;
        if (c.found) {
            EXPECT_EQ(selection.position, c.position) << c.name;
        }
    }
}

}  // namespace
}  // namespace Fast::Tavro

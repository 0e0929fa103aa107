#include "fast/backends/vulkan_pica/vulkan_queue_selection.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace Fast::Tavro {
namespace {

using Mode = VulkanPresentDispatchMode;

TEST(SelectVulkanQueueFamilies, PrefersOneFamilyWithBothAndSkipsEmptyFamilies) {
    struct Case {
        const char* name;
        std::vector<VulkanQueueFamilyCandidate> families;
        std::optional<std::uint32_t> graphics;
        std::optional<std::uint32_t> present;
    };
    const Case cases[] = {
        {"compute, graphics, present, both",
         {{0, 1, false, false}, {1, 1, true, false}, {2, 1, false, true}, {3, 1, true, true}},
         3u,
         3u},
        {"graphics, present, both", {{0, 4, true, false}, {1, 1, false, true}, {2, 2, true, true}}, 2u, 2u},
        {"graphics, present", {{0, 1, true, false}, {1, 1, false, true}}, 0u, 1u},
        {"an empty family with both", {{0, 0, true, true}, {1, 1, true, false}, {2, 1, false, true}}, 1u, 2u},
        {"graphics only", {{0, 0, false, true}, {1, 2, true, false}}, 1u, std::nullopt},
        {"none", {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const VulkanQueueFamilySelection selection = SelectVulkanQueueFamilies(c.families);
        EXPECT_EQ(selection.graphics_family, c.graphics) << c.name;
        EXPECT_EQ(selection.present_family, c.present) << c.name;
    }
}

TEST(ParseVulkanPresentDispatchMode, MatchesTheFourWordsExactly) {
    EXPECT_EQ(ParseVulkanPresentDispatchMode(""), Mode::Auto);
    EXPECT_EQ(ParseVulkanPresentDispatchMode("auto"), Mode::Auto);
    EXPECT_EQ(ParseVulkanPresentDispatchMode("async"), Mode::Async);
    EXPECT_EQ(ParseVulkanPresentDispatchMode("inline"), Mode::Inline);
    EXPECT_EQ(ParseVulkanPresentDispatchMode("graphics"), Mode::Graphics);
    for (const char* text : {"GRAPHICS", "Auto", " async", "inline ", "sync", "0"}) {
        try {
            ParseVulkanPresentDispatchMode(text);
            ADD_FAILURE() << text << " was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "CORVANE_VULKAN_PRESENT_DISPATCH must be auto, async, inline or graphics");
        }
    }
}

TEST(ResolveVulkanQueueTopology, SecondQueueAndPresentWorkerFollowTheModeAndTheFamilies) {
    struct Case {
        const char* name;
        std::uint32_t graphicsFamily, presentFamily, queueCount;
        Mode mode;
        const char* driver;
        std::uint32_t graphicsQueues, presentIndex;
        bool dispatch, shared;
    };
    const Case cases[] = {
        {"auto, shared family of 2, x11", 0, 0, 2, Mode::Auto, "x11", 2, 1, true, true},
        {"auto, shared family of 4, wayland", 0, 0, 4, Mode::Auto, "wayland", 1, 0, false, true},
        {"graphics, shared family of 2", 0, 0, 2, Mode::Graphics, "x11", 1, 0, false, true},
        {"async, shared family of 2", 0, 0, 2, Mode::Async, "x11", 2, 1, true, true},
        {"async on wayland is not overridden", 0, 0, 2, Mode::Async, "wayland", 2, 1, true, true},
        {"inline, shared family of 2", 0, 0, 2, Mode::Inline, "x11", 2, 1, false, true},
        {"auto, one queue (lavapipe)", 0, 0, 1, Mode::Auto, "x11", 1, 0, false, true},
        {"async, one queue", 0, 0, 1, Mode::Async, "", 1, 0, false, true},
        {"auto, separate families", 0, 1, 1, Mode::Auto, "x11", 1, 0, true, false},
        {"async, separate families", 0, 1, 4, Mode::Async, "x11", 1, 0, true, false},
        {"inline, separate families", 0, 1, 4, Mode::Inline, "x11", 1, 0, false, false},
        {"auto, separate families, wayland", 2, 1, 4, Mode::Auto, "wayland", 1, 0, false, false},
    };
    for (const Case& c : cases) {
        const VulkanQueueTopology t =
            ResolveVulkanQueueTopology(c.graphicsFamily, c.presentFamily, c.queueCount, c.mode, c.driver);
        EXPECT_EQ(t.graphics_family, c.graphicsFamily) << c.name;
        EXPECT_EQ(t.present_family, c.presentFamily) << c.name;
        EXPECT_EQ(t.graphics_family_queue_count, c.queueCount) << c.name;
        EXPECT_EQ(t.graphics_queues, c.graphicsQueues) << c.name;
        EXPECT_EQ(t.present_queue_index, c.presentIndex) << c.name;
        EXPECT_EQ(t.dispatch_presents, c.dispatch) << c.name;
        EXPECT_EQ(t.shared_family, c.shared) << c.name;
        EXPECT_EQ(t.nri_swapchain_allowed, c.shared) << c.name;
    }
}

}  // namespace
}  // namespace Fast::Tavro

/*
 * Checks how published surfaces are stored by key and when their owner hears about it. Publishing
 * a new key or an identical surface is silent, while a changed surface replaces the stored one and
 * hands the old one to the callback. Retiring and clearing hand over what they remove in the same
 * way. New and changed entries take the next number from one generation counter shared by all
 * keys, and the Notified helper collects the callbacks for the checks.
 */
#include "fast/tavro/interop/scene_surface_registry.h"

#include <gtest/gtest.h>

#include <vector>

namespace Fast::Tavro {
namespace {

// Turns a small number into an image handle that is compared but never used with Vulkan, so no
// device is needed.
VkImage_T* Image(std::uintptr_t value) { return reinterpret_cast<VkImage_T*>(value); }

SceneSurface Surface(SceneSurfaceKey key, std::uintptr_t image) {
    SceneSurface surface;
    surface.key = key;
    surface.image = Image(image);
    surface.width = 400;
    surface.height = 240;
    surface.format = 37;
    surface.flag = 1;
    surface.encoding = 2;
    surface.generation = 999;  // ignored by the registry
    return surface;
}

struct Notified {
    std::vector<SceneSurface> surfaces;
    // The callback holds a pointer to this object, so it must outlive the registry; the tests
    // declare it first for that reason.
    SceneSurfaceRegistry::OwnerCallback Callback() {
        return [this](const SceneSurface& surface) { surfaces.push_back(surface); };
    }
};

TEST(SceneSurfaceRegistry, GenerationsRiseByOneAcrossKeysAndIdenticalPublicationsAreSilent) {
    Notified notified;
    SceneSurfaceRegistry registry(notified.Callback());
    const SceneSurfaceKey colour{5, 0x18000000, 0};
    EXPECT_EQ(registry.Publish(Surface(colour, 1)).generation, 1u);
    // Publishing the same surface again keeps generation 1, although the input carries 999.
    EXPECT_EQ(registry.Publish(Surface(colour, 1)).generation, 1u);
    // Keys differing only in kind, or only in address, are separate entries.
    EXPECT_EQ(registry.Publish(Surface({5, 0x18000000, 1}, 2)).generation, 2u);
    EXPECT_EQ(registry.Publish(Surface({5, 0x18100000, 0}, 3)).generation, 3u);
    EXPECT_TRUE(notified.surfaces.empty());
}

TEST(SceneSurfaceRegistry, AChangedSurfaceNotifiesTheOwnerOnceWithTheOldOne) {
    const SceneSurfaceKey key{1, 0x1F000000, 7};
    auto sameImage = [](auto change) {
        SceneSurface surface = Surface({1, 0x1F000000, 7}, 10);
        change(surface);
        return surface;
    };
    // Each entry differs from the base surface in one field, so a comparison that forgets a field
    // fails for exactly that entry.
    const SceneSurface changes[] = {
        Surface(key, 11),
        sameImage([](SceneSurface& s) { s.format = 97; }),
        sameImage([](SceneSurface& s) { s.width = 800; }),
        sameImage([](SceneSurface& s) { s.height = 480; }),
        sameImage([](SceneSurface& s) { s.encoding = 1; }),
        sameImage([](SceneSurface& s) { s.flag = 0; }),
    };
    for (const SceneSurface& changed : changes) {
        // A fresh registry per change restarts the counter, so the old surface has generation 1
        // and its replacement 2.
        Notified notified;
        SceneSurfaceRegistry registry(notified.Callback());
        registry.Publish(Surface(key, 10));
        const SceneSurface& stored = registry.Publish(changed);
        ASSERT_EQ(notified.surfaces.size(), 1u);
        EXPECT_EQ(notified.surfaces[0].image, Image(10));
        EXPECT_EQ(notified.surfaces[0].generation, 1u);
        EXPECT_EQ(stored.generation, 2u);
        EXPECT_EQ(stored.image, changed.image);
        EXPECT_EQ(stored.format, changed.format);
    }
}

TEST(SceneSurfaceRegistry, RetireAndClearNotifyEveryRemovedEntry) {
    Notified notified;
    SceneSurfaceRegistry registry(notified.Callback());
    registry.Clear();
    EXPECT_TRUE(notified.surfaces.empty());
    const SceneSurfaceKey a{2, 0x100, 0};
    const SceneSurfaceKey b{2, 0x200, 10};
    registry.Publish(Surface(a, 1));
    registry.Publish(Surface(b, 2));
    // Retiring an unknown key returns false and notifies nobody.
    EXPECT_FALSE(registry.Retire({2, 0x300, 0}));
    EXPECT_TRUE(notified.surfaces.empty());
    EXPECT_TRUE(registry.Retire(a));
    ASSERT_EQ(notified.surfaces.size(), 1u);
    EXPECT_EQ(notified.surfaces[0].image, Image(1));
    EXPECT_FALSE(registry.Retire(a));
    // Only the second key is left by now, so clearing adds exactly one notification.
    registry.Clear();
    ASSERT_EQ(notified.surfaces.size(), 2u);
    EXPECT_EQ(notified.surfaces[1].image, Image(2));
    // A republished key after retirement is a new exposure.
    EXPECT_EQ(registry.Publish(Surface(a, 1)).generation, 3u);
}

TEST(SceneSurfaceRegistry, WorksWithoutAnOwnerCallback) {
    SceneSurfaceRegistry registry(nullptr);
    registry.Publish(Surface({0, 0, 0}, 1));
    // The changed image and the retirement below are both cases that would notify, so both must
    // cope with an empty callback.
    registry.Publish(Surface({0, 0, 0}, 2));
    EXPECT_TRUE(registry.Retire({0, 0, 0}));
}

TEST(SceneSurfaceKeyHash, MixesEveryField) {
    const SceneSurfaceKeyHash hash;
    const SceneSurfaceKey key{0x1234, 0x18000000, 7};
    // The expected value is rebuilt by hand: the first field is the seed, and the other two are
    // mixed in one after the other, so their order matters.
    std::uint64_t h = 0x1234;
    h ^= (h << 6) + (h >> 2) + 0x18000000u + 0x9e3779b9u;
    h ^= (h << 6) + (h >> 2) + 7u + 0x9e3779b9u;
    EXPECT_EQ(hash(key), h);
    EXPECT_NE(hash(key), hash({0x1234, 0x18000000, 8}));
}

}  // namespace
}  // namespace Fast::Tavro

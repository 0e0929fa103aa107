#include "tavro_native/ui/ui_texture_key.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "allocation_counter.h"
#include "tavro_native/ui/topscreen_hud_health.h"
#include "tavro_native/ui/ui_model.h"

namespace tavro::ui {
namespace {

constexpr const char* kAtlasText = "tavro/topscreen/3.0/ui_atlas";  // past any short-string buffer

TEST(UiTextureKey, ReadsAndComparesAsItsText) {
    const UiTextureKey key = std::string(kAtlasText);
    const UiTextureKey same = std::string_view(kAtlasText);
    EXPECT_EQ(key, same);
    EXPECT_EQ(key.Identity(), same.Identity());
    EXPECT_EQ(key, kAtlasText);
    EXPECT_EQ(key, std::string(kAtlasText));
    EXPECT_EQ(std::string(kAtlasText), key);
    EXPECT_NE(key, "tavro/topscreen/3.0/ui_atla");
    EXPECT_NE(key, UiTextureKey("tavro/topscreen/3.0/ui_atlas2"));
    EXPECT_EQ(key.size(), 28u);
    EXPECT_TRUE(key.starts_with("tavro/"));
    EXPECT_FALSE(key.starts_with("varmo/"));
    const std::string& text = key;
    EXPECT_EQ(text, kAtlasText);
    std::ostringstream printed;
    printed << key;
    EXPECT_EQ(printed.str(), kAtlasText);

    // Empty in every spelling, and the same as the default.
    for (const UiTextureKey& empty : {UiTextureKey(), UiTextureKey(""), UiTextureKey(std::string()),
                                      UiTextureKey(static_cast<const char*>(nullptr))}) {
        EXPECT_TRUE(empty.empty());
        EXPECT_EQ(empty, UiTextureKey());
        EXPECT_EQ(empty, "");
        EXPECT_EQ(empty.Identity(), 0u);
        EXPECT_STREQ(empty.c_str(), "");
    }
    EXPECT_FALSE(key.empty());
}

// Ordered by text, not by where the text is kept, so ordered containers do not depend on making order.
TEST(UiTextureKey, OrdersByTextAndHashesByIdentity) {
    const UiTextureKey b("hud/b");
    const UiTextureKey a("hud/a");
    const UiTextureKey c("hud/c");
    std::map<UiTextureKey, int> ordered{{c, 3}, {a, 1}, {b, 2}};
    std::vector<std::string> order;
    for (const auto& [key, value] : ordered) order.push_back(key);
    EXPECT_EQ(order, (std::vector<std::string>{"hud/a", "hud/b", "hud/c"}));
    EXPECT_LT(UiTextureKey(""), a);
    const std::unordered_set<UiTextureKey> set{a, b, UiTextureKey(std::string("hud/a"))};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.contains(UiTextureKey("hud/b")));
}

// Every way of holding a key keeps its text; the text goes with the last key, and a key made again
// afterwards reads it whole (a key left pointing at the released text would be a use after free).
TEST(UiTextureKey, TheTextGoesWithItsLastKey) {
    const std::string text = "tavro/topscreen/song_text/12x4/9e3779b97f4a7c15";
    ASSERT_FALSE(UiTextureKey::Kept(text));
    {
        std::optional<UiTextureKey> made(std::in_place, text);
        const std::size_t identity = made->Identity();
        UiTextureKey copied = *made;
        UiTextureKey assigned;
        assigned = copied;
        UiTextureKey moved = std::move(copied);
        std::vector<UiTextureKey> list(3, assigned);
        made.reset();
        assigned = UiTextureKey("tavro/other");
        list.clear();
        EXPECT_TRUE(UiTextureKey::Kept(text));
        EXPECT_EQ(moved, text);
        EXPECT_EQ(moved.Identity(), identity);
        EXPECT_EQ(UiTextureKey(text).Identity(), identity) << "a new key of a kept text is another text";
        UiTextureKey self = moved;
        self = *&self;
        moved = UiTextureKey();
        EXPECT_TRUE(UiTextureKey::Kept(text));
        EXPECT_EQ(self, text);
    }
    EXPECT_FALSE(UiTextureKey::Kept(text));
    EXPECT_FALSE(UiTextureKey::Kept("tavro/other"));
    const UiTextureKey again(text);
    EXPECT_EQ(again.str(), text);
    EXPECT_TRUE(UiTextureKey::Kept(text));
}

// A frame after the first reuses the list and copies the long key into every primitive without
// touching the heap.
TEST(UiTextureKey, HudFramesAfterTheFirstAllocateNothing) {
    const UiTextureIdentity atlas{0, 0, kAtlasText};
    UiHudContentSnapshot content;
    content.health = {52, kUiContentKnown};
    content.healthCapacity = {160, kUiContentKnown};
    std::vector<UiPrimitive> list;
    ASSERT_EQ(TavroNativeGame::AppendTopScreenHealthPresentation(content, atlas, 6, list), 10u);
    for (int frame = 0; frame < 3; ++frame) {
        const tavro_test::AllocationCounter counter;
        list.clear();
        const std::size_t hearts = TavroNativeGame::AppendTopScreenHealthPresentation(content, atlas, 6, list);
        EXPECT_EQ(counter.Count(), 0u);
        ASSERT_EQ(hearts, 10u);
        EXPECT_EQ(list.back().texture.semantic, kAtlasText);
        EXPECT_EQ(list.back().texture, atlas);
    }
}

}  // namespace
}  // namespace tavro::ui

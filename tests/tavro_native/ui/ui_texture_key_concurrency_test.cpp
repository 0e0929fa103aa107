// Keys made, copied and dropped on several threads at once; also run under ThreadSanitizer.

#include "tavro_native/ui/ui_texture_key.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tavro::ui {
namespace {

// Threads making the same keys at once end with one stored text per content.
TEST(UiTextureKey, ConcurrentMakersAgree) {
    constexpr int kThreads = 4;
    std::vector<std::vector<UiTextureKey>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&made, t] {
            for (int i = 0; i < 200; ++i) made[t].emplace_back("race/key/" + std::to_string(i));
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 1; t < kThreads; ++t) {
        for (int i = 0; i < 200; ++i) ASSERT_EQ(made[t][i].Identity(), made[0][i].Identity()) << i;
    }
}

// Threads copying, dropping and making keys of the same texts at once, the last key of a text often
// going while another thread makes one: every key reads its text, and none is kept at the end.
TEST(UiTextureKey, ConcurrentLastKeysAndMakersLeaveNothingKept) {
    constexpr int kThreads = 4;
    constexpr int kTexts = 8;
    const auto text = [](int i) { return "race/last/" + std::to_string(i) + "/past any short-string buffer"; };
    std::vector<std::thread> threads;
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2000; ++round) {
                const int i = (round + t) % kTexts;
                UiTextureKey key(text(i));
                std::vector<UiTextureKey> copies(1 + round % 3, key);
                const UiTextureKey moved = std::move(key);
                for (const UiTextureKey& copy : copies) wrong[t] += copy != text(i) || copy.Identity() != moved.Identity();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
    for (int i = 0; i < kTexts; ++i) EXPECT_FALSE(UiTextureKey::Kept(text(i))) << text(i);
}

}  // namespace
}  // namespace tavro::ui

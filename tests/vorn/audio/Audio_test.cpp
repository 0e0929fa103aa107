#include "vorn/audio/Audio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(AudioPlayerTest, AConstructedPlayerIsUninitialisedAndPlaysNothing) {
    Vorn::AudioPlayer player(Vorn::AudioSettings{32728, 160, 3273, 0});
    EXPECT_FALSE(player.IsInitialized());
    const std::vector<uint8_t> frames(640, 0x7F);
    player.Play(frames.data(), frames.size());
    EXPECT_EQ(player.Buffered(), 0);
    EXPECT_EQ(player.GetDesiredBuffered(), 0);
    player.Flush();
    EXPECT_EQ(player.Buffered(), 0);
}

}  // namespace

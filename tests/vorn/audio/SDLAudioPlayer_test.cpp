#include "vorn/audio/SDLAudioPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_test_support.h"
#include "tavro_test/temp_dir.h"
#include "vorn/frontend/AudioOutput.h"

namespace {

using audio_test::ScopedEnv;
using namespace std::chrono_literals;

constexpr int kPlayerRate = 32728;
constexpr int16_t kPlayerLevel = 16300;  // 100 per fade step over 163 frames

class SDLAudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sondrel::OutputVolume = 1.0f;
        Sondrel::OutputMuted = false;
    }
    void TearDown() override {
        Sondrel::OutputVolume = 1.0f;
        Sondrel::OutputMuted = false;
    }

    std::filesystem::path File(const std::string& name) const { return dir_.Path() / name; }

    // Opens a stereo run player writing its output to the file.
    std::unique_ptr<Vorn::SDLAudioPlayer> Open(const std::filesystem::path& file) {
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv output("SDL_DISKAUDIOFILE", file.c_str());
        auto player = std::make_unique<Vorn::SDLAudioPlayer>(Vorn::AudioSettings{kPlayerRate, 160, 3273, 0});
        EXPECT_TRUE(player->Init());
        return player;
    }

    static void Play(Vorn::AudioPlayer& player, const std::vector<int16_t>& samples) {
        player.Play(reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * 2);
    }

    tavro_test::TempDir dir_;
};

uintmax_t FileSize(const std::filesystem::path& file) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

// Index of the first frame with a non-zero sample, or the frame count.
size_t FirstSound(const std::vector<int16_t>& samples) {
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] != 0) return i / 2;
    }
    return samples.size() / 2;
}

TEST_F(SDLAudioPlayerTest, DiskOutputPrebuffersFadesInAndFadesOutOnceAtADryOut) {
    const auto file = File("out.raw");
    {
        auto player = Open(file);
        ASSERT_TRUE(player->IsInitialized());
        // Below the prebuffer: nothing plays though frames are queued.
        Play(*player, std::vector<int16_t>(3000 * 2, kPlayerLevel));
        // Until the device has written more than a prebuffer's worth (the file is written through a
        // buffer of its own, hence the margin).
        const auto written = std::chrono::steady_clock::now() + 3s;
        while (FileSize(file) < (3273 + 2048) * 4 && std::chrono::steady_clock::now() < written) {
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_EQ(player->Buffered(), 3000);
        Play(*player, std::vector<int16_t>(1000 * 2, kPlayerLevel));
        // 4,000 frames last 122 ms; then the ring runs dry.
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (player->OutputUnderruns() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        std::this_thread::sleep_for(60ms);
        EXPECT_EQ(player->OutputUnderruns(), 1u);
        EXPECT_EQ(player->Buffered(), 0);
    }
    const std::vector<int16_t> out = audio_test::ReadSamples(file);
    const size_t first = FirstSound(out);
    ASSERT_LT(first, out.size() / 2) << "no sound in the file";
    // The first played frame has fade factor 0, so silence before it is one frame longer.
    ASSERT_GE(first, 3273u);
    const size_t start = first - 1;
    ASSERT_GE(out.size() / 2, start + 4000 + 163);
    for (size_t k = 0; k < 4000; ++k) {
        const int16_t want = k < 163 ? static_cast<int16_t>(100 * k) : kPlayerLevel;
        ASSERT_EQ(out[(start + k) * 2], want) << k;
        ASSERT_EQ(out[(start + k) * 2 + 1], want) << k;
    }
    for (size_t p = 0; p < 163; ++p) {
        const int16_t want = static_cast<int16_t>(int32_t{kPlayerLevel} * static_cast<int32_t>(162 - p) / 163);
        ASSERT_EQ(out[(start + 4000 + p) * 2], want) << p;
    }
    for (size_t i = (start + 4000 + 163) * 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

// sox's peak level in dB of a raw stereo s16 file at the run's rate.
double PeakLevel(const std::filesystem::path& file) {
    int status = -1;
    const std::string stats = audio_test::Run("sox -t s16 -r 32728 -c 2 '" + file.string() + "' -n stats", &status);
    EXPECT_EQ(status, 0) << stats;
    const size_t at = stats.find("Pk lev dB");
    if (at == std::string::npos) {
        ADD_FAILURE() << stats;
        return 0;
    }
    std::istringstream line(stats.substr(at + 9));
    double level = 0;
    line >> level;
    return level;
}

TEST_F(SDLAudioPlayerTest, VolumeScalesTheOutputAndMuteSilencesIt) {
    std::vector<int16_t> tone;
    for (int f = 0; f < 4000; ++f) {
        const auto v = static_cast<int16_t>(std::lround(16000.0 * std::sin(2 * M_PI * 1000.0 * f / kPlayerRate)));
        tone.push_back(v);
        tone.push_back(v);
    }
    auto record = [&](const std::string& name, float volume, bool muted) {
        Sondrel::OutputVolume = volume;
        Sondrel::OutputMuted = muted;
        const auto file = File(name);
        {
            auto player = Open(file);
            Play(*player, tone);
            std::this_thread::sleep_for(200ms);
        }
        return file;
    };
    const auto full = record("full.raw", 1.0f, false);
    const auto half = record("half.raw", 0.5f, false);
    const auto muted = record("muted.raw", 1.0f, true);
    EXPECT_NEAR(PeakLevel(full) - PeakLevel(half), 6.02, 0.05);
    const std::vector<int16_t> silent = audio_test::ReadSamples(muted);
    ASSERT_FALSE(silent.empty());
    EXPECT_EQ(FirstSound(silent), silent.size() / 2);
}

TEST_F(SDLAudioPlayerTest, FlushClosedAndFailedPlayers) {
    const auto file = File("flush.raw");
    // Kept for the reopen below.
    ScopedEnv disk("SDL_AUDIODRIVER", "disk");
    ScopedEnv output("SDL_DISKAUDIOFILE", file.c_str());
    auto player = Open(file);
    // Short of the 3273 prebuffer frames the output takes none of them yet.
    Play(*player, std::vector<int16_t>(3000 * 2, kPlayerLevel));
    EXPECT_EQ(player->Buffered(), 3000);
    player->Flush();
    EXPECT_EQ(player->Buffered(), 0);
    EXPECT_EQ(player->OutputUnderruns(), 0u);

    // A running output: past the prebuffer, 7,000 frames (214 ms) start to play; once the output has
    // taken some of them, the flush drops the rest. Nothing is left to play out, so the output goes
    // back to waiting for its prebuffer instead of running dry.
    Play(*player, std::vector<int16_t>(7000 * 2, kPlayerLevel));
    const auto running = std::chrono::steady_clock::now() + 3s;
    while (player->Buffered() == 7000 && std::chrono::steady_clock::now() < running) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_LT(player->Buffered(), 7000) << "the output did not start";
    player->Flush();
    EXPECT_EQ(player->Buffered(), 0);
    // Longer than the 7,000 frames would have lasted.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(player->Buffered(), 0);
    EXPECT_EQ(player->OutputUnderruns(), 0u);

    // A channel change reopens with a fresh six-channel ring.
    EXPECT_TRUE(player->SetAudioChannels(Vorn::audioRaw51));
    Play(*player, std::vector<int16_t>(100 * 2, kPlayerLevel));
    EXPECT_EQ(player->Buffered(), 100);
    EXPECT_EQ(player->GetNumOutputChannels(), 6);
    player.reset();

    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    Vorn::SDLAudioPlayer failed(Vorn::AudioSettings{kPlayerRate, 160, 3273, 0});
    EXPECT_FALSE(failed.Init());
    Play(failed, std::vector<int16_t>(100 * 2, kPlayerLevel));
    EXPECT_EQ(failed.Buffered(), 0);
    EXPECT_EQ(failed.OutputUnderruns(), 0u);
    failed.Flush();
}

}  // namespace

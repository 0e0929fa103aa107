/*
 * Drives the player against a fake audio client whose state sits in a FakeEndpoint, so a test can
 * play the part of the device by changing the padding or setting a failure code. Each Play call is
 * one refresh: the player opens the stream if there is none, queues the samples, writes as many
 * frames as the buffer has room for and starts the stream once enough are waiting. Tests then
 * compare the frames handed over, the call counters and the log. The last test uses no fake and
 * sends a tone through SDL's disk driver into a file.
 */
#include "vorn/audio/WasapiAudioPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "audio_test_support.h"
#include "tavro_test/temp_dir.h"
#include "vorn_test_support.h"

namespace {

using audio_test::ScopedEnv;
using namespace std::chrono_literals;
using Vorn::AudioClient;

constexpr long kGone = Vorn::kHResultDeviceInvalidated;

// A scriptable endpoint: the test sets the padding (frames the device has not played) and failures.
struct FakeEndpoint {
    uint32_t bufferFrames = 6545;  // 200 ms at 32,728 Hz
    uint32_t padding = 0;
    int opens = 0, starts = 0, stops = 0, resets = 0, closes = 0;
    int openedChannels = 0;
    bool running = false;
    long failPadding = 0;  // thrown by GetCurrentPadding when set
    long failOpen = 0;
    std::vector<int16_t> written;  // every frame handed over, in order
    AudioClient::DefaultDeviceChanged callback;
    bool callbackCleared = false;
};

// Keeps its state in the endpoint rather than in itself, because the player owns the client and
// the test has to read the results and change the conditions from outside. The endpoint must
// outlive the client.
class FakeClient final : public AudioClient {
public:
    explicit FakeClient(FakeEndpoint* e) : e_(e) {}
    void SetDefaultDeviceChangedCallback(DefaultDeviceChanged callback) override {
        // Read before the move, which leaves the parameter in an unspecified state. An empty
        // function means the player has unregistered.
        e_->callbackCleared = !callback;
        e_->callback = std::move(callback);
    }
    uint32_t Open(int rate, int channels, int64_t duration) override {
        EXPECT_EQ(rate, 32728);
        // The duration is in units of 100 ns: 2,000,000 of them are 200 ms.
        EXPECT_EQ(duration, 2'000'000);
        // Throws before anything is counted, so opens holds successful openings only.
        if (e_->failOpen != 0) throw Vorn::HResultException(e_->failOpen);
        ++e_->opens;
        e_->openedChannels = channels;
        // A newly opened stream is stopped and empty, so the player has to fill it to the
        // threshold again.
        e_->running = false;
        e_->padding = 0;
        return e_->bufferFrames;
    }
    void Close() override { ++e_->closes; }
    uint32_t GetCurrentPadding() override {
        if (e_->failPadding != 0) throw Vorn::HResultException(e_->failPadding);
        return e_->padding;
    }
    int16_t* GetBuffer(uint32_t frames) override {
        // A request may not exceed the free room. With 1000 frames of buffer and 700 of padding,
        // 300 is the most the player may ask for.
        EXPECT_LE(frames, e_->bufferFrames - e_->padding);
        staging_.assign(static_cast<size_t>(frames) * e_->openedChannels, 0);
        return staging_.data();
    }
    void ReleaseBuffer(uint32_t frames) override {
        // The frames count as handed over only here, not in GetBuffer. The samples copied are
        // frames times channels, while the padding grows by frames.
        e_->written.insert(e_->written.end(), staging_.begin(),
                           staging_.begin() + static_cast<long>(frames) * e_->openedChannels);
        e_->padding += frames;
    }
    void Start() override {
        ++e_->starts;
        e_->running = true;
    }
    void Stop() override {
        ++e_->stops;
        e_->running = false;
    }
    void Reset() override {
        // Drops what the device has not played but leaves the written record alone, so a test that
        // wants only later frames clears that itself.
        ++e_->resets;
        e_->padding = 0;
    }

private:
    FakeEndpoint* e_;
    std::vector<int16_t> staging_;
};

// Builds an initialised player. Init creates the client but opens no stream, so it succeeds even
// when failOpen is set. The factory holds the endpoint by reference, and the player still calls
// its client while being destroyed, so declare the endpoint before the player.
std::unique_ptr<Vorn::WasapiAudioPlayer> MakePlayer(FakeEndpoint& endpoint, int desired = 3273, int channels = 0) {
    auto player = std::make_unique<Vorn::WasapiAudioPlayer>(
        Vorn::AudioSettings{32728, 160, desired, channels},
        [&endpoint] { return std::make_unique<FakeClient>(&endpoint); });
    EXPECT_TRUE(player->Init());
    return player;
}

// Stereo frames numbered from first: left = n, right = -n.
std::vector<int16_t> NumberedFrames(int first, int frames) {
    std::vector<int16_t> s;
    for (int i = 0; i < frames; ++i) {
        // Numbering makes a lost, repeated or reordered frame show up in a comparison, and the
        // opposite sign shows swapped channels.
        s.push_back(static_cast<int16_t>(first + i));
        s.push_back(static_cast<int16_t>(-(first + i)));
    }
    return s;
}

// An empty vector is a refresh without new sound, which still moves queued frames into the buffer.
void Play(Vorn::AudioPlayer& player, const std::vector<int16_t>& samples) {
    player.Play(reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * 2);
}

TEST(WasapiAudioPlayerTest, StreamStartsWhenPaddingPlusWrittenReachTheThreshold) {
    struct Case {
        int desired;
        uint32_t bufferFrames;
        std::vector<int> refreshes;  // frames per DoPlay
        std::vector<int> startsAfter;
    };
    // Refreshes of 1120 frames add up to 1120, 2240, 3360 and 4480. A threshold of 3360 is met
    // exactly by the third, while 3361 needs the fourth. With a 3000-frame buffer, 99999 could
    // never be reached, so a full buffer is enough.
    for (const Case& c : std::vector<Case>{{3273, 6545, {1120, 1120, 1120}, {0, 0, 1}},
                                           {3360, 6545, {1120, 1120, 1120}, {0, 0, 1}},
                                           {3361, 6545, {1120, 1120, 1120, 1120}, {0, 0, 0, 1}},
                                           {99999, 3000, {1120, 1120, 1120}, {0, 0, 1}},  // capped by the buffer
                                           {0, 6545, {1}, {1}}}) {
        SCOPED_TRACE(c.desired);
        FakeEndpoint endpoint;
        endpoint.bufferFrames = c.bufferFrames;
        auto player = MakePlayer(endpoint, c.desired);
        EXPECT_EQ(endpoint.opens, 0);  // no stream until the first use
        for (size_t i = 0; i < c.refreshes.size(); ++i) {
            Play(*player, NumberedFrames(0, c.refreshes[i]));
            EXPECT_EQ(endpoint.opens, 1);
            EXPECT_EQ(endpoint.starts, c.startsAfter[i]) << i;
        }
    }
}

TEST(WasapiAudioPlayerTest, FramesThatDoNotFitGoOutLaterInOrder) {
    FakeEndpoint endpoint;
    endpoint.bufferFrames = 1000;
    auto player = MakePlayer(endpoint, 500);
    Play(*player, NumberedFrames(0, 1500));
    EXPECT_EQ(endpoint.written, NumberedFrames(0, 1000));
    // Buffered adds the queue to the padding: 500 frames waiting plus 1000 in the device.
    EXPECT_EQ(player->Buffered(), 1500);
    endpoint.padding = 700;  // 300 played
    Play(*player, NumberedFrames(1500, 100));
    // The queue holds 500 + 100 = 600 frames and the buffer has room for 300, so 300 go out, 300
    // wait and the buffer is full again at 1000.
    EXPECT_EQ(endpoint.written, NumberedFrames(0, 1300));
    EXPECT_EQ(player->Buffered(), 300 + 1000);
    // Zero padding on a started stream would count as an underrun. With one frame left there is
    // room for 999, and the remaining 300 go out.
    endpoint.padding = 0 + 1;  // nearly drained, not empty
    Play(*player, {});
    EXPECT_EQ(endpoint.written, NumberedFrames(0, 1600));
    EXPECT_EQ(player->OutputUnderruns(), 0u);
}

TEST(WasapiAudioPlayerTest, ADrainedBufferIsOneUnderrunWithARamp) {
    vorn_test::LogCapture log;
    FakeEndpoint endpoint;
    auto player = MakePlayer(endpoint, 1000);
    // 1280 is 128 * 10, so each of the 128 ramp steps is exactly 10 and the integer division below
    // loses nothing: frame 0 is 10, frame 127 is 1280.
    const std::vector<int16_t> level(2000 * 2, 1280);
    Play(*player, level);
    ASSERT_EQ(endpoint.starts, 1);
    endpoint.padding = 0;  // played out before the next refresh
    endpoint.written.clear();
    Play(*player, std::vector<int16_t>(500 * 2, 1280));
    EXPECT_EQ(player->OutputUnderruns(), 1u);
    // The drained stream is stopped and reset, so it has to reach the threshold again before it
    // restarts.
    EXPECT_EQ(endpoint.stops, 1);
    EXPECT_EQ(endpoint.resets, 1);
    EXPECT_EQ(log.Count("warning WASAPI output underrun; re-priming the render buffer"), 1u);
    ASSERT_EQ(endpoint.written.size(), 500u * 2);
    for (int k = 0; k < 128; ++k) {
        EXPECT_EQ(endpoint.written[k * 2], 1280 * (k + 1) / 128) << k;
        EXPECT_EQ(endpoint.written[k * 2 + 1], 1280 * (k + 1) / 128) << k;
    }
    EXPECT_EQ(endpoint.written[128 * 2], 1280);
    EXPECT_EQ(endpoint.starts, 1);  // 500 frames are below the threshold of 1,000
    Play(*player, std::vector<int16_t>(500 * 2, 1280));
    EXPECT_EQ(endpoint.starts, 2);

    // A short refresh ramps over its own length.
    endpoint.padding = 0;
    endpoint.written.clear();
    Play(*player, std::vector<int16_t>(4 * 2, 1000));
    EXPECT_EQ(player->OutputUnderruns(), 2u);
    // Four frames give four steps of 1000 / 4 = 250, the last at full level.
    EXPECT_EQ(endpoint.written, (std::vector<int16_t>{250, 250, 500, 500, 750, 750, 1000, 1000}));
    EXPECT_EQ(log.Count("warning WASAPI output underrun"), 2u);
}

TEST(WasapiAudioPlayerTest, DefaultDeviceChangeGivesANewStreamNotStarted) {
    FakeEndpoint endpoint;
    auto player = MakePlayer(endpoint, 1000);
    Play(*player, NumberedFrames(0, 1200));
    ASSERT_EQ(endpoint.starts, 1);
    ASSERT_TRUE(endpoint.callback);
    // Other flows and roles are ignored.
    std::thread([&] { endpoint.callback(AudioClient::Flow::Capture, AudioClient::Role::Console); }).join();
    std::thread([&] { endpoint.callback(AudioClient::Flow::Render, AudioClient::Role::Multimedia); }).join();
    Play(*player, NumberedFrames(1200, 10));
    EXPECT_EQ(endpoint.opens, 1);
    std::thread([&] { endpoint.callback(AudioClient::Flow::Render, AudioClient::Role::Console); }).join();
    endpoint.written.clear();
    Play(*player, NumberedFrames(1210, 500));
    // The change takes effect in the next Play, not in the callback. The new stream starts empty,
    // so 500 frames stay below the threshold of 1000 and the following 500 reach it.
    EXPECT_EQ(endpoint.opens, 2);
    EXPECT_EQ(endpoint.starts, 1);  // waits for the threshold again
    EXPECT_EQ(endpoint.written, NumberedFrames(1210, 500));
    Play(*player, NumberedFrames(1710, 500));
    EXPECT_EQ(endpoint.starts, 2);

    player.reset();
    EXPECT_TRUE(endpoint.callbackCleared);  // nothing can reach the destroyed player
}

TEST(WasapiAudioPlayerTest, BufferedIsCappedAtTheLargestInt) {
    FakeEndpoint endpoint;
    auto player = MakePlayer(endpoint);
    Play(*player, NumberedFrames(0, 10));
    // 4,294,967,295 frames do not fit an int and would turn negative if merely converted.
    endpoint.padding = UINT32_MAX;
    EXPECT_EQ(player->Buffered(), INT_MAX);
    endpoint.padding = 10;
    EXPECT_EQ(player->Buffered(), 10);
}

TEST(WasapiAudioPlayerTest, PendingIsCompactedAtSixteenThousandSamplesAndHalfItsSize) {
    {
        // Past half but below 16,384 consumed samples: the queue is left as it is.
        FakeEndpoint endpoint;
        endpoint.bufferFrames = 3000;
        auto player = MakePlayer(endpoint, 1);
        Play(*player, NumberedFrames(0, 4000));
        // 3000 of 4000 frames went out: 6000 samples is past half of 8000 but short of 16,384, so
        // the consumed part stays in front of the offset.
        EXPECT_EQ(player->PendingSamplesForTest(), 8000u);
        EXPECT_EQ(player->PendingOffsetForTest(), 6000u);
    }
    FakeEndpoint endpoint;
    endpoint.bufferFrames = 1000;
    auto player = MakePlayer(endpoint, 1);
    Play(*player, NumberedFrames(0, 20000));
    EXPECT_EQ(player->PendingSamplesForTest(), 40000u);
    EXPECT_EQ(player->PendingOffsetForTest(), 2000u);
    // With one frame of padding left, 999 frames go out per call: the offset passes 16,384 samples
    // at the ninth call but reaches half of the 40,000 only at the eleventh.
    for (int call = 2; call <= 10; ++call) {
        endpoint.padding = 1;
        Play(*player, {});
        EXPECT_EQ(player->PendingSamplesForTest(), 40000u) << call;
        // After the tenth call the offset is 2000 + 1998 * 9 = 19,982, still 18 samples short of
        // half.
        EXPECT_EQ(player->PendingOffsetForTest(), 2000u + 1998u * static_cast<size_t>(call - 1)) << call;
    }
    endpoint.padding = 1;
    Play(*player, {});
    EXPECT_EQ(player->PendingOffsetForTest(), 0u);
    // The eleventh call brings the offset to 21,980 and the consumed part is erased, leaving
    // 18,020 samples, or 9010 frames.
    EXPECT_EQ(player->PendingSamplesForTest(), 40000u - 21980u);
    EXPECT_EQ(player->Buffered(), 9010 + 1000);  // pending frames plus padding (the 999 just written)
    // Everything still goes out in order.
    endpoint.written.clear();
    endpoint.padding = 1;
    // Nine calls send 9 * 999 = 8991 frames and the tenth sends the last 19. The queue then ends
    // empty although so few samples are below the compaction size: a fully drained queue is
    // cleared whatever its length.
    for (int i = 0; i < 10; ++i) {
        endpoint.padding = 1;
        Play(*player, {});
    }
    EXPECT_EQ(endpoint.written, NumberedFrames(10990, 9010));
    EXPECT_EQ(player->PendingSamplesForTest(), 0u);
}

TEST(WasapiAudioPlayerTest, FailuresAreLoggedOnceWithTheirCodeAndTheQueueStaysBounded) {
    vorn_test::LogCapture log;
    FakeEndpoint endpoint;
    auto player = MakePlayer(endpoint);
    endpoint.failPadding = kGone;
    // 50 refreshes of 1120 frames are 56,000, more than the 32,728 kept, so the bound is really
    // reached. Play and Buffered each fail every time, yet each logs its first failure only.
    for (int i = 0; i < 50; ++i) {
        Play(*player, NumberedFrames(0, 1120));
        EXPECT_EQ(player->Buffered(), 0);
    }
    EXPECT_EQ(log.Count("error WasapiAudioPlayer::DoPlay failed: HRESULT failure: 0x88890004"), 1u) << log.Text();
    EXPECT_EQ(log.Count("error WasapiAudioPlayer::Buffered failed: HRESULT failure: 0x88890004"), 1u) << log.Text();
    // One second of frames is kept, the oldest dropped.
    EXPECT_LE(player->PendingSamplesForTest() - player->PendingOffsetForTest(), 32728u * 2);
    // The lower bound allows for dropping up to one whole refresh too many, and shows that the
    // queue was trimmed rather than emptied.
    EXPECT_GE(player->PendingSamplesForTest() - player->PendingOffsetForTest(), 32728u * 2 - 1120u * 2);

    // Recovery reports how often the failure repeated.
    endpoint.failPadding = 0;
    Play(*player, NumberedFrames(0, 10));
    // 50 failures less the one already logged.
    EXPECT_EQ(log.Count("error WasapiAudioPlayer::DoPlay failed 49 more times: HRESULT failure: 0x88890004"), 1u)
        << log.Text();

    // The message form: eight upper-case hexadecimal digits of the code as unsigned.
    for (const auto& [code, text] : std::vector<std::pair<long, std::string>>{
             {static_cast<int32_t>(0x80070005u), "HRESULT failure: 0x80070005"},
             {static_cast<int32_t>(0x8889000Au), "HRESULT failure: 0x8889000A"},
             {-1, "HRESULT failure: 0xFFFFFFFF"},
             {0x10, "HRESULT failure: 0x00000010"}}) {
        // Where long has 64 bits, the negative codes are sign-extended, so the text must be made
        // from the low 32 bits: -1 gives eight F digits, not sixteen.
        EXPECT_EQ(Vorn::HResultException(code).what(), text);
    }
    EXPECT_NO_THROW(Vorn::ThrowIfFailed(0));
    // Success is decided by the sign, not by zero: 1 is a success code too.
    EXPECT_NO_THROW(Vorn::ThrowIfFailed(1));
    EXPECT_THROW(Vorn::ThrowIfFailed(kGone), Vorn::HResultException);
}

TEST(WasapiAudioPlayerTest, SetupFailureDropsFramesAndFlushWithoutStreamEmptiesTheQueue) {
    vorn_test::LogCapture log;
    FakeEndpoint endpoint;
    endpoint.failOpen = Vorn::kHResultFail;
    auto player = MakePlayer(endpoint);
    Play(*player, NumberedFrames(0, 100));
    Play(*player, NumberedFrames(0, 100));
    // Without a stream the frames are discarded, unlike a padding failure, which leaves them
    // queued.
    EXPECT_EQ(player->PendingSamplesForTest(), 0u);
    EXPECT_EQ(log.Count("error WasapiAudioPlayer::SetupStream failed: HRESULT failure: 0x80004005"), 1u);
    player->Flush();
    // Flush has no stream to reset here.
    EXPECT_EQ(endpoint.resets, 0);

    endpoint.failOpen = 0;
    Play(*player, NumberedFrames(0, 100));
    EXPECT_EQ(endpoint.opens, 1);
    player->Flush();
    EXPECT_EQ(endpoint.resets, 1);
    EXPECT_EQ(player->PendingSamplesForTest(), 0u);

    // A channel change closes the stream and reopens on next use with six channels.
    EXPECT_TRUE(player->SetAudioChannels(Vorn::audioMatrix51));
    EXPECT_EQ(endpoint.closes, 1);
    Play(*player, NumberedFrames(0, 100));
    EXPECT_EQ(endpoint.opens, 2);
    EXPECT_EQ(endpoint.openedChannels, 6);

    // A factory that cannot start fails DoInit.
    Vorn::WasapiAudioPlayer broken(Vorn::AudioSettings{32728, 160, 3273, 0},
                                   []() -> std::unique_ptr<AudioClient> { throw Vorn::HResultException(kGone); });
    // The exception from the factory stays inside Init, which reports it as false.
    EXPECT_FALSE(broken.Init());
    EXPECT_EQ(log.Count("error WasapiAudioPlayer::DoInit failed: HRESULT failure: 0x88890004"), 1u);
}

TEST(WasapiAudioPlayerTest, ToneThroughTheSdlEndpointReachesTheDiskFile) {
    tavro_test::TempDir dir;
    const auto file = dir.Path() / "wasapi.raw";
    std::vector<int16_t> tone;
    for (int f = 0; f < 3300; ++f) {
        const auto v = static_cast<int16_t>(std::lround(12000.0 * std::sin(2 * M_PI * 440.0 * f / 32728)));
        tone.push_back(v);
        tone.push_back(v);
    }
    {
        // Both variables are set before the player is built, and outlive it because locals are
        // destroyed in reverse order.
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv output("SDL_DISKAUDIOFILE", file.c_str());
        Vorn::WasapiAudioPlayer player(Vorn::AudioSettings{32728, 160, 3273, 0});
        ASSERT_TRUE(player.Init());
        // Short of the start threshold the stream has not started: every frame played is still buffered.
        // The rest starts it.
        const auto split = tone.begin() + 3000 * 2;
        // 3000 frames are below the threshold of 3273; the other 300 bring the total to 3300.
        Play(player, std::vector<int16_t>(tone.begin(), split));
        EXPECT_EQ(player.Buffered(), 3000);
        Play(player, std::vector<int16_t>(split, tone.end()));
        // The deadline turns a stream that never drains into a failed check instead of a hang.
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (player.Buffered() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(player.Buffered(), 0);
    }
    // Read after the block, when the player has been destroyed.
    const std::vector<int16_t> out = audio_test::ReadSamples(file);
    size_t first = 0;
    while (first < out.size() && out[first] == 0) ++first;
    // Steps back to the left sample, so the comparison begins on a frame boundary.
    first -= first % 2;
    // The tone's first sample is 0; the sound starts at its second frame.
    ASSERT_GE(first, 2u);
    const size_t start = first - 2;
    ASSERT_GE(out.size(), start + tone.size());
    EXPECT_EQ(std::vector<int16_t>(out.begin() + static_cast<long>(start),
                                   out.begin() + static_cast<long>(start + tone.size())),
              tone);
}

}  // namespace

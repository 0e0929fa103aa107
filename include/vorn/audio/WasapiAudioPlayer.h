#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vorn/audio/AudioClient.h"
#include "vorn/audio/AudioPlayer.h"
#include "vorn/audio/HResultException.h"

namespace Vorn {

// Plays through a shared-mode endpoint with no thread of its own: each DoPlay appends to a pending
// queue and copies what fits into the endpoint buffer. The stream starts once enough audio is
// queued; a drained buffer is an underrun that re-primes the stream with a short ramp.
class WasapiAudioPlayer final : public AudioPlayer {
public:
    using ClientFactory = std::function<std::unique_ptr<AudioClient>()>;

    // The factory plays the part of the device enumerator; the default one builds the SDL endpoint.
    explicit WasapiAudioPlayer(AudioSettings settings, ClientFactory factory = {});
    ~WasapiAudioPlayer() override;

    int Buffered() override;
    uint64_t OutputUnderruns() const override;

    // The default render device changed (endpoint thread): the next call opens a new stream.
    void OnDefaultDeviceChanged(AudioClient::Flow flow, AudioClient::Role role);

    static constexpr int64_t kBufferDuration100ns = 2'000'000;  // 200 ms
    static constexpr uint32_t kRampFrames = 128;
    static constexpr size_t kCompactSamples = 16384;

    // For tests: queued samples and how many of them are consumed.
    size_t PendingSamplesForTest();
    size_t PendingOffsetForTest();

protected:
    bool DoInit() override;
    void DoClose() override;
    void DoPlay(const uint8_t* data, size_t bytes) override;
    void DoFlush() override;

private:
    bool SetupStream();
    size_t PendingFrameCount() const;
    void ConsumePendingFrames(size_t frames);
    void DropOldestBeyondLimit();
    enum Operation { OpDoInit, OpSetupStream, OpDoPlay, OpBuffered, OpDoFlush, OpDoClose, OpCount };
    void LogFailure(Operation operation, const std::exception& e);
    void ClearFailure(Operation operation);

    ClientFactory mFactory;
    std::unique_ptr<AudioClient> mClient;  // the enumerator's part: exists from DoInit on
    bool mClientOpen = false;              // a stream is open on the client
    uint32_t mBufferFrames = 0;
    bool mStreamReady = false;
    bool mStarted = false;
    int mChannels = 2;
    std::vector<int16_t> mPending;
    size_t mPendingOffset = 0;
    std::mutex mMutex;
    std::atomic<uint64_t> mUnderruns{0};
    // A failure repeated on every call is logged once per operation; the repeats are counted.
    struct FailureLog {
        std::string message;
        uint64_t repeats = 0;
    };
    FailureLog mFailures[OpCount];
};

}  // namespace Vorn

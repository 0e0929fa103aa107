/*
 * Feeds 16-bit PCM to an AudioClient through a queue, mPending, from which DoPlay copies as many
 * frames as the endpoint has room for. DoInit has to make the client first; DoPlay and Buffered
 * then open the stream whenever mStreamReady is false, so they also reopen it after a device
 * change. mMutex guards the queue and the stream flags against the device notification. Exceptions
 * from the client are caught and logged per operation.
 */
#include "vorn/audio/WasapiAudioPlayer.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <spdlog/spdlog.h>

namespace Vorn {
namespace {

// Indexed by Operation, so the order must follow that enum.
const char* const kOperationNames[] = {"DoInit", "SetupStream", "DoPlay", "Buffered", "DoFlush", "DoClose"};

}  // namespace

WasapiAudioPlayer::WasapiAudioPlayer(AudioSettings settings, ClientFactory factory)
    : AudioPlayer(settings), mFactory(factory ? std::move(factory) : ClientFactory(&CreateSdlAudioClient)) {}

WasapiAudioPlayer::~WasapiAudioPlayer() {
    if (mClient) {
        // No notification may reach the player once it is gone.
        try {
            mClient->SetDefaultDeviceChangedCallback({});
        } catch (const std::exception& e) {
            SPDLOG_ERROR("WasapiAudioPlayer: unregistering the device notification failed: {}", e.what());
        }
    }
    mClient.reset();
}

uint64_t WasapiAudioPlayer::OutputUnderruns() const { return mUnderruns.load(); }

void WasapiAudioPlayer::OnDefaultDeviceChanged(AudioClient::Flow flow, AudioClient::Role role) {
    if (flow != AudioClient::Flow::Render || role != AudioClient::Role::Console) return;
    std::lock_guard lock(mMutex);
    // Only a flag changes here: the next DoPlay or Buffered reopens the stream, and frames waiting
    // in mPending survive.
    mStreamReady = false;
}

bool WasapiAudioPlayer::DoInit() {
    if (mClient) return true;
    try {
        std::unique_ptr<AudioClient> client = mFactory();
        if (!client) throw HResultException(kHResultFail);
        // Registration precedes publishing the client: a throw here destroys the local one and
        // leaves mClient null, so a later DoInit starts afresh.
        client->SetDefaultDeviceChangedCallback(
            [this](AudioClient::Flow flow, AudioClient::Role role) { OnDefaultDeviceChanged(flow, role); });
        std::lock_guard lock(mMutex);
        mClient = std::move(client);
    } catch (const std::exception& e) {
        LogFailure(OpDoInit, e);
        return false;
    }
    ClearFailure(OpDoInit);
    return true;
}

// Both callers hold mMutex. Failure leaves mStreamReady false, so the next DoPlay or Buffered
// tries again.
bool WasapiAudioPlayer::SetupStream() {
    try {
        if (!mClient) throw HResultException(kHResultNotInitialized);
        mChannels = GetNumOutputChannels();
        // Cleared ahead of Open, so that after a throw DoFlush and DoClose make no calls on an
        // endpoint that isn't open.
        mClientOpen = false;
        mBufferFrames = mClient->Open(GetSampleRate(), mChannels, kBufferDuration100ns);
        mClientOpen = true;
    } catch (const std::exception& e) {
        LogFailure(OpSetupStream, e);
        mStreamReady = false;
        return false;
    }
    ClearFailure(OpSetupStream);
    mStreamReady = true;
    mStarted = false;
    return true;
}

size_t WasapiAudioPlayer::PendingFrameCount() const {
    if (mChannels <= 0 || mPending.size() <= mPendingOffset) return 0;
    return (mPending.size() - mPendingOffset) / static_cast<size_t>(mChannels);
}

void WasapiAudioPlayer::ConsumePendingFrames(size_t frames) {
    mPendingOffset += frames * static_cast<size_t>(mChannels);
    if (mPendingOffset >= mPending.size()) {
        mPending.clear();
        mPendingOffset = 0;
    } else if (mPendingOffset >= kCompactSamples && mPendingOffset >= mPending.size() / 2) {
        // The front is erased only once at least half is consumed: of 100000 samples with 60000
        // consumed, 40000 move, so the copying never exceeds what was played out of the queue.
        mPending.erase(mPending.begin(), mPending.begin() + static_cast<std::ptrdiff_t>(mPendingOffset));
        mPendingOffset = 0;
    }
}

void WasapiAudioPlayer::DropOldestBeyondLimit() {
    // An endpoint that keeps failing must not let the queue grow without end: one second is kept.
    const size_t limit = static_cast<size_t>(std::max(GetSampleRate(), 1)) * static_cast<size_t>(std::max(mChannels, 1));
    const size_t queued = mPending.size() - std::min(mPendingOffset, mPending.size());
    if (queued <= limit) return;
    // Whole frames only, or the channels would swap places. Stereo at 48000 Hz has a limit of
    // 96000 samples: with 97920 queued, 1920 go, which is 960 frames.
    const size_t drop = (queued - limit) / static_cast<size_t>(std::max(mChannels, 1)) * static_cast<size_t>(std::max(mChannels, 1));
    mPending.erase(mPending.begin(), mPending.begin() + static_cast<std::ptrdiff_t>(mPendingOffset + drop));
    mPendingOffset = 0;
}

void WasapiAudioPlayer::DoPlay(const uint8_t* data, size_t bytes) {
    std::lock_guard lock(mMutex);
    // When the stream can't be opened, this block is dropped, not queued.
    if (!mStreamReady && !SetupStream()) return;
    const size_t frames = bytes / (2 * static_cast<size_t>(mChannels));
    const size_t samples = frames * static_cast<size_t>(mChannels);
    const size_t oldSize = mPending.size();
    mPending.resize(oldSize + samples);
    if (samples > 0) std::memcpy(mPending.data() + oldSize, data, samples * 2);
    try {
        const uint32_t padding = mClient->GetCurrentPadding();
        bool underrun = false;
        // An empty endpoint after Start means it ran dry. Stop has to precede Reset, which
        // SdlAudioClient refuses while running; clearing mStarted makes playback wait for the
        // start threshold again.
        if (padding == 0 && mStarted) {
            mClient->Stop();
            mClient->Reset();
            mStarted = false;
            underrun = true;
            mUnderruns.fetch_add(1);
            SPDLOG_WARN("WASAPI output underrun; re-priming the render buffer");
        }
        const size_t room = mBufferFrames > padding ? mBufferFrames - padding : 0;
        const uint32_t n = static_cast<uint32_t>(std::min(PendingFrameCount(), room));
        // The endpoint is full or no whole frame is queued; samples wait in mPending for a later
        // call.
        if (n == 0) {
            ClearFailure(OpDoPlay);
            return;
        }
        int16_t* out = mClient->GetBuffer(n);
        const size_t channels = static_cast<size_t>(mChannels);
        std::memcpy(out, mPending.data() + mPendingOffset, static_cast<size_t>(n) * channels * 2);
        if (underrun) {
            // A linear fade-in softens the jump out of the gap: over 4 frames a steady 1000
            // becomes 250, 500, 750, 1000.
            const int32_t r = static_cast<int32_t>(std::min<uint32_t>(n, kRampFrames));
            for (int32_t k = 0; k < r; ++k) {
                for (size_t c = 0; c < channels; ++c) {
                    int16_t& s = out[static_cast<size_t>(k) * channels + c];
                    s = static_cast<int16_t>(int32_t{s} * (k + 1) / r);
                }
            }
        }
        mClient->ReleaseBuffer(n);
        // Frames leave the queue only after the release, so an earlier exception keeps them for
        // the next try.
        ConsumePendingFrames(n);
        if (!mStarted) {
            // Playback starts once the endpoint holds the desired frames. The cap matters: a
            // target of 20000 could never be reached in a 9600-frame buffer.
            const uint32_t threshold =
                std::min(static_cast<uint32_t>(std::max(GetDesiredBuffered(), 1)), mBufferFrames);
            if (static_cast<uint64_t>(n) + padding >= threshold) {
                mStarted = true;
                mClient->Start();
            }
        }
        ClearFailure(OpDoPlay);
    } catch (const std::exception& e) {
        LogFailure(OpDoPlay, e);
        DropOldestBeyondLimit();
    }
}

int WasapiAudioPlayer::Buffered() {
    std::lock_guard lock(mMutex);
    if (!mStreamReady && !SetupStream()) return 0;
    try {
        const uint64_t padding = mClient->GetCurrentPadding();
        ClearFailure(OpBuffered);
        // Frames still queued here and frames in the endpoint both count as unplayed.
        return static_cast<int>(std::min<uint64_t>(PendingFrameCount() + padding, INT_MAX));
    } catch (const std::exception& e) {
        LogFailure(OpBuffered, e);
        return 0;
    }
}

void WasapiAudioPlayer::DoFlush() {
    std::lock_guard lock(mMutex);
    mPending.clear();
    mPendingOffset = 0;
    if (!mClient || !mClientOpen) {
        mStarted = false;
        return;
    }
    try {
        if (mStarted) mClient->Stop();
        mClient->Reset();
        // Reached only when both calls succeed; after a throw the flag keeps its value and the
        // next flush tries again.
        mStarted = false;
        ClearFailure(OpDoFlush);
    } catch (const std::exception& e) {
        LogFailure(OpDoFlush, e);
    }
}

void WasapiAudioPlayer::DoClose() {
    std::lock_guard lock(mMutex);
    if (mClient && mClientOpen) {
        try {
            mClient->Stop();
            ClearFailure(OpDoClose);
        } catch (const std::exception& e) {
            LogFailure(OpDoClose, e);
        }
        // A Stop that throws must not keep the endpoint open, hence a separate try. The client
        // object is kept, so DoPlay can reopen it without DoInit.
        try {
            mClient->Close();
        } catch (const std::exception& e) {
            LogFailure(OpDoClose, e);
        }
    }
    mClientOpen = false;
    mStreamReady = false;
    mStarted = false;
    mPending.clear();
    mPendingOffset = 0;
}

size_t WasapiAudioPlayer::PendingSamplesForTest() {
    std::lock_guard lock(mMutex);
    // Includes consumed samples that are not yet erased from the front.
    return mPending.size();
}

size_t WasapiAudioPlayer::PendingOffsetForTest() {
    std::lock_guard lock(mMutex);
    return mPendingOffset;
}

void WasapiAudioPlayer::LogFailure(Operation operation, const std::exception& e) {
    FailureLog& log = mFailures[operation];
    // A repeated message is counted, not printed: three equal failures in a row give one line,
    // then a count of 2 when the message changes or the operation succeeds.
    if (log.message == e.what()) {
        ++log.repeats;
        return;
    }
    if (log.repeats > 0) {
        SPDLOG_ERROR("WasapiAudioPlayer::{} failed {} more times: {}", kOperationNames[operation], log.repeats,
                     log.message);
    }
    SPDLOG_ERROR("WasapiAudioPlayer::{} failed: {}", kOperationNames[operation], e.what());
    log.message = e.what();
    log.repeats = 0;
}

void WasapiAudioPlayer::ClearFailure(Operation operation) {
    FailureLog& log = mFailures[operation];
    if (log.repeats > 0) {
        SPDLOG_ERROR("WasapiAudioPlayer::{} failed {} more times: {}", kOperationNames[operation], log.repeats,
                     log.message);
    }
    // Forgetting the message lets the same failure print again after a success.
    log = FailureLog{};
}

}  // namespace Vorn

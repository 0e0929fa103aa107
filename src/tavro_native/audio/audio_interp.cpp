#include "tavro_native/audio/audio_interp.h"

#include <algorithm>

#include "tavro_native/audio/saturating_cast.h"

namespace AudioCore::AudioInterp {
namespace {

constexpr std::uint64_t kOne = std::uint64_t{1} << 24;

// V[k]: the history at -2 and -1, the queue's pair at cursor + k from 0 on.
const StereoSample16& At(const State& state, const DecodedSampleQueue& queue, std::int64_t k) {
    if (k == -2) {
        return state.xn2;
    }
    if (k == -1) {
        return state.xn1;
    }
    return queue.Peek(static_cast<std::uint64_t>(k));
}

template <typename Sample>
void Step(State& state, DecodedSampleQueue& queue, float rate, StereoFrame16& frame, std::uint64_t& output_position,
          Sample sample) {
    const std::uint64_t available = queue.Unread();
    if (available == 0) {
        return;
    }
    const std::uint64_t step = SaturatingCast<std::uint64_t>(rate * 16777216.0f);
    std::uint64_t fp = state.fractional_position;
    std::uint64_t r = 0;
    // Outputs whose two pairs both lie in the queue read it directly, without At's history cases.
    const StereoSample16* unread = queue.samples.data() + queue.cursor;
    while (output_position < kSamplesPerFrame && (fp >> 24) >= 2 && (fp >> 24) < available) {
        const std::uint64_t e = fp >> 24;
        frame[output_position] = sample(unread[e - 2], unread[e - 1], fp & (kOne - 1));
        ++output_position;
        fp += step;
        r = e;
    }
    while (output_position < kSamplesPerFrame) {
        const std::uint64_t e = fp >> 24;
        if (e >= available) {
            r = available;
            break;
        }
        const auto at = static_cast<std::int64_t>(e);
        frame[output_position] = sample(At(state, queue, at - 2), At(state, queue, at - 1), fp & (kOne - 1));
        ++output_position;
        fp += step;
        r = e;
    }
    if (r >= 1) {
        const auto last = static_cast<std::int64_t>(r);
        const StereoSample16 xn1 = At(state, queue, last - 1);
        const StereoSample16 xn2 = At(state, queue, last - 2);
        state.xn1 = xn1;
        state.xn2 = xn2;
    }
    state.fractional_position = fp - (r << 24);
    queue.Consume(r);
}

}  // namespace

void Linear(State& state, DecodedSampleQueue& queue, float rate, StereoFrame16& frame,
            std::uint64_t& output_position) {
    Step(state, queue, rate, frame, output_position,
         [](const StereoSample16& x0, const StereoSample16& x1, std::uint64_t fraction) {
             StereoSample16 out;
             for (std::size_t c = 0; c < 2; ++c) {
                 const std::int64_t d = std::clamp<std::int32_t>(x1[c] - x0[c], -32768, 32767);
                 // floor(f * d / 2^24): the arithmetic shift rounds toward minus infinity.
                 const std::int64_t scaled = (static_cast<std::int64_t>(fraction) * d) >> 24;
                 out[c] = static_cast<std::int16_t>(x0[c] + scaled);
             }
             return out;
         });
}

void None(State& state, DecodedSampleQueue& queue, float rate, StereoFrame16& frame, std::uint64_t& output_position) {
    Step(state, queue, rate, frame, output_position,
         [](const StereoSample16& x0, const StereoSample16&, std::uint64_t) { return x0; });
}

}  // namespace AudioCore::AudioInterp

/*
 * Drives one voice through a frame and adds its 160 stereo samples, scaled by gains, to the three
 * four-channel mixes. A frame starts with TakeConfiguration, goes on with GenerateAndReport and
 * the voice's filters, and ends with mixing; Tick does all but the mixing for a single voice,
 * while a caller with many voices can run the steps in batches. The steps share the voice's state
 * and current frame. The mixing routines differ in speed, not in result: each truncates every
 * product to an integer and adds it with 32-bit wraparound.
 */
#include "tavro_native/audio/source.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "tavro_native/audio/cpu_features.h"
#include "tavro_native/audio/saturating_cast.h"

namespace AudioCore::HLE {

namespace {

// Gains up to 65535 in magnitude keep every product of a 16-bit sample below 2^31, where the plain
// conversion is defined and truncates exactly as the saturating one does.
bool Bounded(const std::array<float, 4>& gains) {
    // The largest case is 32768 x 65535 = 2147450880, just under 2^31 = 2147483648. A NaN gain
    // fails the comparison and so counts as unbounded, which sends it to the saturating
    // conversion.
    return std::all_of(gains.begin(), gains.end(), [](float gain) { return std::fabs(gain) <= 65535.0f; });
}

#if defined(__SSE2__)
// A batch's gains, each mix's four in both halves of a 256-bit vector.
using WideGains = std::array<std::array<float, 8>, 3>;

// The SSE2 batch's sums four samples at a time: each sample's product per channel, conversion and
// wrapping addition are the same instructions, eight lanes wide.
TAVRO_AVX2 void MixBatchAvx2(std::array<IntermediateMix, 3>& mixes, const StereoSample16* const* frames,
                             const WideGains* gains, std::size_t count) {
    // Four converted pairs L0 R0 .. L3 R3 as samples 0-1 and 2-3, each sample as left, right, left, right.
    const __m256i first = _mm256_setr_epi32(0, 1, 0, 1, 2, 3, 2, 3);
    const __m256i second = _mm256_setr_epi32(4, 5, 4, 5, 6, 7, 6, 7);
    // A step of four covers the frame exactly, since 160 is a multiple of four.
    for (std::size_t i = 0; i < kSamplesPerFrame; i += 4) {
        // The digit names the mix, a holds samples i and i + 1, and b holds samples i + 2 and i +
        // 3.
        __m256i m0a = _mm256_setzero_si256(), m0b = m0a, m1a = m0a, m1b = m0a, m2a = m0a, m2b = m0a;
        for (std::size_t v = 0; v < count; ++v) {
            const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames[v] + i));
            // The 16-bit values are sign-extended to 32 bits before the conversion to float, which
            // is exact for them.
            const __m256 values = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(pairs));
            const __m256 a = _mm256_permutevar8x32_ps(values, first);
            const __m256 b = _mm256_permutevar8x32_ps(values, second);
            const WideGains& g = gains[v];
            // These are aligned loads. Each row is eight floats, or 32 bytes, so all rows are
            // aligned as long as the caller's array starts on a 32-byte boundary.
            const __m256 g0 = _mm256_load_ps(g[0].data()), g1 = _mm256_load_ps(g[1].data()),
                         g2 = _mm256_load_ps(g[2].data());
            // The conversion truncates toward zero like a plain cast. It is valid only for
            // products that fit 32 bits, so the caller must pass voices whose gains are bounded.
            m0a = _mm256_add_epi32(m0a, _mm256_cvttps_epi32(_mm256_mul_ps(a, g0)));
            m0b = _mm256_add_epi32(m0b, _mm256_cvttps_epi32(_mm256_mul_ps(b, g0)));
            m1a = _mm256_add_epi32(m1a, _mm256_cvttps_epi32(_mm256_mul_ps(a, g1)));
            m1b = _mm256_add_epi32(m1b, _mm256_cvttps_epi32(_mm256_mul_ps(b, g1)));
            m2a = _mm256_add_epi32(m2a, _mm256_cvttps_epi32(_mm256_mul_ps(a, g2)));
            m2b = _mm256_add_epi32(m2b, _mm256_cvttps_epi32(_mm256_mul_ps(b, g2)));
        }
        const __m256i sums[3][2] = {{m0a, m0b}, {m1a, m1b}, {m2a, m2b}};
        for (std::size_t m = 0; m < 3; ++m) {
            for (std::size_t h = 0; h < 2; ++h) {
                // One 256-bit store covers two samples of four channels. Adding to what is already
                // there keeps the contributions of earlier batches.
                auto* at = reinterpret_cast<__m256i*>(mixes[m][i + 2 * h].data());
                _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), sums[m][h]));
            }
        }
    }
}
#endif

}  // namespace

Source::SourceState Source::SourceState::Trimmed() const {
    SourceState copy = *this;
    copy.current_buffer = current_buffer.Trimmed();
    return copy;
}

Source::Source(std::uint64_t source_id) : source_id_(source_id) { Reset(); }

// The length counts samples per channel and is widened first, so the largest 16-bit stereo length,
// 4294967295, gives 17179869180 bytes without wrapping. Any channel value other than 2 counts as
// mono, and an unknown format needs no bytes.
std::uint64_t Source::ByteCount(std::uint32_t length, std::uint16_t format, std::uint16_t mono_or_stereo) {
    const std::uint64_t n = length;
    const std::uint64_t channels = mono_or_stereo == 2 ? 2 : 1;
    switch (format) {
    case 0:
        return n * channels;
    case 1:
        return 2 * n * channels;
    case 2: {
        // One header byte and one byte per two samples of each started frame, counting only the
        // bytes that hold samples.
        const std::uint64_t rest = n % 14;
        // For 20 samples, one full frame takes 8 bytes and the 6 left over take 3 data bytes and a
        // header, 12 in all. For 15 samples the single one left over still takes 2 bytes, giving
        // 10. The channel count plays no part in this format.
        return 8 * (n / 14) + (rest != 0 ? (rest + 1) / 2 + 1 : 0);
    }
    default:
        return 0;
    }
}

const std::uint8_t* Source::Resolve(std::uint32_t address, std::uint64_t size) const {
    return resolver_ ? resolver_(address, size) : nullptr;
}

SourceStatus Source::Tick(ConfigurationBytes configuration, const AdpcmCoefficients& adpcm_coeffs) {
    bool filter_due = false;
    const SourceStatus status = TickUnfiltered(configuration, adpcm_coeffs, filter_due);
    // The filters rewrite the current frame in place, so this must be done before the voice is
    // mixed.
    if (filter_due) {
        state_.filters.ProcessFrame(current_frame_);
    }
    return status;
}

// Leaves the filters to the caller, who must run them on the current frame when filter_due comes
// back true.
SourceStatus Source::TickUnfiltered(ConfigurationBytes configuration, const AdpcmCoefficients& adpcm_coeffs,
                                    bool& filter_due) {
    TakeConfiguration(configuration, adpcm_coeffs);
    return GenerateAndReport(filter_due);
}

void Source::TakeConfiguration(ConfigurationBytes configuration, const AdpcmCoefficients& adpcm_coeffs) {
    // Drops a decode plan from an earlier frame, which may not match the configuration about to be
    // taken. Plans are therefore made after this call and used before GenerateAndReport ends.
    planned_.ready = false;
    // A block without change flags changes nothing, so the rest of it is not read.
    if (SourceConfiguration::Configuration::ReadDirty(configuration) == 0) {
        return;
    }
    SourceConfiguration::Configuration config = SourceConfiguration::Configuration::Read(configuration);
    ParseConfig(config, adpcm_coeffs);
    // Written after parsing, so the guest's block receives the flags as ParseConfig left them.
    config.WriteFlags(configuration);
}

SourceStatus Source::GenerateAndReport(bool& filter_due) {
    // A disabled voice generates nothing and asks for no filter. The status is taken after
    // generation, so it describes the voice at the end of this frame.
    filter_due = state_.enabled && GenerateUnfilteredFrame();
    planned_.ready = false;
    return GetCurrentStatus();
}

void Source::MixInto(IntermediateMix& mix, std::size_t index) const {
    // Tested before the enabled flag, so a bad index throws for a silent voice as well.
    if (index > 2) {
        throw std::out_of_range("array::at");
    }
    if (!state_.enabled) {
        return;
    }
    const std::array<float, 4>& g = state_.gain[index];
    // The plain cast is undefined for a float outside the 32-bit range, so it is used only when
    // the gains rule that out.
    if (Bounded(g)) {
        MixFrame(mix, g, [](float product) { return static_cast<std::int32_t>(product); });
    } else {
        MixFrame(mix, g, [](float product) { return SaturatingCast<std::int32_t>(product); });
    }
}

void Source::MixIntoAll(std::array<IntermediateMix, 3>& mixes) const {
    if (!state_.enabled) {
        return;
    }
    // Each sample as the four floats its four channels scale, so that every mix is one product,
    // conversion and addition per channel; MixFrame's arithmetic, value for value.
    alignas(16) std::array<std::array<float, 4>, kSamplesPerFrame> samples;
    for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
        const float left = current_frame_[i][0];
        const float right = current_frame_[i][1];
        samples[i] = {left, right, left, right};
    }
    for (std::size_t m = 0; m < mixes.size(); ++m) {
        const std::array<float, 4> g = state_.gain[m];
        // One unbounded gain sends just this mix through MixInto and its saturating path; the
        // other mixes keep the short loop.
        if (!Bounded(g)) {
            MixInto(mixes[m], m);
            continue;
        }
        IntermediateMix& mix = mixes[m];
        for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
            for (std::size_t c = 0; c < 4; ++c) {
                // The addition is done unsigned because signed overflow is undefined: 2147483647
                // plus 1 becomes -2147483648.
                mix[i][c] = static_cast<std::int32_t>(static_cast<std::uint32_t>(mix[i][c]) +
                                                      static_cast<std::uint32_t>(static_cast<std::int32_t>(samples[i][c] * g[c])));
            }
        }
    }
}

// Gathers the enabled voices with bounded gains into batches and walks the frame once per batch,
// so each mix sample is loaded and stored once for up to 32 voices.
void Source::MixVoicesIntoAll(std::span<const Source> voices, std::array<IntermediateMix, 3>& mixes) {
#if defined(__SSE2__)
    constexpr std::size_t kBatch = 32;
    std::array<const StereoSample16*, kBatch> frames{};
    std::array<const std::array<std::array<float, 4>, 3>*, kBatch> gains{};
    std::size_t count = 0;
    const bool wide = HasAvx2();
    // Left unset: only the entries below count are read, and each was filled when its voice was
    // gathered.
    alignas(32) std::array<WideGains, kBatch> wide_gains;
    auto run = [&mixes, &frames, &gains, &count, wide, &wide_gains] {
        if (wide) {
            MixBatchAvx2(mixes, frames.data(), wide_gains.data(), count);
            // Both paths empty the batch, so the loop over the voices can start filling it again
            // from slot 0.
            count = 0;
            return;
        }
        // Two samples per step: six sums of four channels stay in registers across the voices.
        for (std::size_t i = 0; i < kSamplesPerFrame; i += 2) {
            // Named rather than an array, so that they stay in registers.
            __m128i m0a = _mm_setzero_si128(), m0b = m0a, m1a = m0a, m1b = m0a, m2a = m0a, m2b = m0a;
            for (std::size_t v = 0; v < count; ++v) {
                const __m128i pairs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(frames[v] + i));
                // Pairing each 16-bit value with itself puts it in the upper half of a 32-bit
                // lane, and the arithmetic shift brings it down with its sign. For -2, 0xFFFE
                // becomes 0xFFFEFFFE and then 0xFFFFFFFE, which is -2 again.
                const __m128 both = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(pairs, pairs), 16));
                // Each sample as left, right, left, right: one product per channel of a mix.
                const __m128 a = _mm_movelh_ps(both, both);
                // The upper pair of values, sample i + 1, is repeated in the same way as sample i
                // above.
                const __m128 b = _mm_movehl_ps(both, both);
                const std::array<std::array<float, 4>, 3>& g = *gains[v];
                auto add = [](__m128i& sum, __m128 sample, const std::array<float, 4>& gain) {
                    sum = _mm_add_epi32(sum, _mm_cvttps_epi32(_mm_mul_ps(sample, _mm_loadu_ps(gain.data()))));
                };
                add(m0a, a, g[0]);
                add(m0b, b, g[0]);
                add(m1a, a, g[1]);
                add(m1b, b, g[1]);
                add(m2a, a, g[2]);
                add(m2b, b, g[2]);
            }
            auto store = [&mixes, i](std::size_t m, __m128i a, __m128i b) {
                auto* first = reinterpret_cast<__m128i*>(mixes[m][i].data());
                auto* second = reinterpret_cast<__m128i*>(mixes[m][i + 1].data());
                _mm_storeu_si128(first, _mm_add_epi32(_mm_loadu_si128(first), a));
                _mm_storeu_si128(second, _mm_add_epi32(_mm_loadu_si128(second), b));
            };
            store(0, m0a, m0b);
            store(1, m1a, m1b);
            store(2, m2a, m2b);
        }
        count = 0;
    };
    for (const Source& voice : voices) {
        if (!voice.state_.enabled) {
            continue;
        }
        const auto& g = voice.state_.gain;
        // Wrapping sums do not depend on their order, so any other voice takes its own path.
        if (!Bounded(g[0]) || !Bounded(g[1]) || !Bounded(g[2])) {
            // The voice is added to the mixes at once, ahead of those still waiting in the batch.
            voice.MixIntoAll(mixes);
            continue;
        }
        // Stores pointers, not copies, so the voices must stay unchanged until the batch has run.
        frames[count] = voice.current_frame_.data();
        gains[count] = &g;
        if (wide) {
            for (std::size_t m = 0; m < 3; ++m) {
                // Gains {a, b, c, d} become {a, b, c, d, a, b, c, d}, one set for each of the two
                // samples in a wide vector.
                std::copy(g[m].begin(), g[m].end(), wide_gains[count][m].begin());
                std::copy(g[m].begin(), g[m].end(), wide_gains[count][m].begin() + 4);
            }
        }
        // Running a full batch here keeps count below 32, so the next voice always has a slot.
        if (++count == kBatch) {
            run();
        }
    }
    // Adds the last, partly filled batch; without it those voices would be silent.
    if (count != 0) {
        run();
    }
#else
    for (const Source& voice : voices) {
        voice.MixIntoAll(mixes);
    }
#endif
}

// The reference arithmetic for the mixing routines, with the float conversion left to the caller.
// Channels 0 and 2 take the left sample, 1 and 3 the right: sample (100, -50) with gains {1, 1,
// 0.5, 0.5} adds 100, -50, 50 and -25.
template <typename Convert>
void Source::MixFrame(IntermediateMix& mix, const std::array<float, 4>& g, Convert convert) const {
    // Wrapping additions: the guest's gains are unbounded.
    auto add = [&convert](std::int32_t& channel, float product) {
        channel = static_cast<std::int32_t>(static_cast<std::uint32_t>(channel) +
                                            static_cast<std::uint32_t>(convert(product)));
    };
    for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
        const float left = current_frame_[i][0];
        const float right = current_frame_[i][1];
        add(mix[i][0], left * g[0]);
        add(mix[i][1], right * g[1]);
        add(mix[i][2], left * g[2]);
        add(mix[i][3], right * g[3]);
    }
}

SourceStatus Source::GetCurrentStatus() {
    SourceStatus status;
    status.enabled = state_.enabled;
    status.buffer_update = state_.buffer_update;
    status.sync_count = state_.sync_count;
    status.current_sample_number = state_.current_sample_number;
    status.current_buffer_id = state_.current_buffer_id;
    status.last_buffer_id = state_.last_buffer_id;
    // The update mark is reported once and then cleared, so an extra call would swallow it before
    // the guest sees it.
    state_.buffer_update = false;
    return status;
}

// Clears the live frame and state, including the filters kept in that state. The source id, the
// resolver and the backup pair stay as they are.
void Source::Reset() {
    current_frame_.fill({0, 0});
    state_ = SourceState{};
}

void Source::Sleep() {
    backup_frame_ = current_frame_;
    backup_state_ = state_.Trimmed();
}

// Takes back what Sleep stored and then empties the backup, so a second call without a Sleep
// between leaves the voice silent with a default state.
void Source::Wakeup() {
    current_frame_ = backup_frame_;
    state_ = backup_state_.Trimmed();
    backup_frame_.fill({0, 0});
    backup_state_ = SourceState{};
}

}  // namespace AudioCore::HLE

// Guest PCM on its way out: the surround decoder and the SDL player's ring take whatever the DSP
// produced. The first bytes choose the rate, the prebuffer and the span sizes.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz_targets.h"
#include "vorn/audio/PcmBuffer.h"
#include "vorn/audio/SoundMatrixDecoder.h"

namespace tavro_fuzz_audio_output {

TAVRO_FUZZ_TARGET(audio_output) {
    if (size < 6) return;
    const uint32_t rate = 8000u + (uint32_t{data[0]} << 8 | data[1]) % 96000u;
    const uint32_t prebuffer = uint32_t{data[2]} * 16u;
    const uint32_t channels = data[3] % 2 == 0 ? 2u : 6u;
    const size_t span = 1 + data[4] % 97;
    const float volume = static_cast<float>(data[5]) / 128.0f;
    data += 6;
    size -= 6;

    Vorn::SoundMatrixDecoder decoder(static_cast<int>(rate));
    const auto [decoded, bytes] = decoder.Process(data, size);
    if (bytes != static_cast<int>(size / 4 * 12)) std::abort();
    std::vector<int16_t> frames(static_cast<size_t>(bytes) / 2);
    if (bytes > 0) std::memcpy(frames.data(), decoded, static_cast<size_t>(bytes));
    for (size_t f = 0; f < frames.size() / 6; ++f) {
        // The fronts are exactly half of the input.
        int16_t in[2];
        std::memcpy(in, data + f * 4, sizeof(in));
        if (frames[f * 6] != static_cast<int16_t>(static_cast<float>(in[0]) * 0.5f)) std::abort();
    }

    Sondrel::PcmBuffer ring;
    ring.Configure(rate, channels, prebuffer);
    std::vector<int16_t> samples(size / 2);
    if (!samples.empty()) std::memcpy(samples.data(), data, samples.size() * 2);
    std::vector<int16_t> out(span * channels + 1);
    for (size_t at = 0; at < samples.size(); at += span * channels) {
        const size_t n = std::min(samples.size() - at, span * channels * 3);
        ring.Write(samples.data() + at, n);
        if (ring.Count() > ring.Capacity()) std::abort();
        const size_t rendered = ring.Render(out);
        if (rendered != out.size() / channels) std::abort();
        Sondrel::ApplyOutputGain(out, volume, false);
        if (samples[at] == 0) ring.Flush();
    }
}

}  // namespace tavro_fuzz_audio_output

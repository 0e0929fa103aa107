/*
 * Moves a read cursor over decoded pairs without erasing any; a request for more than remain
 * throws before the cursor moves, so it changes nothing.
 */
#include "tavro_native/audio/decoded_sample_queue.h"

#include <stdexcept>

namespace AudioCore {

void DecodedSampleQueue::Consume(std::uint64_t count) {
    if (count > Unread()) {
        throw std::out_of_range("decoded audio sample cursor");
    }
    cursor += count;
}

DecodedSampleQueue DecodedSampleQueue::Trimmed() const {
    DecodedSampleQueue copy;
    if (!AtEnd()) {
        copy.samples.assign(samples.begin() + static_cast<std::ptrdiff_t>(cursor), samples.end());
    }
    return copy;
}

}  // namespace AudioCore

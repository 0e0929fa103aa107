#pragma once

// The buffers a voice has queued: a binary min-heap on `buffer_id` held in a vector. A push sifts up
// only past a strictly larger id; a pop sinks the last element toward the child with the smaller id
// (the left on a tie) while that child's id is strictly smaller. Equal ids leave in the order these
// rules give, which a restored queue must reproduce.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace AudioCore::HLE {

struct SourceBuffer {
    std::uint32_t physical_address = 0;
    std::uint32_t length = 0;  // samples
    std::uint8_t adpcm_ps = 0;
    std::array<std::uint16_t, 2> adpcm_yn{};  // yn1, yn2
    bool adpcm_dirty = false;
    bool is_looping = false;
    std::uint16_t buffer_id = 0;
    std::uint16_t mono_or_stereo = 1;
    std::uint16_t format = 2;
    bool from_queue = false;  // false for the embedded buffer
    std::uint32_t play_position = 0;
    bool has_played = false;
};

class SourceBufferQueue {
public:
    bool empty() const { return heap_.empty(); }
    std::size_t size() const { return heap_.size(); }
    const SourceBuffer& top() const { return heap_.front(); }
    void clear() { heap_.clear(); }
    void push(const SourceBuffer& buffer);
    void pop();  // requires a non-empty queue

    // Heap order, not take order.
    const std::vector<SourceBuffer>& Entries() const { return heap_; }

private:
    std::vector<SourceBuffer> heap_;
};

}  // namespace AudioCore::HLE

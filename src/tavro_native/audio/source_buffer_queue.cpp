/*
 * Maintains heap order by index arithmetic on one vector, where slot i has its parent at (i - 1) /
 * 2 and its children at 2i + 1 and 2i + 2.
 */
#include "tavro_native/audio/source_buffer_queue.h"

#include <utility>

namespace AudioCore::HLE {

void SourceBufferQueue::push(const SourceBuffer& buffer) {
    heap_.push_back(buffer);
    std::size_t at = heap_.size() - 1;
    while (at > 0) {
        const std::size_t parent = (at - 1) / 2;
        // Pushing id 3 onto ids 5, 7 places it at index 2; its parent is index 0, so the two swap
        // and the vector reads 3, 7, 5.
        if (!(heap_[at].buffer_id < heap_[parent].buffer_id)) {
            break;
        }
        std::swap(heap_[at], heap_[parent]);
        at = parent;
    }
}

void SourceBufferQueue::pop() {
    heap_.front() = std::move(heap_.back());
    heap_.pop_back();
    const std::size_t count = heap_.size();
    std::size_t at = 0;
    while (true) {
        const std::size_t left = 2 * at + 1;
        if (left >= count) {
            break;
        }
        const std::size_t right = left + 1;
        const std::size_t child =
            right < count && heap_[right].buffer_id < heap_[left].buffer_id ? right : left;
        if (!(heap_[child].buffer_id < heap_[at].buffer_id)) {
            break;
        }
        std::swap(heap_[at], heap_[child]);
        at = child;
    }
}

}  // namespace AudioCore::HLE

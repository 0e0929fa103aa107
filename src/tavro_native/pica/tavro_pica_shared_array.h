#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace TavroNativeGame {

// Process-wide mutation identity shared by every TavroPicaSharedArray: starts at 1, atomic.
std::uint64_t NextMutationIdentity();

// Fixed-size array with shared copy-on-write storage. Every mutable access takes a fresh identity,
// so two arrays that show the same identity hold the same contents.
template <typename T, std::size_t N>
class TavroPicaSharedArray {
public:
    struct Storage {
        std::array<T, N> values{};
        std::uint64_t mutation_identity = 0;
    };

    TavroPicaSharedArray() : storage(std::make_shared<Storage>()) {
        storage->mutation_identity = NextMutationIdentity();
        data = storage->values.data();
    }
    TavroPicaSharedArray(const TavroPicaSharedArray&) = default;
    TavroPicaSharedArray& operator=(const TavroPicaSharedArray&) = default;
    // A moved-from array reads as all zero (identity 0) until written, which copies.
    TavroPicaSharedArray(TavroPicaSharedArray&& other) noexcept
        : data(other.data), storage(std::move(other.storage)) {
        other.BecomeEmpty();
    }
    TavroPicaSharedArray& operator=(TavroPicaSharedArray&& other) noexcept {
        if (this != &other) {
            storage = std::move(other.storage);
            data = other.data;
            other.BecomeEmpty();
        }
        return *this;
    }

    const T& operator[](std::size_t index) const { return data[index]; }

    T& operator[](std::size_t index) {
        // use_count() is a relaxed read. Readers on other threads drop their copies with a release
        // decrement; the acquire fence orders their last reads before the writes that follow, so a
        // sole owner may write in place.
        if (storage.use_count() > 1) {
            storage = std::make_shared<Storage>(*storage);
            data = storage->values.data();
        } else {
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        storage->mutation_identity = NextMutationIdentity();
        return data[index];
    }

    std::uint64_t MutationIdentity() const { return storage->mutation_identity; }
    static constexpr std::size_t size() { return N; }

    T* data = nullptr;
    std::shared_ptr<Storage> storage;

private:
    // Shares one never-written zero storage; its standing reference makes every write copy first.
    void BecomeEmpty() noexcept {
        static const auto* const empty = new std::shared_ptr<Storage>(std::make_shared<Storage>());
        storage = *empty;
        data = storage->values.data();
    }
};

}  // namespace TavroNativeGame

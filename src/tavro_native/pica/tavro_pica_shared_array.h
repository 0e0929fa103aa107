#pragma once

#include <array>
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
    TavroPicaSharedArray(TavroPicaSharedArray&& other) noexcept
        : data(other.data), storage(std::move(other.storage)) {
        other.data = nullptr;
    }
    TavroPicaSharedArray& operator=(TavroPicaSharedArray&& other) noexcept {
        if (this != &other) {
            storage = std::move(other.storage);
            data = other.data;
            other.data = nullptr;
        }
        return *this;
    }

    const T& operator[](std::size_t index) const { return data[index]; }

    T& operator[](std::size_t index) {
        if (storage.use_count() > 1) {
            storage = std::make_shared<Storage>(*storage);
            data = storage->values.data();
        }
        storage->mutation_identity = NextMutationIdentity();
        return data[index];
    }

    std::uint64_t MutationIdentity() const { return storage->mutation_identity; }
    static constexpr std::size_t size() { return N; }

    T* data = nullptr;
    std::shared_ptr<Storage> storage;
};

}  // namespace TavroNativeGame

#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace TavroNativeGame {

// Allocates already zeroed storage and leaves default-constructed elements as they are, so a
// container sized once from empty holds zeros without touching them: large blocks come straight
// from fresh mappings, whose pages cost nothing until the guest uses them. Growing a container
// that had shrunk would expose old bytes, so containers using it are sized once.
template <typename T>
struct ZeroedAllocator {
    using value_type = T;

    ZeroedAllocator() = default;
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        void* memory = std::calloc(count, sizeof(T));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(memory);
    }
    void deallocate(T* pointer, std::size_t) noexcept { std::free(pointer); }

    template <typename U>
    void construct(U* pointer) noexcept {
        ::new (static_cast<void*>(pointer)) U;  // the storage is already zero
    }
    template <typename U, typename... Args>
    void construct(U* pointer, Args&&... args) {
        ::new (static_cast<void*>(pointer)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    bool operator==(const ZeroedAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace TavroNativeGame

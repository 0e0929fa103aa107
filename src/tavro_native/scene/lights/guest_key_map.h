#pragma once

// A map from 32-bit guest values (addresses, mostly) to host records for hooks that run on every
// matching block entry: open addressing over a power-of-two table with linear probing and
// backward-shift erase, so a lookup is a multiply, a shift and usually one compare where the
// standard map divides by a prime and follows a node. Growing or erasing moves values: a pointer
// or reference to one lives until the next insertion or erase. Not for concurrent use.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace TavroNativeGame {

template <typename Value>
class GuestKeyMap {
public:
    Value* Find(std::uint32_t key) {
        const std::size_t at = Locate(key);
        return at != kAbsent ? &slots_[at].value : nullptr;
    }
    const Value* Find(std::uint32_t key) const {
        const std::size_t at = Locate(key);
        return at != kAbsent ? &slots_[at].value : nullptr;
    }

    // The value of key, value-initialised when the key is new.
    Value& operator[](std::uint32_t key) {
        if (2 * (size_ + 1) > slots_.size()) Grow();
        std::size_t at = Home(key);
        while (slots_[at].used) {
            if (slots_[at].key == key) return slots_[at].value;
            at = (at + 1) & Mask();
        }
        slots_[at] = Slot{key, true, Value{}};
        ++size_;
        return slots_[at].value;
    }

    bool Erase(std::uint32_t key) {
        std::size_t hole = Locate(key);
        if (hole == kAbsent) return false;
        slots_[hole] = Slot{};
        --size_;
        // Pull back every later entry of the run whose home does not lie after the hole, so a
        // probe never stops at the hole before reaching it.
        for (std::size_t at = (hole + 1) & Mask(); slots_[at].used; at = (at + 1) & Mask()) {
            const std::size_t home = Home(slots_[at].key);
            const bool homeInGap = hole <= at ? (home > hole && home <= at) : (home > hole || home <= at);
            if (homeInGap) continue;
            slots_[hole] = std::move(slots_[at]);
            slots_[at] = Slot{};
            hole = at;
        }
        return true;
    }

    // Keeps the table's capacity.
    void Clear() {
        for (Slot& slot : slots_) slot = Slot{};
        size_ = 0;
    }

    std::size_t Size() const { return size_; }

private:
    static constexpr std::size_t kAbsent = ~std::size_t{0};
    static constexpr std::size_t kFirstCapacity = 16;

    struct Slot {
        std::uint32_t key = 0;
        bool used = false;
        Value value{};
    };

    std::size_t Mask() const { return slots_.size() - 1; }
    std::size_t Home(std::uint32_t key) const {
        return static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15ull) >> 32) & Mask();
    }
    std::size_t Locate(std::uint32_t key) const {
        if (size_ == 0) return kAbsent;
        for (std::size_t at = Home(key); slots_[at].used; at = (at + 1) & Mask()) {
            if (slots_[at].key == key) return at;
        }
        return kAbsent;
    }
    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? kFirstCapacity : 2 * old.size(), Slot{});
        for (Slot& slot : old) {
            if (!slot.used) continue;
            std::size_t at = Home(slot.key);
            while (slots_[at].used) at = (at + 1) & Mask();
            slots_[at] = std::move(slot);
        }
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

}  // namespace TavroNativeGame

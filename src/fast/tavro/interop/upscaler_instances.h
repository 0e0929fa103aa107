#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fast/tavro/interop/upscaler_types.h"

namespace Fast::Tavro {

// A small cache of upscaler instances (FSR instances, DLSS features) keyed by output size and settings.
// At most three live at a time, all of one quality and preset.
template <typename T>
class UpscalerInstances {
public:
    struct Entry {
        NriDlssFeatureKey key;
        T instance{};
        std::uint64_t lastUse = 0;
    };

    // Stamps the entry's last use; null when absent.
    T Find(const NriDlssFeatureKey& key) {
        for (Entry& entry : entries_) {
            if (entry.key == key) {
                entry.lastUse = ++useClock_;
                return entry.instance;
            }
        }
        return T{};
    }

    void Add(const NriDlssFeatureKey& key, T instance) {
        entries_.push_back({key, instance, ++useClock_});
        ++generation_;
    }

    std::vector<NriDlssFeatureKey> Keys() const {
        std::vector<NriDlssFeatureKey> keys;
        keys.reserve(entries_.size());
        for (const Entry& entry : entries_) keys.push_back(entry.key);
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    // Makes room for `key`: drops instances of another quality or preset and, with three left, the least
    // recently used. Unless the set is small and uniform the GPU is drained first (`drain` returns false
    // when it could not be); `destroy` releases one instance.
    template <typename Drain, typename Destroy>
    bool MakeRoom(const NriDlssFeatureKey& key, Drain&& drain, Destroy&& destroy) {
        const bool uniform = std::all_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
            return SameSettings(entry.key, key);
        });
        if (entries_.size() > 2 || !uniform) {
            if (!drain()) return false;
        }
        std::vector<Entry> kept;
        kept.reserve(entries_.size());
        for (Entry& entry : entries_) {
            if (SameSettings(entry.key, key)) {
                kept.push_back(entry);
            } else {
                Release(entry, destroy);
            }
        }
        entries_ = std::move(kept);
        if (entries_.size() >= 3) {
            const auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
                return a.lastUse < b.lastUse;
            });
            Release(*oldest, destroy);
            entries_.erase(oldest);
        }
        return true;
    }

    // Destroys every instance.
    template <typename Destroy>
    void DestroyAll(Destroy&& destroy) {
        for (Entry& entry : entries_) Release(entry, destroy);
        entries_.clear();
    }

    std::size_t Size() const { return entries_.size(); }
    std::uint64_t Generation() const { return generation_; }
    T Current() const { return current_; }
    void SetCurrent(T instance) { current_ = instance; }

private:
    static bool SameSettings(const NriDlssFeatureKey& a, const NriDlssFeatureKey& b) {
        return a.quality == b.quality && a.preset == b.preset;
    }

    template <typename Destroy>
    void Release(Entry& entry, Destroy& destroy) {
        if (entry.instance == current_) current_ = T{};
        destroy(entry.instance);
        ++generation_;
    }

    std::vector<Entry> entries_;
    std::uint64_t useClock_ = 0;
    std::uint64_t generation_ = 0;
    T current_{};
};

}  // namespace Fast::Tavro

#include "tavro_native/ui/ui_texture_key.h"

#include <memory>
#include <mutex>
#include <ostream>
#include <unordered_map>

namespace tavro::ui {

// The texts kept, each found by its own characters.
struct UiTextureKey::Table {
    std::mutex mutex;
    std::unordered_map<std::string_view, std::unique_ptr<Stored>> texts;
};

// Never destroyed, so keys in other static objects can still be released at exit.
UiTextureKey::Table& UiTextureKey::Texts() {
    static Table* const texts = new Table;
    return *texts;
}

UiTextureKey::UiTextureKey(std::string_view text) {
    if (text.empty()) return;
    Table& table = Texts();
    const std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.texts.find(text);
    if (found == table.texts.end()) {
        auto stored = std::make_unique<Stored>();
        stored->text = std::string(text);
        const std::string_view name = stored->text;
        found = table.texts.emplace(name, std::move(stored)).first;
    }
    text_ = found->second.get();
    text_->keys.fetch_add(1, std::memory_order_relaxed);
}

void UiTextureKey::Release() noexcept {
    const Stored* const stored = text_;
    if (stored == nullptr) return;
    text_ = nullptr;
    // Not the last key: the count drops without the lock, and never to zero there.
    std::size_t keys = stored->keys.load(std::memory_order_relaxed);
    while (keys > 1) {
        if (stored->keys.compare_exchange_weak(keys, keys - 1, std::memory_order_release, std::memory_order_relaxed)) {
            return;
        }
    }
    // Perhaps the last: under the lock no maker can find the text while it goes, and one that found it
    // first has counted its key.
    Table& table = Texts();
    const std::lock_guard<std::mutex> lock(table.mutex);
    if (stored->keys.fetch_sub(1, std::memory_order_acq_rel) == 1) table.texts.erase(std::string_view(stored->text));
}

bool UiTextureKey::Kept(std::string_view text) {
    Table& table = Texts();
    const std::lock_guard<std::mutex> lock(table.mutex);
    return table.texts.contains(text);
}

const std::string& UiTextureKey::Empty() {
    static const std::string empty;
    return empty;
}

std::ostream& operator<<(std::ostream& out, const UiTextureKey& key) { return out << key.view(); }

}  // namespace tavro::ui

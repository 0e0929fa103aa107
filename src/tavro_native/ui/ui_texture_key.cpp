#include "tavro_native/ui/ui_texture_key.h"

#include <mutex>
#include <ostream>
#include <set>

namespace tavro::ui {
namespace {

struct KeyTexts {
    std::mutex mutex;
    std::set<std::string, std::less<>> texts;  // nodes never move: keys keep their addresses
};

// Never destroyed, so keys in other static objects stay readable at exit.
KeyTexts& Texts() {
    static KeyTexts* const texts = new KeyTexts;
    return *texts;
}

}  // namespace

UiTextureKey::UiTextureKey(std::string_view text) {
    if (text.empty()) return;
    KeyTexts& table = Texts();
    const std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.texts.find(text);
    if (found == table.texts.end()) found = table.texts.emplace(text).first;
    text_ = &*found;
}

const std::string& UiTextureKey::Empty() {
    static const std::string empty;
    return empty;
}

std::ostream& operator<<(std::ostream& out, const UiTextureKey& key) { return out << key.view(); }

}  // namespace tavro::ui

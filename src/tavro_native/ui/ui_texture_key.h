#pragma once

// A texture's semantic key ("tavro/topscreen/3.0/ui_atlas"): the text is kept once for the process and
// the key holds only its address, so the primitives a builder appends every frame copy a pointer, not
// a string. Keys with the same text are the same key. Reads like a const std::string.

#include <compare>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace tavro::ui {

class UiTextureKey {
public:
    UiTextureKey() = default;
    // The first key of a text stores it; later ones find it. Safe from any thread.
    UiTextureKey(std::string_view text);  // NOLINT: implicit, keys are written as text
    UiTextureKey(const char* text) : UiTextureKey(std::string_view(text != nullptr ? text : "")) {}
    UiTextureKey(const std::string& text) : UiTextureKey(std::string_view(text)) {}

    const std::string& str() const { return text_ != nullptr ? *text_ : Empty(); }
    operator const std::string&() const { return str(); }  // NOLINT: implicit, for string callers
    std::string_view view() const { return str(); }
    const char* c_str() const { return str().c_str(); }
    const char* data() const { return str().data(); }
    std::size_t size() const { return str().size(); }
    std::size_t length() const { return size(); }
    bool empty() const { return text_ == nullptr; }
    bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
    bool ends_with(std::string_view suffix) const { return view().ends_with(suffix); }

    // One stored text per content: equal keys hold the same address.
    friend bool operator==(const UiTextureKey& a, const UiTextureKey& b) { return a.text_ == b.text_; }
    friend bool operator==(const UiTextureKey& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const UiTextureKey& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const UiTextureKey& a, const char* b) {
        return a.view() == std::string_view(b != nullptr ? b : "");
    }
    friend std::strong_ordering operator<=>(const UiTextureKey& a, const UiTextureKey& b) {
        return a.view().compare(b.view()) <=> 0;
    }
    friend std::ostream& operator<<(std::ostream& out, const UiTextureKey& key);

    // The address of the stored text: the same for every key of the same text, 0 for the empty key.
    std::size_t Identity() const { return reinterpret_cast<std::size_t>(text_); }

private:
    static const std::string& Empty();
    const std::string* text_ = nullptr;  // null for the empty key
};

}  // namespace tavro::ui

template <>
struct std::hash<tavro::ui::UiTextureKey> {
    std::size_t operator()(const tavro::ui::UiTextureKey& key) const noexcept {
        return std::hash<std::size_t>{}(key.Identity());
    }
};

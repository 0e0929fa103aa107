#pragma once

// A texture's semantic key ("tavro/topscreen/3.0/ui_atlas"): the text is kept once while keys of it
// exist and each key holds only its address and a count of keys, so the primitives a builder appends
// every frame copy a pointer, not a string. Keys with the same text are the same key. The text goes
// with the last key of it: texts made from guest pixels do not pile up. Reads like a const std::string.

#include <atomic>
#include <compare>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace tavro::ui {

class UiTextureKey {
public:
    UiTextureKey() = default;
    // The first key of a text stores it; later ones find it. Safe from any thread.
    UiTextureKey(std::string_view text);  // NOLINT: implicit, keys are written as text
    UiTextureKey(const char* text) : UiTextureKey(std::string_view(text != nullptr ? text : "")) {}
    UiTextureKey(const std::string& text) : UiTextureKey(std::string_view(text)) {}
    UiTextureKey(const UiTextureKey& other) noexcept : text_(other.text_) {
        if (text_ != nullptr) text_->keys.fetch_add(1, std::memory_order_relaxed);
    }
    UiTextureKey(UiTextureKey&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
    UiTextureKey& operator=(const UiTextureKey& other) noexcept {
        UiTextureKey copy(other);
        std::swap(text_, copy.text_);
        return *this;
    }
    UiTextureKey& operator=(UiTextureKey&& other) noexcept {
        std::swap(text_, other.text_);
        return *this;
    }
    ~UiTextureKey() { Release(); }

    const std::string& str() const { return text_ != nullptr ? text_->text : Empty(); }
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

    // The address of the stored text: the same for every key of the same text while one exists, 0 for
    // the empty key.
    std::size_t Identity() const { return reinterpret_cast<std::size_t>(text_); }

    // Whether a key of the text exists, so the text is kept.
    static bool Kept(std::string_view text);

private:
    struct Stored {
        std::string text;
        mutable std::atomic<std::size_t> keys{0};
    };

    struct Table;
    static Table& Texts();
    void Release() noexcept;
    static const std::string& Empty();
    const Stored* text_ = nullptr;  // null for the empty key
};

}  // namespace tavro::ui

template <>
struct std::hash<tavro::ui::UiTextureKey> {
    std::size_t operator()(const tavro::ui::UiTextureKey& key) const noexcept {
        return std::hash<std::size_t>{}(key.Identity());
    }
};

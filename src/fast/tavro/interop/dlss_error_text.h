#pragma once

#include <array>
#include <cstring>
#include <string>

#include "fast/dlss_module.h"

namespace Fast::Tavro {

// The error buffer handed to the DLSS module; its text is read up to the first NUL within the buffer, so
// a module that fills it completely cannot make the reader run past it.
struct DlssErrorText {
    std::array<char, kDlssErrorBufferBytes> buffer{};

    char* data() { return buffer.data(); }
    std::size_t size() const { return buffer.size(); }
    std::string Text(const char* fallback) const {
        std::string text(buffer.data(), strnlen(buffer.data(), buffer.size()));
        return text.empty() ? std::string(fallback) : text;
    }
};

}  // namespace Fast::Tavro

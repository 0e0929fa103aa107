#pragma once

// Byte scans over generated GLSL that the analyses and the variant builders share. They never parse
// GLSL: they look for the exact texts the generators emit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Fast::Tavro {

// `name` occurs with neither an ASCII letter, a digit nor "_" on either side. `name` is never empty.
bool ContainsIdentifier(std::string_view text, std::string_view name);

// The number after "location=" in a layout qualifier list, whitespace ignored; none when the number is
// missing or is followed by anything but "," or the end. Numbers beyond u32 saturate, so they still
// read as out of range.
std::optional<std::uint32_t> ParseLayoutLocation(std::string_view qualifiers);

// An output declaration at `location`; when `name` is not empty, one that names it.
bool HasOutputAtLocation(std::string_view source, std::uint32_t location, std::string_view name);

// Output declarations with a location, in text order: "layout", its "(...)", then the declaration up
// to the next ";".
class PicaLayoutOutputScanner {
public:
    struct Output {
        std::uint32_t location = 0;
        std::string_view declaration;
    };

    explicit PicaLayoutOutputScanner(std::string_view source) : source_(source) {}

    // The next output with a location; false at the end of the text.
    bool Next(Output& output);

private:
    std::string_view source_;
    std::size_t position_ = 0;
};

}  // namespace Fast::Tavro

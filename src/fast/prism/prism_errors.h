#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <utility>

namespace prism {

// Faults in a template's text, header or expressions, and values of the wrong kind.
// A fault found in a template's body also carries the line and column of its tag (both from 1),
// which `what()` adds after the message.
class SyntaxError : public std::exception {
public:
    explicit SyntaxError(std::string text) : message(std::move(text)), shown(message) {}
    SyntaxError(std::string text, std::size_t tagLine, std::size_t tagColumn)
        : message(std::move(text)),
          line(tagLine),
          column(tagColumn),
          shown(message + " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")") {}
    const char* what() const noexcept override { return shown.c_str(); }

    std::string message;
    std::size_t line = 0;  // 0 when no tag is known
    std::size_t column = 0;

private:
    std::string shown;
};

// Faults of the run itself; the texts are fixed.
class RuntimeError : public std::exception {
public:
    explicit RuntimeError(const char* text) : message(text) {}
    const char* what() const noexcept override { return message; }

    const char* message;
};

}  // namespace prism

#pragma once

#include <exception>
#include <string>
#include <utility>

namespace prism {

// Faults in a template's text, header or expressions, and values of the wrong kind.
class SyntaxError : public std::exception {
public:
    explicit SyntaxError(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
};

// Faults of the run itself; the texts are fixed.
class RuntimeError : public std::exception {
public:
    explicit RuntimeError(const char* text) : message(text) {}
    const char* what() const noexcept override { return message; }

    const char* message;
};

}  // namespace prism

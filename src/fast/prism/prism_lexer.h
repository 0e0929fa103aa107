#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace prism::lexer {

enum class TokenType : std::int32_t {
    Identifier,
    Integer,
    Float,
    LeftParen,
    RightParen,
    LeftBracket,
    RightBracket,
    Comma,
    Or,
    And,
    EqualEqual,
    Assign,
    Not,
    Plus,
    Minus,
    Star,
    Slash,
    In,
    Quote,
    If,
    Then,
    Else,
    ElseIf,
    DotDot,
    True,
    False,
    EndOfInput,
};

struct Token {
    TokenType type = TokenType::EndOfInput;
    std::string text;
};

// Splits one expression's text into tokens; serves one expression.
class Lexer {
public:
    explicit Lexer(std::string text) : source(std::move(text)) {}

    std::vector<Token> tokenize();
    std::string parseIdentifier();
    std::string parseNumber(bool* dotSeen);
    char peek() const;

    std::string source;
    std::uint64_t position = 0;
};

// False when a keyword begins at `position` (a prefix test); true when none does.
bool isKeyWord(const std::string& text, std::size_t position);

}  // namespace prism::lexer

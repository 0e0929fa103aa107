/*
 * Turns the text of one expression into a flat token list in a single pass from left to right.
 * tokenize picks a rule from the character at position, and its branches and helpers share that
 * cursor, each moving it past what was consumed. Names that start with a letter first go through
 * isKeyWord, and only those beginning with a keyword reach the letter cases of the switch. A
 * finished list ends with an EndOfInput token; a character that no rule accepts throws
 * prism::SyntaxError instead.
 */
#include "fast/prism/prism_lexer.h"

#include <array>
#include <string_view>

#include "fast/prism/prism_errors.h"

namespace {

// Plain range tests do not depend on the locale and accept a negative char, which std::isalpha
// does not. Non-ASCII bytes are neither letter, digit nor space, so outside quotes they end in
// Unexpected.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The position check comes first because the subtraction is unsigned and would wrap to a huge
// value for a position past the end.
bool StartsWith(const std::string& text, std::size_t position, std::string_view word) {
    return position <= text.size() && text.size() - position >= word.size() &&
           text.compare(position, word.size(), word) == 0;
}

[[noreturn]] void Unexpected(char c) { throw prism::SyntaxError(std::string("Unexpected character ") + c); }

}  // namespace

namespace prism::lexer {

// The order of kWords has no effect, since one hit decides; telling else from elseif is left to
// the switch in tokenize. A word added here whose first letter has no case in that switch would
// end in Unexpected.
bool isKeyWord(const std::string& text, std::size_t position) {
    static constexpr std::array<std::string_view, 7> kWords{"in", "if", "else", "elseif", "then", "true", "false"};
    for (std::string_view word : kWords) {
        if (StartsWith(text, position, word)) return false;
    }
    return true;
}

// Looks ahead without moving. The '\0' at the end of the text matches no operator, so a single &
// in last place is refused like one in the middle.
char Lexer::peek() const { return position + 1 < source.size() ? source[position + 1] : '\0'; }

// The caller checks the first character: a digit would be accepted here too, and on other
// characters the result is empty and position does not move.
std::string Lexer::parseIdentifier() {
    const std::uint64_t begin = position;
    while (position < source.size() && (IsLetter(source[position]) || IsDigit(source[position]) || source[position] == '_')) {
        ++position;
    }
    return source.substr(begin, position - begin);
}

// Reports a consumed dot through dotSeen. With a null pointer, or a flag that is already true, it
// stops at the first dot. With a false flag, 1.2.3 gives 1.2 and leaves position on the second
// dot.
std::string Lexer::parseNumber(bool* dotSeen) {
    const std::uint64_t begin = position;
    while (position < source.size()) {
        const char c = source[position];
        if (IsDigit(c)) {
            ++position;
        } else if (c == '.' && dotSeen != nullptr && !*dotSeen) {
            *dotSeen = true;
            ++position;
        } else {
            break;
        }
    }
    return source.substr(begin, position - begin);
}

// Starts at the current position and does not rewind, so a second call after a full pass returns
// just EndOfInput.
std::vector<Token> Lexer::tokenize() {
    std::vector<Token> tokens;
    std::string quoted;
    bool inQuote = false;
    // advance must equal the number of source characters the token covers, or the next round
    // starts in the wrong place.
    auto push = [&](TokenType type, std::string text, std::uint64_t advance) {
        tokens.push_back({type, std::move(text)});
        position += advance;
    };
    auto identifier = [&] { tokens.push_back({TokenType::Identifier, parseIdentifier()}); };

    while (position < source.size()) {
        const char c = source[position];
        // Tested before the other rules so that spaces, operators and keywords inside quotes stay
        // text. There are no escapes: a backslash is kept as it is, and the next quote mark ends
        // the string.
        if (inQuote) {
            if (c == '"') {
                tokens.push_back({TokenType::Quote, quoted});
                quoted.clear();
                inQuote = false;
            } else {
                quoted += c;
            }
            ++position;
            continue;
        }
        if (IsSpace(c)) {
            ++position;
            continue;
        }
        if (c == '_' || (IsLetter(c) && isKeyWord(source, position))) {
            identifier();
            continue;
        }
        if (IsDigit(c)) {
            // Looks past the digits first, because parseNumber would take the first dot of a range
            // for a decimal point. 1..5 gives Integer, DotDot, Integer, while 1.5 fails the test
            // and becomes one Float.
            std::uint64_t end = position;
            while (end < source.size() && IsDigit(source[end])) ++end;
            if (StartsWith(source, end, "..")) {
                // A range bound: the ".." is the next token.
                tokens.push_back({TokenType::Integer, source.substr(position, end - position)});
                position = end;
            } else {
                bool dotSeen = false;
                std::string number = parseNumber(&dotSeen);
                tokens.push_back({dotSeen ? TokenType::Float : TokenType::Integer, std::move(number)});
            }
            continue;
        }
        switch (c) {
            case '!': push(TokenType::Not, "!", 1); continue;
            case ';': ++position; continue;
            case '"':
                ++position;
                inQuote = true;
                continue;
            case '(': push(TokenType::LeftParen, "(", 1); continue;
            case ')': push(TokenType::RightParen, ")", 1); continue;
            case '[': push(TokenType::LeftBracket, "[", 1); continue;
            case ']': push(TokenType::RightBracket, "]", 1); continue;
            case ',': push(TokenType::Comma, ",", 1); continue;
            case '+': push(TokenType::Plus, "+", 1); continue;
            case '-': push(TokenType::Minus, "-", 1); continue;
            case '*': push(TokenType::Star, "*", 1); continue;
            case '/': push(TokenType::Slash, "/", 1); continue;
            case '=':
                if (peek() == '=') {
                    push(TokenType::EqualEqual, "==", 2);
                } else {
                    push(TokenType::Assign, "=", 1);
                }
                continue;
            case '&':
                if (peek() != '&') Unexpected(c);
                push(TokenType::And, "&&", 2);
                continue;
            case '|':
                if (peek() != '|') Unexpected(c);
                push(TokenType::Or, "||", 2);
                continue;
            case '.':
                // Numbers consume their own decimal point above, so a dot that gets here has to
                // open a range; .5 is refused.
                if (peek() != '.') Unexpected(c);
                push(TokenType::DotDot, "..", 2);
                continue;
            case 'e':
                // The longer word goes first; the other way round, elseif would come out as Else
                // followed by If.
                if (StartsWith(source, position, "elseif")) {
                    push(TokenType::ElseIf, "elseif", 6);
                } else if (StartsWith(source, position, "else")) {
                    push(TokenType::Else, "else", 4);
                } else {
                    identifier();
                }
                continue;
            case 'f':
                if (StartsWith(source, position, "false")) {
                    push(TokenType::False, "false", 5);
                } else {
                    identifier();
                }
                continue;
            case 'i':
                if (peek() == 'n') {
                    // include also begins with in, so it is singled out; otherwise it would become
                    // In and then the identifier clude.
                    if (StartsWith(source, position, "include")) {
                        identifier();
                    } else {
                        push(TokenType::In, "in", 2);
                    }
                } else if (peek() == 'f') {
                    push(TokenType::If, "if", 2);
                } else {
                    identifier();
                }
                continue;
            case 't':
                if (StartsWith(source, position, "then")) {
                    push(TokenType::Then, "then", 4);
                } else if (StartsWith(source, position, "true")) {
                    push(TokenType::True, "true", 4);
                } else {
                    identifier();
                }
                continue;
            default: Unexpected(c);
        }
    }
    // Text after a quote that never closes is dropped.
    tokens.push_back({TokenType::EndOfInput, ""});
    return tokens;
}

}  // namespace prism::lexer

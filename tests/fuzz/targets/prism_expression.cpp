// Template expressions are outside text: the lexer and parser must refuse bad text with the
// template error type and never read past it or recurse without bound.

#include <cstdlib>
#include <string>

#include "fast/prism/prism_ast.h"
#include "fast/prism/prism_errors.h"
#include "fast/prism/prism_lexer.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_prism_expression {

TAVRO_FUZZ_TARGET(prism_expression) {
    // Long left-grouped chains free their trees recursively; templates hold short expressions.
    if (size > 4096) return;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const auto tokens = prism::lexer::Lexer(text).tokenize();
        if (tokens.empty() || tokens.back().type != prism::lexer::TokenType::EndOfInput) std::abort();
        prism::ast::Parser parser(tokens);
        if (!parser.parse()) std::abort();
        if (parser.current > tokens.size()) std::abort();
    } catch (const prism::SyntaxError&) {
    }
}

}  // namespace tavro_fuzz_prism_expression

#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Small text helpers of the template reader.
namespace prism::gv {

// Pieces between delimiters; a delimiter at the very end adds no empty piece.
std::vector<std::string> split(std::string text, char delimiter);
// The non-empty contents of each "(...)" run holding no ")".
std::vector<std::string> parenthesis(std::string text);
// Pieces between commas with any white space around them; empty pieces dropped.
std::vector<std::string> fn_args(std::string text);
// key=value pieces of fn_args; a piece without a value has its key without a value.
std::unordered_map<std::string, std::optional<std::string>> il_args(std::string text);
std::vector<std::string> new_line_split(std::string text);
std::string trim(std::string text);

}  // namespace prism::gv

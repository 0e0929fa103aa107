#include "fast/prism/prism_processor.h"

#include <array>

namespace prism {

void Processor::populate(const std::unordered_map<std::string, Value>& values) {
    // The block keywords cannot be variables; the first in this order is the one reported.
    static constexpr std::array<const char*, 6> kReserved{"if", "else", "elseif", "for", "end", "prism"};
    for (const char* word : kReserved) {
        if (values.contains(std::string("@") + word)) throw SyntaxError(std::string("Reserved keyword ") + word);
    }
    variables = values;
}

}  // namespace prism

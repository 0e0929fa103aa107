/*
 * Cuts comma-separated identifier lists into pieces and writes such lists to the console
 * variables, where an empty list is held as an absent key.
 */
#include "vorn/controller/controldevice/controller/MappingIdList.h"

#include "vorn/config/ConsoleVariable.h"

namespace Vorn::MappingIdList {

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        // With "a,,b," the pieces are "a", "" and "b"; start then equals the size and the loop
        // ends.
        const std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return pieces;
}

void Store(ConsoleVariable& variables, const std::string& key, const std::string& ids) {
    if (!ids.empty()) {
        variables.SetString(key.c_str(), ids.c_str());
    } else {
        variables.ClearVariable(key.c_str());
    }
}

}  // namespace Vorn::MappingIdList

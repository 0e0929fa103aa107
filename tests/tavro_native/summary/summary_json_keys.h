#pragma once

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace summary_test {

// An object's keys in the order the summary wrote them: the order is part of the document.
inline std::vector<std::string> KeyOrder(const nlohmann::json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// An object's keys as a set, for checks that do not care about order.
inline std::set<std::string> KeySet(const nlohmann::json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.insert(key);
    return keys;
}

}  // namespace summary_test

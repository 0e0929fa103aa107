#pragma once

#include <string>
#include <vector>

namespace Vorn {
class ConsoleVariable;
}  // namespace Vorn

namespace Vorn::MappingIdList {

// The pieces of a stored identifier list, each identifier followed by ",". A trailing comma gives no
// further piece; an empty piece between commas or before the first one is kept.
std::vector<std::string> Split(const std::string& text);

// The stored form of a component's mappings, keyed by identifier: each identifier followed by ",".
template <class Mappings>
std::string Join(const Mappings& mappings) {
    std::string ids;
    for (const auto& [id, mapping] : mappings) ids += id + ",";
    return ids;
}

// Writes the list under its key, or clears the key when the list is empty; the caller saves.
void Store(ConsoleVariable& variables, const std::string& key, const std::string& ids);

}  // namespace Vorn::MappingIdList

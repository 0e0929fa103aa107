#pragma once

#include <string>
#include <vector>

namespace Vorn::MappingIdList {

// The pieces of a stored identifier list, each identifier followed by ",". A trailing comma gives no
// further piece; an empty piece between commas or before the first one is kept.
std::vector<std::string> Split(const std::string& text);

}  // namespace Vorn::MappingIdList

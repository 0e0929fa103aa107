#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
}

namespace Vorn {

class BinaryReader;

// One file as an archive read it.
struct File {
    std::shared_ptr<std::vector<char>> Buffer;
    // Where the binary reader starts: 0, or 64 once a binary header was read.
    std::uint64_t ReaderOffset = 0;
    // Set by the loader before a factory runs.
    std::variant<std::shared_ptr<tinyxml2::XMLDocument>, std::shared_ptr<BinaryReader>> Reader;
    // Set by the archive that filled the buffer.
    bool IsLoaded = false;
};

}  // namespace Vorn

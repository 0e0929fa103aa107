/*
 * Turns fuzz bytes into JSON documents or into files on disk. MessagePack is first walked by a
 * counter that keeps its own stack on the heap, and the library's recursive decoder runs only if
 * the nesting is within the limit. Files go to one temporary folder per process, made on first
 * use, which targets can empty between inputs.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace tavro_fuzz {

using nlohmann::json;

json DecodeJson(const std::uint8_t* data, std::size_t size) { return json::parse(data, data + size, nullptr, false); }

json DecodeMsgpack(const std::uint8_t* data, std::size_t size) {
    if (MsgpackDepth(data, size, kMaxDocumentDepth) > kMaxDocumentDepth) return json(json::value_t::discarded);
    // The true refuses bytes left over after the value; the false gives a discarded value instead
    // of an exception.
    return json::from_msgpack(data, data + size, true, false);
}

std::size_t MsgpackDepth(const std::uint8_t* data, std::size_t size, std::size_t limit) {
    // Values still to read in each open container, innermost last.
    std::vector<std::uint64_t> open;
    // Counts the values left at the current level, while `open` holds the counts of the levels
    // around it. For 92 91 01 02 the outer array sets it to 2, the inner one saves 1 and sets 1,
    // and the depth is 2.
    std::uint64_t top = 1;  // the one value at the start
    std::size_t depth = 0;
    std::size_t at = 0;
    const auto number = [&](std::size_t bytes) {
        std::uint64_t value = 0;
        // Big-endian; a length cut off by the end of the input keeps the bytes read so far.
        for (std::size_t i = 0; i < bytes && at < size; ++i) value = value << 8 | data[at++];
        return value;
    };
    // Compares with what is left instead of adding first, so a huge length stops at the end and
    // `at` never passes `size`.
    const auto skip = [&](std::uint64_t bytes) { at = bytes >= size - at ? size : at + static_cast<std::size_t>(bytes); };
    while (at < size) {
        // One value can finish several containers at once, so this pops until a level still
        // expects something.
        while (top == 0) {
            if (open.empty()) return depth;
            top = open.back();
            open.pop_back();
        }
        --top;
        const std::uint8_t byte = data[at++];
        std::uint64_t children = 0;
        bool container = false;
        if (byte >= 0x80 && byte <= 0x8F) {
            // Each map entry is a key and a value: 0x82 expects four values.
            children = 2u * (byte & 0x0Fu), container = true;
        } else if (byte >= 0x90 && byte <= 0x9F) {
            children = byte & 0x0Fu, container = true;
        } else if (byte >= 0xA0 && byte <= 0xBF) {
            skip(byte & 0x1Fu);
        } else if (byte == 0xDC || byte == 0xDD) {
            children = number(byte == 0xDC ? 2 : 4), container = true;
        } else if (byte == 0xDE || byte == 0xDF) {
            children = 2 * number(byte == 0xDE ? 2 : 4), container = true;
        } else if (byte == 0xC4 || byte == 0xD9) {
            skip(number(1));
        } else if (byte == 0xC5 || byte == 0xDA) {
            skip(number(2));
        } else if (byte == 0xC6 || byte == 0xDB) {
            skip(number(4));
        } else if (byte >= 0xC7 && byte <= 0xC9) {
            const std::uint64_t length = number(std::size_t{1} << (byte - 0xC7));
            // The extra byte is the extension's type, which follows the length.
            skip(length + 1);
        } else if (byte == 0xCA || byte == 0xCE || byte == 0xD2) {
            skip(4);
        } else if (byte == 0xCB || byte == 0xCF || byte == 0xD3) {
            skip(8);
        } else if (byte == 0xCC || byte == 0xD0) {
            skip(1);
        } else if (byte == 0xCD || byte == 0xD1) {
            skip(2);
        } else if (byte >= 0xD4 && byte <= 0xD8) {
            skip(1 + (std::uint64_t{1} << (byte - 0xD4)));
        }
        // An empty container has nothing to descend into and adds no level, so 0x90 alone has
        // depth 0.
        if (container && children != 0) {
            open.push_back(top);
            top = children;
            if (open.size() > depth) depth = open.size();
            // Stopping at limit + 1 also bounds the size of `open`.
            if (depth > limit) return depth;
        }
    }
    return depth;
}

namespace {

struct Scratch {
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavro-fuzz-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so the string must be writable and is copied
        // to `path` only afterwards.
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

}  // namespace

const std::filesystem::path& ScratchFolder() {
    static const Scratch scratch;
    return scratch.path;
}

std::filesystem::path ScratchFile(std::string_view name, const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = ScratchFolder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

void ClearScratch() {
    // With the error code, a folder that can't be opened gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(ScratchFolder(), ec)) {
        std::filesystem::remove_all(entry.path(), ec);
    }
}

}  // namespace tavro_fuzz

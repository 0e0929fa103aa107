// The prebuild tool's outside files: a RomFS image indexed from memory (every indexed file must lie
// inside the image, and its bytes then run through the file bus) and the interior-sun mask table
// (a table that reads must encode back to the same bytes).

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <span>
#include <stdexcept>
#include <vector>

#include "fuzz_targets.h"
#include "tavro_native/scene/interior_sun/file_memory.h"
#include "tavro_native/scene/interior_sun/mask_table.h"
#include "tavro_native/scene/interior_sun/romfs.h"

namespace tavro_fuzz_interior_sun_files {

using namespace TavroNativeGame::InteriorSun;

TAVRO_FUZZ_TARGET(romfs_image) {
    const std::span<const std::uint8_t> image(data, size);
    std::map<std::string, Romfs::File> files;
    try {
        files = IndexRomfsImage(image, "image");
    } catch (const std::runtime_error&) {
        return;
    }
    if (files.empty() || files.size() > Romfs::kMaxFiles) std::abort();
    for (const auto& [name, file] : files) {
        if (file.offset > size || size - file.offset < file.size) std::abort();
        if (!name.ends_with("_info.yqk")) std::abort();
        const auto begin = image.begin() + static_cast<std::ptrdiff_t>(file.offset);
        FileMemory memory(std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(file.size)));
        std::uint32_t word = 0;
        std::uint8_t byte = 0;
        for (std::uint32_t at : {0u, 16u, static_cast<std::uint32_t>(file.size) - 1u}) {
            (void)memory.Read32(at, &word);
            (void)memory.Read8(at, &byte);
        }
        if (memory.Write32(0, 0)) std::abort();
    }
}

TAVRO_FUZZ_TARGET(interior_sun_mask_table) {
    const std::span<const std::uint8_t> bytes(data, size);
    MaskTable table;
    try {
        table = ParseMaskTable(bytes);
    } catch (const std::runtime_error&) {
        return;
    }
    std::vector<MaskTableRow> rows;
    for (const auto& [key, entry] : table.entries) {
        if (entry.offset + entry.count > table.masks.size()) std::abort();
        rows.push_back({key, entry.flag == 1, std::span(table.masks).subspan(entry.offset, entry.count)});
    }
    const std::vector<std::uint8_t> again = EncodeMaskTable(rows);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
}

}  // namespace tavro_fuzz_interior_sun_files

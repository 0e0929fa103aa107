// An image the material editor imports: the first byte picks the slot, the rest is the image file.
// A save that succeeds must leave a pack whose index reads back the document's material.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "fuzz_targets.h"
#include "tavro_native/texturepack/pbr_material_document.h"
#include "tavro_native/texturepack/razizi_pbr_index.h"

namespace tavro_fuzz_material_document {

namespace fs = std::filesystem;
using namespace Fast::Tavro;

// Each run writes the image into a directory of its own, loads it into one slot, waits for the
// load to end, saves, and then indexes the saved pack from disk to compare it with the document.
// Refusing an image or a save is a valid outcome as long as an error text goes with it; anything
// else aborts.
TAVRO_FUZZ_TARGET(material_document) {
    if (size == 0) return;
    const fs::path root = fs::temp_directory_path() / ("material_document_fuzz_" + std::to_string(::getpid()));
    const fs::path pack = root / "pack";
    std::error_code ignored;
    // A run that aborts or throws never reaches the removal at the end, so old files under the
    // same process id could otherwise be indexed as this run's.
    fs::remove_all(root, ignored);
    fs::create_directories(pack);
    const fs::path image = root / "import.png";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // load. A one-byte input gives an empty file.
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));

    constexpr std::uint64_t hash = 0xABC;
    PbrMaterialDocument document = OpenMaterialDocument(pack, hash, nullptr);
    const std::size_t slot = data[0] % kPbrMaterialImageSlots;
    document.separateOrmChannels = slot >= kPbrMaterialDescriptorSlots;
    // Bits 3 and 4 of the slot byte give 0 to 3: 0x1A >> 3 is 3.
    document.ormChannels[0] = (data[0] >> 3) & 3u;
    LoadMaterialEditorImage(document, slot, image);
    // There is no time limit, so a load that stays pending hangs the run.
    while (MaterialImagesPending(document)) {
        PollMaterialEditorImages(document);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (!document.images[slot].image && document.images[slot].error.empty()) std::abort();

    if (SaveMaterialDocument(document)) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(pack)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
        // Directory iteration has no fixed order; sorting gives the indexer a repeatable list.
        std::sort(files.begin(), files.end());
        const auto index = ::Tavro::Renderer::IndexRaziziPbrMaterials(pack, files, {});
        const auto found = index.find(hash);
        if (found == index.end() || !found->second.error.empty()) std::abort();
        if (!(found->second.parameters == document.parameters)) std::abort();
        // Slots 0 to 3 and then 4 are compared whichever one was imported, so a wrong path in an
        // untouched slot is caught too.
        for (std::size_t map = 0; map < 4; ++map) {
            if (found->second.maps[map] != document.images[map].path) std::abort();
        }
        if (found->second.baseColor != document.images[4].path) std::abort();
    } else if (document.error.empty()) {
        std::abort();
    }
    fs::remove_all(root, ignored);
}

}  // namespace tavro_fuzz_material_document

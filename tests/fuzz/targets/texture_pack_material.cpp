// A texture pack's ".material.json" descriptor, read from a small pack with maps inside it and a
// file beside it that a descriptor may try to reach.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_targets.h"
#include "tavro_native/texturepack/pica_pbr_material_validation.h"
#include "tavro_native/texturepack/razizi_pbr_index.h"

namespace tavro_fuzz_texture_pack_material {

namespace fs = std::filesystem;
using namespace Tavro::Renderer;

namespace {

// Parent folders are made on demand, so the first writes also create the root, the pack and its
// maps folder. The stream is a temporary that flushes and closes at the end of its statement,
// before anything reads the file.
void Write(const fs::path& file, const char* data, std::size_t size) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(data, static_cast<std::streamsize>(size));
}

// Compares whole path components rather than characters, so "/t/pack2/a.png" is not inside
// "/t/pack". Nothing is resolved here, so the pack path must already be canonical. The final test
// needs a component left over: "/t/pack/maps/m.png" stops at "maps" and passes, while "/t/pack"
// itself does not.
bool InsidePack(const fs::path& path, const fs::path& canonicalPack) {
    auto part = path.begin();
    for (const fs::path& packPart : canonicalPack) {
        // A path with a trailing slash iterates to an empty last component, which has no
        // counterpart in the image path.
        if (packPart.empty()) continue;
        if (part == path.end() || *part != packPart) return false;
        ++part;
    }
    return part != path.end();
}

}  // namespace

// A valid material names only PNG files inside the pack and holds a record the editor accepts.
TAVRO_FUZZ_TARGET(texture_pack_material) {
    // The process id keeps parallel processes apart, but every input in one process shares this
    // path, so the tree is removed both before and after use.
    const fs::path root = fs::temp_directory_path() / ("texture_pack_material_fuzz_" + std::to_string(::getpid()));
    const fs::path pack = root / "pack";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    Write(root / "outside.png", "png", 3);
    Write(pack / "ABC_n.png", "png", 3);
    Write(pack / "maps" / "m.png", "png", 3);
    Write(pack / "colour.png", "png", 3);
    // A name inside the pack whose target lies outside it. The error is dropped, so a file system
    // without symlinks just loses this case.
    fs::create_symlink(root / "outside.png", pack / "link.png", ignored);
    Write(pack / "ABC.material.json", reinterpret_cast<const char*>(data), size);

    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(pack)) {
        // This test follows symlinks, so link.png is listed along with the real files.
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    // Directory iteration order is unspecified; sorting lets the same input give the same run.
    std::sort(files.begin(), files.end());
    const RaziziPbrMaterialIndex index = IndexRaziziPbrMaterials(pack, files, {});
    const auto found = index.find(0xABC);
    // The pack holds one descriptor, keyed by the 0xABC in its file name. Its entry must exist
    // even for malformed bytes, with the failure told in the entry's error text.
    if (index.size() != 1 || found == index.end()) std::abort();
    const IndexedRaziziPbrMaterial& material = found->second;
    if (material.error.empty()) {
        // The temporary directory may itself be reached through a symlink, so the pack path is
        // resolved before components are compared.
        const fs::path canonicalPack = fs::canonical(pack);
        std::vector<fs::path> images(material.maps.begin(), material.maps.end());
        images.push_back(material.baseColor);
        for (const fs::path& image : images) {
            if (image.empty()) continue;
            if (!InsidePack(image, canonicalPack) || !fs::is_regular_file(image)) std::abort();
        }
        if (!Fast::Tavro::ValidateMaterialParameters(material.parameters).empty()) std::abort();
    }
    fs::remove_all(root, ignored);
}

}  // namespace tavro_fuzz_texture_pack_material

#include "tavro_test/shared_spirv_store.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tavro_test {
namespace {

namespace fs = std::filesystem;

// The folder name the renderer's SPIR-V cache keeps below its cache directory.
constexpr const char* kStoreFolder = "spirv-v2";

bool LinksTo(const fs::path& link, const fs::path& store) {
    std::error_code code;
    return fs::is_symlink(fs::symlink_status(link, code)) && fs::read_symlink(link, code) == store && !code;
}

}  // namespace

bool ShareSpirvStore(const fs::path& rendererCacheDirectory) {
    const char* configured = std::getenv(kSharedSpirvStoreVariable);
    if (configured == nullptr || configured[0] == '\0') return false;
    const fs::path store(configured);
    if (!store.is_absolute()) {
        throw std::runtime_error(std::string(kSharedSpirvStoreVariable) + " must be absolute: " + store.string());
    }
    const fs::path link = rendererCacheDirectory / kStoreFolder;
    std::error_code code;
    for (const fs::path& folder : {store, rendererCacheDirectory}) {
        fs::create_directories(folder, code);
        if (code) throw std::runtime_error("cannot create " + folder.string() + ": " + code.message());
    }
    if (LinksTo(link, store)) return true;
    // A private store an earlier run left in a lasting folder is only a cache: the shared one replaces it.
    fs::remove_all(link, code);
    if (!code) fs::create_directory_symlink(store, link, code);
    // Another process sharing the folder may have made the same link meanwhile.
    if (code && !LinksTo(link, store)) {
        throw std::runtime_error("cannot link " + link.string() + " to " + store.string() + ": " + code.message());
    }
    return true;
}

}  // namespace tavro_test

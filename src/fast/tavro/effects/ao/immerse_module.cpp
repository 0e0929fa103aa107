/*
 * Finds, loads and checks the optional module once, then answers both public functions from the
 * stored result. Either the table is set and the reason empty, or the table is null and the reason
 * says which step failed.
 */
#include "fast/tavro/effects/ao/immerse_module.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "fast/tavro/effects/ao/immerse_module_folder.h"
#include "platform/platform_info.h"
#include "platform/shared_library.h"

namespace Fast::Tavro {

namespace {

struct ImmerseBinding {
    const ImmerseModuleTable* module = nullptr;
    std::string reason;
};

ImmerseBinding LoadBinding() {
    ImmerseBinding binding;
    const std::optional<std::filesystem::path> folder = ImmerseModuleFolder();
    if (!folder || folder->empty()) {
        binding.reason = "the runtime directory is unknown";
        return binding;
    }
    const std::string file_name = tavro_platform::SharedLibraryFileName("corvane_immerse.dll");
    const std::filesystem::path candidate = *folder / file_name;
    // An error while looking at the path ends up as "not installed" instead of an exception.
    std::error_code code;
    if (!std::filesystem::is_regular_file(candidate, code)) {
        binding.reason = "the iMMERSE module (" + file_name + ") is not installed";
        return binding;
    }
    tavro_platform::SharedLibrary* library = tavro_platform::LoadSharedLibrary(candidate, nullptr);
    if (library == nullptr) {
        binding.reason = "the iMMERSE module could not be loaded";
        return binding;
    }
    const auto entry = reinterpret_cast<ImmerseModuleEntryFunction>(
        tavro_platform::FindSharedLibrarySymbol(library, kImmerseModuleEntryName));
    // A missing export and a refused version both become null here; the table's own version is
    // compared as well before any other field is used.
    const ImmerseModuleTable* module = entry != nullptr ? entry(kImmerseModuleInterfaceVersion) : nullptr;
    if (module == nullptr || module->version != kImmerseModuleInterfaceVersion) {
        // Nothing of a refused module is kept, so it can go again at once.
        tavro_platform::UnloadSharedLibrary(library);
        binding.reason = "the iMMERSE module does not implement this interface version";
        return binding;
    }
    // The library is left loaded on purpose of the table, which lives in the module.
    binding.module = module;
    return binding;
}

const ImmerseBinding& Binding() {
    // Initialised on the first call, with other threads waiting for it, as C++ guarantees for
    // local statics. A failure is kept too, so a module installed later is found only after a
    // restart.
    static const ImmerseBinding binding = LoadBinding();
    return binding;
}

}  // namespace

const ImmerseModuleTable* ImmerseModule() { return Binding().module; }

const std::string& ImmerseModuleUnavailableReason() { return Binding().reason; }

}  // namespace Fast::Tavro

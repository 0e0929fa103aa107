/*
 * Finds, loads and checks the optional DLSS module, then hands out its function record. The first
 * query runs the whole search and stores either the record or the reason for refusal; both
 * accessors read that one stored result.
 */
#include "fast/dlss_module.h"

#include <optional>
#include <system_error>

#include "fast/dlss_module_folder.h"
#include "platform/platform_info.h"
#include "platform/shared_library.h"

namespace Fast::Tavro {
namespace {

// Either module is set and reason is empty, or module is null and reason says which step failed.
struct DlssBinding {
    const DlssModuleInterface* module = nullptr;
    std::string reason;
};

DlssBinding LoadBinding() {
    DlssBinding binding;
    const std::optional<std::filesystem::path> folder = DlssModuleFolder();
    if (!folder) {
        binding.reason = "the runtime directory is unknown";
        return binding;
    }
    const std::string fileName = tavro_platform::SharedLibraryFileName("corvane_dlss.dll");
    const std::filesystem::path candidate = *folder / fileName;
    std::error_code code;
    // With the error code overload, a path that cannot be examined counts as not installed instead
    // of throwing.
    if (!std::filesystem::is_regular_file(candidate, code)) {
        binding.reason = "the DLSS module (" + fileName + ") is not installed";
        return binding;
    }
    tavro_platform::SharedLibrary* library = tavro_platform::LoadSharedLibrary(candidate, nullptr);
    if (library == nullptr) {
        binding.reason = "the DLSS module could not be loaded";
        return binding;
    }
    // A refused module stays loaded (libraries are never unloaded here); only its record goes unused.
    const auto entry = reinterpret_cast<DlssModuleEntryFunction>(
        tavro_platform::FindSharedLibrarySymbol(library, kDlssModuleEntryName));
    const DlssModuleInterface* module = entry != nullptr ? entry(kDlssModuleInterfaceVersion) : nullptr;
    // The version is checked again in the returned record, because the other fields can be read
    // correctly only if the module uses the same layout.
    if (module == nullptr || module->interfaceVersion != kDlssModuleInterfaceVersion) {
        binding.reason = "the DLSS module does not implement this interface version";
        return binding;
    }
    binding.module = module;
    return binding;
}

const DlssBinding& Binding() {
    // Initialisation of a local static is thread-safe, so simultaneous first callers wait for one
    // load. It also keeps the returned reason reference valid after the call.
    static const DlssBinding binding = LoadBinding();
    return binding;
}

}  // namespace

const DlssModuleInterface* DlssModule() { return Binding().module; }

const std::string& DlssModuleUnavailableReason() { return Binding().reason; }

std::string DlssReadyDetail(const DlssModuleInterface* module) {
    const char* description = module != nullptr ? module->descriptionText : nullptr;
    // The null test must come before the first character is read; a null module, a null text and
    // an empty text all give "unknown".
    const bool described = description != nullptr && description[0] != '\0';
    return std::string("Official NVIDIA NGX ") + (described ? description : "unknown") + " (DLSS SR / DLAA)";
}

}  // namespace Fast::Tavro

// Stand-ins for the outside ambient-occlusion module, one build per behaviour:
// IMMERSE_DOUBLE_VERSION is the version its table reports (0: the export returns null), and
// IMMERSE_DOUBLE_NO_EXPORT leaves the export out; IMMERSE_DOUBLE_DESCRIBED hands out the settings-page
// description instead of a plain text.

#include <cstdint>

#include "fast/tavro/effects/ao/immerse_module.h"

#ifdef IMMERSE_DOUBLE_DESCRIBED
#include "immerse_settings_description_double.h"
#endif

namespace {

using Fast::Tavro::ImmerseHostTable;
using Fast::Tavro::ImmerseModuleTable;

#ifdef IMMERSE_DOUBLE_DESCRIBED
const void* const kDescription = &immerse_double::SettingsDescription();
#else
const char kDescription[] = "double settings";
#endif

void* Create(const ImmerseHostTable* host, char*, std::uint64_t) { return const_cast<ImmerseHostTable*>(host); }
void Destroy(void*) {}
std::int32_t Configure(void*, const void*, void*, std::uint32_t) { return 1; }
std::int32_t Execute(void*, const void*, const void*, const void*) { return 1; }
void Invalidate(void*) {}
bool OutputValid(void*) { return true; }
bool HistoryValid(void*) { return false; }
const char* StatusText(void*) { return "immerse double"; }

const ImmerseModuleTable kTable = {IMMERSE_DOUBLE_VERSION, 0, kDescription, Create, Destroy, Configure, Execute,
                                   Invalidate, OutputValid, HistoryValid, StatusText};

}  // namespace

#ifndef IMMERSE_DOUBLE_NO_EXPORT
extern "C" __attribute__((visibility("default"))) const ImmerseModuleTable* corvane_immerse_module(
    std::uint32_t requested_version) {
    if (IMMERSE_DOUBLE_VERSION == 0 || requested_version != 1) return nullptr;
    return &kTable;
}
#endif


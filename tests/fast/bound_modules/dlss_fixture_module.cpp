// A stand-in for the optional DLSS module: one build per DLSS_FIXTURE_* mode.
#include "fast/dlss_module.h"

namespace {

int QueryRequirements(Fast::Tavro::DlssVulkanRequirements*, char*, std::size_t) { return 0; }
void* CreateContext(const Fast::Tavro::DlssVulkanDevice*, char*, std::size_t) { return nullptr; }
void DestroyContext(void*) {}
void* CreateFeature(void*, void*, const Fast::Tavro::DlssFeatureParameters*, char*, std::size_t) { return nullptr; }
void ReleaseFeature(void*) {}
int Evaluate(void*, void*, const Fast::Tavro::DlssEvaluation*) { return 0; }

#if defined(DLSS_FIXTURE_VERSION2)
constexpr std::uint32_t kVersion = 2;
#else
constexpr std::uint32_t kVersion = 1;
#endif

const Fast::Tavro::DlssModuleInterface kInterface{kVersion,          "fixture",      "A stand-in module for tests.",
                                                  QueryRequirements, CreateContext,  DestroyContext,
                                                  CreateFeature,     ReleaseFeature, Evaluate};

}  // namespace

extern "C" {

// How often the program asked for the record.
int corvane_dlss_fixture_entry_calls = 0;

#if !defined(DLSS_FIXTURE_NO_EXPORT)
const Fast::Tavro::DlssModuleInterface* corvane_dlss_module(std::uint32_t requested) {
    ++corvane_dlss_fixture_entry_calls;
#if defined(DLSS_FIXTURE_NULL_RECORD)
    (void)requested;
    return nullptr;
#else
    return requested == 1 ? &kInterface : nullptr;
#endif
}
#endif
}

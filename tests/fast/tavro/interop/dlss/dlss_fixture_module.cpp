// A stand-in for the optional DLSS module, exporting the version-1 table.
#include <cstdio>
#include <cstring>

#include "dlss_fixture_module.h"

extern "C" {
// C linkage keeps the name unmangled, so dlsym finds it by the text of kDlssFixtureStateSymbol;
// the two must stay equal.
DlssFixtureState interop_dlss_fixture_state;
}

namespace {

using namespace Fast::Tavro;

DlssFixtureState& State() { return interop_dlss_fixture_state; }

const char* const kInstanceExtensions[] = {"VK_KHR_get_physical_device_properties2"};
const char* const kDeviceExtensions[] = {"VK_KHR_push_descriptor", "VK_KHR_maintenance1"};

// The arrays handed out are static, so the caller frees nothing and may read them while the module
// is loaded.
int QueryRequirements(DlssVulkanRequirements* out, char*, std::size_t) {
    out->instanceExtensionCount = 1;
    out->instanceExtensions = kInstanceExtensions;
    out->deviceExtensionCount = 2;
    out->deviceExtensions = kDeviceExtensions;
    return 1;
}

void* CreateContext(const DlssVulkanDevice* device, char* error, std::size_t errorBytes) {
    // Looking up vkCmdDispatch shows that the device and its loader function work together, not
    // merely that both are non-null.
    if (device->instance == nullptr || device->device == nullptr || device->getInstanceProcAddr == nullptr ||
        device->getDeviceProcAddr == nullptr || device->getDeviceProcAddr(device->device, "vkCmdDispatch") == nullptr) {
        std::snprintf(error, errorBytes, "fixture context needs the Vulkan device");
        return nullptr;
    }
    ++State().contexts;
    // The record's address serves as the context handle: it is non-null and leaves DestroyContext
    // nothing to free.
    return &State();
}

void DestroyContext(void*) { --State().contexts; }

struct Feature {
    DlssFeatureParameters parameters;
};

void* CreateFeature(void*, void* commandBuffer, const DlssFeatureParameters* parameters, char* error,
                    std::size_t errorBytes) {
    // Stored before the refusals, so a failed request is visible too; the counters rise only on
    // success.
    State().lastParameters = *parameters;
    State().lastCommandBuffer = commandBuffer;
    if (parameters->outputWidth == kDlssFixtureRefusedWidth) {
        std::snprintf(error, errorBytes, "fixture refuses width %u", parameters->outputWidth);
        return nullptr;
    }
    if (parameters->outputWidth == kDlssFixtureUnterminatedWidth) {
        std::memset(error, 'x', errorBytes);
        return nullptr;
    }
    ++State().liveFeatures;
    ++State().createdFeatures;
    return new Feature{*parameters};
}

// Takes ownership back: the handle must come from CreateFeature and be released once.
void ReleaseFeature(void* feature) {
    --State().liveFeatures;
    delete static_cast<Feature*>(feature);
}

int Evaluate(void* feature, void* commandBuffer, const DlssEvaluation* evaluation) {
    ++State().evaluations;
    State().lastFeature = feature;
    State().lastCommandBuffer = commandBuffer;
    State().lastEvaluation = *evaluation;
    return 1;
}

const DlssModuleInterface kInterface{kDlssModuleInterfaceVersion, "fixture-dlss", "A stand-in module for tests.",
                                     QueryRequirements, CreateContext, DestroyContext, CreateFeature, ReleaseFeature,
                                     Evaluate};

}  // namespace

// Another version gets null instead of a table whose layout it might misread.
extern "C" const DlssModuleInterface* corvane_dlss_module(std::uint32_t requested) {
    return requested == kDlssModuleInterfaceVersion ? &kInterface : nullptr;
}

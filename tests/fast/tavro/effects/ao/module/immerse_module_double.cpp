// Stand-ins for the outside ambient-occlusion module, one build per behaviour:
// IMMERSE_DOUBLE_VERSION is the version its table reports (0: the export returns null), and
// IMMERSE_DOUBLE_NO_EXPORT leaves the export out; IMMERSE_DOUBLE_DESCRIBED hands out the settings-page
// description instead of a plain text; IMMERSE_DOUBLE_SCRIPTED does what immerse_module_script.h sets
// and records what the host handed over.

#include <cstdint>

#include "fast/tavro/effects/ao/immerse_module.h"

#ifdef IMMERSE_DOUBLE_DESCRIBED
#include "immerse_settings_description_double.h"
#endif
#ifdef IMMERSE_DOUBLE_SCRIPTED
#include <algorithm>
#include <cstring>

#include "immerse_module_script.h"
#endif

namespace {

using Fast::Tavro::ImmerseHostTable;
using Fast::Tavro::ImmerseModuleTable;

#ifdef IMMERSE_DOUBLE_DESCRIBED
// Has to stand above kTable, which copies this pointer when it is initialised.
const void* const kDescription = &immerse_double::SettingsDescription();
#else
const char kDescription[] = "double settings";
#endif

#ifdef IMMERSE_DOUBLE_SCRIPTED
// The one state behind every instance: Create hands out its address, and the test reads and writes
// the same object. Counters and settings therefore outlive Destroy.
immerse_double::Script script;

// Every field at its documented offset, read the way a module built elsewhere would.
template <typename T>
void At(const void* record, std::size_t offset, T& field) {
    // The field's own type sets how many bytes are read, so float[16] at offset 16 covers bytes 16
    // to 79. Copying bytes also avoids any alignment demand on the record.
    std::memcpy(&field, static_cast<const std::uint8_t*>(record) + offset, sizeof(T));
}

void* Create(const ImmerseHostTable* host, char* error, std::uint64_t capacity) {
    // Counted before the failure check, so refused creations show up as well.
    ++script.creates;
    script.host = host;
    script.privateImage = nullptr;
    script.errorCapacity = capacity;
    if (!script.createFails) return &script;
    if (error != nullptr) {
        // Copies the smaller of the two sizes: 300 scripted bytes into a 256-byte buffer write
        // 256. No terminator is added, so a test can hand the host text that has none.
        std::memcpy(error, script.createError, std::min<std::uint64_t>(script.createErrorBytes, capacity));
    }
    return nullptr;
}
// An instance leaves nothing of its own behind for the next one.
void Destroy(void*) {
    ++script.destroys;
    // The image goes back through the host that made it. Clearing the pointer afterwards keeps a
    // later Invalidate or Destroy from releasing it twice.
    if (script.privateImage != nullptr) script.host->destroy_texture(script.host->user, script.privateImage);
    script.privateImage = nullptr;
}
std::int32_t Configure(void*, const void* record, void* image, std::uint32_t format) {
    ++script.configures;
    immerse_double::SeenConfiguration& c = script.configuration;
    // The words at 36, 52 and 84 fill the gaps before the 8-byte values at 40 and 56 and before
    // the record's end at 88. They are recorded too, so a test can check what the host left there.
    At(record, 0, c.output);
    At(record, 8, c.tracker);
    At(record, 16, c.width);
    At(record, 20, c.height);
    At(record, 24, c.depth);
    At(record, 32, c.depthFormat);
    At(record, 36, c.zero36);
    At(record, 40, c.normals);
    At(record, 48, c.normalFormat);
    At(record, 52, c.zero52);
    At(record, 56, c.auxiliary);
    At(record, 64, c.motion);
    At(record, 72, c.motionFormat);
    At(record, 76, c.motionWidth);
    At(record, 80, c.motionHeight);
    At(record, 84, c.zero84);
    script.configureImage = image;
    script.configureFormat = format;
    // A success always marks the module configured. A failure keeps the mark only if it was
    // already set and the script allows it, so a first Configure that fails leaves it false.
    script.configuredNow = script.configureResult != 0 || (script.configuredNow && script.configuredAfterFailure);
    return script.configureResult;
}
std::int32_t Execute(void* instance, const void* record, const void* extraA, const void* extraB) {
    ++script.executes;
    immerse_double::SeenFrame& f = script.frame;
    // The record is captured before anything can return early, so the test sees it even when the
    // hook runs or no command buffer exists. The last matrix starts at 264 and ends at 328, the
    // full frame size.
    At(record, 0, f.frameSlot);
    At(record, 4, f.zero4);
    At(record, 8, f.frameSerial);
    At(record, 16, f.projection);
    At(record, 80, f.nearPlane);
    At(record, 84, f.farPlane);
    At(record, 88, f.linearDepth);
    At(record, 92, f.origin);
    At(record, 100, f.uCorner);
    At(record, 108, f.vCorner);
    At(record, 116, f.method);
    At(record, 120, f.quality);
    At(record, 124, f.shadingRate);
    At(record, 128, f.normals);
    At(record, 132, f.filter);
    At(record, 136, f.debugView);
    At(record, 140, f.increaseRadius);
    At(record, 144, f.originalFade);
    At(record, 148, f.relief);
    At(record, 152, f.radius);
    At(record, 156, f.strength);
    At(record, 160, f.fadeOutFrom);
    At(record, 164, f.fadeOutTo);
    At(record, 168, f.screenRadius);
    At(record, 172, f.fadeDistance);
    At(record, 176, f.temporalPresent);
    At(record, 180, f.zero180);
    At(record, 184, f.temporalSerial);
    At(record, 192, f.historyValid);
    At(record, 196, f.historyReset);
    At(record, 200, f.previousViewProjection);
    At(record, 264, f.inverseViewProjection);
    script.executeExtras[0] = extraA;
    script.executeExtras[1] = extraB;
    // A hook replaces the whole default sequence, and lastExecuteCalls then keeps the values of an
    // earlier run.
    if (script.executeHook != nullptr) {
        script.executeHook(script.host, instance, script.hookContext);
        return script.executeResult;
    }
    const ImmerseHostTable& h = *script.host;
    // The output handle is the one Configure recorded, so Configure has to come before the default
    // sequence.
    void* output = reinterpret_cast<void*>(script.configuration.output);
    bool* calls = script.lastExecuteCalls;
    std::fill(calls, calls + 4, false);
    // Without a command buffer nothing is begun, and all four call flags stay false.
    if (h.frame_command_buffer(h.user, f.frameSlot) == nullptr) return 0;
    h.begin_output_execution(h.user);
    calls[0] = true;
    calls[1] = h.transition_image(h.user, f.frameSlot, output, 2);
    // Made once at the configured size and kept across frames until Invalidate or Destroy; a later
    // Configure does not replace it.
    if (script.privateImage == nullptr) {
        h.create_texture(h.user, script.configuration.width, script.configuration.height, 100, &script.privateImage);
    }
    // The second transition is tried only if the image exists and the first one succeeded.
    calls[2] = script.privateImage != nullptr && h.transition_image(h.user, f.frameSlot, script.privateImage, 1) &&
               h.transition_image(h.user, f.frameSlot, script.privateImage, 0);
    calls[3] = h.transition_image(h.user, f.frameSlot, output, 3);
    // The scripted result is returned only when all barriers succeeded; otherwise the host sees 0.
    return calls[1] && calls[2] && calls[3] ? script.executeResult : 0;
}
void Invalidate(void*) {
    ++script.invalidates;
    // Before the first Create there is no host to call, so the request is just counted.
    if (script.host == nullptr) return;
    if (script.privateImage != nullptr) script.host->destroy_texture(script.host->user, script.privateImage);
    script.privateImage = nullptr;
    script.host->clear_resource_states(script.host->user);
}
// Follows Configure alone; Invalidate leaves the value as it was.
bool OutputValid(void*) { return script.configuredNow; }
bool HistoryValid(void*) { return script.historyValid; }
const char* StatusText(void*) { return script.lastError; }
#else
// The host pointer itself serves as the instance, so there is nothing to allocate or for Destroy
// to free.
void* Create(const ImmerseHostTable* host, char*, std::uint64_t) { return const_cast<ImmerseHostTable*>(host); }
void Destroy(void*) {}
std::int32_t Configure(void*, const void*, void*, std::uint32_t) { return 1; }
std::int32_t Execute(void*, const void*, const void*, const void*) { return 1; }
void Invalidate(void*) {}
bool OutputValid(void*) { return true; }
bool HistoryValid(void*) { return false; }
const char* StatusText(void*) { return "immerse double"; }

#endif

// Filled by position, so the entries must keep the order in which ImmerseModuleTable declares
// them.
const ImmerseModuleTable kTable = {IMMERSE_DOUBLE_VERSION, 0, kDescription, Create, Destroy, Configure, Execute,
                                   Invalidate, OutputValid, HistoryValid, StatusText};

}  // namespace

#ifndef IMMERSE_DOUBLE_NO_EXPORT
// Default visibility keeps the symbol findable at run time even in a build that hides symbols.
extern "C" __attribute__((visibility("default"))) const ImmerseModuleTable* corvane_immerse_module(
    std::uint32_t requested_version) {
    // Only the requested version is checked here. A double built as version 2 still returns its
    // table, which leaves it to the host to refuse the reported version.
    if (IMMERSE_DOUBLE_VERSION == 0 || requested_version != 1) return nullptr;
    return &kTable;
}
#endif

#ifdef IMMERSE_DOUBLE_SCRIPTED
// Hands out the live object, not a copy; the pointer is good only while this library stays loaded.
extern "C" __attribute__((visibility("default"))) immerse_double::Script* immerse_double_script() { return &script; }
#endif

/*
 * Carries the host's option values into the guest: three are written as bytes into the save
 * context, the others go through the title's own functions, called at the addresses in the
 * frontend descriptor. Settings::Apply waits for a game context, then ApplyToGuest guards the song
 * interface, adopts the guest's options if no block is stored, and sends what differs from the
 * last complete send. All of it runs under the settings' recursive mutex, which lets the adoption
 * call Settings::Set on the same thread.
 */
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/launcher/harness/frontend_manifest.h"
#include "tavro_native/launcher/harness/frontend_settings.h"

namespace SondrelFrontend {

namespace {

constexpr std::uint32_t kReturnAddress = 0xFFFF0000;  // outside guest code: the call ends there
constexpr std::uint32_t kBlockBudget = 1'000'000;
constexpr std::uint32_t kMaxDispatches = 1024;

// Where the first three values live in the save context, one byte each.
constexpr std::array<std::uint32_t, 3> kSaveContextOffsets{45, 5080, 15};
// Indexed by the HUD size value, so it needs an entry for each of 0 to 3; HudValue is its inverse.
constexpr std::array<std::uint32_t, 4> kHudPercent{0, 75, 100, 125};

std::uint32_t RequiredAddress(const nlohmann::json& descriptor, const char* member) {
    const std::optional<std::uint32_t> address = DescriptorAddress(descriptor, member);
    if (!address) throw std::runtime_error(std::string("Halvoric frontend description has no numeric ") + member);
    return *address;
}

// Calls one of the title's option functions by its manifest name and returns its result.
class GuestOptions {
public:
    GuestOptions(const nlohmann::json& descriptor, TavroNativeGame::NativeA32Process& process)
        : descriptor_(descriptor), process_(process) {}

    // The name is looked up on each call and checked in turn for presence, a 32-bit address and
    // executable memory, so an unusable manifest entry ends in an exception before any guest code
    // runs for it.
    std::uint32_t Call(const char* name, std::initializer_list<std::uint32_t> arguments = {}) {
        const nlohmann::json& functions = descriptor_.contains("functions") ? descriptor_["functions"] : Empty();
        if (!functions.is_object() || !functions.contains(name)) Fail(name, "is not in the manifest");
        const nlohmann::json& entry = functions[name];
        if (!entry.is_number_unsigned() || entry.get<std::uint64_t>() > 0xFFFFFFFFu) Fail(name, "has no guest address");
        const auto address = static_cast<std::uint32_t>(entry.get<std::uint64_t>());
        if (!process_.Memory().IsExecutable(address, 4)) Fail(name, "is not executable guest code");

        const std::vector<std::uint32_t> list(arguments);
        std::uint32_t result = 0;
        std::string error;
        if (!process_.InvokeFunctionWithResult(address, list, kReturnAddress, &result, &error, kBlockBudget,
                                               kMaxDispatches)) {
            Fail(name, error);
        }
        return result;
    }

private:
    static const nlohmann::json& Empty() {
        static const nlohmann::json empty;
        return empty;
    }
    [[noreturn]] static void Fail(const char* name, const std::string& detail) {
        throw std::runtime_error(std::string("Halvoric setting could not be applied: ") + name + " " + detail);
    }

    const nlohmann::json& descriptor_;
    TavroNativeGame::NativeA32Process& process_;
};

bool ValuesInRange(const std::array<std::uint32_t, kValueCount>& values) {
    for (std::size_t i = 0; i < kValueCount; ++i) {
        if (values[i] > kValueMaxima[i]) return false;
    }
    return true;
}

// A percentage outside the table becomes value 2: 75 gives 1, but 90 gives 2 and goes back to the
// guest as 100.
std::uint32_t HudValue(std::uint32_t percent) {
    switch (percent) {
    case 0: return 0;
    case 75: return 1;
    case 125: return 3;
    default: return 2;
    }
}

// Closes the song interface when it stops being ready while open.
void GuardSongInterface(Settings& settings, const nlohmann::json& descriptor, GuestOptions& guest) {
    if (!DescriptorHasFunction(descriptor, "InputRemap_IsVellunaUiReady")) return;
    if (guest.Call("InputRemap_IsVellunaUiOpen") == 0) {
        settings.songUiWasReady = false;
    } else if (guest.Call("InputRemap_IsVellunaUiReady") != 0) {
        settings.songUiWasReady = true;
    } else if (settings.songUiWasReady) {
        // Cleared before the call, so a close that fails is not repeated at each refresh; the
        // interface must have been ready again first.
        settings.songUiWasReady = false;
        guest.Call("InputRemap_CloseVellunaUi");
    }
}

// Takes the title's own options as the settings when none are stored yet; false when this apply
// ends here.
bool AdoptGuestOptions(Settings& settings, TavroNativeGame::NativeA32Memory& memory, std::uint32_t saveContext,
                       GuestOptions& guest) {
    std::array<std::uint8_t, 3> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!memory.Read8(saveContext + kSaveContextOffsets[i], &bytes[i])) return false;
    }
    auto& values = settings.values;
    // Only the lowest bit counts: a byte of 3 gives 1, so these three values cannot exceed their
    // maximum of 1.
    for (std::size_t i = 0; i < bytes.size(); ++i) values[i] = bytes[i] & 1u;
    values[3] = HudValue(guest.Call("NativeHud_GetScalePercent"));
    values[4] = guest.Call("Camera_GetDistanceOption");
    values[5] = guest.Call("Camera_GetControlMode");
    for (std::uint32_t option = 0; option < 3; ++option) values[6 + option] = guest.Call("MovementOptions_Get", {option});
    // The values stay as read: the next apply adopts again.
    if (!ValuesInRange(values)) throw std::runtime_error("Invalid settings returned by Halvoric");
    // Changes no value: Set writes the whole block, all nine values, and marks it stored when that
    // succeeds. If saving fails, stored stays false, no option is sent and the next refresh adopts
    // again.
    settings.Set(0, values[0]);
    return settings.stored;
}

void ApplyToGuest(Settings& settings, TavroNativeGame::NativeA32Process& process, std::uint32_t saveContext) {
    const nlohmann::json& descriptor = *settings.frontendDescriptor;
    GuestOptions guest(descriptor, process);
    TavroNativeGame::NativeA32Memory& memory = process.Memory();

    GuardSongInterface(settings, descriptor, guest);
    if (!settings.stored && !AdoptGuestOptions(settings, memory, saveContext, guest)) return;

    const auto& values = settings.values;
    // Written at every apply, not only after a change, so a byte the guest has altered itself is
    // put back.
    for (std::size_t i = 0; i < kSaveContextOffsets.size(); ++i) {
        if (!memory.Write8(saveContext + kSaveContextOffsets[i], static_cast<std::uint8_t>(values[i]))) {
            throw std::runtime_error("Game options are not writable");
        }
    }

    // One difference resends the whole group: moving the camera distance from 2 to 5 makes all six
    // calls below. appliedValues is copied last, so a call that throws midway leaves the group due
    // again at the next refresh.
    if (!settings.applied || values != settings.appliedValues) {
        // Must come before the calls, since a HUD value of 4 would index past the end of
        // kHudPercent.
        if (!ValuesInRange(values)) throw std::runtime_error("Invalid Halvoric settings");
        guest.Call("NativeHud_SetScalePercent", {kHudPercent[values[3]]});
        guest.Call("Camera_SetDistanceOption", {values[4]});
        guest.Call("Camera_SetControlMode", {values[5]});
        for (std::uint32_t option = 0; option < 3; ++option) guest.Call("MovementOptions_Set", {option, values[6 + option]});
        settings.appliedValues = values;
        settings.applied = true;
    }

    // Widened to 64 bits so that the unsigned mode and the -1 of a mode not yet sent compare by
    // value; even mode 0 is therefore sent once.
    if (DescriptorHasFunction(descriptor, "ManualJump_Set") &&
        static_cast<std::int64_t>(settings.manualJump) != settings.appliedManualJump) {
        guest.Call("ManualJump_Set", {settings.manualJump});
        settings.appliedManualJump = static_cast<std::int32_t>(settings.manualJump);
    }
}

}  // namespace

void Settings::Apply(TavroNativeGame::NativeA32Process& process) {
    const std::lock_guard lock(mutex);
    if (!initialized) return;
    static const nlohmann::json kNone;
    const nlohmann::json& descriptor = frontendDescriptor ? *frontendDescriptor : kNone;

    // A descriptor without the two addresses ends the run through the caller.
    const std::uint32_t contextPointer = RequiredAddress(descriptor, "context_pointer");
    std::uint32_t gameContext = 0;
    // A zero pointer means the game context does not exist yet; the next refresh looks again.
    if (!process.Memory().Read32(contextPointer, &gameContext) || gameContext == 0) return;
    const std::uint32_t saveContext = RequiredAddress(descriptor, "save_context");

    try {
        ApplyToGuest(*this, process, saveContext);
    } catch (const std::exception& failure) {
        error = failure.what();
    }
}

}  // namespace SondrelFrontend

/*
 * Opens the gamepads SDL reports, keeps their handles and names by instance id, and records per
 * port which of them to ignore. Initialize starts the SDL subsystem, loads extra mappings and
 * makes the first scan; connect and disconnect events then run the same scan again. A port's
 * gamepads are the open ones its ignore set does not hold. The manager owns the handles and closes
 * them when a device goes away or in Shutdown.
 */
#include "vorn/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <cstring>

namespace Vorn {

namespace {

const SDL_JoystickGUID sZeroGuid{};

constexpr const char* kGuidDocumentation = "https://wiki.libsdl.org/SDL2/SDL_JoystickGetDeviceGUID";
constexpr const char* kMappingsDatabase = "https://github.com/mdqinc/SDL_GameControllerDB";

// SDL answers an invalid device index with an all-zero GUID. The struct is a plain byte array, so
// comparing bytes is exact.
bool IsZeroGuid(const SDL_JoystickGUID& guid) { return std::memcmp(&guid, &sZeroGuid, sizeof(guid)) == 0; }

}  // namespace

ConnectedPhysicalDeviceManager::ConnectedPhysicalDeviceManager() = default;

ConnectedPhysicalDeviceManager::~ConnectedPhysicalDeviceManager() { Shutdown(); }

bool ConnectedPhysicalDeviceManager::Initialize(const std::string& mappingsPath) {
    // A repeated call does nothing more, even with another mappingsPath.
    if (mInitialized) return true;

    // Default priority: the user's environment or a stronger hint wins.
    SDL_SetHint(SDL_HINT_JOYSTICK_THREAD, "1");
    // Hints and environment are set before SDL_InitSubSystem because the joystick drivers read
    // them as they start.
    SDL_SetHintWithPriority(SDL_HINT_JOYSTICK_HIDAPI, "1", SDL_HINT_DEFAULT);
    // The last argument, 0, keeps a value already present in the environment.
    SDL_setenv("SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD", "1", 0);
    SDL_SetHintWithPriority(SDL_HINT_JOYSTICK_HIDAPI_PS4_RUMBLE, "1", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_JOYSTICK_HIDAPI_PS5_RUMBLE, "1", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_ACCELEROMETER_AS_JOYSTICK, "0", SDL_HINT_DEFAULT);

    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        SPDLOG_ERROR("SDL controller initialization failed: {}", SDL_GetError());
        return false;
    }
    mInitialized = true;

    if (!mappingsPath.empty()) {
        // A file that cannot be opened gives a null stream, which SDL answers with -1 as well.
        const int count = SDL_GameControllerAddMappingsFromRW(SDL_RWFromFile(mappingsPath.c_str(), "rb"), 1);
        // Missing mappings are not fatal: the subsystem is running, so Initialize still succeeds.
        if (count < 0) {
            SPDLOG_WARN("Controller mappings unavailable at '{}': {}. SDL built-in mappings remain active.",
                        mappingsPath, SDL_GetError());
        } else {
            SPDLOG_INFO("Loaded {} SDL controller mappings from '{}'", count, mappingsPath);
        }
    }

    // Scans after the mappings are loaded, since SDL_IsGameController accepts only devices that
    // have one.
    RefreshConnectedSDLGamepads();
    SPDLOG_INFO("SDL controllers initialized: {} joystick(s), {} mapped gamepad(s)", SDL_NumJoysticks(),
                mConnectedSDLGamepads.size());
    return true;
}

void ConnectedPhysicalDeviceManager::Shutdown() {
    // If SDL was already shut down elsewhere, the handles are dead and must not be touched; the
    // maps are emptied either way.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) {
        for (const auto& [instanceId, gamepad] : mConnectedSDLGamepads) {
            // A rumble started without a duration outlives the handle and the program otherwise;
            // the controllers' own stop comes later, when nothing can reach a closed handle.
            SDL_GameControllerRumble(gamepad, 0, 0, 0);
            SDL_GameControllerClose(gamepad);
        }
        // SDL counts subsystem starts, so this undoes only the one made by Initialize.
        if (mInitialized) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    mInitialized = false;
    mConnectedSDLGamepads.clear();
    mConnectedSDLGamepadNames.clear();
    mIgnoredInstanceIds.clear();
}

void ConnectedPhysicalDeviceManager::RefreshConnectedSDLGamepads() {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return;

    // Detached gamepads go first, with their names and ignore entries, because SDL gives a
    // returning device a new instance id. The map element is erased last, as it->first is read
    // from it until then.
    for (auto it = mConnectedSDLGamepads.begin(); it != mConnectedSDLGamepads.end();) {
        if (SDL_GameControllerGetAttached(it->second) == SDL_TRUE) {
            ++it;
            continue;
        }
        SDL_GameControllerClose(it->second);
        mConnectedSDLGamepadNames.erase(it->first);
        for (auto& [port, ignored] : mIgnoredInstanceIds) ignored.erase(it->first);
        it = mConnectedSDLGamepads.erase(it);
    }

    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
        if (IsZeroGuid(guid)) {
            SPDLOG_WARN("Calling SDL JoystickGetDeviceGUID with index ({:d}) returned zero GUID. This is likely due "
                        "to an invalid index. Refer to {} for more information.",
                        i, kGuidDocumentation);
            continue;
        }
        // Room for 32 hexadecimal digits and the closing zero.
        char guidString[33];
        SDL_JoystickGetGUIDString(guid, guidString, sizeof(guidString));

        if (!SDL_IsGameController(i)) {
            SPDLOG_WARN("SDL Joystick (GUID: {}) not recognized as gamepad.This is likely due to a missing mapping "
                        "string in gamecontrollerdb.txt.Refer to {} for more information.",
                        guidString, kMappingsDatabase);
            continue;
        }
        // Indices shift as devices come and go, so the instance id is the key. Opening a gamepad
        // again would raise SDL's reference count, and the single close would then leave it open.
        if (mConnectedSDLGamepads.contains(SDL_JoystickGetDeviceInstanceID(i))) continue;

        SDL_GameController* gamepad = SDL_GameControllerOpen(i);
        if (gamepad == nullptr) {
            SPDLOG_ERROR("SDL GameControllerOpen error (GUID: {}): {}", guidString, SDL_GetError());
            continue;
        }
        const SDL_JoystickID instanceId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gamepad));
        // Without an id the handle cannot be tracked, so it is closed at once.
        if (instanceId < 0) {
            SPDLOG_ERROR("SDL JoystickInstanceID error (GUID: {}): {}", guidString, SDL_GetError());
            SDL_GameControllerClose(gamepad);
            continue;
        }
        std::string name;
        if (const char* sdlName = SDL_GameControllerName(gamepad)) {
            name = sdlName;
        } else {
            SPDLOG_WARN("SDL_GameControllerName returned null. Setting name to GUID \"{}\" instead.", guidString);
            name = guidString;
        }
        mConnectedSDLGamepads[instanceId] = gamepad;
        mConnectedSDLGamepadNames[instanceId] = name;
        // A new gamepad starts on port 0 but not on ports 1 to 3, which ignore it until
        // UnignoreInstanceIdForPort is called for them.
        for (const uint8_t port : {uint8_t{1}, uint8_t{2}, uint8_t{3}}) mIgnoredInstanceIds[port].insert(instanceId);
    }
}

// The map is a copy but the handles stay the manager's: a later scan or Shutdown may close them,
// so fetch the map again rather than keeping it.
std::unordered_map<int32_t, SDL_GameController*> ConnectedPhysicalDeviceManager::GetConnectedSDLGamepadsForPort(
    uint8_t portIndex) {
    std::unordered_map<int32_t, SDL_GameController*> gamepads;
    for (const auto& [instanceId, gamepad] : mConnectedSDLGamepads) {
        if (!PortIsIgnoringInstanceId(portIndex, instanceId)) gamepads[instanceId] = gamepad;
    }
    return gamepads;
}

std::unordered_map<int32_t, std::string> ConnectedPhysicalDeviceManager::GetConnectedSDLGamepadNames() {
    return mConnectedSDLGamepadNames;
}

std::unordered_set<int32_t> ConnectedPhysicalDeviceManager::GetIgnoredInstanceIdsForPort(uint8_t portIndex) {
    // operator[] creates an empty set for a port not seen before, so such a port ignores nothing.
    return mIgnoredInstanceIds[portIndex];
}

bool ConnectedPhysicalDeviceManager::PortIsIgnoringInstanceId(uint8_t portIndex, int32_t instanceId) {
    return mIgnoredInstanceIds[portIndex].contains(instanceId);
}

void ConnectedPhysicalDeviceManager::IgnoreInstanceIdForPort(uint8_t portIndex, int32_t instanceId) {
    mIgnoredInstanceIds[portIndex].insert(instanceId);
}

void ConnectedPhysicalDeviceManager::UnignoreInstanceIdForPort(uint8_t portIndex, int32_t instanceId) {
    mIgnoredInstanceIds[portIndex].erase(instanceId);
}

// The index is not needed: the scan finds new devices itself, and a second event for an open
// gamepad changes nothing.
void ConnectedPhysicalDeviceManager::HandlePhysicalDeviceConnect(int32_t sdlDeviceIndex) {
    (void)sdlDeviceIndex;
    RefreshConnectedSDLGamepads();
}

// The scan closes whatever SDL reports as detached, be it this id or another.
void ConnectedPhysicalDeviceManager::HandlePhysicalDeviceDisconnect(int32_t sdlJoystickInstanceId) {
    (void)sdlJoystickInstanceId;
    RefreshConnectedSDLGamepads();
}

}  // namespace Vorn

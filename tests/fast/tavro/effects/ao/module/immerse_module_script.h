#pragma once

// The scripted stand-in module: what the test makes it do and what it saw, shared through the export
// "immerse_double_script". Record fields are read back from the bytes the host handed over at their
// documented offsets, so a host whose records drift shows up as wrong values here.

#include <cstdint>

#include "fast/tavro/effects/ao/immerse_module.h"

namespace immerse_double {

inline constexpr std::uint64_t kConfigurationBytes = 88;
inline constexpr std::uint64_t kFrameBytes = 328;

struct SeenConfiguration {
    std::uint64_t output, tracker;
    std::uint32_t width, height;
    std::uint64_t depth;
    std::uint32_t depthFormat, zero36;
    std::uint64_t normals;
    std::uint32_t normalFormat, zero52;
    std::uint64_t auxiliary, motion;
    std::uint32_t motionFormat, motionWidth, motionHeight, zero84;
};

struct SeenFrame {
    std::uint32_t frameSlot, zero4;
    std::uint64_t frameSerial;
    float projection[16];
    float nearPlane, farPlane;
    std::uint32_t linearDepth;
    float origin[2], uCorner[2], vCorner[2];
    std::uint32_t method, quality, shadingRate, normals, filter, debugView, increaseRadius, originalFade, relief;
    float radius, strength, fadeOutFrom, fadeOutTo, screenRadius, fadeDistance;
    std::uint32_t temporalPresent, zero180;
    std::uint64_t temporalSerial;
    std::uint32_t historyValid, historyReset;
    float previousViewProjection[16];
    float inverseViewProjection[16];
};

// What execute does when no hook is set: begin the output execution, then the output to its write
// state, a private image (created on first use) to storage and back to sampled, the output to its
// read state.
struct Script {
    // Set by the test.
    bool createFails = false;
    char createError[300] = {};         // copied into the host's error buffer...
    std::uint64_t createErrorBytes = 0;  // ...this many bytes, capped at the buffer's capacity
    std::int32_t configureResult = 1;
    bool configuredAfterFailure = false;
    const char* lastError = "";
    std::int32_t executeResult = 1;
    bool historyValid = false;
    void (*executeHook)(const Fast::Tavro::ImmerseHostTable* host, void* instance, void* context) = nullptr;
    void* hookContext = nullptr;

    // Seen by the module.
    const Fast::Tavro::ImmerseHostTable* host = nullptr;
    std::uint64_t errorCapacity = 0;
    int creates = 0, destroys = 0, configures = 0, executes = 0, invalidates = 0;
    bool configuredNow = false;
    SeenConfiguration configuration = {};
    void* configureImage = nullptr;
    std::uint32_t configureFormat = 0;
    SeenFrame frame = {};
    const void* executeExtras[2] = {};
    bool lastExecuteCalls[4] = {};  // begin, write barrier, private barriers, read barrier
    void* privateImage = nullptr;
};

using ScriptFunction = Script* (*)();
inline constexpr const char* kScriptEntryName = "immerse_double_script";

}  // namespace immerse_double

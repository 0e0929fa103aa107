// The "hid:USER" requests: the shared-memory block and its events, the motion-sensor enable counts
// and the gyroscope's coefficient and calibration.

#include <array>
#include <bit>
#include <cstring>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/kernel/guest_words.h"
#include "tavro_native/host/kernel/ipc_command_buffer.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

// Answers one request per call: the header word in event.detail selects a command, the reply goes
// into the guest's command buffer, and r0 is cleared only once that reply is written. The shared
// block and its events are created on the first handle request and kept in hid_, where the
// sampling code finds them, as it does the enable counts changed here. When a reply cannot be
// written, new handles are closed or the count is put back before the request is reported
// unserved. An unknown header is unserved too.
constexpr std::uint32_t kGetIpcHandles = 0x000A0000;
constexpr std::uint32_t kEnableAccelerometer = 0x00110000;
constexpr std::uint32_t kDisableAccelerometer = 0x00120000;
constexpr std::uint32_t kEnableGyroscopeLow = 0x00130000;
constexpr std::uint32_t kDisableGyroscopeLow = 0x00140000;
constexpr std::uint32_t kGetGyroscopeLowRawToDpsCoefficient = 0x00150000;
constexpr std::uint32_t kGetGyroscopeLowCalibrateParam = 0x00160000;

constexpr std::uint64_t kHidSharedMemorySize = 0x1000;
// The order is a contract: handles are returned in it after the block's, and
// AdvanceHidToCurrentTick signals by position, 0 and 1 for pad samples, 2 for the accelerometer, 3
// for the gyroscope.
constexpr std::array<const char*, 5> kHidEventTypes = {
    "event:hid_pad_touch_1", "event:hid_pad_touch_2", "event:hid_accelerometer", "event:hid_gyroscope",
    "event:hid_debug_pad",
};

}  // namespace

NativeA32HostResult NativeA32CtrHostServices::HandleHidRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext&,
                                                               const std::optional<std::string>&,
                                                               std::uint32_t command_buffer,
                                                               NativeA32CtrSvcEvent event) {
    const std::uint32_t header = event.detail;
    // Moves the event out, so a path may call this once and must return its result.
    const auto served = [&](const char* suffix, std::uint32_t detail) {
        state.r[0] = 0;
        event.name += suffix;
        event.detail = detail;
        return Served(std::move(event));
    };

    if (header == kGetIpcHandles) {
        // Later requests reuse these objects, so new handles still lead to the block the sampler
        // writes.
        if (hid_.hid_shared_memory == nullptr) {
            hid_.hid_shared_memory = std::make_shared<NativeA32CtrKernelObject>();
            hid_.hid_shared_memory->type = "shared_memory:hid";
            hid_.hid_shared_memory->file_size = kHidSharedMemorySize;
            for (std::size_t i = 0; i < kHidEventTypes.size(); ++i) {
                hid_.hid_events[i] = std::make_shared<NativeA32CtrKernelObject>();
                hid_.hid_events[i]->type = kHidEventTypes[i];
            }
        }
        std::array<std::uint32_t, 6> handles{};
        handles[0] = CreateHandle(hid_.hid_shared_memory);
        for (std::size_t i = 0; i < hid_.hid_events.size(); ++i) {
            handles[i + 1] = CreateHandle(hid_.hid_events[i]);
        }
        // The low bits 0x47 announce one plain word, the result, and seven translated words: the
        // descriptor 0x14000000, which stands for six handles (5 << 26), and the handles
        // themselves.
        if (!WriteReplyWords(memory, command_buffer, {0x000A0047, 0, 0x14000000, handles[0], handles[1], handles[2], handles[3], handles[4],
                                handles[5]})) {
            // The guest never learned these handles, so nothing else would close them; the objects
            // stay in hid_.
            for (const std::uint32_t handle : handles) {
                CloseHandle(handle);
            }
            return Unserved(std::move(event));
        }
        return served(":GetIPCHandles", header);
    }

    struct EnableRequest {
        std::uint32_t header;
        std::uint32_t reply;
        std::uint32_t* count;
        bool enable;
        const char* suffix;
    };
    const std::array<EnableRequest, 4> enable_requests = {{
        {kEnableAccelerometer, 0x00110040, &hid_.hid_accelerometer_enable_count, true, ":EnableAccelerometer"},
        {kDisableAccelerometer, 0x00120040, &hid_.hid_accelerometer_enable_count, false, ":DisableAccelerometer"},
        {kEnableGyroscopeLow, 0x00130040, &hid_.hid_gyroscope_enable_count, true, ":EnableGyroscopeLow"},
        {kDisableGyroscopeLow, 0x00140040, &hid_.hid_gyroscope_enable_count, false, ":DisableGyroscopeLow"},
    }};
    for (const EnableRequest& request : enable_requests) {
        if (header != request.header) {
            continue;
        }
        std::uint32_t& count = *request.count;
        // Subtracting from zero would wrap the unsigned count to 0xFFFFFFFF.
        if (!request.enable && count == 0) {
            return Unserved(std::move(event));
        }
        const std::uint32_t before = count;
        // Requests nest: two enables and one disable leave a count of 1. The old value is kept
        // because the reply can still fail.
        count = request.enable ? count + 1 : count - 1;
        if (!WriteReplyWords(memory, command_buffer, {request.reply, 0})) {
            count = before;
            return Unserved(std::move(event));
        }
        return served(request.suffix, count);
    }

    if (header == kGetGyroscopeLowRawToDpsCoefficient) {
        // The reply carries the float's bit pattern, not a converted integer; the same coefficient
        // scales the gyroscope samples.
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(config_.gyroscope_raw_to_dps);
        if (!WriteReplyWords(memory, command_buffer, {0x00150080, 0, bits})) {
            return Unserved(std::move(event));
        }
        return served(":GetGyroscopeLowRawToDpsCoefficient", bits);
    }

    if (header == kGetGyroscopeLowCalibrateParam) {
        std::array<std::uint8_t, sizeof(config_.gyroscope_calibration)> bytes{};
        std::memcpy(bytes.data(), config_.gyroscope_calibration.data(), bytes.size());  // little-endian host
        // Calibration begins at byte 8, behind the header and result words. 0x180 announces six
        // plain words, the result and five more.
        if (!WriteReplyWords(memory, command_buffer, {0x00160180, 0}) ||
            !WriteGuestBytesAt(memory, static_cast<std::uint64_t>(command_buffer) + 8, bytes)) {
            return Unserved(std::move(event));
        }
        return served(":GetGyroscopeLowCalibrateParam", header);
    }

    return Unserved(std::move(event));
}

}  // namespace TavroNativeGame

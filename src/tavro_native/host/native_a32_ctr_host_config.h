#pragma once

// What the session hands to the host services: callbacks, resource limits, heap ranges, RomFS and
// save-data locations, component pointers and console settings; and the record of one request.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace TavroNativeGame {

class TavroNativePicaFrontend;
class TavroPicaCommandListCompositionProvider;  // the session passes its composition tracker
enum class TavroPicaCompositionDomain : std::uint8_t;
// Interfaces of the FS service and of an alternative PICA backend; their owners define them.
class NativeA32CtrFileSource;
class NativeA32CtrPicaBackend;

// Indexes of limit_values and current_values.
inline constexpr std::size_t kResourcePriority = 0;
inline constexpr std::size_t kResourceCommit = 1;
inline constexpr std::size_t kResourceThread = 2;
inline constexpr std::size_t kResourceEvent = 3;
inline constexpr std::size_t kResourceMutex = 4;
inline constexpr std::size_t kResourceSemaphore = 5;
inline constexpr std::size_t kResourceTimer = 6;
inline constexpr std::size_t kResourceSharedMemory = 7;
inline constexpr std::size_t kResourceAddressArbiter = 8;
inline constexpr std::size_t kResourceCpuTime = 9;
inline constexpr std::size_t kResourceTypeCount = 10;

struct NativeA32CtrHostConfig {
    std::function<void()> open_frontend_settings;  // supervisor call 0x7E
    std::function<void()> show_pause_tab_hints;    // supervisor call 0x7D
    bool halvoric_frontend = false;
    std::array<std::int64_t, kResourceTypeCount> limit_values{};
    std::array<std::int64_t, kResourceTypeCount> current_values{};
    std::uint32_t linear_heap_base_address = 0;
    std::uint64_t linear_heap_size = 0;
    std::uint32_t heap_base_address = 0;
    std::uint64_t heap_size = 0;
    std::filesystem::path romfs_image_path;
    std::uint64_t romfs_service_offset = 0;
    std::uint64_t romfs_service_size = 0;
    NativeA32CtrFileSource* file_source = nullptr;               // not owned
    std::string romfs_directory = "inputs/romfs";
    TavroNativePicaFrontend* pica_frontend = nullptr;            // not owned
    NativeA32CtrPicaBackend* pica_backend = nullptr;             // not owned
    TavroPicaCompositionDomain* composition_domain = nullptr;    // not owned
    TavroPicaCommandListCompositionProvider* gsp_command_observer = nullptr;  // not owned
    std::filesystem::path save_data_root;
    std::function<void()> fs_request_callback;
    std::uint8_t headphones_connected = 0;
    std::uint8_t sound_output_mode = 1;
    std::uint8_t system_language = 1;
    std::uint8_t console_region = 2;
    std::array<float, 8> stereo_camera_settings{62.0f, 289.0f, 76.8f, 46.08f, 10.0f, 5.0f, 55.58f, 21.57f};
    float gyroscope_raw_to_dps = 14.375f;
    bool extended_diagnostics = false;
    bool profile_a32_runtime = false;
    std::array<std::int16_t, 9> gyroscope_calibration{0, 6700, -6700, 0, 6700, -6700, 0, 6700, -6700};
    bool retain_full_history = false;
};

// One recorded request.
struct NativeA32CtrSvcEvent {
    std::uint32_t immediate = 0;  // supervisor call number
    std::uint32_t pc = 0;
    std::uint32_t thread_id = 0;
    bool handled = false;
    std::string name;
    std::uint32_t detail = 0;

    bool operator==(const NativeA32CtrSvcEvent&) const = default;
};

struct NativeA32CtrHostRuntimeProfile {
    std::uint64_t gsp_trigger_command_queue_calls = 0;
    std::uint64_t gsp_trigger_command_queue_ns = 0;
    std::uint64_t gsp_command_packets = 0;
    std::uint64_t gsp_command_list_bytes = 0;
    std::uint64_t gsp_command_list_read_ns = 0;
    std::uint64_t gsp_pica_frontend_submit_ns = 0;
    std::uint64_t fs_unserved_requests = 0;
    std::uint64_t romfs_stream_opens = 0;
    std::uint64_t romfs_read_calls = 0;
    std::uint64_t romfs_read_bytes = 0;
    std::uint64_t romfs_read_ns = 0;
};

}  // namespace TavroNativeGame

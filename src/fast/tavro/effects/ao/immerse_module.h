#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Fast::Tavro {

// The interface of the optional outside ambient-occlusion (MXAO) module, as this program passes and
// expects it. Vulkan and render-interface handles travel as opaque pointers and formats as their
// 32-bit values, so this header stays free of the Vulkan headers.

inline constexpr std::uint32_t kImmerseModuleInterfaceVersion = 1;
inline constexpr const char* kImmerseModuleEntryName = "corvane_immerse_module";

// Filled by the MXAO pass and handed to the module's create; the module may keep its address for the
// instance's life. Every callback takes `user` first.
struct ImmerseHostTable {
    std::uint32_t version = kImmerseModuleInterfaceVersion;
    std::uint32_t reserved = 0;
    void* user = nullptr;
    const void* core = nullptr;      // render-interface core interface
    void* device = nullptr;          // render-interface device
    void* pipeline_cache = nullptr;  // may be null
    const char* geometry_normal_codec = nullptr;  // GLSL, zero-terminated
    const char* debug_library = nullptr;          // GLSL, zero-terminated
    // True when the format allows both sampled and storage use.
    bool (*format_supported)(void* user, std::uint32_t format) = nullptr;
    // SPIR-V of a compute shader (from the module's pack or compiled from source); null and a count of
    // 0 on failure. The words stay valid until the next call.
    const std::uint32_t* (*compile_shader)(void* user, const void* pack, std::uint64_t pack_size, const char* source,
                                           const char* name, std::uint64_t* word_count) = nullptr;
    bool (*create_texture)(void* user, std::uint32_t width, std::uint32_t height, std::uint32_t format,
                           void** image) = nullptr;
    void (*destroy_texture)(void* user, void* image) = nullptr;
    bool (*wrap_image)(void* user, void* image, std::uint32_t format, std::uint32_t width,
                       std::uint32_t height) = nullptr;
    void* (*texture_view)(void* user, void* image, std::int32_t storage) = nullptr;
    bool (*complete_recorded_work)(void* user) = nullptr;
    void* (*frame_command_buffer)(void* user, std::uint32_t frame_slot) = nullptr;
    void (*begin_output_execution)(void* user) = nullptr;
    bool (*transition_image)(void* user, std::uint32_t frame_slot, void* image, std::uint32_t use) = nullptr;
    void (*clear_resource_states)(void* user) = nullptr;
};
static_assert(sizeof(ImmerseHostTable) == 144, "the host table is 18 eight-byte slots");
static_assert(offsetof(ImmerseHostTable, format_supported) == 56, "the callbacks follow the two texts");

// Returned by the module's export for interface version 1 and owned by the module for the life of the
// process. Configuration and frame records are the MXAO pass's.
struct ImmerseModuleTable {
    std::uint32_t version;
    std::uint32_t reserved;
    const void* settings_description;  // read by the MXAO settings page
    // Null on failure, with a message in the error buffer.
    void* (*create)(const ImmerseHostTable* host, char* error, std::uint64_t error_capacity);
    void (*destroy)(void* instance);
    std::int32_t (*configure)(void* instance, const void* configuration, void* image, std::uint32_t image_format);
    std::int32_t (*execute)(void* instance, const void* frame, const void* argument_a, const void* argument_b);
    void (*invalidate)(void* instance);  // drops screen-sized resources
    bool (*output_valid)(void* instance);
    bool (*history_valid)(void* instance);
    const char* (*status_text)(void* instance);
};
static_assert(offsetof(ImmerseModuleTable, settings_description) == 8, "the description follows the version");
static_assert(sizeof(ImmerseModuleTable) == 80, "the module table is ten eight-byte slots");

// The module's export: the table for the requested interface version, or null.
using ImmerseModuleEntryFunction = const ImmerseModuleTable* (*)(std::uint32_t requested_version);

// The bound module's table, or null. The first call of either function loads the module (once per
// process, from the executable's folder); the outcome never changes afterwards.
const ImmerseModuleTable* ImmerseModule();
// Why ImmerseModule() is null; empty when the module is bound.
const std::string& ImmerseModuleUnavailableReason();

}  // namespace Fast::Tavro

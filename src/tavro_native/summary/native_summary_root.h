#pragma once

// The run summary's root object: its 70 keys, each a scalar or a section, in the order the writer
// builds them (the file shows them in byte order).

#include <array>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace TavroA32Window {

struct NativeA32WindowSummaryInputs;
struct SummaryPreparation;

inline constexpr std::string_view kSummarySchema = "tavro_native_a32_vulkan_runtime_v1";
inline constexpr std::string_view kSummaryAuthority = "tavro_a32_process_pica_vulkan";
inline constexpr std::size_t kSummaryRootKeyCount = 70;
extern const std::array<std::string_view, kSummaryRootKeyCount> kSummaryRootKeys;

// What the writer gathers before the root, under the root keys it fills: the two framebuffers, the
// four SVC event lists and the thread list.
nlohmann::json BuildSummaryPrelude(const NativeA32WindowSummaryInputs& inputs);

// Every root key, the sections after the prelude built at their place from the preparation taken
// before; a section not gathered by this build is written as an empty value of its kind (null where
// null is allowed).
nlohmann::json BuildSummaryRoot(const NativeA32WindowSummaryInputs& inputs, nlohmann::json prelude,
                                const SummaryPreparation& preparation);

}  // namespace TavroA32Window

#pragma once

// The run summary's "hid_input": the input path of the run from the control configuration and the
// host mouse through the scripted timeline, the sampled guest frames and the Start latch to the HID
// service's counters and (under "native_consumer") what the title itself consumed.

#include <string>
#include <filesystem>

#include <nlohmann/json_fwd.hpp>

namespace TavroA32Window {

struct NativeA32WindowSummaryInputs;

// The path as the document shows it: its narrow string with every backslash turned into "/".
std::string SummaryDisplayPath(const std::filesystem::path& path);

// The one change it makes is to move the consumer collector's change log into the document.
nlohmann::json BuildSummaryHidInput(const NativeA32WindowSummaryInputs& inputs);

}  // namespace TavroA32Window

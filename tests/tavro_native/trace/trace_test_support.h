/*
 * Helpers for the trace tests: they read a trace file back as bytes, parsed events or event names,
 * and build a small draw plan.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"

namespace tavro_trace_test {

// Binary mode keeps line ends as written. A file that cannot be opened gives an empty string, so a
// missing trace shows up as zero events.
inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<nlohmann::json> ReadEvents(const std::filesystem::path& path) {
    std::vector<nlohmann::json> events;
    std::istringstream lines(ReadBytes(path));
    // Each line must be one full JSON value; a blank or cut-off line makes parse throw, which
    // fails the calling test.
    for (std::string line; std::getline(lines, line);) events.push_back(nlohmann::json::parse(line));
    return events;
}

inline std::vector<std::string> Kinds(const std::vector<nlohmann::json>& events) {
    std::vector<std::string> kinds;
    for (const auto& event : events) kinds.push_back(event.at("event").get<std::string>());
    return kinds;
}

inline TavroNativeGame::TavroPicaVulkanDrawPlan MakePlan(const std::string& vertexText,
                                                         const std::string& fragmentText) {
    TavroNativeGame::TavroPicaVulkanDrawPlan plan;
    plan.vertex_shader.source = vertexText;
    plan.fragment_shader.source = fragmentText;
    return plan;
}

}  // namespace tavro_trace_test

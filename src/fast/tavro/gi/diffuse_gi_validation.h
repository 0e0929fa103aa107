#pragma once

namespace Fast::Renderer::DiffuseGi {

struct DepthCamera;
struct GatherInput;
struct GatherSettings;
struct HierarchySettings;
struct TemporalFrameState;
struct TemporalSettings;
struct FilterSettings;

// Each returns a static text: empty when the record is valid, else the first failing check's message.
const char* ValidateDepthCamera(const DepthCamera& camera);
const char* ValidateGatherInput(const GatherInput& input);
const char* ValidateGatherSettings(const GatherSettings& settings);
const char* ValidateHierarchySettings(const HierarchySettings& settings);
const char* ValidateTemporalFrameState(const TemporalFrameState& frame);
const char* ValidateTemporalSettings(const TemporalSettings& settings);
const char* ValidateFilterSettings(const FilterSettings& settings);

}  // namespace Fast::Renderer::DiffuseGi

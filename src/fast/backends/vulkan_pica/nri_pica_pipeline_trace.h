#pragma once

// The bridge's diagnostic lines on standard error: the optional line per pipeline creation and the
// line per failed creation.

#include <cstdint>
#include <span>
#include <string>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_description.h"

namespace Fast::Renderer3ds {

// FNV-1a 64 over the words' little-endian bytes with the program's offset basis; no words give the basis.
std::uint64_t NriPicaTraceProgramHash(std::span<const std::uint32_t> words);

// Whether a value of "CORVANE_NRI_PIPELINE_TRACE" switches the trace on: set, and "1" first.
bool NriPicaPipelineTraceSwitch(const char* value);
// The variable, read once per process.
bool NriPicaPipelineTraceEnabled();

// "CORVANE_NRI_PIPELINE_CREATE vs=... colors=..." with the description's Vulkan values, newline included.
std::string FormatNriPicaPipelineCreationTrace(const NriPicaGraphicsPipelineDesc& desc, bool libraries,
                                               std::int64_t elapsed_nanoseconds);
// "CORVANE_NRI_PIPELINE_CREATE_FAILED ... fallback=<fallback>", newline included.
std::string FormatNriPicaPipelineCreationFailure(const NriPicaGraphicsPipelineDesc& desc, bool libraries, int result,
                                                 const char* fallback);

// Writes the creation line in one call when the trace is enabled.
void TracePipelineCreation(const NriPicaGraphicsPipelineDesc& desc, bool libraries, std::int64_t elapsed_nanoseconds);

}  // namespace Fast::Renderer3ds

#pragma once

// The renderer's pipeline record table: one record per pipeline identity, holding the plain Vulkan
// pipeline of that identity and the id under which the bridge owns its own pipeline for it.

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <map>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_description.h"

namespace Fast::Renderer3ds {

struct PicaDevicePipelineRecord {
    NriPicaPipelineId id = NriPicaPipelineId::None;
    VkPipeline pipeline = VK_NULL_HANDLE;  // null until created
    bool nri_owned = false;                // the bridge was asked to own a pipeline under `id`
};

// Keyed by identity bytes in unsigned lexicographic order. Records are never removed one by one; the
// renderer's pipeline reset drops the whole table.
using PicaDevicePipelineRecordTable = std::map<std::vector<std::uint8_t>, PicaDevicePipelineRecord>;

// The record of `identity`, inserted with the next id (post-increment; the counter is never reset) when
// absent. An existing record is returned unchanged. The reference stays valid until the table is dropped.
inline PicaDevicePipelineRecord& FindOrInsertPicaDevicePipelineRecord(PicaDevicePipelineRecordTable& table,
                                                                      const std::vector<std::uint8_t>& identity,
                                                                      std::uint64_t& nextId) {
    const auto found = table.find(identity);
    if (found != table.end()) return found->second;
    PicaDevicePipelineRecord record;
    record.id = static_cast<NriPicaPipelineId>(nextId++);
    return table.emplace(identity, record).first->second;
}

}  // namespace Fast::Renderer3ds

#pragma once

#include <cstdint>

namespace Fast::Renderer3ds {

// What the PICA pipeline bridge is set up with; the facade fills it from its arguments and two
// environment switches.
struct NriPicaExecutionConfig {
    std::uint32_t frame_count = 2;                 // frame slots of per-frame descriptor state
    std::uint32_t descriptor_sets_per_pool = 512;  // descriptor sets of one pool block, 1 to 477,218,588
    bool owned_draws = true;                       // whole draws may be bound and issued through the kit
    bool nri_uploads = false;                      // owned draws copy their data into kit buffers
    bool pipeline_libraries_always = false;        // Default creations also use pipeline libraries
    bool pipeline_libraries = false;               // PreferLibraries creations use them
    // Owned-draw samplers no draw used for more than this many frames are destroyed when a frame slot
    // starts a new frame (never fewer frames than there are slots).
    std::uint64_t sampler_eviction_frames = 240;
    // Distinct SPIR-V sequences the pipeline identities intern at most (see NriPicaPipelineIdentity).
    std::uint64_t interned_program_limit = 4096;
};

}  // namespace Fast::Renderer3ds

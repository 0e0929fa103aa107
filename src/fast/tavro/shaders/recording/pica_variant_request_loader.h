#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/shaders/recording/pica_variant_request_record.h"

namespace Fast::Tavro {

// A whole variant-request recording read back.
struct PicaVariantRequestSession {
    bool face_normal_guide = false;
    std::map<std::uint32_t, EffectsSettings> effects;  // by effects id
    std::vector<PicaVariantRequestRecord> requests;     // in file order
};

// Replaces `session` as a whole on success. On failure `session` is unchanged and `error` holds the
// path, the line number where one applies, and the reason. A last line cut off mid-record is ignored.
bool LoadPicaVariantRequests(const std::filesystem::path& path, PicaVariantRequestSession& session,
                             std::string* error);

}  // namespace Fast::Tavro

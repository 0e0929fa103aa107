#pragma once

// Writes a variant-request recording while the renderer draws: one session line, one effects line per
// distinct settings document, one request line per distinct request key. Written in place and flushed
// after every request line, so a recording cut short keeps every full line. Render thread only; no lock.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <unordered_set>

#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_request.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_result.h"

namespace Fast::Tavro {

class PicaVariantRequestRecorder {
public:
    // Builds an effects record's "graphics" document; may throw.
    using EffectsEncoder = std::function<nlohmann::json(const EffectsSettings&, const GraphicsSettings&)>;

    // Closed; effects documents come from EncodePicaVariantEffects.
    PicaVariantRequestRecorder();
    explicit PicaVariantRequestRecorder(EffectsEncoder encoder);
    ~PicaVariantRequestRecorder();
    PicaVariantRequestRecorder(const PicaVariantRequestRecorder&) = delete;
    PicaVariantRequestRecorder& operator=(const PicaVariantRequestRecorder&) = delete;

    // Starts a new recording at `path`, truncating it; what was written and numbered before is
    // forgotten. Fails, creating no file, when the effects cannot be encoded at all.
    bool Configure(const std::filesystem::path& path, std::string* error);
    bool Recording() const { return output_.is_open(); }

    // The number of the effects record for the settings document of `effects` within `graphics`,
    // writing that record the first time. The same object at the same revision is recognised without
    // encoding. 0 when the document cannot be written (one warning per settings change).
    std::uint32_t EffectsId(const EffectsSettings& effects, const GraphicsSettings& graphics,
                            std::uint64_t revision);

    // Writes the request once per distinct key and flushes. Does nothing while closed; never throws.
    void Observe(std::uint64_t pipelineId, const PicaShaderPipelineRequest& request, const EffectsSettings& effects,
                 const GraphicsSettings& graphics, std::uint64_t revision, const PicaShaderPipelineResult& result);

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };

    // Writes one line; a failed write stops the recording with one warning.
    void WriteLine(const std::string& line, bool flush);

    std::ofstream output_;
    std::unordered_set<std::string, KeyHash, std::equal_to<>> writtenRequests_;
    std::map<std::string, std::uint32_t> effectIds_;
    const EffectsSettings* lastEffects_ = nullptr;
    std::uint64_t lastRevision_ = 0;
    std::uint32_t lastEffectsId_ = 0;
    EffectsEncoder encoder_;
    std::string path_;
};

}  // namespace Fast::Tavro

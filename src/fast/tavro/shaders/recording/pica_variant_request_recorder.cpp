/*
 * Turns observed draws into recording lines, each distinct effects document and each distinct
 * request once. Configure opens the file and writes the session line; Observe then asks EffectsId
 * for the settings number, builds the key and writes the request through WriteLine. The open
 * stream is the on/off switch: a failed write closes it, and later draws return at once until
 * Configure is called again.
 */
#include "fast/tavro/shaders/recording/pica_variant_request_recorder.h"

#include <cerrno>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "fast/tavro/shaders/pipeline/pica_face_normal_guide_diagnostic.h"
#include "fast/tavro/shaders/recording/pica_variant_effects_codec.h"
#include "fast/tavro/shaders/recording/pica_variant_request_codec.h"
#include "fast/tavro/shaders/recording/pica_variant_request_key.h"
#include "fast/tavro/shaders/recording/pica_variant_request_record.h"
#include "fast/tavro/shaders/recording/pica_variant_request_witness.h"
#include "platform/durable_replace.h"

namespace Fast::Tavro {
namespace {

using nlohmann::json;

bool FailRecorder(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

}  // namespace

PicaVariantRequestRecorder::PicaVariantRequestRecorder() : PicaVariantRequestRecorder(EncodePicaVariantEffects) {}

PicaVariantRequestRecorder::PicaVariantRequestRecorder(EffectsEncoder encoder) : encoder_(std::move(encoder)) {}

PicaVariantRequestRecorder::~PicaVariantRequestRecorder() = default;

bool PicaVariantRequestRecorder::Configure(const std::filesystem::path& path, std::string* error) {
    // Ids and keys belong to one file. Kept across files, they would suppress effects and request
    // lines that the new file still needs.
    if (output_.is_open()) output_.close();
    writtenRequests_.clear();
    effectIds_.clear();
    lastEffects_ = nullptr;
    lastRevision_ = 0;
    lastEffectsId_ = 0;
    path_ = path.string();

    // A recording whose effects no build can read back is refused before any file exists.
    try {
        // A trial run on default settings; only whether it throws matters. It has to stay ahead of
        // the open, which truncates an existing file.
        const GraphicsSettings defaults;
        (void)encoder_(defaults.Effects, defaults);
    } catch (const std::exception& exception) {
        return FailRecorder(error, std::string("cannot record variant requests: ") + exception.what());
    }

    // Error bits from an earlier failed write can still be set after close.
    output_.clear();
    // Zeroed so that a failure is not described with a stale error code from some earlier call.
    errno = 0;
    output_.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!output_.is_open()) {
        output_.clear();
        return FailRecorder(error, tavro_platform::DescribeWriteFailure("cannot write variant requests to", path, errno));
    }
    json session = json::object();
    session["record"] = "session";
    session["format"] = kPicaVariantRequestRecordFormat;
    session["face_normal_guide"] = PicaFaceNormalGuideDiagnosticRequested();
    // Flushed at once because the loader refuses a recording without this line.
    WriteLine(session.dump(), true);
    return true;
}

// After a failure the stream ignores further output, so one test at the end covers write, newline
// and flush. An unflushed line may fail only when a later one is flushed.
void PicaVariantRequestRecorder::WriteLine(const std::string& line, bool flush) {
    errno = 0;
    output_.write(line.data(), static_cast<std::streamsize>(line.size()));
    output_.put('\n');
    if (flush) output_.flush();
    if (!output_) {
        SPDLOG_WARN("variant request recording stopped: {}",
                    tavro_platform::DescribeWriteFailure("cannot write to", path_, errno));
        output_.close();
    }
}

std::uint32_t PicaVariantRequestRecorder::EffectsId(const EffectsSettings& effects, const GraphicsSettings& graphics,
                                                    std::uint64_t revision) {
    // Only the address and revision are compared, so settings edited in place are noticed only if
    // the revision changes as well.
    if (&effects == lastEffects_ && revision == lastRevision_) return lastEffectsId_;
    std::uint32_t id = 0;
    try {
        json document = encoder_(effects, graphics);
        std::string text = document.dump();
        // Matching goes by document text, so a new revision with the same content keeps its old
        // number.
        const auto found = effectIds_.find(text);
        if (found != effectIds_.end()) {
            id = found->second;
        } else {
            // Numbering starts at 1 for an empty map, which keeps 0 free to mean "not recorded".
            id = static_cast<std::uint32_t>(effectIds_.size()) + 1;
            effectIds_.emplace(std::move(text), id);
            json record = json::object();
            record["record"] = "effects";
            record["id"] = id;
            record["graphics"] = std::move(document);
            // Left unflushed: the request line that follows flushes both, and effects still land
            // before the request, as the loader requires.
            if (output_.is_open()) WriteLine(record.dump(), false);
        }
    } catch (const std::exception& exception) {
        // Settings the writer refuses (a text that is not UTF-8) leave these draws unrecorded.
        SPDLOG_WARN("variant request effects not recorded: {}", exception.what());
        id = 0;
    }
    // A failed id of 0 is remembered too, so the encoder is not retried, nor the warning repeated,
    // on each draw.
    lastEffects_ = &effects;
    lastRevision_ = revision;
    lastEffectsId_ = id;
    return id;
}

void PicaVariantRequestRecorder::Observe(std::uint64_t pipelineId, const PicaShaderPipelineRequest& request,
                                         const EffectsSettings& effects, const GraphicsSettings& graphics,
                                         std::uint64_t revision, const PicaShaderPipelineResult& result) {
    if (!output_.is_open()) return;
    const std::uint32_t id = EffectsId(effects, graphics, revision);
    // Writing the effects line may itself have closed the stream.
    if (id == 0 || !output_.is_open()) return;
    const PicaVariantRequestKey key = BuildPicaVariantRequestKey(pipelineId, id, revision, request, result);
    // The transparent hash lets the view be looked up directly, so a repeated draw builds no
    // string.
    if (writtenRequests_.find(key.View()) != writtenRequests_.end()) return;
    try {
        // Marked before encoding, so a request that throws there is warned about once and not
        // retried on every draw.
        writtenRequests_.emplace(key.View());
        const PicaVariantRequestWitness witness = WitnessPicaVariantRequest(request, result);
        WriteLine(EncodePicaVariantRequest(pipelineId, id, revision, request, witness).dump(), true);
    } catch (const std::exception& exception) {
        SPDLOG_WARN("variant request not recorded: {}", exception.what());
    }
}

}  // namespace Fast::Tavro

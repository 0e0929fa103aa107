// Scene environment profile files: the strict parse and the document reader.

#include <cstdlib>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_targets.h"
#include "tavro_native/scene/scene_environment_document.h"
#include "tavro_native/scene/scene_environment_explanation.h"
#include "tavro_native/scene/scene_environment_file.h"
#include "tavro_native/scene/scene_environment_reader.h"

namespace tavro_fuzz_scene_environment_document {

// Whatever the bytes, the reader reports through diagnostics; a profile it accepts is written and
// read back to an equal profile.
TAVRO_FUZZ_TARGET(scene_environment_document) {
    using namespace TavroNativeGame;
    nlohmann::json json;
    std::string message;
    // A refused text must come with a message, so a silent failure aborts as well.
    if (!ParseSceneEnvironmentText(std::string_view(reinterpret_cast<const char*>(data), size), &json, &message)) {
        if (message.empty()) std::abort();
        return;
    }
    // The same JSON is decoded under three sets of expectations: none at all, scene 82 by day, and
    // night with a known group but no scene number. A profile refused under one set can still pass
    // under another.
    const SceneEnvironmentDocument documents[] = {
        DecodeSceneEnvironment(json, std::nullopt, std::nullopt, std::nullopt),
        DecodeSceneEnvironment(json, 82, false, std::nullopt),
        DecodeSceneEnvironment(json, std::nullopt, true, SceneEnvironmentGroup::OutdoorFixedTime),
    };
    for (const SceneEnvironmentDocument& doc : documents) {
        // Exactly one of profile and diagnostics may be present: a profile with one diagnostic
        // compares true with true and aborts, as does neither.
        if (doc.profile.has_value() == !doc.diagnostics.empty()) std::abort();
        if (DescribeSceneEnvironmentErrors(doc.diagnostics).empty() != doc.diagnostics.empty()) std::abort();
        if (!doc.profile) continue;
        // A document without a scene number is written as scene 0, and the same value is expected
        // when reading back, so the two agree.
        const std::uint16_t scene = doc.sceneId.value_or(0);
        const std::string text = FormatSceneEnvironment(EncodeSceneEnvironment(*doc.profile, scene, doc.night));
        nlohmann::json again;
        if (!ParseSceneEnvironmentText(text, &again, &message)) std::abort();
        const SceneEnvironmentDocument back = DecodeSceneEnvironment(again, scene, doc.night, std::nullopt);
        // Equality covers the whole profile, so a value that formatting or parsing alters ends the
        // run here.
        if (!back.profile || !(*back.profile == *doc.profile)) std::abort();
        (void)ExplainSceneEnvironment(*doc.profile, scene, doc.night).dump();
    }
}

}  // namespace tavro_fuzz_scene_environment_document

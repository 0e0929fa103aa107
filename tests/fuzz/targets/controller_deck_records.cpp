// The gyro, rumble and LED records and the per-port keys of the configuration file: every record of
// the three kinds goes through its factory, then the title deck starts on the file, which reloads
// every configured controller or adds the first one's defaults, writes its pads, takes events and
// clears its mappings, rewriting the file.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "vorn/Context.h"
#include "vorn/controller/controldeck/LegacyControlDeck.h"
#include "vorn/controller/controldevice/controller/Controller.h"
#include "vorn/controller/controldevice/controller/ControllerGyro.h"
#include "vorn/controller/controldevice/controller/ControllerLED.h"
#include "vorn/controller/controldevice/controller/ControllerRumble.h"
#include "vorn/controller/controldevice/controller/mapping/factories/GyroMappingFactory.h"
#include "vorn/controller/controldevice/controller/mapping/factories/LEDMappingFactory.h"
#include "vorn/controller/controldevice/controller/mapping/factories/RumbleMappingFactory.h"

namespace tavro_fuzz_controller_deck_records {

namespace {

// The comma expression runs set_level while the program's statics are initialised and then yields
// true. Nothing reads the constant; it exists for that side effect.
[[maybe_unused]] const bool kQuiet = (spdlog::set_level(spdlog::level::off), true);

// The identifiers of the records below CVars."".Controllers.<kind>.
std::vector<std::string> RecordIds(const nlohmann::json& document, const char* kind) {
    // The names are copied into strings, so the list holds no references into the document.
    std::vector<std::string> ids;
    // A document that failed to decode is no object either, so such input gives an empty list
    // instead of an error.
    if (!document.is_object()) return ids;
    const nlohmann::json* level = &document;
    for (const char* name : {"CVars", "", "Controllers", kind}) {
        // Each level has to be an object, the last one included. An array there would pass through
        // items() too, but with "0", "1" and so on as its names.
        const auto found = level->find(name);
        if (found == level->end() || !found->is_object()) return ids;
        level = &*found;
    }
    // The record's own value is not looked at: even a number or null has its identifier handed to
    // a factory, which must cope with it.
    for (const auto& [id, record] : level->items()) ids.push_back(id);
    return ids;
}

}  // namespace

TAVRO_FUZZ_TARGET(controller_deck_records) {
    // The context takes a path, so the bytes become a file. The separate decode below serves only
    // to list identifiers, and stays as it was when the deck later rewrites the settings.
    const std::filesystem::path path = tavro_fuzz::ScratchFile("settings.json", data, size);
    const nlohmann::json document = tavro_fuzz::DecodeJson(data, size);
    auto* context = Vorn::Context::CreateUninitializedInstance("Fuzz", "fuzz", path.string());
    context->InitConfiguration();
    context->InitConsoleVariables();
    // The local reference keeps the deck alive past DestroyInstance, and the calls below go
    // straight to it.
    const auto deck = std::make_shared<Quarrow::Legacy::ControlDeck>();
    context->InitControlDeck(deck);

    // The factories run before the deck starts, while the records are still those of the input.
    for (const auto& id : RecordIds(document, "GyroMappings")) {
        // An empty result means the record was refused, and the loop moves on to the next one.
        if (const auto mapping = Vorn::GyroMappingFactory::CreateGyroMappingFromConfig(0, id)) {
            float x = 0.0f;
            float y = 0.0f;
            mapping->UpdatePad(x, y);
            mapping->GetGyroMappingId();
        }
    }
    for (const auto& id : RecordIds(document, "RumbleMappings")) {
        if (const auto mapping = Vorn::RumbleMappingFactory::CreateRumbleMappingFromConfig(0, id)) {
            mapping->StartRumble();
            mapping->StopRumble();
        }
    }
    for (const auto& id : RecordIds(document, "LEDMappings")) {
        if (const auto mapping = Vorn::LEDMappingFactory::CreateLEDMappingFromConfig(0, id)) {
            mapping->SetLEDColor(Color_RGB8{1, 2, 3});
        }
    }

    // Declared at function scope so that the address given to Init stays valid for every later
    // call on the deck and for DestroyInstance.
    uint8_t controllerBits = 0;
    deck->Init(&controllerBits);
    // The key and the button go down before the pads are written, so mappings on them can show in
    // the result; the release follows afterwards.
    deck->ProcessKeyboardEvent(Vorn::KbEventType::KeyDown, Vorn::KbScancode::A);
    deck->ProcessMouseButtonEvent(true, Vorn::MouseBtn::LEFT);
    // WriteToVarmoPad gets a bare pointer without a count, so the array needs an entry for each
    // port; the four here match the loop over ports 0 to 3.
    std::array<VarmoPad, 4> pads{};
    deck->WriteToVarmoPad(pads.data());
    deck->ProcessKeyboardEvent(Vorn::KbEventType::AllKeysUp, Vorn::KbScancode::Unknown);
    for (uint8_t port = 0; port < 4; ++port) {
        const auto controller = deck->GetControllerByPort(port);
        controller->GetAllMappings();
        controller->GetRumble()->StartRumble();
        controller->GetLED()->SetLEDColor(Color_RGB8{4, 5, 6});
        // Clearing comes last, because the rumble and LED calls above should still find the
        // mappings that were loaded.
        controller->ClearAllMappings();
    }
    Vorn::Context::DestroyInstance();
}

}  // namespace tavro_fuzz_controller_deck_records

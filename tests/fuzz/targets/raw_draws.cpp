// A raw draw recording, as LoadTavroPicaRawDraws reads one back.

#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_targets.h"
#include "tavro_native/trace/tavro_pica_raw_draw_reader.h"

namespace tavro_fuzz_raw_draws {

TAVRO_FUZZ_TARGET(raw_draws) {
    using namespace TavroNativeGame;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    TavroPicaRawDrawSession session;
    std::string error;
    if (!LoadTavroPicaRawDraws(in, "fuzz", session, &error)) {
        if (error.empty()) __builtin_trap();
        return;
    }
    // Every draw that loads encodes to a record that decodes and encodes to the same text.
    for (const TavroPicaRawDraw& draw : session.draws) {
        std::map<std::string, std::string> resources;
        const auto keep = [&resources](std::string_view kind, std::string payload) {
            std::string id = std::string(kind) + ":" + std::to_string(resources.size());
            resources.emplace(id, std::move(payload));
            return id;
        };
        const nlohmann::json record = EncodeTavroPicaRawDraw(draw, keep);
        TavroPicaRawDraw again;
        if (!DecodeTavroPicaRawDraw(record, resources, again, &error)) __builtin_trap();
        resources.clear();
        if (EncodeTavroPicaRawDraw(again, keep).dump() != record.dump()) __builtin_trap();
    }
}

}  // namespace tavro_fuzz_raw_draws

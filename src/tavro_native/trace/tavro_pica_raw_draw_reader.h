#pragma once

// Reads a raw draw recording back: the session flags and every draw rebuilt as a packet with the
// resources it names. A last line cut short by an interrupted run (one without its line feed) is
// left out.

#include <filesystem>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "tavro_native/trace/tavro_pica_raw_draw_record.h"

namespace TavroNativeGame {

struct TavroPicaRawDrawSession {
    bool parametric_tev = false;
    bool uber_fragments = false;
    std::vector<TavroPicaRawDraw> draws;
};

// True with `session` replaced by the recording; false with `session` untouched and the message,
// which names the file and, for a bad line, its number. Never throws but for running out of memory.
bool LoadTavroPicaRawDraws(const std::filesystem::path& path, TavroPicaRawDrawSession& session, std::string* error);

// The same over a stream; `name` stands for the file in messages.
bool LoadTavroPicaRawDraws(std::istream& in, std::string_view name, TavroPicaRawDrawSession& session,
                           std::string* error);

}  // namespace TavroNativeGame

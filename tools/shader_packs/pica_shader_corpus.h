#pragma once

// The recorded corpus the built-in PICA fragment packs are generated from: per entry, the register
// words the fragment generator reads, and what becomes of them under the project's own generators.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavro_native/shader/tavro_pica_shader_source_identity.h"

namespace Fast::Tavro {

inline constexpr std::string_view kPicaShaderCorpusFormat = "tavro-pica-shader-corpus";
inline constexpr std::uint32_t kPicaShaderCorpusVersion = 1;

struct PicaShaderCorpusEntry {
    std::string name;    // unique; named by every message about the entry
    std::string origin;  // "hand", or "fixture:<title>" for an entry a recorder wrote
    std::vector<std::pair<std::uint16_t, std::uint32_t>> registers;  // ascending, each index once
    std::vector<std::uint32_t> vertex_program;   // program words from 0, as many as the draw had
    std::vector<std::uint32_t> vertex_swizzles;  // operand descriptors from 0
    std::uint8_t composition_domain = 0;         // 1 scene, 2 interface
    std::uint8_t composition_layer = 0;          // 1 opaque world, 2 transparent world, 3 atmosphere
    bool lighting_luts = false;     // the draw carries a lighting lookup-table payload
    bool surface_lighting = false;  // the renderer built the draw's surface-lighting block

    friend bool operator==(const PicaShaderCorpusEntry&, const PicaShaderCorpusEntry&) = default;
};

struct PicaShaderCorpus {
    std::vector<PicaShaderCorpusEntry> entries;
};

// Strict: unknown keys, duplicate names or registers, indexes past the register file and values
// that are not 8 hexadecimal digits are refused with a message naming the entry.
bool ParsePicaShaderCorpus(std::string_view text, PicaShaderCorpus& out, std::string* error);

// The document ParsePicaShaderCorpus reads back unchanged; registers as "III=VVVVVVVV" hex pairs.
std::string FormatPicaShaderCorpus(const PicaShaderCorpus& corpus);

// The four generated tables.
enum class PicaShaderPackTable : std::uint8_t { Native = 0, Temporal = 1, Toon = 2, Uber = 3 };
inline constexpr std::size_t kPicaShaderPackTables = 4;
std::string_view PicaShaderPackTableName(PicaShaderPackTable table);

// One text a table holds, in the form it is looked up in, with the first corpus entry that gave it.
struct PicaShaderPackText {
    std::string text;
    bool render_interface = false;
    Renderer3ds::PicaShaderSourceIdentity identity;
    std::string entry;  // corpus entry name
};

struct PicaShaderPackTexts {
    std::vector<PicaShaderPackText> tables[kPicaShaderPackTables];
};

// Regenerates every entry's texts through the run's own generators: the canonical pair from the plan
// builder and the shader source cache, then the effective texts of each settings profile (the
// defaults, and toon mode "PicaMaterial") from the draw's pipeline request and the pipeline cache,
// their render-interface forms, and the uber texts of the switch bytes those results give. Identical
// texts of one form are one text. An entry a generator refuses fails the run with a message naming it.
bool RegeneratePicaShaderCorpusTexts(const PicaShaderCorpus& corpus, PicaShaderPackTexts& out, std::string* error);

}  // namespace Fast::Tavro

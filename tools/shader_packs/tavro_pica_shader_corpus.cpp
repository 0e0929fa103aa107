// Regenerates the texts of the built-in PICA fragment tables from the committed corpus and writes one
// entry list per table for the pack step. Files whose bytes would not change are left alone, so an
// unchanged corpus rebuilds nothing downstream.
//
// Usage: tavro_pica_shader_corpus CORPUS.json --out FOLDER
// Per table FOLDER/<table>.list, one line per text: form ("plain" or "nri"), text file (relative to
// FOLDER) and the corpus entry that gave it, tab-separated, then the text's identity.

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "pica_shader_corpus.h"

namespace {

bool ReadFile(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return false;
    bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return !stream.bad();
}

bool WriteIfChanged(const std::filesystem::path& path, const std::string& bytes) {
    std::string old;
    if (ReadFile(path, old) && old == bytes) return true;
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        if (!stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
    }
    std::error_code code;
    std::filesystem::rename(temporary, path, code);
    return !code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[2]) != "--out") {
        std::fprintf(stderr, "usage: tavro_pica_shader_corpus CORPUS.json --out FOLDER\n");
        return 2;
    }
    const std::filesystem::path corpusPath = argv[1];
    const std::filesystem::path out = argv[3];
    std::string bytes;
    if (!ReadFile(corpusPath, bytes)) {
        std::fprintf(stderr, "tavro_pica_shader_corpus: cannot read %s\n", corpusPath.c_str());
        return 1;
    }
    Fast::Tavro::PicaShaderCorpus corpus;
    Fast::Tavro::PicaShaderPackTexts texts;
    std::string error;
    if (!Fast::Tavro::ParsePicaShaderCorpus(bytes, corpus, &error) ||
        !Fast::Tavro::RegeneratePicaShaderCorpusTexts(corpus, texts, &error)) {
        std::fprintf(stderr, "tavro_pica_shader_corpus: %s: %s\n", corpusPath.c_str(), error.c_str());
        return 1;
    }
    for (std::size_t t = 0; t < Fast::Tavro::kPicaShaderPackTables; ++t) {
        const std::string name(Fast::Tavro::PicaShaderPackTableName(static_cast<Fast::Tavro::PicaShaderPackTable>(t)));
        std::error_code code;
        std::filesystem::create_directories(out / name, code);
        std::ostringstream list;
        for (std::size_t i = 0; i < texts.tables[t].size(); ++i) {
            const Fast::Tavro::PicaShaderPackText& text = texts.tables[t][i];
            const std::string file = name + "/" + std::to_string(i) + ".frag";
            if (!WriteIfChanged(out / file, text.text)) {
                std::fprintf(stderr, "tavro_pica_shader_corpus: cannot write %s\n", (out / file).c_str());
                return 1;
            }
            char identity[64];
            std::snprintf(identity, sizeof(identity), "%016" PRIx64 ":%016" PRIx64 ":%" PRIu64, text.identity.hash_a,
                          text.identity.hash_b, static_cast<std::uint64_t>(text.identity.source_length));
            list << (text.render_interface ? "nri" : "plain") << '\t' << file << '\t' << text.entry << '\t'
                 << identity << '\n';
        }
        if (!WriteIfChanged(out / (name + ".list"), list.str())) {
            std::fprintf(stderr, "tavro_pica_shader_corpus: cannot write %s.list\n", name.c_str());
            return 1;
        }
    }
    return 0;
}

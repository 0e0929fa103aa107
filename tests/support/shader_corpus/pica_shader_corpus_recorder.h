#pragma once

// Writes corpus entries for the built-in fragment packs from the draws a test runs: the generator
// inputs of each draw, none of the guest memory the texts do not depend on. Equal inputs are one entry.

#include <string>
#include <string_view>

#include "pica_shader_corpus.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace tavro_test {

class PicaShaderCorpusRecorder {
public:
    // Entries are named "<prefix>.<n>" in the order first seen, with origin `origin`.
    PicaShaderCorpusRecorder(std::string prefix, std::string origin);

    // The entry for one draw; `surface_lighting` says the renderer built its surface-lighting block.
    static Fast::Tavro::PicaShaderCorpusEntry Entry(const TavroNativeGame::TavroPicaDrawPacket& packet,
                                                    bool surface_lighting);

    void Observe(const TavroNativeGame::TavroPicaDrawPacket& packet, bool surface_lighting);
    const Fast::Tavro::PicaShaderCorpus& Corpus() const { return corpus_; }

private:
    std::string prefix_;
    std::string origin_;
    Fast::Tavro::PicaShaderCorpus corpus_;
};

}  // namespace tavro_test

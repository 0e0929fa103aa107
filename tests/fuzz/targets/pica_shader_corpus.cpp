// The shader corpus the built-in fragment packs are generated from.

#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_targets.h"
#include "pica_shader_corpus.h"

namespace tavro_fuzz_pica_shader_corpus {

// A corpus read and written back must read again to the same entries; a refusal always says why.
TAVRO_FUZZ_TARGET(pica_shader_corpus) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Fast::Tavro::PicaShaderCorpus corpus;
    std::string error;
    if (!Fast::Tavro::ParsePicaShaderCorpus(text, corpus, &error)) {
        if (error.empty() || !corpus.entries.empty()) std::abort();
        return;
    }
    Fast::Tavro::PicaShaderCorpus again;
    if (!Fast::Tavro::ParsePicaShaderCorpus(Fast::Tavro::FormatPicaShaderCorpus(corpus), again, &error)) std::abort();
    if (again.entries != corpus.entries) std::abort();
}

}  // namespace tavro_fuzz_pica_shader_corpus

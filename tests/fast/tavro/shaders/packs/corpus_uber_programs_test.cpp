/*
 * Checks that the always-available programs can be found in the real built-in tables for draws of
 * the committed corpus. Regenerating the corpus calls back for each draw; the callback compiles
 * the draw's vertex text, offers it as the title's own vertex artifact and resolves a program. It
 * stops working once one draw of each path has succeeded, and the test demands that both paths
 * were reached.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_programs.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/stores/pica_fragment_artifact_tables.h"
#include "pack_test_files.h"
#include "pica_shader_corpus_texts.h"
#include "tavro_test/temp_dir.h"

namespace {

using packs_test::ReadFile;

// The SPIR-V of a vertex text, compiled as the build compiles the packs; empty when it is refused.
std::vector<std::uint32_t> CompileVertex(const std::string& text, const std::filesystem::path& folder) {
    // The names are fixed, so each call overwrites the files of the one before; the words are read
    // back before that can happen.
    const std::filesystem::path source = folder / "draw.vert";
    const std::filesystem::path module = folder / "draw.spv";
    std::ofstream(source, std::ios::binary) << text;
    const std::string command = std::string(TAVRO_GLSLANG_VALIDATOR) + " --quiet -V --target-env vulkan1.1 -S vert -o '" +
                                module.string() + "' '" + source.string() + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    const std::string bytes = ReadFile(module);
    // Copied into 32-bit words, since the characters of a string have neither the type nor the
    // promised alignment of SPIR-V words.
    std::vector<std::uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// In the "hybrid" preparation mode a draw whose own pipeline is not ready takes its always-available
// program: the uber fragment of the effect path, or the render-interface form of its canonical text.
TEST(PicaShaderCorpusUberPrograms, HybridResolutionFindsAProgramOnBothPathsInTheRealTables) {
    Fast::Tavro::PicaShaderCorpus corpus;
    std::string error;
    ASSERT_TRUE(Fast::Tavro::ParsePicaShaderCorpus(ReadFile(TAVRO_SHADER_CORPUS), corpus, &error)) << error;
    tavro_test::TempDir dir;
    std::set<bool> pathsResolved;  // true: the effect path
    // Gathered here and reported after the regeneration. A failed draw does not mark its path as
    // resolved, so later draws of that path are still tried, but the test fails all the same.
    std::vector<std::string> failures;
    const auto observe = [&](const Fast::Tavro::PicaShaderCorpusDraw& draw) {
        // Bit 0x2 alone does not put a draw on the effect path: features 0x2 give false, 0x12 give
        // true.
        const bool effects = (draw.result.applied_features & ~0x2u) != 0;
        // Compiling starts a process, so draws of a path already resolved are passed over.
        if (pathsResolved.count(effects) != 0) return;
        const std::vector<std::uint32_t> words = CompileVertex(draw.result.vertex_source, dir.Path());
        if (words.empty()) {
            failures.push_back(draw.entry.name + ": its vertex text does not compile");
            return;
        }
        const auto identity = Fast::Tavro::IdentifyPicaAotShaderSource(draw.result.vertex_source);
        // Points into words and carries the identity of the very text that was compiled. Both
        // locals must outlive the resolution below, as the view refers to them without owning
        // them.
        const Fast::Renderer3ds::PicaVertexArtifact vertex{identity.hash_a, identity.hash_b, identity.source_length,
                                                           words.data(), words.size()};
        Fast::Renderer3ds::PicaDrawView view = draw.view;
        view.title_vertex_artifacts = {&vertex, 1};

        Fast::NativePicaUberServices services;
        services.geometry_shaders = true;
        services.uber_fragments = Fast::Tavro::UberFragmentArtifacts();
        services.native_fragments = Fast::Renderer3ds::NativeFragmentArtifacts();
        // New for each draw, so no result can come from an earlier one.
        Fast::Renderer3ds::NativePicaUberPrograms programs;
        Fast::Renderer3ds::NativePicaUberUnavailable unavailable{};
        const Fast::Renderer3ds::NativePicaShaderProgram* program =
            Fast::ResolveNativePicaUberProgram(programs, draw.result, view, services, unavailable);
        if (program == nullptr) {
            failures.push_back(draw.entry.name + " (" + draw.profile + "): unavailable, reason " +
                               std::to_string(static_cast<unsigned>(unavailable)));
            return;
        }
        EXPECT_TRUE(program->available);
        EXPECT_EQ(program->uses_uber_effects, effects) << draw.entry.name;
        EXPECT_FALSE(program->nri_fragment_spirv.empty());
        // The resolved program must carry the vertex module compiled here, word for word.
        EXPECT_EQ(program->vertex_spirv, words);
        pathsResolved.insert(effects);
    };
    Fast::Tavro::PicaShaderPackTexts texts;
    ASSERT_TRUE(Fast::Tavro::RegeneratePicaShaderCorpusTexts(corpus, texts, &error, observe)) << error;
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
    // Fails also when the corpus no longer holds a draw for one of the paths, which would
    // otherwise leave that path untested without notice.
    EXPECT_EQ(pathsResolved, (std::set<bool>{false, true}));
}

}  // namespace

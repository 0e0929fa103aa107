/*
 * Holds the built-in PICA shader tables against the texts regenerated from the committed corpus,
 * and runs the build tools on small inputs to see how they fail and embed. The table test
 * regenerates the texts in memory, then looks each one up by identity and form. The tool tests
 * write their inputs into a temporary folder, run a shell command with its errors sent to a log
 * there, and judge the exit code, the log and the files left behind. The paths of the corpus,
 * tools and compilers come in as macros.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "fast/spirv/pica_fragment_artifact.h"
#include "fast/tavro/shaders/stores/pica_fragment_artifact_tables.h"
#include "pack_test_files.h"
#include "pica_shader_corpus.h"
#include "tavro_test/temp_dir.h"

namespace {

using Fast::Renderer3ds::PicaFragmentArtifact;
using Fast::Tavro::PicaShaderPackTable;
using Fast::Tavro::PicaShaderPackText;

using packs_test::ReadFile;

// Binary mode keeps line ends as written. The stream closes on return, so a command started next
// reads the complete file.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << bytes;
}

// Turns the wait status of std::system into the plain exit code. A shell that did not exit
// normally gives -1, which equals none of the codes expected here, so a crash cannot pass for an
// orderly refusal.
int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes make the shell take spaces and special characters in the path literally; the path
// must hold no single quote itself.
std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value.
// After a failure the caller goes on with whatever texts were filled in.
Fast::Tavro::PicaShaderPackTexts RegenerateCommittedCorpus() {
    Fast::Tavro::PicaShaderCorpus corpus;
    Fast::Tavro::PicaShaderPackTexts texts;
    std::string error;
    EXPECT_TRUE(Fast::Tavro::ParsePicaShaderCorpus(ReadFile(TAVRO_SHADER_CORPUS), corpus, &error)) << error;
    EXPECT_TRUE(Fast::Tavro::RegeneratePicaShaderCorpusTexts(corpus, texts, &error)) << error;
    return texts;
}

// An entry counts only when form, both hashes and source length agree and its words look like a
// SPIR-V module: more than four words, as the header alone is five, and the magic number first.
// The size test comes before the read of word 0, so an entry with no words is passed over.
bool Holds(std::span<const PicaFragmentArtifact> table, const PicaShaderPackText& text) {
    for (const PicaFragmentArtifact& artifact : table) {
        if (artifact.renderInterfaceForm == text.render_interface && artifact.primaryHash == text.identity.hash_a &&
            artifact.secondaryHash == text.identity.hash_b && artifact.sourceLength == text.identity.source_length &&
            artifact.spirv.size() > 4 && artifact.spirv[0] == 0x07230203u) {
            return true;
        }
    }
    return false;
}

TEST(PicaShaderCorpusPacks, EveryRegeneratedTextIsInItsTableUnderItsIdentityAndForm) {
    const Fast::Tavro::PicaShaderPackTexts texts = RegenerateCommittedCorpus();
    struct Case {
        PicaShaderPackTable table;
        std::span<const PicaFragmentArtifact> artifacts;
        bool searched_by_lookup;  // FindPicaBuiltInFragmentSpirv reaches it
    };
    const Case cases[] = {
        {PicaShaderPackTable::Native, Fast::Renderer3ds::NativeFragmentArtifacts(), true},
        {PicaShaderPackTable::Temporal, Fast::Tavro::TemporalFragmentArtifacts(), true},
        {PicaShaderPackTable::Toon, Fast::Tavro::ToonFragmentArtifacts(), true},
        {PicaShaderPackTable::Uber, Fast::Tavro::UberFragmentArtifacts(), false},
    };
    for (const Case& c : cases) {
        // The enum value is the index into the regenerated lists, so the enum and the list order
        // must stay in step.
        const auto& list = texts.tables[static_cast<std::size_t>(c.table)];
        SCOPED_TRACE(std::string(Fast::Tavro::PicaShaderPackTableName(c.table)));
        // Identical texts are one entry, so the table holds exactly what its list produced.
        EXPECT_FALSE(list.empty());
        // Equal counts rule out leftover entries and the search below rules out missing ones;
        // either check alone would let one stale entry stand in for one absent text.
        EXPECT_EQ(c.artifacts.size(), list.size());
        for (const PicaShaderPackText& text : list) {
            SCOPED_TRACE(text.entry + (text.render_interface ? " (nri)" : " (plain)"));
            EXPECT_TRUE(Holds(c.artifacts, text));
            // Uber texts are checked in their table only, since the lookup would find nothing for
            // them.
            if (!c.searched_by_lookup) continue;
            EXPECT_FALSE(Fast::Tavro::FindPicaBuiltInFragmentSpirv(text.identity, text.render_interface).empty());
            // The other form of the same text is never served in its place.
            EXPECT_TRUE(Fast::Tavro::FindPicaBuiltInFragmentSpirv(text.identity, !text.render_interface).empty());
        }
    }
}

TEST(PicaShaderCorpusPacks, CorpusDocumentsReadBackAndBadOnesAreRefusedNamingTheEntry) {
    Fast::Tavro::PicaShaderCorpus corpus;
    std::string error;
    const std::string committed = ReadFile(TAVRO_SHADER_CORPUS);
    ASSERT_TRUE(Fast::Tavro::ParsePicaShaderCorpus(committed, corpus, &error)) << error;
    // Compares bytes, so the committed file must be exactly what the formatter writes; a hand edit
    // that only changes spacing fails here.
    EXPECT_EQ(Fast::Tavro::FormatPicaShaderCorpus(corpus), committed);

    // Wraps entry text in a valid header, so that only the entry can be the cause of a refusal.
    // The text may hold several entries separated by commas, as the last case does.
    const auto document = [](const std::string& entry) {
        return R"({"format": "tavro-pica-shader-corpus", "version": 1, "entries": [)" + entry + "]}";
    };
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // Each case breaks one rule. Register numbers are three hexadecimal digits and values eight.
    // The sign case has eight characters too, "-0000001", so a check of the length alone would let
    // it through.
    const Case cases[] = {
        {"not json", "{", "not JSON"},
        {"other format", R"({"format": "x", "version": 1, "entries": []})", "not a shader corpus"},
        {"other version", R"({"format": "tavro-pica-shader-corpus", "version": 2, "entries": []})", "unknown version"},
        {"extra key", R"({"format": "tavro-pica-shader-corpus", "version": 1, "entries": [], "x": 1})", "exactly"},
        {"unknown entry key", document(R"({"name": "a", "origin": "hand", "registers": [], "z": 0})"),
         "entry \"a\" has an unknown key \"z\""},
        {"no name", document(R"({"origin": "hand", "registers": []})"), "entry 0 needs a non-empty \"name\""},
        {"bad origin", document(R"({"name": "a", "origin": "fixture:", "registers": []})"), "origin"},
        {"register past the file", document(R"({"name": "a", "origin": "hand", "registers": ["300=00000000"]})"),
         "register 300 past the register file"},
        {"registers out of order",
         document(R"({"name": "a", "origin": "hand", "registers": ["0c1=00000000", "0c0=00000000"]})"),
         "out of order or twice"},
        {"short value", document(R"({"name": "a", "origin": "hand", "registers": ["0c0=0000"]})"), "III=VVVVVVVV"},
        {"upper case", document(R"({"name": "a", "origin": "hand", "registers": ["0C0=00000000"]})"), "lower-case"},
        {"sign", document(R"({"name": "a", "origin": "hand", "registers": ["0c0=-0000001"]})"), "III=VVVVVVVV"},
        {"named twice",
         document(R"({"name": "a", "origin": "hand", "registers": []}, {"name": "a", "origin": "hand", "registers": []})"),
         "entry \"a\" is named twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fast::Tavro::PicaShaderCorpus out;
        // One blank entry marks the output. Several documents below have an empty entry list, so a
        // parser that stored its result before refusing would leave 0 entries instead of 1.
        out.entries.resize(1);
        // A message left from the case before could otherwise satisfy the search below.
        error.clear();
        EXPECT_FALSE(Fast::Tavro::ParsePicaShaderCorpus(c.text, out, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(out.entries.size(), 1u);  // untouched on refusal
    }
}

TEST(PicaShaderCorpusPacks, ToolFailsTheStepNamingAnEntryItCannotServe) {
    tavro_test::TempDir dir;
    Fast::Tavro::PicaShaderCorpus corpus;
    std::string error;
    ASSERT_TRUE(Fast::Tavro::ParsePicaShaderCorpus(ReadFile(TAVRO_SHADER_CORPUS), corpus, &error)) << error;
    // Starting from a committed entry leaves the inserted register as the only thing to object to.
    // The new name is needed because two entries of one name are refused at parsing.
    Fast::Tavro::PicaShaderCorpusEntry bad = corpus.entries.front();
    bad.name = "hand.unknown_cull_mode";
    // Registers must be in ascending order, so 0x040 goes to the front; this holds as long as the
    // first committed entry starts above 0x040.
    bad.registers.insert(bad.registers.begin(), {0x040, 3});
    corpus.entries.push_back(bad);
    WriteFile(dir.Path() / "corpus.json", Fast::Tavro::FormatPicaShaderCorpus(corpus));

    const std::string command = std::string(TAVRO_SHADER_CORPUS_TOOL) + " " + Quote(dir.Path() / "corpus.json") +
                                " --out " + Quote(dir.Path() / "out") + " 2> " + Quote(dir.Path() / "log");
    // Exactly 1 is the tool's own refusal. A shell that cannot find or start the tool gives 127 or
    // 126 and fails here.
    EXPECT_EQ(RunCommand(command), 1);
    const std::string log = ReadFile(dir.Path() / "log");
    EXPECT_NE(log.find("corpus entry \"hand.unknown_cull_mode\""), std::string::npos) << log;
    // The bad entry comes last, after entries that are fine, and still no list may be left for the
    // next build step to pick up.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out" / "native.list"));
}

TEST(PicaShaderCorpusPacks, PackStepFailsNamingTheEntryAndFormOfARejectedText) {
    tavro_test::TempDir dir;
    // WriteFile creates no folders, so this has to come first.
    std::filesystem::create_directories(dir.Path() / "native");
    WriteFile(dir.Path() / "native" / "0.frag", "#version 450\nlayout(location=0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    // Assigning to an undeclared name is a GLSL error, so the validator must reject this text
    // while accepting 0.frag.
    WriteFile(dir.Path() / "native" / "1.frag", "#version 450\nvoid main() { undeclared = 1; }\n");
    // Each line has four fields separated by tabs: the form, the text's path relative to the list,
    // the corpus entry and a three-part field. Only the second line is bad, which lets the test
    // tell whether the right entry and form are named.
    WriteFile(dir.Path() / "native.list", "plain\tnative/0.frag\thand.good\t1:1:1\nnri\tnative/1.frag\thand.broken\t1:1:1\n");
    const std::string command =
        std::string(TAVRO_PYTHON3) + " " + TAVRO_SPIRV_LIST_COMPILER + " " + Quote(dir.Path() / "native.list") +
        " --glslang " + TAVRO_GLSLANG_VALIDATOR + " --pack " + Quote(dir.Path() / "pack.spvk") + " --cpp " +
        Quote(dir.Path() / "pack.cpp") + " --function A::B --include h.h --count-header " +
        Quote(dir.Path() / "count.h") + " --count-macro N 2> " + Quote(dir.Path() / "log");
    EXPECT_EQ(RunCommand(command), 1);
    const std::string log = ReadFile(dir.Path() / "log");
    EXPECT_NE(log.find("corpus entry \"hand.broken\" (nri form"), std::string::npos) << log;
    // One rejected text is enough to withhold the generated source, although the first text
    // compiles.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "pack.cpp"));
}

}  // namespace

namespace {

// Large packs are embedded with the assembler's .incbin: the embedded bytes must be the pack's.
TEST(PicaShaderCorpusPacks, IncbinEmbeddingGivesThePackBytes) {
    tavro_test::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "native");
    WriteFile(dir.Path() / "native" / "0.frag", "#version 450\nlayout(location=0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    WriteFile(dir.Path() / "native.list", "plain\tnative/0.frag\thand.good\t1:1:1\n");
    // Declares the function that --function A::B asks the generated source to define; both names
    // and the return type must agree for the program to build.
    WriteFile(dir.Path() / "pack.h", "#include <cstdint>\n#include <span>\nnamespace A { std::span<const std::uint8_t> B(); }\n");
    const std::string pack = Quote(dir.Path() / "pack.spvk");
    // A threshold of 0 sends even this tiny pack through .incbin.
    ASSERT_EQ(RunCommand(std::string(TAVRO_PYTHON3) + " " + TAVRO_SPIRV_LIST_COMPILER + " " +
                         Quote(dir.Path() / "native.list") + " --glslang " + TAVRO_GLSLANG_VALIDATOR + " --pack " + pack +
                         " --cpp " + Quote(dir.Path() / "pack.cpp") + " --function A::B --include pack.h --count-header " +
                         Quote(dir.Path() / "count.h") + " --count-macro N --incbin-above 0"),
              0);
    // Without this check the test could pass on ordinary embedding and prove nothing about
    // .incbin.
    EXPECT_NE(ReadFile(dir.Path() / "pack.cpp").find(".incbin"), std::string::npos);
    // The program exits with 2 when the bytes are not aligned to the four bytes of a SPIR-V word,
    // or when the count macro is not 1, the number of list lines. Otherwise it writes the embedded
    // bytes to standard output.
    WriteFile(dir.Path() / "main.cpp",
              "#include <cstdio>\n#include \"pack.h\"\n#include \"count.h\"\n"
              "int main() { const auto bytes = A::B();\n"
              "  if (reinterpret_cast<std::uintptr_t>(bytes.data()) % 4 != 0 || N != 1) return 2;\n"
              "  std::fwrite(bytes.data(), 1, bytes.size(), stdout); return 0; }\n");
    const std::string program = Quote(dir.Path() / "embedded");
    ASSERT_EQ(RunCommand(std::string(TAVRO_CXX_COMPILER) + " -std=c++20 -I" + Quote(dir.Path()) + " " +
                         Quote(dir.Path() / "main.cpp") + " " + Quote(dir.Path() / "pack.cpp") + " -o " + program),
              0);
    ASSERT_EQ(RunCommand(program + " > " + Quote(dir.Path() / "out.spvk")), 0);
    const std::string written = ReadFile(dir.Path() / "pack.spvk");
    // Keeps the comparison below from passing on two empty files.
    EXPECT_GT(written.size(), 16u);
    EXPECT_EQ(ReadFile(dir.Path() / "out.spvk"), written);
}

}  // namespace

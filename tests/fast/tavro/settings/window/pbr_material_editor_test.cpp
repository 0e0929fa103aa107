/*
 * Runs the PBR material editor against real files: clicks on drawn frames change the editor state,
 * and saving or removing changes descriptors in a temporary pack folder. The fixture writes a pack
 * of two materials, and each editor test then points the shared texture pack runtime at a folder
 * and waits until it is no longer busy. A frame must be drawn after that before a material can be
 * chosen, since drawing fills the editor's list. The runtime outlives a test, so teardown moves it
 * off the pack before the fixture is destroyed.
 */
#include "fast/tavro/settings/window/pbr_material_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tavro_native/texturepack/razizi_texture_png.h"
#include "tavro_test/temp_dir.h"
#include "window_frames.h"

namespace Fast::Tavro {
namespace {

namespace fs = std::filesystem;
using ::Tavro::Renderer::RaziziTexturePackConfiguration;
using ::Tavro::Renderer::RaziziTexturePackRuntime;
using window_test::Gui;

// A descriptor's file name is the hash as sixteen hexadecimal digits, so 0xAAA belongs to
// 0000000000000AAA.material.json.
constexpr std::uint64_t kPlain = 0xAAA;
constexpr std::uint64_t kWithOrm = 0xBBB;

// The stream is a temporary that closes at the end of its statement, so the text is on its way to
// the file system before the runtime looks for it.
void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Polls until the runtime is idle, for 60 seconds at most. Running out of time is not reported
// here; the checks that follow would fail instead.
void WaitForRuntime() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (RaziziTexturePackRuntime::Instance().Snapshot().busy && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class MaterialEditor : public ::testing::Test {
protected:
    void SetUp() override {
        // Only schema and version, so every parameter starts at its default, which the discard
        // test relies on when it expects a roughness of 1.
        const std::string minimal = R"({"schema": "corvane.pbr-material", "version": 1})";
        WriteFile(Pack() / "pack.json", R"({"options": {"use_new_hash": true}})");
        WriteFile(Pack() / "0000000000000AAA.material.json", minimal);
        WriteFile(Pack() / "0000000000000BBB.material.json", minimal);
        // Four RGBA pixels for a 2 x 2 image. Only the second material gets it, so the channel
        // test has to open that one.
        const std::vector<std::uint8_t> orm{10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3, 255};
        ::Tavro::Renderer::WriteRaziziTexturePng(Pack() / "0000000000000BBB_orm.png", 2, 2, orm);
        fs::create_directories(dir.Path() / "empty");
    }
    void TearDown() override { Configure({}); }
    fs::path Pack() const { return dir.Path() / "pack"; }
    // An empty folder switches custom textures off, while the load directory then still names an
    // existing folder without materials. Returns after the wait, so the new index can be used at
    // once.
    void Configure(const fs::path& folder) {
        RaziziTexturePackConfiguration configuration;
        configuration.loadCustomTextures = !folder.empty();
        configuration.userDirectory = dir.Path();
        configuration.loadDirectory = folder.empty() ? dir.Path() / "empty" : folder;
        RaziziTexturePackRuntime::Instance().Configure(configuration);
        WaitForRuntime();
    }
    window_test::Frame Frame() { return gui.Draw(draw); }
    window_test::Frame Click(const std::string& text) { return gui.ClickText(draw, text); }
    // Picks a material from the list, as the user does.
    window_test::Frame Choose(const std::string& closedText, const std::string& hash) {
        // Opens the list by the text it shows while closed, then picks the item. The caller must
        // pass the current value as the closed text.
        Click(closedText);
        return Click(hash);
    }
    // Draws on every pass, so the editor gets frames in which to take up finished images, which
    // sleeping alone would not give it. Returns at once without an open document and gives up
    // after 60 seconds.
    void WaitForImages() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (state.document && MaterialImagesPending(*state.document) &&
               std::chrono::steady_clock::now() < deadline) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    tavro_test::TempDir dir;
    PbrMaterialEditorState state;
    Gui gui;
    std::function<void()> draw = [this] { DrawPbrMaterialEditor(state); };
};

TEST(MaterialEditorText, CutsAtACharacterBoundary) {
    struct Case {
        std::string text;
        std::size_t kept;
    };
    const std::string a4094(4094, 'a');
    // At most 4095 bytes are kept, and a UTF-8 character that does not fit whole is dropped whole.
    // 4094 letters and a 2-byte character make 4096, so 4094 stay; after 4093 letters the same
    // character ends at 4095 and stays.
    const std::vector<Case> cases{
        {"short", 5},
        {std::string(4095, 'a'), 4095},
        {std::string(5000, 'a'), 4095},
        {a4094 + "\xc3\xa9", 4094},          // a 2-byte character across the end
        {a4094 + "\xe2\x82\xac", 4094},      // 3 bytes
        {std::string(4093, 'a') + "\xc3\xa9", 4095},  // ends exactly at the limit
        {std::string(4092, 'a') + "\xf0\x9f\x98\x80", 4092},  // 4 bytes, one too many
    };
    for (const Case& c : cases) {
        std::array<char, kMaterialEditorTextBytes> buffer;
        // Filled with a visible character, so a missing terminator shows up as extra text in the
        // comparison instead of passing on zeroed memory.
        buffer.fill('x');
        SetMaterialEditorText(buffer, c.text);
        EXPECT_EQ(std::string(buffer.data()), c.text.substr(0, c.kept)) << c.text.size();
    }
}

TEST_F(MaterialEditor, EmptyPackAsksForAMaterial) {
    Configure(dir.Path() / "empty");
    const window_test::Frame frame = Frame();
    EXPECT_TRUE(frame.Has("Select a PBR material")) << frame.Dump();
    EXPECT_TRUE(frame.HasPrefix("Select an existing material")) << frame.Dump();
    EXPECT_TRUE(state.materials.empty());
    EXPECT_FALSE(state.document.has_value());
}

TEST_F(MaterialEditor, MaterialControls) {
    Configure(Pack());
    Frame();
    ASSERT_EQ(state.materials.size(), 2u);
    Choose("Select a PBR material", "0000000000000AAA");
    ASSERT_TRUE(state.document.has_value()) << state.statusMessage;
    EXPECT_EQ(state.document->hash, kPlain);
    EXPECT_FALSE(state.document->dirty);

    // The view is a preview only.
    Choose("Shaded", "Surface normals");
    EXPECT_EQ(state.document->parameters.materialView, 1);
    EXPECT_FALSE(state.document->dirty);

    // Automatic is 255; item i stores i - 1.
    Choose("Automatic", "2");
    EXPECT_EQ(state.document->parameters.textureSlot, 2);
    EXPECT_TRUE(state.document->dirty);
    Choose("2", "Automatic");
    EXPECT_EQ(state.document->parameters.textureSlot, 255);

    const window_test::Frame seams = Click("UV seam softening");
    EXPECT_TRUE(seams.Has("5.00%")) << seams.Dump();
}

TEST_F(MaterialEditor, UnsavedChangesDialog) {
    Configure(Pack());
    Frame();
    Choose("Select a PBR material", "0000000000000AAA");
    ASSERT_TRUE(state.document.has_value());
    // Marks the document as changed directly, without a widget; this flag is what makes choosing
    // another material ask first.
    state.document->dirty = true;
    state.document->parameters.specularLevel = 1.25f;

    Choose("0000000000000AAA", "0000000000000BBB");
    EXPECT_TRUE(state.confirmSelection);
    // The choice is only remembered while the question is open; the document stays the old one
    // until it is answered.
    EXPECT_EQ(state.pendingSelection, kWithOrm);
    EXPECT_TRUE(Frame().HasPrefix("Save or discard this material"));
    EXPECT_FALSE(Click("Keep editing").HasPrefix("Save or discard this material"));
    EXPECT_FALSE(state.confirmSelection);
    EXPECT_EQ(state.document->hash, kPlain);
    EXPECT_EQ(state.document->parameters.specularLevel, 1.25f);

    // A failing save keeps the dialog open with its message.
    state.document->parameters.specularLevel = 3.0f;
    Choose("0000000000000AAA", "0000000000000BBB");
    window_test::Frame frame = Click("Save and select");
    EXPECT_TRUE(state.confirmSelection);
    EXPECT_EQ(state.document->hash, kPlain);
    // Has to hold before the next check: an empty error would give an empty prefix, which fits any
    // line.
    ASSERT_FALSE(state.document->error.empty());
    EXPECT_TRUE(frame.HasPrefix(state.document->error.substr(0, 20))) << frame.Dump();

    // A successful save switches.
    state.document->parameters.specularLevel = 1.5f;
    Click("Save and select");
    EXPECT_FALSE(state.confirmSelection);
    EXPECT_EQ(state.document->hash, kWithOrm);
    // Reading a first character shows that the saved descriptor exists and is not empty.
    EXPECT_NE(std::ifstream(Pack() / "0000000000000AAA.material.json").peek(), EOF);
    // Saving sets the runtime to work again. The 1.5 expected at the end comes from its index, so
    // that has to be finished first.
    WaitForRuntime();

    // Discarding switches without saving.
    WaitForImages();
    state.document->dirty = true;
    state.document->parameters.roughnessFactor = 0.5f;
    Frame();
    Choose("0000000000000BBB", "0000000000000AAA");
    Click("Discard and select");
    EXPECT_FALSE(state.confirmSelection);
    EXPECT_EQ(state.document->hash, kPlain);
    EXPECT_EQ(state.document->parameters.specularLevel, 1.5f);  // the saved value, re-read by the index
}

TEST_F(MaterialEditor, DiscardReopensWithoutAsking) {
    Configure(Pack());
    Frame();
    Choose("Select a PBR material", "0000000000000AAA");
    ASSERT_TRUE(state.document.has_value());
    state.document->dirty = true;
    state.document->parameters.roughnessFactor = 0.25f;
    // Reloads the same material from its descriptor. That holds no roughness, so the 0.25 gives
    // way to the default of 1, and no question is asked although the document was changed.
    const window_test::Frame frame = Click("Discard changes / reload");
    EXPECT_FALSE(state.confirmSelection);
    EXPECT_FALSE(frame.HasPrefix("Save or discard this material"));
    EXPECT_FALSE(state.document->dirty);
    EXPECT_EQ(state.document->parameters.roughnessFactor, 1.0f);
}

TEST_F(MaterialEditor, ChangedPackFolderRefusesTheSave) {
    Configure(Pack());
    Frame();
    Choose("Select a PBR material", "0000000000000AAA");
    ASSERT_TRUE(state.document.has_value());
    // Moves the runtime to another folder while the document from the first pack is still open.
    Configure(dir.Path() / "empty");
    Click("Save material");
    EXPECT_EQ(state.document->error,
              "The texture pack folder changed. Reload or discard this draft before editing the new pack.");
    // The draft must not end up in the new folder under its old name.
    EXPECT_FALSE(fs::exists(dir.Path() / "empty" / "0000000000000AAA.material.json"));
}

// Reset and saved, a material is still one, lit as a material: the editor removes it on the player's
// word, and the pack indexed again no longer has it, so its texture draws as without a material. Kept,
// it stays.
TEST_F(MaterialEditor, AResetMaterialIsRemovedOnThePlayersWord) {
    Configure(Pack());
    Frame();
    Choose("Select a PBR material", "0000000000000AAA");
    ASSERT_TRUE(state.document.has_value()) << state.statusMessage;
    Click("Reset material parameters");
    Click("Save material");
    WaitForRuntime();
    const fs::path descriptor = Pack() / "0000000000000AAA.material.json";
    ASSERT_TRUE(fs::is_regular_file(descriptor));

    struct Case {
        const char* answer;
        bool removed;
    };
    // Keeping has to come first: removing deletes the descriptor, and nothing in this test writes
    // it again.
    for (const Case& c : {Case{"Keep material", false}, Case{"Remove", true}}) {
        SCOPED_TRACE(c.answer);
        // After "Keep material" the document is still open and the list no longer shows this text,
        // so choosing is needed only without a document.
        if (!state.document) Choose("Select a PBR material", "0000000000000AAA");
        Click("Remove material");
        const window_test::Frame asked = Frame();
        EXPECT_TRUE(asked.HasPrefix("Remove material 0000000000000AAA? Its descriptor")) << asked.Dump();
        const window_test::Frame answered = Click(c.answer);
        EXPECT_FALSE(answered.HasPrefix("Remove material 0000000000000AAA?")) << "the question stays";
        EXPECT_EQ(fs::exists(descriptor), !c.removed);
        EXPECT_EQ(state.document.has_value(), !c.removed);
        WaitForRuntime();
        // The editor's list is brought up to date by drawing, so a frame has to follow the wait
        // before the list is read.
        Frame();
        std::vector<std::uint64_t> listed;
        for (const auto& entry : state.materials) listed.push_back(entry.hash);
        // Counting, and not just searching, also fails if a material is listed twice.
        EXPECT_EQ(std::count(listed.begin(), listed.end(), kPlain), c.removed ? 0 : 1);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), kWithOrm), 1);
    }
    EXPECT_TRUE(Frame().HasPrefix("Material 0000000000000AAA removed: its texture shows as it does without a material"))
        << Frame().Dump();
}

// The descriptor removed is the file the material was read from, named in lower case as well; one
// deleted by hand meanwhile is said, and the material stays open.
TEST_F(MaterialEditor, RemoveMaterialDeletesTheFileItWasReadFrom) {
    const fs::path lower = Pack() / "0000000000000ccc.material.json";
    WriteFile(lower, R"({"schema": "corvane.pbr-material", "version": 1})");
    Configure(Pack());
    struct Case {
        const char* what;
        bool deletedByHand;
    };
    // The first row ends with the file gone and the document still open. The second writes the
    // file again and removes it through that same document, so the order of the rows matters.
    for (const Case& c : {Case{"deleted by hand first", true}, Case{"lower-case name", false}}) {
        SCOPED_TRACE(c.what);
        if (!fs::exists(lower)) WriteFile(lower, R"({"schema": "corvane.pbr-material", "version": 1})");
        Frame();
        // The list shows the hash in upper case even though the file name has it in lower case.
        if (!state.document) Choose("Select a PBR material", "0000000000000CCC");
        ASSERT_TRUE(state.document.has_value()) << state.statusMessage;
        if (c.deletedByHand) fs::remove(lower);
        Click("Remove material");
        Frame();
        Click("Remove");
        EXPECT_FALSE(fs::exists(lower));
        EXPECT_EQ(state.document.has_value(), c.deletedByHand);
        if (c.deletedByHand) {
            EXPECT_EQ(state.document->error,
                      "Cannot remove " + lower.string() +
                          ": the file is no longer there; Refresh material list reads the pack again");
        } else {
            EXPECT_TRUE(Frame().HasPrefix("Material 0000000000000CCC removed")) << Frame().Dump();
        }
        WaitForRuntime();
    }
}

TEST_F(MaterialEditor, SeparateChannelsAreSeededOnce) {
    Configure(Pack());
    Frame();
    Choose("Select a PBR material", "0000000000000BBB");
    ASSERT_TRUE(state.document.has_value());
    // Separate channels are seeded from the packed image, which is null until it has been decoded.
    WaitForImages();
    const auto packed = state.document->images[1].image;
    ASSERT_NE(packed, nullptr);
    Click("Images");
    Click("ORM");
    Choose("Packed ORM image", "Separate channels");
    ASSERT_TRUE(state.document->separateOrmChannels);
    EXPECT_TRUE(state.document->ormChannelsSeeded);
    // Compares pointers: the three channel slots share the packed image and do not hold copies of
    // it.
    for (std::size_t slot = 5; slot < 8; ++slot) EXPECT_EQ(state.document->images[slot].image, packed) << slot;
    EXPECT_EQ(state.document->ormChannels, (std::array<std::uint32_t, 3>{0, 1, 2}));

    // Values that seeding would not produce. They survive switching to packed and back, because
    // the seeded flag keeps a second switch from resetting them to 0, 1, 2.
    state.document->ormChannels = {3, 3, 3};
    Choose("Separate channels", "Packed ORM image");
    Choose("Packed ORM image", "Separate channels");
    EXPECT_EQ(state.document->ormChannels, (std::array<std::uint32_t, 3>{3, 3, 3}));
}

TEST_F(MaterialEditor, ChooserListsFoldersFirstAndOnlyImages) {
    Configure(Pack());
    Frame();
    Choose("Select a PBR material", "0000000000000AAA");
    ASSERT_TRUE(state.document.has_value());
    const fs::path folder = dir.Path() / "choose";
    // The content is no image at all, so the chooser must go by the extension alone and in either
    // case; the text file and the name without an extension drop out.
    for (const char* name : {"b.png", "A.PNG", "c.txt", "Z.jpg", "d.TGA", "e.jpeg", "f.bmp", "noext"}) {
        WriteFile(folder / name, "x");
    }
    fs::create_directories(folder / "sub");
    fs::create_directories(folder / "Alpha");
    // A link to a folder must be listed among the folders.
    fs::create_directory_symlink(folder / "sub", folder / "link");

    Click("Images");
    const std::string typed = (folder / "x.png").string();
    // The named file does not exist; only its folder matters, and the chooser must open there.
    std::snprintf(state.pathText[4].data(), state.pathText[4].size(), "%s", typed.c_str());
    window_test::Frame frame = Click("Browse image");
    EXPECT_EQ(state.browserSlot, 4);
    std::vector<std::string> names;
    for (const auto& entry : state.browserEntries) names.push_back(entry.path().filename().string());
    // Folders come first, then files, each group in byte order: capitals sort before small
    // letters, so "Z.jpg" precedes "b.png".
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "link", "sub", "A.PNG", "Z.jpg", "b.png", "d.TGA", "e.jpeg",
                                               "f.bmp"}));
    frame = Frame();
    EXPECT_TRUE(frame.Has("[Folder] Alpha")) << frame.Dump();
    EXPECT_TRUE(frame.Has("Import Base color (PNG, JPEG, BMP or TGA)")) << frame.Dump();
    Click("Cancel file selection");
    // A slot of -1 means that no chooser is open.
    EXPECT_EQ(state.browserSlot, -1);

    // An empty path text starts in the pack folder.
    state.pathText[4][0] = '\0';
    Click("Browse image");
    EXPECT_EQ(fs::path(state.browserFolder.data()), state.document->packRoot);
}

}  // namespace
}  // namespace Fast::Tavro

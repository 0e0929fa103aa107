#include "fast/tavro/settings/window/texture_pack_panel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tavro_test/temp_dir.h"
#include "window_frames.h"

namespace Fast::Tavro {
namespace {

using window_test::Gui;

class TexturePackPanel : public ::testing::Test {
protected:
    window_test::Frame Frame() { return gui.Draw(draw); }
    window_test::Frame Click(const std::string& text) { return gui.ClickText(draw, text); }
    void PressEnter() {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[Gui::kEnterKey] = true;
        Frame();
        io.KeysDown[Gui::kEnterKey] = false;
        Frame();
    }
    // Focuses the first field still showing its hint and types into it.
    void TypeIntoEmptyField(const std::string& text) {
        Click("Razizi default");
        gui.Type(draw, text);
    }

    RaziziTexturePackSettings settings;
    RaziziTexturePackPanelState state;
    ::Tavro::Renderer::RaziziTexturePackStatus status;
    int reloads = 0;
    int changes = 0;
    TexturePackRuntimeAccess runtime{[this] { ++reloads; }, [this] { return status; }};
    Gui gui;
    std::function<void()> draw = [this] {
        if (DrawRaziziTexturePackPanel(settings, state, runtime)) ++changes;
    };
};

// A pack of dumped files without their pack.json is indexed and never used: the panel says so.
TEST_F(TexturePackPanel, ThePanelSaysDumpedFilesNeedTheDumpsPackJson) {
    EXPECT_TRUE(Frame().HasPrefix("Dumped files are used only beside the pack.json the dump wrote")) << Frame().Dump();
}

// A named folder that is not there loads nothing: the panel says it, and stops once the folder exists.
TEST_F(TexturePackPanel, ACustomFolderThatDoesNotExistIsSaid) {
    const tavro_test::TempDir dir;
    const std::filesystem::path folder = dir.Path() / "packs" / "hd";
    const std::string missing = "The custom texture folder " + folder.string() + " does not exist";
    status.loadFolder = folder;
    EXPECT_FALSE(Frame().HasPrefix("The custom texture folder")) << "the default folder is not the player's";
    settings.LoadDirectory = folder.string();
    EXPECT_TRUE(Frame().HasPrefix(missing)) << Frame().Dump();
    std::filesystem::create_directories(folder);
    EXPECT_FALSE(Frame().HasPrefix("The custom texture folder")) << Frame().Dump();
}

// The README's troubleshooting table quotes the line as the panel draws it.
TEST_F(TexturePackPanel, TheMissingFolderLineHasItsReadmeRow) {
    status.loadFolder = "/no/such/pack";
    settings.LoadDirectory = status.loadFolder.string();
    const window_test::Frame frame = Frame();
    const window_test::TextLine* line = nullptr;
    for (const window_test::TextLine& each : frame.lines) {
        if (each.text.starts_with("The custom texture folder ")) line = &each;
    }
    ASSERT_NE(line, nullptr) << frame.Dump();
    std::string quoted = line->text;
    quoted.replace(quoted.find("/no/such/pack"), 13, "<folder>");
    EXPECT_TRUE(window_test::ReadmeHasRow(quoted)) << quoted;
}

TEST_F(TexturePackPanel, TypedFoldersApplyOnlyOnEnterOrTheButton) {
    TypeIntoEmptyField("packs/hd");
    Frame();
    EXPECT_EQ(settings.LoadDirectory, "");
    EXPECT_EQ(changes, 0);
    PressEnter();
    EXPECT_EQ(settings.LoadDirectory, "packs/hd");
    EXPECT_EQ(settings.DumpDirectory, "");
    EXPECT_EQ(changes, 1);

    // The dump field now shows the only hint left.
    TypeIntoEmptyField("dumps");
    Frame();
    EXPECT_EQ(settings.DumpDirectory, "");
    Click("Apply folders");
    EXPECT_EQ(settings.DumpDirectory, "dumps");
    EXPECT_EQ(settings.LoadDirectory, "packs/hd");
    EXPECT_EQ(changes, 2);
}

TEST_F(TexturePackPanel, AFolderChangedElsewhereReplacesUnappliedText) {
    TypeIntoEmptyField("typed");
    // Leaving the field (as picking a preset does) keeps the text unapplied.
    gui.Click(draw, ImVec2(5, 2900));
    EXPECT_EQ(state.loadFolderEdit, "typed");
    settings.LoadDirectory = "from a preset";
    Frame();
    EXPECT_EQ(state.loadFolderEdit, "from a preset");
    EXPECT_EQ(changes, 0);
}

TEST_F(TexturePackPanel, DefaultsApplyTwoEmptyFoldersEvenWhenAlreadyEmpty) {
    Click("Use Razizi defaults");
    EXPECT_EQ(changes, 1);
    settings.LoadDirectory = "a";
    settings.DumpDirectory = "b";
    Frame();
    Click("Use Razizi defaults");
    EXPECT_EQ(settings.LoadDirectory, "");
    EXPECT_EQ(settings.DumpDirectory, "");
    EXPECT_EQ(changes, 2);
}

TEST_F(TexturePackPanel, SwitchesLeaveTheFolders) {
    settings.LoadDirectory = "kept";
    Frame();
    state.loadFolderEdit = "typed, not applied";
    Click("Load custom textures");
    EXPECT_TRUE(settings.LoadCustomTextures);
    EXPECT_EQ(settings.LoadDirectory, "kept");
    EXPECT_EQ(changes, 1);
    Click("Dump native textures");
    EXPECT_TRUE(settings.DumpTextures);
    EXPECT_EQ(changes, 2);
}

TEST_F(TexturePackPanel, LongFoldersGrowTheirString) {
    // Past the first buffer, in two steps, so the field grows while it is being typed into.
    std::string folder;
    for (int i = 0; i < 600; ++i) folder += static_cast<char>('a' + i % 26);
    TypeIntoEmptyField(folder.substr(0, 300));
    gui.Type(draw, folder.substr(300));
    PressEnter();
    EXPECT_EQ(settings.LoadDirectory, folder);
    EXPECT_EQ(state.loadFolderEdit, folder);
    EXPECT_EQ(changes, 1);
}

TEST_F(TexturePackPanel, TheReloadLineStaysUntilReplaced) {
    status.indexedTextures = 12;
    status.loadedTextureCount = 5;
    const window_test::Frame first = Frame();
    // The counters are apart by two blanks, so the frame reader sees each as a line.
    EXPECT_TRUE(first.Has("Indexed: 12") && first.Has("Loaded: 5") && first.Has("Failed: 0")) << first.Dump();
    EXPECT_FALSE(first.HasPrefix("DDS/KTX"));
    EXPECT_FALSE(first.Has("Indexing texture and material files..."));
    Click("Reload custom textures");
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(changes, 0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Frame().Has("Custom texture and material reload requested"));

    status.busy = true;
    status.compressedAwaitingUpload = 3;
    status.lastError = "pack folder missing";
    const window_test::Frame failing = Frame();
    EXPECT_TRUE(failing.Has("Error: pack folder missing"));
    EXPECT_FALSE(failing.Has("Custom texture and material reload requested"));
    EXPECT_TRUE(failing.Has("Indexing texture and material files..."));
    EXPECT_TRUE(failing.Has("DDS/KTX awaiting compressed GPU upload: 3"));

    status.lastError.clear();
    EXPECT_TRUE(Frame().Has("Custom texture and material reload requested"));
    state.status = "Applied";
    EXPECT_TRUE(Frame().Has("Applied"));
}

}  // namespace
}  // namespace Fast::Tavro

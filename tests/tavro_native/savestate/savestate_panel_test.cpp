// The Save states page in headless ImGui frames over a library whose folders lie in a fresh folder.

#include "tavro_native/savestate/savestate_panel.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/input/panels/panel_frames.h"
#include "tavro_native/savestate/native_a32_savestate_io.h"
#include "tavro_native/savestate/savestate_container.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;
using panel_test::Frame;
using panel_test::TextLine;

const TextLine* FindPopup(const Frame& frame, const std::string& text) {
    for (const TextLine& line : frame.popups) {
        if (line.text == text) return &line;
    }
    return nullptr;
}

int PopupLinesStartingWith(const Frame& frame, const std::string& prefix) {
    int count = 0;
    for (const TextLine& line : frame.popups) count += line.text.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

ImGuiWindow* WindowNamed(const std::string& part) {
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (window->Active && std::string(window->Name).find(part) != std::string::npos) return window;
    }
    return nullptr;
}

class SavestatePanelTest : public ::testing::Test {
protected:
    void Make(bool fixedFile = false) {
        library = std::make_shared<SavestateLibrary>(dir.Path() / "savestates.json", States(),
                                                     fixedFile ? dir.Path() / "quick.tavrosav" : fs::path());
        panel = CreateSavestatePanel(library);
    }
    fs::path States() const { return dir.Path() / "states"; }
    // A state file of the given size in the folder.
    // A file of `bytes` bytes whose header reads as a state's (the listing reads no further).
    static fs::path WriteState(const fs::path& folder, int index, std::size_t bytes = 64) {
        fs::create_directories(folder);
        const fs::path path = folder / ("state-2026-12-19_10-00-" + std::string(index < 10 ? "0" : "") +
                                        std::to_string(index) + ".tavrosav");
        std::string header(TavroNativeGame::kStateMagic, sizeof(TavroNativeGame::kStateMagic));
        const auto append = [&header](std::uint64_t value, int size) {
            for (int i = 0; i < size; ++i) header += static_cast<char>((value >> (8 * i)) & 0xff);
        };
        append(TavroNativeGame::kStateEncodingZstdMessagePack, 4);
        append(TavroNativeGame::kStateHeaderSize, 4);
        append(bytes - TavroNativeGame::kStateHeaderSize, 8);
        append(0, 8);
        append(1, 8);
        std::ofstream(path, std::ios::binary) << header << std::string(bytes - header.size(), 's');
        return path;
    }

    Frame Draw() { return gui.Draw(*panel); }
    // Clicks the line with the text, on the page or in a popup; false when none is drawn.
    bool Click(const std::string& text) {
        const Frame frame = Draw();
        const TextLine* line = frame.Find(text);
        if (!line) line = FindPopup(frame, text);
        if (!line) return false;
        gui.ClickText(*panel, *line);
        return true;
    }
    // Replaces the text of the focused-by-click path field and confirms it with Enter.
    void TypePath(const std::string& current, const std::string& text) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_A] = 'A';
        io.KeyMap[ImGuiKey_Enter] = 13;
        ASSERT_TRUE(Click(current)) << current;
        io.KeyCtrl = true;
        io.KeysDown['A'] = true;
        Draw();
        io.KeysDown['A'] = false;
        io.KeyCtrl = false;
        Draw();
        for (const char c : text) io.AddInputCharacter(static_cast<unsigned char>(c));
        Draw();
        io.KeysDown[13] = true;
        Draw();
        io.KeysDown[13] = false;
        Draw();
    }
    std::optional<SavestateRequest> Taken() { return library->TakeRequest(); }

    tavro_test::TempDir dir;
    panel_test::Gui gui;
    std::shared_ptr<SavestateLibrary> library;
    std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> panel;
};

TEST_F(SavestatePanelTest, ThePageQueuesRequestsAndShowsTheFolder) {
    Make();
    EXPECT_STREQ(panel->Label(), "Save states");
    EXPECT_STREQ(panel->Group(), "Game");
    Frame frame = Draw();
    for (const std::string& text : std::vector<std::string>{"Save", "Save state (F5)", "Save state + settings (Shift+F5)", "Folder: " + States().string() + " (default)",
          "Browse...", "Use default folder", "Load", "Last state: none yet", "Load last state (F8)",
          "Load last state + settings (Shift+F8)", "Choose a state file...", "States in this folder",
          "0 states, 0 bytes", "Refresh"}) {
        EXPECT_TRUE(frame.Has(text)) << text;
    }
    EXPECT_FALSE(frame.Has("Status"));
    EXPECT_FALSE(frame.Has("Select a state to use with Load last state."));
    // Disabled buttons are drawn fainter than the others.
    const ImU32 normal = frame.Find("Browse...")->color;
    EXPECT_NE(frame.Find("Use default folder")->color, normal);
    EXPECT_NE(frame.Find("Load last state (F8)")->color, normal);

    const struct {
        const char* button;
        std::optional<SavestateRequest> request;
    } cases[] = {
        {"Save state (F5)", SavestateRequest{SavestateRequestKind::Save, false, {}}},
        {"Save state + settings (Shift+F5)", SavestateRequest{SavestateRequestKind::Save, true, {}}},
        {"Load last state (F8)", std::nullopt},
        {"Use default folder", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(Click(c.button));
        const std::optional<SavestateRequest> taken = Taken();
        ASSERT_EQ(taken.has_value(), c.request.has_value());
        if (!taken) continue;
        EXPECT_EQ(taken->kind, c.request->kind);
        EXPECT_EQ(taken->withSettings, c.request->withSettings);
        EXPECT_TRUE(taken->path.empty());
    }
    EXPECT_TRUE(library->UsingDefaultDirectory());

    // The outcome the session reports appears under Status, a failure in the error colour.
    library->Report(false, "Save state failed: disk full");
    frame = Draw();
    EXPECT_TRUE(frame.Has("Status"));
    ASSERT_NE(frame.Find("Save state failed: disk full"), nullptr);
    EXPECT_EQ(frame.Find("Save state failed: disk full")->color, ImGui::ColorConvertFloat4ToU32(ImVec4(1.0f, 0.45f, 0.4f, 1.0f)));
}

TEST_F(SavestatePanelTest, AFixedFileHidesTheFolder) {
    Make(true);
    WriteState(States(), 1);
    const Frame frame = Draw();
    EXPECT_TRUE(frame.Has("Fixed file (--quick-state): " + (dir.Path() / "quick.tavrosav").string()));
    EXPECT_TRUE(frame.Has("Last state: quick.tavrosav"));
    for (const char* text : {"Browse...", "Use default folder", "States in this folder", "Refresh", "1 state, 64 bytes"}) {
        EXPECT_FALSE(frame.Has(text)) << text;
    }
    EXPECT_EQ(PopupLinesStartingWith(frame, "state-"), 0);
    EXPECT_NE(frame.Find("Choose a state file...")->color, frame.Find("Save state (F5)")->color);
    ASSERT_TRUE(Click("Choose a state file..."));
    EXPECT_EQ(PopupLinesStartingWith(Draw(), "Choose a save state"), 0);
    // The last state exists: loading it is offered.
    ASSERT_TRUE(Click("Load last state + settings (Shift+F8)"));
    const std::optional<SavestateRequest> taken = Taken();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->kind, SavestateRequestKind::Load);
    EXPECT_TRUE(taken->withSettings);
}

TEST_F(SavestatePanelTest, FilesThatDoNotReadAsStatesAreMarkedAndNotCounted) {
    // A state of the picture fixture's size, a name claimed by a save still running (or killed), a
    // file cut short by a full disk, and a file of another kind given the extension.
    const fs::path state = WriteState(States(), 1, 22 * 1024);
    std::ofstream(States() / "state-2026-12-19_10-00-02.tavrosav", std::ios::binary);
    const fs::path cut = WriteState(States(), 3, 22 * 1024);
    fs::resize_file(cut, 1000);
    std::ofstream(States() / "notes.tavrosav", std::ios::binary) << std::string(100, 'n');
    Make();
    const Frame frame = Draw();
    EXPECT_TRUE(frame.Has("1 state, 22.0 KB (3 files that are not states)"));
    EXPECT_NE(FindPopup(frame, "22.0 KB"), nullptr);
    for (const char* row : {"state-2026-12-19_10-00-02.tavrosav - not a state (empty)",
                            "state-2026-12-19_10-00-03.tavrosav - not a state (cut short)",
                            "notes.tavrosav - not a state (not a savestate file)"}) {
        EXPECT_NE(FindPopup(frame, row), nullptr) << row;
    }
    // Only the state can become the last state.
    Click("state-2026-12-19_10-00-03.tavrosav - not a state (cut short)");
    EXPECT_FALSE(library->LastState().has_value());
    ASSERT_TRUE(Click(state.filename().string()));
    EXPECT_EQ(library->LastState(), state);
}

TEST_F(SavestatePanelTest, TheListShowsEightRowsAndScrolls) {
    for (int i = 0; i < 10; ++i) WriteState(States(), i, 1u << 19);
    std::ofstream(States() / "notes.txt") << "not a state";
    Make();
    Frame frame = Draw();
    EXPECT_TRUE(frame.Has("10 states, 5.0 MB"));
    EXPECT_TRUE(frame.Has("Select a state to use with Load last state."));
    EXPECT_EQ(PopupLinesStartingWith(frame, "state-"), 8);
    for (const char* header : {"File", "Saved", "Size"}) EXPECT_NE(FindPopup(frame, header), nullptr) << header;
    EXPECT_NE(FindPopup(frame, "512.0 KB"), nullptr);
    // The scroll range is known from the frame after the rows were first laid out.
    frame = Draw();
    ImGuiWindow* table = WindowNamed("##SavestateList");
    ASSERT_NE(table, nullptr);
    EXPECT_GT(table->ScrollMax.y, 0.0f);

    // Choosing a row makes it the last state.
    const std::string first = "state-2026-12-19_10-00-09.tavrosav";
    ASSERT_TRUE(Click(first));
    EXPECT_EQ(library->LastState(), States() / first);
    EXPECT_TRUE(Draw().Has("Last state: " + first));

    // A new file shows with the next listing: at once on Refresh, not before two seconds otherwise.
    WriteState(States(), 10);
    EXPECT_TRUE(Draw().Has("10 states, 5.0 MB"));
    ASSERT_TRUE(Click("Refresh"));
    EXPECT_TRUE(Draw().Has("11 states, 5.0 MB"));

    // Another folder is listed at once, and so is the default one when it comes back.
    std::string error;
    ASSERT_TRUE(library->SetDirectory(dir.Path() / "other", &error)) << error;
    frame = Draw();
    EXPECT_TRUE(frame.Has("0 states, 0 bytes"));
    EXPECT_EQ(frame.Find("Use default folder")->color, frame.Find("Browse...")->color);
    ASSERT_TRUE(Click("Use default folder"));
    frame = Draw();
    EXPECT_TRUE(frame.Has("11 states, 5.0 MB"));
    EXPECT_TRUE(frame.Has("Folder: " + States().string() + " (default)"));
}

TEST_F(SavestatePanelTest, TheFolderBrowserWalksAndRefusesAFile) {
    fs::create_directories(States() / "sub" / "inner");
    const fs::path file = WriteState(States(), 1);
    Make();
    ASSERT_TRUE(Click("Browse..."));
    Frame frame = Draw();
    ASSERT_NE(FindPopup(frame, "Choose the save-state folder"), nullptr);
    EXPECT_NE(FindPopup(frame, States().string()), nullptr);
    // Only folders in the entry region (the page's own list shows the state).
    ASSERT_NE(WindowNamed("##SavestateBrowseEntries"), nullptr);
    const std::vector<TextLine> listed = panel_test::Lines(*WindowNamed("##SavestateBrowseEntries")->DrawList);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].text, "[folder] sub");

    ASSERT_TRUE(Click("[folder] sub"));
    frame = Draw();
    EXPECT_NE(FindPopup(frame, (States() / "sub").string()), nullptr);
    EXPECT_NE(FindPopup(frame, "[folder] inner"), nullptr);
    ASSERT_TRUE(Click("Up"));
    EXPECT_NE(FindPopup(Draw(), "[folder] sub"), nullptr);

    // A file typed into the path field: listed as nothing, and refused as the folder.
    TypePath(States().string(), file.string());
    frame = Draw();
    EXPECT_NE(FindPopup(frame, file.string()), nullptr);
    EXPECT_EQ(FindPopup(frame, "[folder] sub"), nullptr);
    ASSERT_TRUE(Click("Use this folder"));
    frame = Draw();
    EXPECT_NE(FindPopup(frame, "Choose the save-state folder"), nullptr);
    EXPECT_TRUE(frame.Has(file.string() + " is not a folder"));
    EXPECT_TRUE(library->UsingDefaultDirectory());

    ASSERT_TRUE(Click("Cancel"));
    EXPECT_EQ(FindPopup(Draw(), "Choose the save-state folder"), nullptr);

    // Chosen for real: the page lists the new folder.
    ASSERT_TRUE(Click("Browse..."));
    ASSERT_TRUE(Click("[folder] sub"));
    ASSERT_TRUE(Click("Use this folder"));
    frame = Draw();
    EXPECT_EQ(FindPopup(frame, "Choose the save-state folder"), nullptr);
    EXPECT_EQ(library->Directory(), States() / "sub");
    EXPECT_TRUE(frame.Has("Folder: " + (States() / "sub").string()));
    EXPECT_TRUE(frame.Has("0 states, 0 bytes"));
}

TEST_F(SavestatePanelTest, TheFileBrowserChoosesTheLastState) {
    fs::create_directories(States() / "sub");
    WriteState(States(), 1);
    const fs::path second = WriteState(States(), 2);
    std::ofstream(States() / "notes.txt") << "x";
    Make();
    ASSERT_TRUE(Click("Choose a state file..."));
    Frame frame = Draw();
    ASSERT_NE(FindPopup(frame, "Choose a save state"), nullptr);
    // No "Use this folder" when choosing a file.
    EXPECT_EQ(FindPopup(frame, "Use this folder"), nullptr);
    EXPECT_NE(FindPopup(frame, "[folder] sub"), nullptr);
    EXPECT_EQ(FindPopup(frame, "notes.txt"), nullptr);
    // The page's own list draws the names too; the browser's are the ones in its entry region.
    ImGuiWindow* entries = WindowNamed("##SavestateBrowseEntries");
    ASSERT_NE(entries, nullptr);
    const std::vector<TextLine> listed = panel_test::Lines(*entries->DrawList);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].text, "[folder] sub");
    EXPECT_EQ(listed[2].text, second.filename().string());

    gui.ClickText(*panel, listed[2]);
    frame = Draw();
    EXPECT_EQ(FindPopup(frame, "Choose a save state"), nullptr);
    EXPECT_EQ(library->LastState(), second);
    EXPECT_TRUE(frame.Has("Last state: " + second.filename().string()));

    // From a last state whose folder is gone, the browser opens at the nearest folder left.
    library->SetLastState(States() / "gone" / "deeper" / "x.tavrosav");
    ASSERT_TRUE(Click("Choose a state file..."));
    EXPECT_NE(FindPopup(Draw(), States().string()), nullptr);
}

}  // namespace
}  // namespace TavroNativeGame

/*
 * Draws the settings pages in an ImGui context that has no window or renderer, then reads the text
 * back out of the vertices. The fixture writes a manifest, initializes the process-wide settings
 * from it, and runs GUI frames one at a time. Tests compare the recovered lines, or click at their
 * positions and then look at the settings values and the stored JSON. The settings and the ImGui
 * context outlive a single test, so both are renewed around it, and Start has to run before a page
 * can show usable rows.
 */
#include "tavro_native/launcher/harness/frontend_settings_panel.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/frontend_settings.h"
#include "vorn/Context.h"
#include "vorn_test_support.h"

namespace SondrelFrontend {
namespace {

using nlohmann::json;

// One line of text as the draw list holds it: the glyphs of one baseline, spaces restored from the
// gaps between them.
struct TextLine {
    std::string text;
    // Pen origin of the first glyph, not the corner of its visible shape, so glyphs of different
    // height on one baseline share the same y.
    ImVec2 pos;
    // Taken from the first glyph alone; a colour change further along the line goes unnoticed.
    ImU32 color = 0;
};

std::vector<std::string> Texts(const std::vector<TextLine>& lines) {
    std::vector<std::string> texts;
    for (const TextLine& line : lines) texts.push_back(line.text);
    return texts;
}

// Anti-aliasing is off, so every shape but text samples the atlas's white pixel, and each glyph is
// one quad of four vertices starting at its top-left corner.
std::vector<TextLine> DrawnLines(const ImDrawList& list) {
    const ImFont& font = *ImGui::GetIO().Fonts->Fonts[0];
    // Keyed by the glyph's top-left texture coordinate. Exact float comparison works because ImGui
    // copies U0 and V0 unchanged into the first vertex of an unclipped glyph's quad.
    std::map<std::pair<float, float>, const ImFontGlyph*> glyphs;
    for (const ImFontGlyph& glyph : font.Glyphs) {
        // Blank glyphs such as the space produce no vertices, so they can never be found in a draw
        // list and have to be rebuilt from gaps.
        if (glyph.Visible) glyphs[{glyph.U0, glyph.V0}] = &glyph;
    }
    const float space = font.FindGlyph(' ')->AdvanceX;

    std::vector<TextLine> lines;
    float penEnd = 0.0f;
    // The loop steps by hand: one vertex past a shape, four past a glyph, so that a quad's other
    // three corners are not looked up as glyphs of their own.
    for (int i = 0; i < list.VtxBuffer.Size;) {
        const ImDrawVert& vertex = list.VtxBuffer[i];
        const auto found = glyphs.find({vertex.uv.x, vertex.uv.y});
        if (found == glyphs.end()) {
            ++i;
            continue;
        }
        const ImFontGlyph& glyph = *found->second;
        // Takes the glyph's own offset off again, which leaves the pen position. This relies on
        // text being drawn at the font's own size, where the offsets are not scaled.
        const ImVec2 pen(vertex.pos.x - glyph.X0, vertex.pos.y - glyph.Y0);
        // A new line starts on another baseline, or when the pen jumps back left. Text further
        // right on the same baseline joins the current line. The half pixel absorbs rounding.
        if (lines.empty() || pen.y != lines.back().pos.y || pen.x < penEnd - 0.5f) {
            lines.push_back({"", pen, vertex.col});
        } else {
            // With a space of 7 pixels, a pen end of 70 and the next glyph at 84, this adds two
            // spaces (70, 77, 84) and stops, as 84 is not more than 84.5.
            for (; pen.x > penEnd + 0.5f; penEnd += space) lines.back().text += ' ';
        }
        lines.back().text += static_cast<char>(glyph.Codepoint);
        penEnd = pen.x + glyph.AdvanceX;
        i += 4;
    }
    return lines;
}

// Matches the whole line and returns the first hit, which matters for items such as "Normal" that
// a page shows several times. The pointer leads into the given vector, so the frame it came from
// has to outlive it.
const TextLine* Find(const std::vector<TextLine>& lines, const std::string& text) {
    for (const TextLine& line : lines) {
        if (line.text == text) return &line;
    }
    return nullptr;
}

// Alpha is the highest byte of a packed colour, so the shift alone isolates it and no mask is
// needed.
ImU32 Alpha(ImU32 color) { return color >> IM_COL32_A_SHIFT; }

const json kPanelDescriptor = {{"context_pointer", 0x00101000}, {"save_context", 0x00102000},
                          {"functions", {{"ManualJump_Set", 0x00100040}}}};

// The settings pages on the process-wide settings, in a context without a back end.
class FrontendSettingsPanelTest : public vorn_test::AppDirectoryTest {
protected:
    // The settings are reset here as well as in TearDown, because other code in the same process
    // may have changed them before the first test.
    void SetUp() override {
        AppDirectoryTest::SetUp();
        NewGui();
        ResetSettings();
    }
    void TearDown() override {
        ImGui::DestroyContext();
        ResetSettings();
        AppDirectoryTest::TearDown();
    }

    // Sets up the least that ImGui needs to run frames on its own: a display size, a time step and
    // a built font atlas. The caller must destroy any earlier context first.
    static void NewGui() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Keeps ImGui from reading or writing a layout file, which would carry window state from
        // one run to the next.
        io.IniFilename = nullptr;
        io.DeltaTime = 1.0f / 60.0f;
        // ImGui leaves out text that lies outside the window's clip area, so the display must be
        // tall enough for a whole page.
        io.DisplaySize = ImVec2(1280, 1000);
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Asking for the pixels is what builds the atlas; the pixels themselves are not used.
        // NewFrame asserts on an atlas that was not built.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ImGui::GetStyle().AntiAliasedFill = false;
        ImGui::GetStyle().AntiAliasedLines = false;
    }

    // Puts the shared object back to its state before Initialize, under its mutex. A field added
    // to Settings needs a line here, or its value leaks into the next test.
    static void ResetSettings() {
        Settings& settings = Current();
        const std::lock_guard lock(settings.mutex);
        settings.songUiWasReady = false;
        settings.frontendDescriptor.reset();
        settings.values = kDefaultValues;
        settings.manualJump = 0;
        settings.appliedValues = {};
        settings.applied = false;
        // Lies outside the choices 0 to 2, so no selection can look as if it had already been
        // applied.
        settings.appliedManualJump = -1;
        settings.initialized = false;
        settings.stored = false;
        settings.error.clear();
        settings.saveError.clear();
    }

    // Loads the framework's configuration first, because Initialize takes the stored block from
    // there. A null descriptor leaves "halvoric_frontend" out of the manifest; Initialize then
    // fails, and the settings stay uninitialized with an error text.
    void Start(const json& descriptor = kPanelDescriptor, const std::string& configPath = "settings.json") {
        Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Test", "test", configPath);
        ASSERT_TRUE(context->InitConfiguration());
        json manifest = {{"format", "x"}};
        if (!descriptor.is_null()) manifest["halvoric_frontend"] = descriptor;
        vorn_test::WriteFile(Dir() / "manifest.json", manifest.dump());
        Current().Initialize(Dir() / "manifest.json");
    }

    struct Frame {
        std::vector<TextLine> page;
        std::vector<TextLine> popup;  // of the open list
        // Counts the vertices of shapes as well as text, so zero means that the page drew nothing
        // whatsoever.
        int pageVertices = 0;
        ImVec2 cursorBefore;
        ImVec2 cursorAfter;
    };

    // One GUI frame with the page in a window over the whole display; before runs inside the window.
    Frame Draw(Panel& panel, const std::function<void()>& before = {}) {
        Frame frame;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        // Without decoration and background the window adds no vertices of its own, so what the
        // draw list holds comes from the panel.
        ImGui::Begin("Page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                          ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
        if (before) before();
        frame.cursorBefore = ImGui::GetCursorPos();
        panel.Draw();
        frame.cursorAfter = ImGui::GetCursorPos();
        // Has to be fetched between Begin and End, since it means the current window's list. The
        // window owns it, so the reference still holds after Render.
        const ImDrawList& list = *ImGui::GetWindowDrawList();
        ImGui::End();
        ImGui::Render();
        frame.page = DrawnLines(list);
        frame.pageVertices = list.VtxBuffer.Size;
        // ImGui gives this name to the popup window of an outermost combo. The window object
        // remains after the list closes, hence the check of Active; otherwise a closed list would
        // still be read.
        const ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
        if (popup && popup->Active) frame.popup = DrawnLines(*popup->DrawList);
        return frame;
    }

    // Opens the list of a row (or of the manual jump row, index -1) as a click on it would.
    static void OpenList(int index) {
        ImGuiID id = 0;
        // Rows share one label and differ by the pushed index, while the manual jump has a label
        // of its own. These ids must equal the ones the panel builds, or the popup opened here
        // belongs to no combo.
        if (index >= 0) {
            ImGui::PushID(index);
            id = ImGui::GetID("##value");
            ImGui::PopID();
        } else {
            id = ImGui::GetID("##manual_jump");
        }
        // BeginCombo derives its popup's id in the same way, with the combo's id as the seed of
        // the hash.
        ImGui::OpenPopupEx(ImHashStr("##ComboPopup", 0, id));
    }

    // The list open and shown (a new list window is measured in its first frame).
    Frame DrawWithList(Panel& panel, int index) {
        Draw(panel, [&] { OpenList(index); });
        return Draw(panel);
    }

    // A mouse click at the point: hover, press, release, one frame each.
    void Click(Panel& panel, ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        // A line's position is the corner of its text, so two pixels right and down land inside
        // the item instead of on its edge.
        io.MousePos = ImVec2(at.x + 2, at.y + 2);
        Draw(panel);
        io.MouseDown[0] = true;
        Draw(panel);
        io.MouseDown[0] = false;
        Draw(panel);
    }

    // Takes the mutex itself, so it is called only where the test does not already hold it.
    static std::uint32_t Value(std::size_t index) {
        const std::lock_guard lock(Current().mutex);
        return Current().values[index];
    }
};

// Compares the complete text of a page, so an extra, missing or reordered row fails. "Motion
// aiming" is followed by no item and no help, because it is switched by a click on the row and has
// no list.
TEST_F(FrontendSettingsPanelTest, EachPageShowsItsRowsInOrder) {
    Start();
    const std::string kHud = "Changes gameplay HUD size independently of this menu.";
    const std::string kDistance = "Exploration camera; walls still limit distance.";
    const std::string kMovement = "Walking and running; other actions stay normal.";
    const std::string kRoll = "Increases roll speed and distance.";
    const std::string kRecovery = "Shortens the final recovery of a forward roll.";
    const std::string kTargeting = "Choose how targeting stays active.";
    const std::string kFirstPerson = "Vertical controls for looking and aiming.";
    const std::string kFreeCamera = "Right-stick exploration camera.";
    const std::string kJump = "Jump while standing or moving on the ground. Choosing X moves its equipped item to ZR.";
    struct Case {
        const char* label;
        std::vector<std::string> lines;  // titles, shown items and texts
    };
    const std::vector<Case> cases{
        {"HUD", {"HUD size", "100%", kHud}},
        {"Camera", {"Camera distance", "100%", kDistance}},
        {"Quality of life",
         {"Movement speed", "Normal", kMovement, "Roll speed", "Normal", kRoll, "Roll recovery", "Normal", kRecovery,
          "Manual jump", "Off", kJump}},
        {"Halvoric controls",
         {"Targeting mode", "Hold", kTargeting, "First-person camera", "Normal", kFirstPerson, "Motion aiming",
          "Free-camera inversion", "Normal", kFreeCamera}},
    };
    // The rows' help is in the disabled-text colour; the manual jump's note is not.
    const std::vector<std::string> help{kHud, kDistance, kMovement, kRoll, kRecovery, kTargeting, kFirstPerson, kFreeCamera};
    const ImU32 textColor = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 helpColor = ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Panel panel(c.label);
        EXPECT_STREQ(panel.Label(), c.label);
        EXPECT_EQ(panel.Group(), nullptr);
        const Frame frame = Draw(panel);
        EXPECT_EQ(Texts(frame.page), c.lines);
        for (const TextLine& line : frame.page) {
            const bool isHelp = std::find(help.begin(), help.end(), line.text) != help.end();
            EXPECT_EQ(line.color, isHelp ? helpColor : textColor) << line.text;
        }
    }
}

TEST_F(FrontendSettingsPanelTest, EachListOffersItsItemsInOrder) {
    Start();
    struct Case {
        const char* label;
        int index;  // -1: manual jump
        std::vector<std::string> items;
    };
    // The index is the position in Settings::values, not the row's place on its page, which is why
    // the HUD page starts at 3. The items also mirror the accepted range: seven camera distances
    // for the values 0 to 6.
    const std::vector<Case> cases{
        {"HUD", 3, {"Hidden", "75%", "100%", "125%"}},
        {"Camera", 4, {"75%", "87.5%", "100%", "112.5%", "125%", "137.5%", "150%"}},
        {"Quality of life", 6, {"Normal", "+10%", "+20%"}},
        {"Quality of life", 7, {"Normal", "+10%", "+20%"}},
        {"Quality of life", 8, {"Normal", "-10%", "-20%"}},
        {"Quality of life", -1, {"Off", "ZR", "X"}},
        {"Halvoric controls", 0, {"Hold", "Switch"}},
        {"Halvoric controls", 1, {"Normal", "Inverted"}},
        {"Halvoric controls", 5, {"Normal", "Invert X", "Invert Y", "Invert both"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.index));
        Panel panel(c.label);
        EXPECT_EQ(Texts(DrawWithList(panel, c.index).popup), c.items);
        // Creating the next context right away matters, since TearDown destroys one more at the
        // end.
        ImGui::DestroyContext();
        NewGui();  // the next list opens as the first again
    }
}

TEST_F(FrontendSettingsPanelTest, PickingAnItemStoresIt) {
    Start();
    Panel panel("Halvoric controls");
    // "Invert Y" is the third item of this list, so picking it must store 2, both in memory and in
    // the file.
    const Frame open = DrawWithList(panel, 5);
    const TextLine* item = Find(open.popup, "Invert Y");
    ASSERT_NE(item, nullptr);
    Click(panel, item->pos);
    EXPECT_EQ(Value(5), 2u);
    EXPECT_EQ(json::parse(vorn_test::ReadFile(Dir() / "settings.json"))["Halvoric"]["camera_inversion"], 2);

    const Frame closed = Draw(panel);
    const TextLine* motion = Find(closed.page, "Motion aiming");
    ASSERT_NE(motion, nullptr);
    Click(panel, motion->pos);
    EXPECT_EQ(Value(2), 1u);  // motion aiming off
    // The same position serves again because the page's layout has not changed. The second click
    // brings the value back to 0, which stands for motion aiming on.
    Click(panel, motion->pos);
    EXPECT_EQ(Value(2), 0u);
}

TEST_F(FrontendSettingsPanelTest, AnUnknownLabelDrawsNothing) {
    Start();
    // "hud" differs from a real label only in case, so the lookup must distinguish upper and lower
    // case.
    for (const char* label : {"", "Options", "hud"}) {
        SCOPED_TRACE(label);
        Panel panel(label);
        const Frame frame = Draw(panel);
        EXPECT_EQ(frame.pageVertices, 0);
        EXPECT_EQ(frame.cursorAfter.y, frame.cursorBefore.y);
    }
}

TEST_F(FrontendSettingsPanelTest, UninitialisedSettingsShowTheErrorOverInertRows) {
    Start(nullptr);
    const std::string error = Current().error;
    ASSERT_FALSE(error.empty());
    for (const char* label : {"HUD", "Camera", "Quality of life", "Halvoric controls"}) {
        SCOPED_TRACE(label);
        Panel panel(label);
        const Frame frame = Draw(panel);
        // The error, wrapped over as many lines as the page needs, in the normal text colour.
        std::string shown;
        std::size_t rows = 0;
        // The error comes first and in full text colour. The first line of another colour ends it,
        // since the rows below are dimmed.
        for (; rows < frame.page.size() && frame.page[rows].color == ImGui::GetColorU32(ImGuiCol_Text); ++rows) {
            // Wrapping drops the space at which a line breaks, so joining the pieces with one
            // space gives back the original message.
            shown += (shown.empty() ? "" : " ") + frame.page[rows].text;
        }
        ASSERT_GT(rows, 0u);
        ASSERT_LT(rows, frame.page.size());
        EXPECT_EQ(shown, error);
        for (std::size_t i = rows; i < frame.page.size(); ++i) {
            // Compares alpha instead of the whole colour, because titles and help differ in colour
            // but are both faded when disabled.
            EXPECT_LT(Alpha(frame.page[i].color), Alpha(frame.page[0].color)) << frame.page[i].text;
        }
        EXPECT_EQ(Find(frame.page, "Manual jump"), nullptr);
    }

    Panel controls("Halvoric controls");
    const Frame frame = Draw(controls);
    // Tries both kinds of control, a toggle and a list. Neither may change a value, open a popup
    // or cause a file to be written.
    Click(controls, Find(frame.page, "Motion aiming")->pos);
    Click(controls, Find(frame.page, "Hold")->pos);
    EXPECT_TRUE(Draw(controls).popup.empty());
    EXPECT_EQ(Value(2), 0u);
    EXPECT_FALSE(std::filesystem::exists(Dir() / "settings.json"));
}

TEST_F(FrontendSettingsPanelTest, ValuesBeyondTheListsShowTheLastItem) {
    Start();
    {
        // Written straight into the fields, because Set and SetManualJump refuse such values.
        const std::lock_guard lock(Current().mutex);
        Current().values[4] = 9;  // as adopted from the guest, refused by the apply
        Current().values[5] = 4;
        Current().manualJump = 3;
    }
    Panel camera("Camera");
    EXPECT_EQ(Texts(Draw(camera).page)[1], "150%");
    Panel controls("Halvoric controls");
    EXPECT_NE(Find(Draw(controls).page, "Invert both"), nullptr);
    Panel life("Quality of life");
    EXPECT_NE(Find(Draw(life).page, "X"), nullptr);

    // Every item of the list is another than the value.
    {
        const std::lock_guard lock(Current().mutex);
        // A change is refused while one of the values is out of range, so these go back first.
        // manualJump stays at 3, so picking "X", the item already on show, is still a change, to
        // 2.
        Current().values = kDefaultValues;
    }
    const Frame open = DrawWithList(life, -1);
    EXPECT_EQ(Texts(open.popup), (std::vector<std::string>{"Off", "ZR", "X"}));
    Click(life, Find(open.popup, "X")->pos);
    const std::lock_guard lock(Current().mutex);
    EXPECT_EQ(Current().manualJump, 2u);
}

// The line names the file and the reason, and its Retry stores the change once the file can be written.
TEST_F(FrontendSettingsPanelTest, AFailedWriteKeepsTheSelectionAndSaysSoFromTheNextFrameUntilARetryStoresIt) {
    std::filesystem::create_directory(Dir() / "config");
    Start(kPanelDescriptor, "config/settings.json");
    // Removing the directory after the start leaves the loaded configuration in memory but gives
    // the next write nowhere to go.
    std::filesystem::remove_all(Dir() / "config");
    Panel panel("HUD");
    const Frame open = DrawWithList(panel, 3);
    EXPECT_EQ(Texts(open.page)[0], "HUD size");
    Click(panel, Find(open.popup, "Hidden")->pos);
    // 2 is the default "100%". "Hidden" would be 0, so the failed pick has not been taken over.
    EXPECT_EQ(Value(3), 2u);
    // Draws once more, because a failure during one frame is shown from the next frame on.
    const Frame after = Draw(panel);
    const std::vector<std::string> texts = Texts(after.page);
    const auto retry = std::find(texts.begin(), texts.end(), "Retry saving");
    ASSERT_NE(retry, texts.end()) << ::testing::PrintToString(texts);
    std::string line;
    // Everything above the Retry line is the wrapped message, put together again with single
    // spaces.
    for (auto text = texts.begin(); text != retry; ++text) line += (line.empty() ? "" : " ") + *text;
    const std::string file = "config/settings.json";  // as the configuration was given
    const std::string start = std::string(kSaveFailedMessage) + " could not write configuration file " + file + ": ";
    // rfind with position 0 tests only the beginning, so a result of 0 means that the line starts
    // with this text.
    EXPECT_EQ(line.rfind(start, 0), 0u) << line;
    // The reason comes from the system and its wording varies, so only its presence is checked.
    EXPECT_GT(line.size(), start.size()) << "no reason: " << line;
    EXPECT_EQ(std::vector<std::string>(retry + 1, texts.end()),
              (std::vector<std::string>{"HUD size", "100%", "Changes gameplay HUD size independently of this menu."}));

    std::filesystem::create_directory(Dir() / "config");
    // Retry stores the pick that failed before, without the list being opened again: the value
    // becomes 0 and the message disappears.
    Click(panel, Find(after.page, "Retry saving")->pos);
    EXPECT_EQ(Value(3), 0u);
    EXPECT_EQ(json::parse(vorn_test::ReadFile(Dir() / "config" / "settings.json"))["Halvoric"]["hud_size"], 0);
    EXPECT_EQ(Texts(Draw(panel).page), (std::vector<std::string>{"HUD size", "Hidden",
                                                                  "Changes gameplay HUD size independently of this menu."}));
}

}  // namespace
}  // namespace SondrelFrontend

// The renderer core's settings window with its real contents, drawn by the ImGui Vulkan back end into
// the swap chain on the software device with validation on; each page's frame is read back, saved and
// checked by a script.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/vulkan_window_backend_pair.h"
#include "fast/interpreter/interpreter.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/settings/graphics_settings_panel.h"
#include "fast/tavro/settings/graphics_settings_previews.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/texture_catalog_runtime.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/window/fast3d_gui.h"
#include "fast/window/fast3d_window.h"
#include "scoped_env.h"
#include "tavro_test/virtual_display.h"
#include "tavro_test/vulkan_test_context.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/frontend/Frontend.h"
#include "vorn/window/gui/GuiWindow.h"
#include "vorn_test_support.h"
#include "tavro_test/renderer_cache_environment.h"

namespace {

using vulkan_backend_test::ScopedEnv;

// Each test gets its own context, GUI, window and Vulkan renderer, while the virtual display is
// shared by the whole suite. The environment members are initialised when the fixture object is
// constructed, before SetUp opens the window, and are destroyed after TearDown.
class SettingsWindowPictureTest : public vorn_test::AppDirectoryTest {
protected:
    // googletest calls this once per suite, so GrassTabsPicture, which inherits it, gets a display
    // of its own after the first suite's has been released through the same static pointer.
    static void SetUpTestSuite() {
        tavro_test::PrepareGpuTestEnvironment();
        display_ = std::make_unique<tavro_test::VirtualDisplay>();
    }
    static void TearDownTestSuite() { display_.reset(); }

    // A failed ASSERT here returns at once and the test body is skipped, but TearDown still runs.
    // That is why TearDown has to cope with a null renderer_.
    void SetUp() override {
        AppDirectoryTest::SetUp();
        Fast::Tavro::InstallGraphicsSettingsWindow();
        context_ = Vorn::Context::CreateUninitializedInstance("Settings Picture Test", "spt", "settings.json");
        ASSERT_TRUE(context_->InitConfiguration());
        ASSERT_TRUE(context_->InitConsoleVariables());
        // Tall enough for the whole category list.
        context_->GetConfig()->SetInt("Window.Width", 1280);
        // The size goes into the configuration before InitWindow runs. The tests still ask the
        // renderer for the real output size instead of relying on 1280 x 720.
        context_->GetConfig()->SetInt("Window.Height", 720);
        Fast::RegisterVulkanWindowBackendPair();
        gui_ = std::make_shared<Fast::Fast3dGui>();
        window_ = std::make_shared<Fast::Fast3dWindow>(gui_);
        window_->EnableTavroVulkanBackend();
        ASSERT_TRUE(context_->InitWindow(window_));
        // The interpreter is locked only for the length of SetUp. What stays behind is the raw
        // renderer_ pointer, which owns nothing and may be used only while window_ is alive.
        const auto interpreter = window_->GetInterpreterWeak().lock();
        ASSERT_NE(interpreter, nullptr);
        // The cast gives null when the current rendering API is not the Vulkan one, so the
        // assertion below also proves that the pictures come from the intended back end.
        renderer_ = dynamic_cast<Fast::GfxRenderingAPIVulkan*>(interpreter->GetCurrentRenderingAPI());
        ASSERT_NE(renderer_, nullptr);
        renderer_->SetPresentationSettingsHeld(true);
    }
    void TearDown() override {
        if (renderer_ != nullptr) {
            // The counters are copied out while the renderer still exists. Each test therefore
            // fails on any validation message counted during its run, even when its pictures pass.
            const Fast::Tavro::RendererValidationSnapshot counters =
                renderer_->ValidationTelemetry().Snapshot();
            // Without this check the zero counts below would also pass when validation never
            // started.
            EXPECT_TRUE(counters.vulkan_validation_enabled);
            EXPECT_EQ(counters.vulkan_validation_warning_count, 0u);
            EXPECT_EQ(counters.vulkan_validation_error_count, 0u);
            EXPECT_EQ(counters.nri_validation_warning_count, 0u);
            EXPECT_EQ(counters.nri_validation_error_count, 0u);
        }
        // The raw pointer is cleared before the window that keeps its target alive is released.
        renderer_ = nullptr;
        gui_.reset();
        window_.reset();
        Fast::Tavro::InstallGraphicsSettingsWindowContents(nullptr);
        Fast::Tavro::InstallGraphicsSettingsPreviewEndHook(nullptr);
        // The requested page is global state, so it is put back to -1 to keep one test's choice
        // from reaching the next.
        SondrelFrontend::RequestedSettingsPage = -1;
        AppDirectoryTest::TearDown();
    }

    // Writes the read-back picture as a binary PPM in the test's folder; returns its path.
    std::string SavePicture(const std::string& name, std::uint32_t width, std::uint32_t height,
                            const std::vector<std::uint8_t>& rgb) const {
        // The caller must pass exactly width * height * 3 bytes, since the header is the only
        // thing that tells a reader how the data is laid out. A 1280 x 720 picture is 2,764,800
        // bytes after the header.
        const std::string file = (Dir() / name).string();
        // The stream is local, so it is flushed and closed on return. The callers depend on that,
        // because they start the checking script on the file straight afterwards.
        std::ofstream out(file, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        return file;
    }

    static inline std::unique_ptr<tavro_test::VirtualDisplay> display_;
    ScopedEnv validation_{"TAVRO_VULKAN_VALIDATION", "1"};
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
    ScopedEnv noPresent_{"CORVANE_BENCHMARK_NO_PRESENT", nullptr};
    Vorn::Context* context_ = nullptr;
    std::shared_ptr<Fast::Fast3dGui> gui_;
    std::shared_ptr<Fast::Fast3dWindow> window_;
    Fast::GfxRenderingAPIVulkan* renderer_ = nullptr;
};

// For each page the test requests it, draws three frames, saves the last one and hands it to the
// script with the expected list row and the style's header colour.
TEST_F(SettingsWindowPictureTest, EachPageShowsItsCategorySelectedAPageAndASeparator) {
    const auto [width, height] = renderer_->OverlayOutputSize();
    ASSERT_GT(width, 0u);
    gui_->ToggleTavroGraphicsWindow();
    // The toggle flips whatever state the window was in, so this catches a window that was already
    // open and has just been closed.
    ASSERT_TRUE(gui_->GetGuiWindow("TAVRO Graphics")->IsVisible());
    const ImVec4 header = ImGui::GetStyle().Colors[ImGuiCol_Header];
    // The pointer stays outside the window, so no button is hovered.
    SDL_WarpMouseGlobal(0, 0);

    struct Page {
        int page;
        // The category's row in the list, counted from zero. It is not the page number: page 3
        // sits in row 2 and page 9 in row 8.
        int listPosition;
    };
    // Three bytes per pixel. The cast comes first so that the whole product is computed as size_t.
    // The buffer is reused, so each read-back overwrites the previous frame.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (const Page page : {Page{0, 0}, Page{3, 2}, Page{4, 3}, Page{5, 4}, Page{8, 7}, Page{9, 8}}) {
        SondrelFrontend::RequestedSettingsPage = page.page;
        // The first frame makes the back end and a new page settles in the next.
        for (int frame = 0; frame < 3; ++frame) {
            renderer_->StartFrame();
            ASSERT_TRUE(renderer_->HasActiveFrame());
            renderer_->ClearFramebuffer(true, true);
            gui_->StartDraw();
            gui_->EndDraw();
            // The read-back has to stand between EndDraw and FinishRender: after the first so that
            // the interface is in the picture, before the second while the frame is still active.
            ASSERT_TRUE(renderer_->ReadFramebufferRgb8ToCPU(width, height, rgb.data()));
            renderer_->FinishRender();
        }
        const std::string file = SavePicture(("settings_page_" + std::to_string(page.page) + ".ppm"), width, height, rgb);
        // The script gets the picture, the row and the four header colour components as plain
        // arguments, and reports success through exit status 0.
        const std::string command = std::string(TAVRO_PYTHON3) + " " + SETTINGS_PICTURE_CHECK + " " + file + " " +
                                    std::to_string(page.listPosition) + " " + std::to_string(header.x) + " " +
                                    std::to_string(header.y) + " " + std::to_string(header.z) + " " +
                                    std::to_string(header.w);
        // EXPECT instead of ASSERT lets the remaining pages be checked after one fails, and the
        // printed command can be run again by hand.
        EXPECT_EQ(std::system(command.c_str()), 0) << "page " << page.page << ": " << command;
    }
}

// The lighting and ambient occlusion pages as their tabs show them, in a window of their own over the
// settings the renderer published capabilities for.
class PagesWindow final : public Vorn::GuiWindow {
public:
    // The panel is only referenced, so it must outlive every frame this window draws. Without
    // decoration or saved settings, no title bar or stored layout can alter the picture.
    explicit PagesWindow(Fast::Tavro::GraphicsSettingsPanel& panel)
        : Vorn::GuiWindow("gPagesPictureWindow", true, "Pages picture", ImVec2(1280, 720),
                          ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings),
          panel_(panel) {}
    bool occlusion = false;
    // The window's own copy, which the panel draws from and may edit. The test sets the modes here
    // and never applies them to the runtime.
    Fast::Tavro::GraphicsSettings settings;

protected:
    void InitElement() override {}
    void UpdateElement() override {}
    void DrawElement() override {
        // Position and size are set again on every frame, so the contents fill the whole display
        // from its top left corner.
        ImGui::SetWindowPos(ImVec2(0, 0));
        ImGui::SetWindowSize(ImGui::GetIO().DisplaySize);
        const Fast::Tavro::GraphicsCapabilities capabilities =
            Fast::Tavro::GraphicsSettingsRuntime::Instance().Capabilities();
        // Items take 48 percent of the free width, 480 of 1000 for instance. The push needs the
        // matching pop below on every path through the function.
        ImGui::PushItemWidth(0.48f * ImGui::GetContentRegionAvail().x);
        if (occlusion) {
            panel_.DrawAmbientOcclusionSettings(settings, capabilities);
        } else {
            panel_.DrawLightingSettings(settings, capabilities);
        }
        ImGui::PopItemWidth();
    }

private:
    Fast::Tavro::GraphicsSettingsPanel& panel_;
};

TEST_F(SettingsWindowPictureTest, TheLightingAndOcclusionTabsDrawTheirControls) {
    const auto [width, height] = renderer_->OverlayOutputSize();
    ASSERT_GT(width, 0u);
    Fast::Tavro::GraphicsSettingsPanel panel(Fast::Tavro::GraphicsSettingsRuntime::Instance());
    const auto pages = std::make_shared<PagesWindow>(panel);
    pages->settings.Effects.SurfaceLighting = Fast::Tavro::SurfaceLightingMode::PerPixelPBR;
    pages->settings.Effects.GlobalIllumination.Mode = Fast::Tavro::GlobalIlluminationMode::ScreenSpaceGI;
    // The software device lacks the occlusion guides, so the GTAO controls are drawn disabled.
    pages->settings.Effects.AO.Mode = Fast::Tavro::AmbientOcclusionMode::GTAO;
    gui_->AddGuiWindow(pages);
    SDL_WarpMouseGlobal(0, 0);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    // One window serves both pictures: the flag picks the page, and three frames are drawn before
    // the last is saved. The script is told to expect enabled controls for lighting and dimmed
    // ones for occlusion.
    for (const bool occlusion : {false, true}) {
        pages->occlusion = occlusion;
        for (int frame = 0; frame < 3; ++frame) {
            renderer_->StartFrame();
            ASSERT_TRUE(renderer_->HasActiveFrame());
            renderer_->ClearFramebuffer(true, true);
            gui_->StartDraw();
            gui_->EndDraw();
            ASSERT_TRUE(renderer_->ReadFramebufferRgb8ToCPU(width, height, rgb.data()));
            renderer_->FinishRender();
        }
        const std::string file = SavePicture((occlusion ? "ambient_occlusion.ppm" : "lighting.ppm"), width, height, rgb);
        const std::string command = std::string(TAVRO_PYTHON3) + " " + SETTINGS_PAGES_PICTURE_CHECK + " " + file +
                                    (occlusion ? " dimmed" : " enabled");
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
}

// Selects the tab of that label in whichever tab bar holds it, from the next frame on.
bool SelectTab(const char* label) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // The pool is walked by map slot, and a slot may hold no tab bar, hence the null check. Only
    // bars that have already been drawn are found, so a call before the first frame returns false.
    for (int n = 0; n < g.TabBars.GetMapSize(); ++n) {
        ImGuiTabBar* bar = g.TabBars.TryGetMapData(n);
        if (bar == nullptr) continue;
        for (ImGuiTabItem& tab : bar->Tabs) {
            if (tab.NameOffset != -1 && std::string(bar->GetTabName(&tab)) == label) {
                // ImGui acts on this when the bar is next laid out, so the frame just drawn is
                // unaffected and at least one more must follow.
                bar->NextSelectedTabId = tab.ID;
                return true;
            }
        }
    }
    return false;
}

// The texture catalogue is a process-wide singleton, so it is emptied before seeding and again
// once the last frame has been read.
TEST_F(SettingsWindowPictureTest, TheReflectionMaterialsTabListsASeededCatalogue) {
    Fast::Tavro::TextureCatalogRuntime& catalog = Fast::Tavro::TextureCatalogRuntime::Instance();
    catalog.Clear();
    for (std::uint64_t i = 0; i < 40; ++i) {
        // Texture i is observed i % 4 + 1 times: once for 0, four times for 3, once again for 4.
        // The 40 textures thus get 100 observations with differing counts.
        for (std::uint64_t k = 0; k <= i % 4; ++k) catalog.Observe(0x51A0 + i, 0x14000000u, 64, 32, 2);
    }
    const auto [width, height] = renderer_->OverlayOutputSize();
    ASSERT_GT(width, 0u);
    gui_->ToggleTavroGraphicsWindow();
    const ImVec4 header = ImGui::GetStyle().Colors[ImGuiCol_Header];
    SDL_WarpMouseGlobal(0, 0);
    SondrelFrontend::RequestedSettingsPage = 9;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    bool selected = false;
    for (int frame = 0; frame < 5; ++frame) {
        renderer_->StartFrame();
        ASSERT_TRUE(renderer_->HasActiveFrame());
        renderer_->ClearFramebuffer(true, true);
        gui_->StartDraw();
        gui_->EndDraw();
        ASSERT_TRUE(renderer_->ReadFramebufferRgb8ToCPU(width, height, rgb.data()));
        renderer_->FinishRender();
        // The tab exists only after the page has been drawn, so it is chosen after the second
        // frame. The remaining three show it, and the last of them is the one saved.
        if (frame == 1) selected = SelectTab("Reflection materials");
    }
    // A label that matched no tab fails here, before the script could pass a picture of some other
    // tab.
    ASSERT_TRUE(selected);
    catalog.Clear();
    const std::string file = SavePicture("settings_reflection_materials.ppm", width, height, rgb);
    const std::string command = std::string(TAVRO_PYTHON3) + " " + SETTINGS_PICTURE_CHECK + " " + file + " 8 " +
                                std::to_string(header.x) + " " + std::to_string(header.y) + " " +
                                std::to_string(header.z) + " " + std::to_string(header.w);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// The grass panel's two texture tabs on the Advanced page over a seeded catalogue, two source rules
// and two custom masks, the first of each decoded so its mask preview is drawn.
class GrassTabsPicture : public SettingsWindowPictureTest, public ::testing::WithParamInterface<const char*> {};

// The parameter is the tab's label. It selects the tab by exact text and also names the picture,
// for example settings_grass_Masks.ppm.
TEST_P(GrassTabsPicture, TheTabShowsTheSeededRules) {
    Fast::Tavro::TextureCatalogRuntime& catalog = Fast::Tavro::TextureCatalogRuntime::Instance();
    Fast::Tavro::GrassTextureSourceCache& cache = Fast::Tavro::GrassTextureSourceCache::Instance();
    catalog.Clear();
    cache.Clear();
    for (std::uint64_t i = 0; i < 12; ++i) catalog.Observe(0x6A00 + i, 0x14000000u, 32, 32, 4);
    std::vector<std::uint8_t> rgba(32 * 32 * 4);
    // A horizontal ramp: i / 4 is the pixel and % 32 its column, so all four channels run from 0
    // in column 0 to 248 in column 31, the same in every row.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>((i / 4 % 32) * 8);
    // Only the first source (0x6A00) and the first mask (0x6A05) get decoded pixels. The second of
    // each, 0x6A01 and 0x6A06, stays without, so both kinds of row are drawn.
    cache.ObserveDecoded(0x6A00, 32, 32, rgba);
    cache.ObserveDecoded(0x6A05, 32, 32, rgba);
    Fast::Tavro::GraphicsSettingsRuntime& runtime = Fast::Tavro::GraphicsSettingsRuntime::Instance();
    // The runtime is a singleton too, so its settings are kept here and applied again after the
    // last frame.
    const Fast::Tavro::GraphicsSettings before = runtime.Snapshot();
    Fast::Tavro::GraphicsSettings settings = before;
    settings.Grass.Sources.clear();
    settings.Grass.Masks.clear();
    for (std::uint32_t i = 0; i < 2; ++i) {
        Fast::Tavro::GrassPlacementRule source;
        source.RuleId = i + 1;
        source.Target.Rgba8Hash = 0x6A00 + i;
        source.Target.Width = 32;
        source.Target.Height = 32;
        source.ActiveRects = {{0.2f, 0.2f, 0.7f, 0.6f}};
        settings.Grass.Sources.push_back(source);
        Fast::Tavro::GrassMaskRule mask;
        mask.Mode = Fast::Tavro::GrassMaskMode::Custom;
        mask.Rule.Target.Rgba8Hash = 0x6A05 + i;
        mask.Rule.Target.Width = 32;
        mask.Rule.Target.Height = 32;
        settings.Grass.Masks.push_back(mask);
    }
    // Here the rules go through the runtime, unlike in the pages window, because the real settings
    // window is what gets drawn.
    runtime.Apply(settings, false);

    const auto [width, height] = renderer_->OverlayOutputSize();
    ASSERT_GT(width, 0u);
    gui_->ToggleTavroGraphicsWindow();
    const ImVec4 header = ImGui::GetStyle().Colors[ImGuiCol_Header];
    SDL_WarpMouseGlobal(0, 0);
    SondrelFrontend::RequestedSettingsPage = 9;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    bool selected = false;
    for (int frame = 0; frame < 5; ++frame) {
        renderer_->StartFrame();
        ASSERT_TRUE(renderer_->HasActiveFrame());
        renderer_->ClearFramebuffer(true, true);
        gui_->StartDraw();
        gui_->EndDraw();
        ASSERT_TRUE(renderer_->ReadFramebufferRgb8ToCPU(width, height, rgb.data()));
        renderer_->FinishRender();
        if (frame == 1) selected = SelectTab(GetParam());
    }
    ASSERT_TRUE(selected);
    runtime.Apply(before, false);
    catalog.Clear();
    cache.Clear();
    const std::string file = SavePicture(std::string("settings_grass_") + GetParam() + ".ppm", width, height, rgb);
    // Both tabs lie on page 9, so the script expects list row 8 for either.
    const std::string command = std::string(TAVRO_PYTHON3) + " " + SETTINGS_PICTURE_CHECK + " " + file + " 8 " +
                                std::to_string(header.x) + " " + std::to_string(header.y) + " " +
                                std::to_string(header.z) + " " + std::to_string(header.w);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// The texts must equal the tab labels exactly, as SelectTab compares whole strings.
INSTANTIATE_TEST_SUITE_P(Tabs, GrassTabsPicture, ::testing::Values("Sources", "Masks"));

}  // namespace

// The renderer caches stay private (the SPIR-V store is the run's shared one), not in the user's folder.
[[maybe_unused]] static ::testing::Environment* const kRendererCaches = tavro_test::AddRendererCacheEnvironment();

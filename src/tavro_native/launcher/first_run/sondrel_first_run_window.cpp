/*
 * Decides whether the setup is needed and, if so, runs its window until the controller asks to
 * close. SondrelFirstRun settles the launch profile and builds the controller; RunFirstRunWindow
 * then makes SDL, the GL context and ImGui in that order, recording each in WindowResources so
 * that a failure midway still releases them. Each frame passes events to the controller, polls the
 * kit, and lets SetupWindowLayout draw the controller's state and turn button presses into calls
 * on it. The controller outlives the window, and its result becomes the program's go or stop
 * answer.
 */
#include "tavro_native/launcher/first_run/sondrel_first_run_window.h"

#include <SDL.h>
#include <GL/gl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <stb_image.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/end_request.h"
#include "tavro_native/launcher/first_run/sondrel_file_chooser.h"
#include "tavro_native/launcher/first_run/sondrel_first_run_controller.h"
#include "tavro_native/launcher/first_run/sondrel_first_run_texts.h"
#include "tavro_native/launcher/first_run/sondrel_preparation_check.h"
#include "tavro_native/launcher/frontend/sondrel_artwork.h"
#include "vorn/frontend/Frontend.h"

namespace SondrelFrontend {

namespace {

namespace fs = std::filesystem;

// Pairs of first and last code point, both included, ended by a zero: Latin with its accented
// letters, then general punctuation. The array has static lifetime because ImGui keeps the pointer
// until the font atlas is built. Characters outside these ranges, in a ROM path for instance, show
// as the fallback glyph.
constexpr ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0};

// The exception copies the SDL text while it is being made, so the SDL calls in the cleanup that
// follows cannot change it.
[[noreturn]] void ThrowSdlError() { throw std::runtime_error(SDL_GetError()); }

// Needs a current ImGui context, because GetStyle returns that context's own style.
void ApplySetupStyle() {
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
    style.FrameRounding = 10.0f;
    style.FramePadding = ImVec2(18.0f, 14.0f);
    style.Colors[ImGuiCol_Text] = ImVec4(0.95f, 0.96f, 1.00f, 1.00f);
    style.Colors[ImGuiCol_WindowBg] = ImVec4(0.0f, 0.0f, 0.0f, 1.0f);
    style.Colors[ImGuiCol_Button] = ImVec4(0.08f, 0.17f, 0.30f, 1.00f);
    style.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.12f, 0.28f, 0.48f, 1.00f);
    style.Colors[ImGuiCol_ButtonActive] = ImVec4(0.16f, 0.35f, 0.58f, 1.00f);
}

// The artwork as a GL texture; 0 when it does not decode.
GLuint LoadArtworkTexture() {
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 4 asks for RGBA whatever the image holds, which matches the GL_RGBA upload below;
    // channels only receives the source's own count.
    stbi_uc* pixels = stbi_load_from_memory(VellunaArtwork, static_cast<int>(VellunaArtworkSize), &width, &height,
                                            &channels, 4);
    if (pixels == nullptr) return 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mipmaps. None are uploaded, so without this line the
    // texture would be incomplete and would not sample properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    stbi_image_free(pixels);
    return texture;
}

// SDL delivers controller input only for opened devices, so one is opened for ImGui's gamepad
// navigation. A device that fails to open is passed over for the next one; null means that none
// was usable. The caller owns the handle.
SDL_GameController* OpenFirstGameController() {
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (!SDL_IsGameController(index)) continue;
        if (SDL_GameController* controller = SDL_GameControllerOpen(index)) return controller;
    }
    return nullptr;
}

// Everything the window made, released in reverse order however the window ends.
struct WindowResources {
    // Each member is set only after its step has succeeded, so the destructor skips whatever was
    // not reached.
    bool SdlStarted = false;
    SDL_Window* Window = nullptr;
    SDL_GLContext Context = nullptr;
    bool ImGuiContext = false;
    bool PlatformBackend = false;
    bool RendererBackend = false;
    GLuint Artwork = 0;
    SDL_GameController* Controller = nullptr;

    // The order matters: the texture and the renderer backend need the GL context, both backends
    // need the ImGui context, and the GL context needs its window. SDL_Quit therefore comes last.
    ~WindowResources() {
        if (Controller != nullptr) SDL_GameControllerClose(Controller);
        if (Artwork != 0) glDeleteTextures(1, &Artwork);
        if (RendererBackend) ImGui_ImplOpenGL3_Shutdown();
        if (PlatformBackend) ImGui_ImplSDL2_Shutdown();
        if (ImGuiContext) ImGui::DestroyContext();
        if (Context != nullptr) SDL_GL_DeleteContext(Context);
        if (Window != nullptr) SDL_DestroyWindow(Window);
        if (SdlStarted) SDL_Quit();
    }
};

// Draws the whole interface as one ImGui window that covers the display. It owns just the file
// chooser; the controller, the font and the texture belong to the caller and must outlive it.
class SetupWindowLayout {
public:
    SetupWindowLayout(FirstRunController& controller, ImFont* bold, GLuint artwork)
        : mController(controller), mBold(bold), mArtwork(artwork) {}

    void Draw() {
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        const float w = display.x;
        const float h = display.y;
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(display);
        constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                           ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                           ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
        ImGui::Begin("Setup", nullptr, flags);

        ImGui::SetCursorPos(ImVec2(40.0f, 50.0f));
        ImGui::PushFont(mBold);
        ImGui::TextUnformatted(FirstRunTexts::kTitle);
        ImGui::PopFont();
        if (mArtwork != 0) {
            // The image is 140 wide, so starting 180 from the right edge leaves a margin of 40: at
            // a width of 960 it spans 780 to 920.
            ImGui::SetCursorPos(ImVec2(w - 180.0f, 35.0f));
            ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(mArtwork)), ImVec2(140.0f, 140.0f),
                         ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f));
        }
        ImGui::SetCursorPos(ImVec2(40.0f, 120.0f));
        ImGui::TextUnformatted(mController.Heading().c_str());
        ImGui::Spacing();
        ImGui::SetCursorPosX(40.0f);
        ImGui::PushTextWrapPos(w - 40.0f);
        ImGui::TextUnformatted(mController.StatusText().c_str());
        ImGui::PopTextWrapPos();

        ImGui::SetCursorPos(ImVec2(40.0f, 240.0f));
        // Each BeginDisabled needs its EndDisabled even when its argument is false. The blocks
        // nest, so "Prepare game" is disabled by either condition, while the field and the chooser
        // button depend on the outer one alone.
        ImGui::BeginDisabled(!mController.RomControlsEnabled());
        ImGui::SetNextItemWidth(w - 80.0f);
        // ImGui edits the controller's own buffer and is told its full size, so it keeps the
        // terminator inside it. PrepareEnabled, asked a few lines below, already sees this frame's
        // typing.
        ImGui::InputTextWithHint("##rom", FirstRunTexts::kRomHint, mController.RomBuffer(),
                                 FirstRunController::kRomBufferSize);
        ImGui::SetCursorPosX(40.0f);
        if (ImGui::Button("Choose ROM...")) mChooser.Open(FromText(mController.RomPath()));
        ImGui::SameLine();
        ImGui::BeginDisabled(!mController.PrepareEnabled());
        if (ImGui::Button("Prepare game")) mController.PrepareGame();
        ImGui::EndDisabled();
        ImGui::EndDisabled();

        ImGui::SetCursorPos(ImVec2(40.0f, h - 115.0f));
        ImGui::PushTextWrapPos(w - 40.0f);
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
        ImGui::TextUnformatted(FirstRunTexts::kFootnote);
        ImGui::SetCursorPosX(40.0f);
        ImGui::TextUnformatted(mController.HintText().c_str());
        ImGui::PopStyleColor();
        ImGui::PopTextWrapPos();

        ImGui::SetCursorPosX(40.0f);
        // Asked after the "Prepare game" button, so a kit started in this frame already shows
        // "Cancel setup" here.
        if (mController.Running()) {
            if (ImGui::Button("Cancel setup")) mController.CancelSetup();
        } else {
            if (mController.ExistingGame()) {
                if (ImGui::Button("Continue with existing game")) mController.ContinueWithExistingGame();
                ImGui::SameLine();
            }
            if (ImGui::Button("Close")) mController.Close();
        }

        fs::path chosen;
        // Draw stands first in the condition so that the chooser is drawn in every frame; its
        // answer is dropped if a kit is running.
        if (mChooser.Draw(&chosen) && !mController.Running()) mController.RomChosen(chosen);
        ImGui::End();
    }

private:
    FirstRunController& mController;
    ImFont* mBold;
    GLuint mArtwork;
    FileChooser mChooser;
};

}  // namespace

int RunFirstRunWindow(FirstRunController& controller, const FirstRunWindowOptions& options) {
    // Declared before everything else so that it is destroyed last, after the layout that uses the
    // font and the texture.
    WindowResources resources;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) ThrowSdlError();
    resources.SdlStarted = true;
    // SDL reads these attributes when it creates the window and the context, so they have to be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    resources.Window = SDL_CreateWindow(FirstRunTexts::kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        960, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (resources.Window == nullptr) ThrowSdlError();
    SDL_SetWindowMinimumSize(resources.Window, 760, 540);
    resources.Context = SDL_GL_CreateContext(resources.Window);
    if (resources.Context == nullptr) ThrowSdlError();
    SDL_GL_MakeCurrent(resources.Window, resources.Context);
    // The window calls only OpenGL 1.1 entry points, which the system library exports, and the ImGui
    // renderer loads its own: no extension loader is needed.
    SDL_GL_SetSwapInterval(1);

    ImGui::CreateContext();
    resources.ImGuiContext = true;
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    // Stops ImGui from reading or writing a settings file in the working folder.
    io.IniFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(resources.Window, resources.Context);
    resources.PlatformBackend = true;
    // GLSL 1.50 is the shader version that belongs to the OpenGL 3.2 context requested above.
    ImGui_ImplOpenGL3_Init("#version 150");
    resources.RendererBackend = true;

    int windowWidth = 0;
    int windowHeight = 0;
    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GetWindowSize(resources.Window, &windowWidth, &windowHeight);
    SDL_GL_GetDrawableSize(resources.Window, &drawableWidth, &drawableHeight);
    // Pixels per window unit on a high-density display. A window 960 units wide with 1,920 pixels
    // gives 2: the text font is rasterised at 44 pixels and FontGlobalScale halves it, so it
    // measures 22 units and stays sharp. A zero width falls back to 1, which also keeps the
    // division below valid.
    const float scale = windowWidth > 0 && drawableWidth > 0 ? static_cast<float>(drawableWidth) / windowWidth : 1.0f;
    ImFontConfig face;
    // The font bytes are not heap memory handed over to ImGui, so the atlas must not free them.
    face.FontDataOwnedByAtlas = false;
    // The first font added is ImGui's default, so this one has to come before the bold one, which
    // is pushed for the title alone.
    io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(InterfaceFont), static_cast<int>(InterfaceFontSize),
                                   22.0f * scale, &face, kGlyphRanges);
    ImFont* bold = io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(InterfaceBold),
                                                  static_cast<int>(InterfaceBoldSize), 40.0f * scale, &face,
                                                  kGlyphRanges);
    io.FontGlobalScale = 1.0f / scale;
    ApplySetupStyle();

    resources.Artwork = LoadArtworkTexture();
    resources.Controller = OpenFirstGameController();

    SetupWindowLayout layout(controller, bold, resources.Artwork);
    unsigned frame = 0;
    do {
        // The close request is cleared at the top and tested at the bottom, so the loop ends on a
        // request made within the same frame, and that frame is still drawn.
        controller.BeginFrame();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            ImGui_ImplSDL2_ProcessEvent(&event);
            if (event.type == SDL_QUIT) {
                controller.OnQuit();
            } else if (event.type == SDL_DROPFILE) {
                if (event.drop.file != nullptr) controller.OnFileDropped(event.drop.file);
                // SDL allocates the dropped path for the receiver to free. The controller has
                // copied it into its buffer by now, and freeing null does nothing.
                SDL_free(event.drop.file);
            }
        }
        // Ctrl+C or a termination request, noted by the program's own handler: as the window's close.
        if (tavro_platform::EndRequested()) controller.OnQuit();
        // Progress comes before the finished check, because PollKit clears mRunning on failure and
        // PollProgress would then skip the kit's last message.
        controller.PollProgress();
        controller.PollKit();

        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        layout.Draw();
        ImGui::Render();
        // Read again in every frame because the window can be resized, and in pixels rather than
        // window units, as glViewport expects.
        SDL_GL_GetDrawableSize(resources.Window, &drawableWidth, &drawableHeight);
        glViewport(0, 0, drawableWidth, drawableHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        if (options.AfterRender) options.AfterRender(controller, frame);
        SDL_GL_SwapWindow(resources.Window);
        ++frame;
    } while (!controller.CloseRequested());
    return controller.Finish();
}

int SondrelFirstRun(int argc, char** argv, fs::path& launchProfile) {
    const FirstRunCommandLine commandLine = ParseFirstRunCommandLine(argc, argv);
    if (!commandLine.RunsSetup) return 1;
    // A profile the player named must be there; only the default one is made by the setup.
    std::error_code error;
    // With the error_code overload a path that cannot be examined counts as no file, so it ends in
    // the same exception as a missing one.
    if (commandLine.LaunchProfile && !fs::is_regular_file(*commandLine.LaunchProfile, error)) {
        throw std::runtime_error("could not open native game launch profile: " + commandLine.LaunchProfile->string());
    }
    // A named profile goes straight to the run, whose checks name the file it lacks: a setup window
    // would wait for an answer a scripted or headless start never gives.
    if (commandLine.LaunchProfile) {
        launchProfile = *commandLine.LaunchProfile;
        return 1;
    }
    // Assigned before the check, so the caller has the path whether the title is already prepared,
    // gets prepared or the setup is closed.
    launchProfile = DefaultPlayerLaunchProfile();
    const PreparationState state = CheckPreparation(launchProfile);
    if (state == PreparationState::Complete) return 1;
    // The controller lives here, outside the window call: if that call throws, the controller's
    // destructor still waits for a running kit.
    FirstRunController controller(MakeFirstRunPaths(launchProfile), state == PreparationState::ExistingGame);
    return RunFirstRunWindow(controller);
}

}  // namespace SondrelFrontend

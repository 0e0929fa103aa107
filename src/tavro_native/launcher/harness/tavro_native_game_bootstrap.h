#pragma once

// The launch record of one run and the command-line parser that fills it. The program entry
// default-constructs a TavroNativeGameLaunch, parses the merged launch profile and command line into
// it and only reads it afterwards; the session keeps its own copy of the Args part.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tavro_native/input/native_control_config.h"
#include "tavro_native/launcher/harness/native_gameplay_timing.h"
#include "tavro_native/ui/topscreen_ui_config.h"
#include "tavro_native/ui/tavro_ui_profile.h"

// What the framework start-up consumes: window, configuration file, resources, outputs, limits,
// window size, audio format and renderer.
struct Args {
    std::string windowTitle = "TAVRO Native Fast3D Demo";
    std::string shortName = "tavro_native_fast3d_demo";
    std::string configFile = "tavro_native_fast3d_demo.json";
    std::filesystem::path resourceRoot;
    std::vector<std::filesystem::path> extraArchives;  // mounted after the resource root
    std::filesystem::path output;                      // run summary document
    std::filesystem::path screenshot;
    bool screenshotSequence = false;
    std::uint32_t screenshotStartFrame = 0;
    std::uint32_t screenshotInterval = 1;
    std::uint32_t frames = 0;  // 0: no limit
    std::uint32_t benchmarkWarmupFrames = 0;
    bool throughputBenchmark = false;
    double maxSeconds = 0.0;         // 0: no limit
    double fixedDeltaSeconds = 0.0;  // 0: real time
    std::filesystem::path inputTimeline;
    std::filesystem::path graphicsSettingsSchedule;
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    std::uint32_t audioSampleRate = 44100;
    std::uint32_t audioSampleLength = 1024;
    std::uint32_t audioDesiredBuffered = 2480;
    std::int32_t windowBackendId = -1;  // -1 keeps the saved one; 2 OpenGL, 4 Vulkan
    std::string renderer = "nri";       // "nri", "vulkan" or "opengl"
};

struct TavroNativeGameLaunch {
    struct ScriptedSavestateAction {
        std::uint32_t frame = 0;
        bool load = false;          // false saves
        bool withSettings = false;  // the state carries or applies the settings
        std::filesystem::path path;  // empty when the action names no file

        friend bool operator==(const ScriptedSavestateAction&, const ScriptedSavestateAction&) = default;
    };

    Args args;
    std::filesystem::path processManifest;
    std::filesystem::path topscreenTextureOverrides;
    std::filesystem::path topscreenJorvAnimations;
    std::filesystem::path topscreenUiAtlasHd;
    std::filesystem::path topscreenConfig;
    std::filesystem::path controlsConfig;  // the parser fills the default beside the configuration file
    std::filesystem::path saveData;
    std::filesystem::path audioPcmDump;
    std::filesystem::path traceA32Blocks;
    std::filesystem::path picaSemanticTrace;
    std::filesystem::path picaAotShaderPack;
    std::filesystem::path rendererCacheDirectory;
    std::filesystem::path waterTextureCatalog;
    std::filesystem::path sceneLightCatalog;
    std::filesystem::path picaEffectiveShaderInventory;
    std::filesystem::path picaPipelineInventory;
    std::filesystem::path picaPipelineManifest;
    std::filesystem::path scenarioCatalog;
    std::filesystem::path loadState;
    std::filesystem::path quickState;
    std::filesystem::path saveState;
    std::filesystem::path convertState;
    bool loadStateWithSettings = false;
    bool saveStateWithSettings = false;
    std::string scenario;
    TavroNativeGame::TavroUiProfile uiProfile = TavroNativeGame::TavroUiProfile::Tavro;
    TavroNativeGame::TopScreenUiConfig topscreenUi;
    TavroNativeGame::NativeControlConfig controls = TavroNativeGame::NativeControlDefaults();
    bool extendedDiagnostics = false;
    bool parallelPresentation = true;
    TavroNativeGame::GameplayTimingMode gameplayTiming = TavroNativeGame::GameplayTimingMode::Native30Interpolated;
    bool visualInterpolationDisabled = false;
    std::uint32_t simulationRate = 30;
    std::uint32_t presentationRate = 60;  // 0: unpaced
    bool profileA32Blocks = false;
    bool profileA32Runtime = false;
    bool picaAotShaderStrict = false;
    bool picaParametricTev = false;
    bool picaPipelinePrewarm = false;
    bool scenarioStrict = false;
    bool scenarioAutoExit = false;
    bool disableCompiledFunctions = false;
    bool disableTypedGameplay = false;
    bool disableManualCompiledFunctions = false;
    bool disableTrueAotBlocks = false;
    bool disableWholeAot = false;
    bool disableOpenglPicaGeometryCache = false;
    std::uint32_t wholeAotBlockBudget = 1000000;
    bool massAotDisabled = true;
    bool audioDisabled = false;
    std::uint32_t saveStateFrame = 0;
    bool saveStateFrameSet = false;
    std::vector<ScriptedSavestateAction> savestateActions;  // in command-line order
    bool helpRequested = false;  // "--help": the walk stopped there and the parser returned false
};

// Where a run keeps its configuration, and beside it its logs, layout, language choice and launch marker,
// unless "--config" names another file: the per-user data folder's "Velluna Sondrel" folder, or the
// working folder when the platform has no such folder.
std::filesystem::path DefaultNativeGameConfigFile();

// Fills `launch` from argv[1..argc). False (nothing printed) for "--help" (with `helpRequested` set),
// an unknown argument, a missing value, an unknown UI profile or renderer, or a record without process
// manifest or resource root; `refusal`, when given, then says which ("unknown option: --x"). Throws
// std::runtime_error for an invalid value or combination, and for a configuration file or controls file
// that cannot be read, naming the file (and the line and column of a syntax error).
// On false or an exception `launch` may be half-filled.
bool ParseTavroNativeGameArgs(int argc, char** argv, TavroNativeGameLaunch& launch, std::string* refusal = nullptr);

// Every option name the parser accepts, in no particular order.
std::vector<std::string_view> TavroNativeGameParserOptions();

// Base-10 digits only, at most 0xFFFFFFFF; anything else (empty text, a sign, white space, other
// characters, a larger value) throws std::runtime_error "invalid <label>: <text>".
std::uint32_t ParseU32(const std::string& text, const char* label);

// A plain decimal ("-0.5", "1e2"; no white space, plus sign, hexadecimal or named values) that is a
// finite double; anything else throws ParseU32's message.
double ParseDouble(const std::string& text, const char* label);

// The usage text naming the program as run ("tavro_native_game" for an empty name): two synopsis
// lines, then every option one a line, with its argument and a few words, under group headings.
std::string TavroNativeGameUsage(std::string_view program);
// The option names the usage lists, in its order: the parser's and the program entry's own.
std::vector<std::string_view> TavroNativeGameUsageOptions();
// Writes the usage text: standard error for a refused command line, standard output for "--help".
void PrintTavroNativeGameUsage(std::string_view program, std::FILE* stream = stderr);

/*
 * Runs the program from the raw command line to an exit code. The first-run step may replace the
 * arguments, a sub-command may end the process early, and otherwise the profile and command line
 * are merged into one list. The title module is bound from that list and its option removed before
 * the rest is parsed. Only then are the renderer's variables exported, the frontend installed and
 * the session run. Errors travel as exceptions to SDL_main, which reports them and cleans up.
 */
#include "tavro_native/launcher/tavro_native_game_main.h"

#include <cstdio>
#include <exception>
#include <iomanip>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/environment_variable.h"
#include "tavro_native/guest/aot/tavro_native_direct_aot.h"
#include "tavro_native/launcher/corvane_product_info.h"
#include "tavro_native/launcher/first_run/sondrel_first_run_window.h"
#include "tavro_native/launcher/frontend/sondrel_frontend.h"
#include "tavro_native/launcher/harness/game_language_detection.h"
#include "tavro_native/launcher/harness/game_language_settings.h"
#include "tavro_native/launcher/harness/tavro_demo_host_context.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/launcher/harness/tavro_native_game_launch_profile.h"
#include "tavro_native/scene/interior_sun/interior_sun_tool.h"
#include "tavro_native/session/tavro_native_a32_window_run.h"

namespace {

// An argument list that owns its strings and offers them as an argv. The pointers go first.
class NativeGameArguments {
public:
    void Add(std::string argument) {
        // Growing the vector can move the strings, and a short string's characters move with it,
        // so the old pointers are dropped and Argv rebuilds them.
        strings_.push_back(std::move(argument));
        pointers_.clear();
    }
    int Count() const { return static_cast<int>(strings_.size()); }
    const std::string& At(std::size_t index) const { return strings_[index]; }
    // Valid until the next Add.
    char** Argv() {
        // The extra slot is the closing null pointer that argv promises. An empty list has no
        // pointers yet either, but 0 differs from 1, so it still gets an array holding just the
        // null.
        if (pointers_.size() != strings_.size() + 1) {
            pointers_.clear();
            for (std::string& each : strings_) pointers_.push_back(each.data());
            pointers_.push_back(nullptr);
        }
        return pointers_.data();
    }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

bool IsWord(int argc, char** argv, int wantedCount, bool atLeast, const char* word) {
    const bool countMatches = atLeast ? argc >= wantedCount : argc == wantedCount;
    // The count is tested first, so argv[1] is read only when the list is long enough; wantedCount
    // must therefore be at least 2. With an exact count, "--product-info extra" is no match and
    // goes on to the ordinary parse.
    return countMatches && std::string(argv[1]) == word;
}

// The sub-command's exit code, or -1 when the command line is not one.
int RunSubCommand(int argc, char** argv) {
    if (IsWord(argc, argv, 2, true, "--prebuild-interior-sun")) {
        return TavroNativeGame::InteriorSunToolMain(argc, argv);
    }
    if (IsWord(argc, argv, 2, false, "--product-info")) {
        WriteCorvaneProductInfo(std::cout);
        std::cout.flush();
        return 0;
    }
    if (IsWord(argc, argv, 3, false, "--game-language-info")) {
        const auto languages = TavroNativeGame::DetectGameLanguages(argv[2], 0, 0);
        std::cout << TavroNativeGame::GameLanguageDocument(languages, "en").dump() << '\n';
        std::cout.flush();
        return 0;
    }
    if (IsWord(argc, argv, 3, false, "--verify-title-plugin")) {
        // The module has to be bound before the availability test, which otherwise would not be
        // about the path given here.
        TavroNativeGame::ConfigureTitlePlugin(argv[2]);
        if (!TavroNativeGame::TavroWholeAotPluginV2Available()) {
            throw std::runtime_error("Selected title plugin does not expose a valid whole-AOT ABI v2");
        }
        WriteCorvaneProductInfo(std::cout);
        std::cout.flush();
        return 0;
    }
    return -1;
}

// The profile's arguments before the extra ones, or the command line as given when no profile is read.
NativeGameArguments MergeLaunchProfile(int argc, char** argv) {
    const std::string program = argc > 0 ? argv[0] : "tavro_native_game";
    std::filesystem::path profile;
    // Starting at argc means no extra arguments are copied, which suits the bare start that falls
    // back to the default profile.
    int firstExtra = argc;
    if (argc >= 2 && std::string(argv[1]) == "--launch-profile") {
        // An empty path would read the working folder's parent as the profile's folder.
        if (argc == 2 || argv[2][0] == '\0') throw std::runtime_error("--launch-profile requires a path");
        profile = argv[2];
        // Skips the program, the option and its path. With a profile holding "--a" and "1", "game
        // --launch-profile p.json --b" becomes "game --a 1 --b".
        firstExtra = 3;
    } else if (argc <= 1) {
        profile = TavroNativeGame::DefaultNativeGameLaunchProfilePath(program);
    } else {
        // Arguments that do not start with "--launch-profile" switch the default profile off
        // altogether; the option is recognised in first place only.
        NativeGameArguments given;
        for (int i = 0; i < argc; ++i) given.Add(argv[i]);
        return given;
    }
    NativeGameArguments merged;
    merged.Add(program);
    for (std::string& argument : TavroNativeGame::LoadNativeGameLaunchProfile(profile)) merged.Add(std::move(argument));
    for (int i = firstExtra; i < argc; ++i) merged.Add(argv[i]);
    std::cout << "Using native game launch profile: "
              << std::quoted(std::filesystem::absolute(profile).lexically_normal().string()) << "\n";
    std::cout.flush();
    return merged;
}

// Binds the one "--title-plugin" path on the spot and keeps every other argument in order.
NativeGameArguments ConsumeTitlePlugin(const NativeGameArguments& merged) {
    NativeGameArguments filtered;
    bool bound = false;
    for (int i = 0; i < merged.Count(); ++i) {
        // Index 0 is the program name and is never taken for the option. The argument after the
        // option is its path whatever it looks like. As the list is already merged, a profile and
        // the command line cannot both name a module: the second one throws.
        if (i > 0 && merged.At(i) == "--title-plugin") {
            if (bound || i + 1 >= merged.Count()) throw std::runtime_error("--title-plugin requires exactly one path");
            TavroNativeGame::ConfigureTitlePlugin(merged.At(i + 1));
            bound = true;
            ++i;
            continue;
        }
        filtered.Add(merged.At(i));
    }
    return filtered;
}

void SetSwitch(const char* name, const char* failure) {
    if (!tavro_platform::SetEnvironmentVariable(name, "1", nullptr)) throw std::runtime_error(failure);
}

int RunNativeGame(int argc, char** argv) {
    std::filesystem::path firstRunProfile;
    // Zero ends the program here, before any sub-command or profile is looked at.
    if (SondrelFrontend::SondrelFirstRun(argc, argv, firstRunProfile) == 0) return 0;
    NativeGameArguments effective;
    if (!firstRunProfile.empty()) {
        // A profile from the first-run step replaces the whole command line; the original
        // arguments after the program name are dropped. The new list then takes the same route as
        // a typed "--launch-profile".
        effective.Add(argc > 0 ? argv[0] : "tavro_native_game");
        effective.Add("--launch-profile");
        effective.Add(firstRunProfile.string());
    } else {
        for (int i = 0; i < argc; ++i) effective.Add(argv[i]);
    }
    if (effective.Count() >= 2) {
        const int code = RunSubCommand(effective.Count(), effective.Argv());
        // Negative means no sub-command matched, so a sub-command's own code must be 0 or more to
        // end the process here.
        if (code >= 0) return code;
    }

    TavroNativeGameLaunch launch;
    const NativeGameArguments merged = MergeLaunchProfile(effective.Count(), effective.Argv());
    NativeGameArguments filtered = ConsumeTitlePlugin(merged);
    const std::string program = effective.Count() > 0 ? effective.At(0) : "tavro_native_game";
    std::string refusal;
    if (!ParseTavroNativeGameArgs(filtered.Count(), filtered.Argv(), launch, &refusal)) {
        std::cout.flush();
        // The parser also returns false for a help request, so the flag separates a wanted usage
        // text, with code 0, from a refused command line.
        if (launch.helpRequested) {
            PrintTavroNativeGameUsage(program, stdout);
            return 0;
        }
        std::fprintf(stderr, "tavro_native_game: %s\n", refusal.c_str());
        PrintTavroNativeGameUsage(program);
        return 2;
    }
    // Tested after the parse, so help and usage errors are still answered when no usable module is
    // present.
    if (!TavroNativeGame::TavroWholeAotPluginV2Available()) {
        throw std::runtime_error(
            "the packaged whole-AOT ABI-v2 title module is missing or incompatible (memory visibility ABI 2 required); "
            "install a matching runtime/title package: " +
            TavroNativeGame::TitlePluginPath().string());
    }
    // Must precede the run, so that code reading these variables during the session finds them
    // set.
    ExportRendererEnvironment(launch);
    // Once per process and before the session makes the GUI, whose host and settings window call the
    // screens through these hooks; the start screen itself stays off unless the run's profile shows it.
    SondrelFrontend::InstallFrontend();
    RunTavroNativeA32Window(launch);
    // A throw from the run skips these two calls, so the handlers in SDL_main repeat them.
    ClearLaunchMarkerForDemo();
    DestroyContextForDemo();
    return 0;
}

}  // namespace

void SetRendererEnvironment(const char* name, const std::filesystem::path& value) {
    if (value.empty()) return;
    if (!tavro_platform::SetEnvironmentVariable(name, value.string(), nullptr)) {
        throw std::runtime_error(std::string("could not set ") + name);
    }
}

void ExportRendererEnvironment(const TavroNativeGameLaunch& launch) {
    // The first variable that cannot be set throws and ends the sequence; those set before it stay
    // set.
    SetRendererEnvironment("CORVANE_RENDERER_CACHE_DIR", launch.rendererCacheDirectory);
    SetRendererEnvironment("CORVANE_WATER_TEXTURE_CATALOG", launch.waterTextureCatalog);
    SetRendererEnvironment("CORVANE_SCENE_LIGHT_CATALOG", launch.sceneLightCatalog);
    SetRendererEnvironment("TAVRO_PICA_AOT_SHADER_PACK", launch.picaAotShaderPack);
    SetRendererEnvironment("TAVRO_PICA_EFFECTIVE_SHADER_INVENTORY", launch.picaEffectiveShaderInventory);
    SetRendererEnvironment("TAVRO_PICA_PIPELINE_INVENTORY", launch.picaPipelineInventory);
    SetRendererEnvironment("TAVRO_PICA_PIPELINE_MANIFEST", launch.picaPipelineManifest);
    if (launch.picaAotShaderStrict) SetSwitch("TAVRO_PICA_AOT_SHADER_STRICT", "could not enable strict PICA AOT shaders");
    if (launch.picaPipelinePrewarm) SetSwitch("TAVRO_PICA_PIPELINE_PREWARM", "could not enable PICA pipeline prewarm");
}

// Both handlers keep exceptions from crossing the C boundary into SDL; the second takes whatever
// does not derive from std::exception.
extern "C" int SDL_main(int argc, char** argv) {
    try {
        return RunNativeGame(argc, argv);
    } catch (const std::exception& failure) {
        // Standard output is flushed first so that buffered progress lines come before the error
        // message when both streams share a terminal.
        std::cout.flush();
        std::fprintf(stderr, "tavro_native_game: %s\n", failure.what());
        std::fflush(stderr);
        // The message is logged before the context is destroyed further down; keep that order.
        LogFatalErrorForDemo(failure.what());
        // A failed run is no crash: only a start that never returns here leaves the marker behind.
        ClearLaunchMarkerForDemo();
        DestroyContextForDemo();
        return 1;
    } catch (...) {
        std::cout.flush();
        std::fputs("tavro_native_game: unknown error\n", stderr);
        LogFatalErrorForDemo("unknown error");
        ClearLaunchMarkerForDemo();
        DestroyContextForDemo();
        return 1;
    }
}

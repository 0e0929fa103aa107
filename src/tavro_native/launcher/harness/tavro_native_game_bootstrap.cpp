/*
 * Turns the command line into a checked TavroNativeGameLaunch. ParseTavroNativeGameArgs sets
 * defaults, walks the arguments once against static option tables, then settles what depends on
 * several inputs together: frame timing, UI files, controls, the window backend and savestate
 * combinations. Failures take two forms: false with a reason for unknown or missing options, an
 * unknown UI profile or renderer and a request for help, and std::runtime_error for contradictions
 * and bad files. The option tables also feed TavroNativeGameParserOptions, so a new table row is
 * parsed and listed without further code.
 */
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/user_data_folder.h"
#include "tavro_native/launcher/harness/tavro_demo_host_context.h"
#include "tavro_native/launcher/harness/tavro_native_game_application_id.h"

namespace {

namespace fs = std::filesystem;
using TavroNativeGame::GameplayTimingMode;
using TavroNativeGame::TavroUiProfile;

// What the walk remembers for the checks after it; not part of the record.
struct WalkFlags {
    // Tells a mode chosen on the command line from the default one, which the configuration file
    // may replace.
    bool timingGiven = false;
    // The rate alone cannot tell whether it was given, and ResolveTiming rewrites it at the end.
    bool rateGiven = false;
    // Kept apart from launch.visualInterpolationDisabled, which ResolveTiming overwrites from the
    // settled mode.
    bool interpolationOff = false;
};

// Plain keeps the text as given, so a relative path depends on the working folder at the time of
// use. Absolute pins it to the working folder at parse time.
enum class PathKind { Plain, Absolute };

// Empty stays empty: an option given an empty value names nothing.
fs::path AbsoluteNormal(const fs::path& path) {
    if (path.empty()) return path;
    // The normal form is worked out on the text alone: "/a/x/../b" becomes "/a/b" without a look
    // at links on the disk.
    return fs::absolute(path).lexically_normal();
}

// Any error counts as no: a missing path, a folder or one that cannot be examined yields false and
// does not throw.
bool IsRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The member pointer ties an option's spelling to the field it fills, which lets one loop in
// WalkOptions serve the whole table.
struct ArgsPathOption {
    std::string_view name;
    fs::path Args::*member;
};

constexpr ArgsPathOption kArgsPathOptions[] = {
    {"--resource-root", &Args::resourceRoot},
    {"--output", &Args::output},
    {"--screenshot", &Args::screenshot},
    {"--input-timeline", &Args::inputTimeline},
    {"--graphics-settings-schedule", &Args::graphicsSettingsSchedule},
};

struct LaunchPathOption {
    std::string_view name;
    fs::path TavroNativeGameLaunch::*member;
    PathKind kind;
};

constexpr LaunchPathOption kLaunchPathOptions[] = {
    {"--a32-process-manifest", &TavroNativeGameLaunch::processManifest, PathKind::Plain},
    {"--topscreen-texture-overrides", &TavroNativeGameLaunch::topscreenTextureOverrides, PathKind::Plain},
    {"--topscreen-jorv-animations", &TavroNativeGameLaunch::topscreenJorvAnimations, PathKind::Plain},
    {"--topscreen-ui-atlas-hd", &TavroNativeGameLaunch::topscreenUiAtlasHd, PathKind::Plain},
    {"--topscreen-config", &TavroNativeGameLaunch::topscreenConfig, PathKind::Plain},
    {"--controls-config", &TavroNativeGameLaunch::controlsConfig, PathKind::Absolute},
    {"--save-data", &TavroNativeGameLaunch::saveData, PathKind::Plain},
    {"--audio-pcm-dump", &TavroNativeGameLaunch::audioPcmDump, PathKind::Plain},
    {"--trace-a32-blocks", &TavroNativeGameLaunch::traceA32Blocks, PathKind::Plain},
    {"--pica-semantic-trace", &TavroNativeGameLaunch::picaSemanticTrace, PathKind::Plain},
    {"--pica-aot-shader-pack", &TavroNativeGameLaunch::picaAotShaderPack, PathKind::Absolute},
    {"--renderer-cache-directory", &TavroNativeGameLaunch::rendererCacheDirectory, PathKind::Absolute},
    {"--water-texture-catalog", &TavroNativeGameLaunch::waterTextureCatalog, PathKind::Absolute},
    {"--scene-light-catalog", &TavroNativeGameLaunch::sceneLightCatalog, PathKind::Absolute},
    {"--pica-effective-shader-inventory", &TavroNativeGameLaunch::picaEffectiveShaderInventory, PathKind::Absolute},
    {"--pica-pipeline-inventory", &TavroNativeGameLaunch::picaPipelineInventory, PathKind::Absolute},
    {"--pica-pipeline-manifest", &TavroNativeGameLaunch::picaPipelineManifest, PathKind::Absolute},
    {"--scenario-catalog", &TavroNativeGameLaunch::scenarioCatalog, PathKind::Absolute},
    {"--load-state", &TavroNativeGameLaunch::loadState, PathKind::Plain},
    {"--quick-state", &TavroNativeGameLaunch::quickState, PathKind::Plain},
    {"--save-state", &TavroNativeGameLaunch::saveState, PathKind::Plain},
    {"--convert-state", &TavroNativeGameLaunch::convertState, PathKind::Plain},
};

struct ArgsSwitch {
    std::string_view name;
    bool Args::*member;
};

constexpr ArgsSwitch kArgsSwitches[] = {
    {"--screenshot-sequence", &Args::screenshotSequence},
    {"--throughput-benchmark", &Args::throughputBenchmark},
};

// The stored value lets two opposite switches share one field. The walk applies them in order, so
// "--parallel-presentation --serial-presentation" ends up serial.
struct LaunchSwitch {
    std::string_view name;
    bool TavroNativeGameLaunch::*member;
    bool value;
};

constexpr LaunchSwitch kLaunchSwitches[] = {
    {"--extended-diagnostics", &TavroNativeGameLaunch::extendedDiagnostics, true},
    {"--parallel-presentation", &TavroNativeGameLaunch::parallelPresentation, true},
    {"--serial-presentation", &TavroNativeGameLaunch::parallelPresentation, false},
    {"--profile-a32-blocks", &TavroNativeGameLaunch::profileA32Blocks, true},
    {"--profile-a32-runtime", &TavroNativeGameLaunch::profileA32Runtime, true},
    {"--pica-parametric-tev", &TavroNativeGameLaunch::picaParametricTev, true},
    {"--pica-aot-shader-strict", &TavroNativeGameLaunch::picaAotShaderStrict, true},
    {"--pica-pipeline-prewarm", &TavroNativeGameLaunch::picaPipelinePrewarm, true},
    {"--scenario-strict", &TavroNativeGameLaunch::scenarioStrict, true},
    {"--scenario-auto-exit", &TavroNativeGameLaunch::scenarioAutoExit, true},
    {"--disable-compiled-functions", &TavroNativeGameLaunch::disableCompiledFunctions, true},
    {"--disable-typed-gameplay", &TavroNativeGameLaunch::disableTypedGameplay, true},
    {"--disable-manual-compiled-functions", &TavroNativeGameLaunch::disableManualCompiledFunctions, true},
    {"--disable-true-aot-blocks", &TavroNativeGameLaunch::disableTrueAotBlocks, true},
    {"--disable-whole-aot", &TavroNativeGameLaunch::disableWholeAot, true},
    {"--disable-opengl-pica-geometry-cache", &TavroNativeGameLaunch::disableOpenglPicaGeometryCache, true},
    {"--disable-mass-aot", &TavroNativeGameLaunch::massAotDisabled, true},
    {"--enable-mass-aot", &TavroNativeGameLaunch::massAotDisabled, false},
    {"--disable-audio", &TavroNativeGameLaunch::audioDisabled, true},
    {"--load-state-with-settings", &TavroNativeGameLaunch::loadStateWithSettings, true},
    {"--save-state-with-settings", &TavroNativeGameLaunch::saveStateWithSettings, true},
};

// Splits FRAME:ACTION[:PATH] at the first two colons. "120:load+settings:a:b.bin" has them at 3
// and 17, which gives frame 120, action "load+settings" and path "a:b.bin". Without a second colon
// the path stays empty.
TavroNativeGameLaunch::ScriptedSavestateAction ParseSavestateAction(const std::string& value) {
    const std::size_t first = value.find(':');
    const std::size_t second = first == std::string::npos ? std::string::npos : value.find(':', first + 1);
    // With no second colon the length comes out far too large, and substr cuts it at the end of
    // the text: "120:save" still gives "save".
    const std::string action = first == std::string::npos ? value : value.substr(first + 1, second - first - 1);

    TavroNativeGameLaunch::ScriptedSavestateAction result;
    result.frame = ParseU32(value.substr(0, first), "savestate action frame");
    result.load = action == "load" || action == "load+settings";
    result.withSettings = action == "save+settings" || action == "load+settings";
    // Plain "save" sets neither flag, so it has to be named here to pass as known.
    const bool known = result.load || result.withSettings || action == "save";
    if (first == std::string::npos || !known) {
        throw std::runtime_error("--savestate-action expects FRAME:save|save+settings|load|load+settings[:PATH]");
    }
    // Everything after the second colon, colons included.
    if (second != std::string::npos) result.path = value.substr(second + 1);
    return result;
}

// An option with a value. False only for an unknown UI profile (the walk then gives up).
using ValueHandler = bool (*)(const std::string& value, TavroNativeGameLaunch& launch, WalkFlags& flags);

// The handlers are lambdas without captures, which convert to plain function pointers; that keeps
// the table constexpr although each row has its own conversion and checks.
struct ValueOption {
    std::string_view name;
    ValueHandler handle;
};

constexpr ValueOption kValueOptions[] = {
    {"--config",
     [](const std::string& value, TavroNativeGameLaunch& launch, WalkFlags&) {
         // Made absolute at once, so that a later change of working folder does not move it. An
         // empty value stays empty: ApplyConfigFileTiming then finds no file, and LoadControls
         // falls back to its default name.
         launch.args.configFile = value.empty() ? value : fs::absolute(value).string();
         return true;
     }},
    {"--scenario",
     [](const std::string& value, TavroNativeGameLaunch& launch, WalkFlags&) {
         launch.scenario = value;
         return true;
     }},
    {"--renderer",
     [](const std::string& value, TavroNativeGameLaunch& launch, WalkFlags&) {
         launch.args.renderer = value;
         return true;
     }},
    {"--ui-profile",
     [](const std::string& value, TavroNativeGameLaunch& launch, WalkFlags&) {
         return TavroNativeGame::ParseTavroUiProfile(value, &launch.uiProfile);
     }},
    {"--gameplay-timing",
     [](const std::string& value, TavroNativeGameLaunch& launch, WalkFlags& flags) {
         if (!TavroNativeGame::ParseGameplayTimingMode(value, &launch.gameplayTiming)) {
             throw std::runtime_error("unknown TAVRO gameplay timing mode");
         }
         flags.timingGiven = true;
         return true;
     }},
    {"--simulation-rate",
     [](const std::string& value, TavroNativeGameLaunch& launch, WalkFlags& flags) {
         launch.simulationRate = ParseU32(value, "simulation rate");
         // Zero is refused here; other rates than 30 and 60 get through and are turned down by
         // ResolveSimulationRate.
         if (launch.simulationRate == 0) throw std::runtime_error("simulation rate must be positive");
         flags.rateGiven = true;
         return true;
     }},
    {"--presentation-rate",
     [](const std::string& value, TavroNativeGameLaunch& launch, WalkFlags&) {
         // "free" and "0" mean the same, which is why the check below lets 0 pass and refuses only
         // 1 to 29.
         launch.presentationRate = value == "free" ? 0 : ParseU32(value, "presentation rate");
         if (launch.presentationRate > 0 && launch.presentationRate < 30) {
             throw std::runtime_error(
                 "presentation rates below the native 30 Hz simulation clock are not supported yet");
         }
         return true;
     }},
    {"--whole-aot-block-budget",
     [](const std::string& value, TavroNativeGameLaunch& launch, WalkFlags&) {
         launch.wholeAotBlockBudget = ParseU32(value, "whole-AOT block budget");
         if (launch.wholeAotBlockBudget == 0) throw std::runtime_error("whole-AOT block budget must be positive");
         return true;
     }},
    {"--save-state-frame",
     [](const std::string& value, TavroNativeGameLaunch& launch, WalkFlags&) {
         launch.saveStateFrame = ParseU32(value, "savestate frame");
         // Frame 0 is a valid choice, so the number alone cannot show that the option was given.
         launch.saveStateFrameSet = true;
         return true;
     }},
    {"--screenshot-start-frame",
     [](const std::string& value, TavroNativeGameLaunch& launch, WalkFlags&) {
         launch.args.screenshotStartFrame = ParseU32(value, "screenshot start frame");
         return true;
     }},
    {"--screenshot-interval",
     [](const std::string& value, TavroNativeGameLaunch& launch, WalkFlags&) {
         // Zero is raised to 1 and not refused; width and height below are treated alike.
         launch.args.screenshotInterval = std::max<std::uint32_t>(1, ParseU32(value, "screenshot interval"));
         return true;
     }},
    {"--frames",
     [](const std::string& value, TavroNativeGameLaunch& launch, WalkFlags&) {
         launch.args.frames = ParseU32(value, "frame count");
         return true;
     }},
    {"--benchmark-warmup-frames",
     [](const std::string& value, TavroNativeGameLaunch& launch, WalkFlags&) {
         launch.args.benchmarkWarmupFrames = ParseU32(value, "benchmark warm-up frame count");
         return true;
     }},
    {"--max-seconds",
     [](const std::string& value, TavroNativeGameLaunch& launch, WalkFlags&) {
         // A negative limit becomes 0, which the window timing takes as no limit.
         launch.args.maxSeconds = std::max(0.0, ParseDouble(value, "maximum seconds"));
         return true;
     }},
    {"--fixed-delta-seconds",
     [](const std::string& value, TavroNativeGameLaunch& launch, WalkFlags&) {
         const double seconds = ParseDouble(value, "fixed delta seconds");
         // Written as a negated range so that a NaN, for which both comparisons are false, is
         // refused too.
         if (!(seconds > 0.0 && seconds <= 0.05)) {
             throw std::runtime_error("fixed delta seconds must be in (0, 0.05]");
         }
         launch.args.fixedDeltaSeconds = seconds;
         return true;
     }},
    {"--width",
     [](const std::string& value, TavroNativeGameLaunch& launch, WalkFlags&) {
         launch.args.width = std::max<std::uint32_t>(1, ParseU32(value, "width"));
         return true;
     }},
    {"--height",
     [](const std::string& value, TavroNativeGameLaunch& launch, WalkFlags&) {
         launch.args.height = std::max<std::uint32_t>(1, ParseU32(value, "height"));
         return true;
     }},
    {"--savestate-action",
     [](const std::string& value, TavroNativeGameLaunch& launch, WalkFlags&) {
         // This option may be repeated: the actions pile up in command-line order, whereas a
         // repeated single-value option keeps its last value.
         launch.savestateActions.push_back(ParseSavestateAction(value));
         return true;
     }},
};

// Used for the message alone: it tells a known option left without its value at the end of the
// line from an unknown one.
bool TakesValue(std::string_view argument) {
    for (const auto& option : kArgsPathOptions) {
        if (argument == option.name) return true;
    }
    for (const auto& option : kLaunchPathOptions) {
        if (argument == option.name) return true;
    }
    for (const auto& option : kValueOptions) {
        if (argument == option.name) return true;
    }
    return false;
}

// The options the program entry takes only as the first argument: met later, they are refused with
// where they belong rather than as unknown. Met first, a command came with other arguments than its
// own: the first of those is named.
std::string UnknownOptionText(std::string_view argument, int index, int argc, char** argv) {
    if (argument == "--launch-profile") return "--launch-profile must be the first argument";
    struct Command {
        std::string_view name;
        int operands;
    };
    // The number is how many arguments the command takes after its name; -1 marks one for which
    // only the position is reported.
    for (const Command command : {Command{"--product-info", 0}, Command{"--game-language-info", 1},
                                  Command{"--verify-title-plugin", 1}, Command{"--prebuild-interior-sun", -1}}) {
        if (argument != command.name) continue;
        const std::string name(command.name);
        if (index != 1 || command.operands < 0) return name + " must be the first argument, as a command of its own";
        // The program name and the command make up the 2. "--game-language-info" on its own has
        // argc 2, and 0 < 1 asks for the argument.
        if (argc - 2 < command.operands) return name + " needs its one argument";
        const std::string extra = argv[2 + command.operands];
        return name + " is a command of its own and takes " + (command.operands == 0 ? "no other" : "only one") +
               " argument: " + extra + " cannot follow it";
    }
    return "unknown option: " + std::string(argument);
}

// False, with the reason, for "--help" and for the first argument that is no option (or an option whose
// value is missing).
bool WalkOptions(int argc, char** argv, TavroNativeGameLaunch& launch, WalkFlags& flags, std::string& refusal) {
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        const bool hasValue = index + 1 < argc;

        if (argument == "--help") {
            // Help ends the walk with false like a refusal; this flag is what lets the caller tell
            // the two apart. Options after "--help" are not looked at.
            launch.helpRequested = true;
            refusal = "the usage was asked for";
            return false;
        }
        if (argument == "--disable-visual-interpolation") {
            launch.visualInterpolationDisabled = true;
            flags.interpolationOff = true;
            continue;
        }
        bool matched = false;
        for (const auto& option : kArgsSwitches) {
            if (argument == option.name) {
                // Reads as (launch.args).*(option.member): the table's member pointer selects the
                // field to set.
                launch.args.*option.member = true;
                matched = true;
            }
        }
        for (const auto& option : kLaunchSwitches) {
            if (argument == option.name) {
                launch.*option.member = option.value;
                matched = true;
            }
        }
        // Switches are settled before a value is called for, so that one may stand last on the
        // command line.
        if (matched) continue;
        if (!hasValue) {
            refusal = TakesValue(argument) ? std::string(argument) + " needs a value"
                                           : UnknownOptionText(argument, index, argc, argv);
            return false;
        }

        // The next argument is the value whatever it looks like: "--output --frames" stores
        // "--frames" as the output path.
        const std::string value = argv[index + 1];
        for (const auto& option : kArgsPathOptions) {
            if (argument == option.name) {
                launch.args.*option.member = value;
                matched = true;
            }
        }
        for (const auto& option : kLaunchPathOptions) {
            if (argument == option.name) {
                launch.*option.member = option.kind == PathKind::Absolute ? AbsoluteNormal(value) : fs::path(value);
                matched = true;
            }
        }
        for (const auto& option : kValueOptions) {
            if (argument == option.name) {
                // A handler may also throw for a bad value; that leaves the parser as an
                // exception, not as a refusal.
                if (!option.handle(value, launch, flags)) {
                    refusal = "unknown " + std::string(argument) + " value: " + value;
                    return false;
                }
                matched = true;
            }
        }
        if (!matched) {
            refusal = UnknownOptionText(argument, index, argc, argv);
            return false;
        }
        // Steps over the value, which the next round would otherwise read as an option.
        ++index;
    }
    return true;
}

// Takes the timing mode from the configuration file. A missing file, a root that is no object or
// an absent "gameplay_timing" leaves the mode as it is; an entry that is present but unusable
// throws.
void ApplyConfigFileTiming(TavroNativeGameLaunch& launch, const WalkFlags& flags) {
    const fs::path configPath = launch.args.configFile;
    if (!IsRegularFile(configPath)) return;
    std::ifstream stream(configPath, std::ios::binary);
    if (!stream) throw std::runtime_error("could not open JSON input: " + configPath.string());
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(stream);
    } catch (const nlohmann::json::parse_error& error) {
        // The parser's text carries the line and column; the file stays as it is for the player to mend.
        throw std::runtime_error("cannot parse configuration file " + configPath.string() + ": " + error.what());
    } catch (const nlohmann::json::exception&) {
        // Well-formed but not to be read (a number too big): the configuration reader says so, keeps the
        // file aside and runs on the defaults, and so does the timing.
        return;
    }
    if (!root.is_object()) return;
    const auto timing = root.find("gameplay_timing");
    if (timing == root.end()) return;

    GameplayTimingMode mode{};
    const auto modeMember = timing->is_object() ? timing->find("mode") : timing->end();
    // The order of the tests matters: modeMember may be dereferenced only once it is known to
    // exist, and get_ref throws on a value that is not a string.
    if (!timing->is_object() || modeMember == timing->end() || !modeMember->is_string() ||
        !TavroNativeGame::ParseGameplayTimingMode(modeMember->get_ref<const std::string&>(), &mode)) {
        // Names what was found instead: 5 gives "gameplay_timing is a number", an empty object "no
        // mode", and a mode of 3 gives "mode 3".
        std::string found = !timing->is_object()            ? std::string("gameplay_timing is a ") + timing->type_name()
                            : modeMember == timing->end() ? std::string("no mode")
                                                          : "mode " + modeMember->dump();
        // 57 characters and the three dots keep the quoted part at 60.
        if (found.size() > 60) found = found.substr(0, 57) + "...";
        throw std::runtime_error("gameplay_timing.mode in the runtime config " + configPath.string() +
                                 " is invalid (" + found +
                                 "): it takes \"native30_interpolated\", \"native30_no_interpolation\" or "
                                 "\"enhanced60\"");
    }
    // Tested only after validation, so a bad entry in the file is reported even when the command
    // line has chosen the mode.
    if (!flags.timingGiven) launch.gameplayTiming = mode;
}

// Translates the 30 or 60 of "--simulation-rate" and the interpolation switch into a timing mode.
// It runs after the configuration file was read, because both may override the file's mode.
void ResolveSimulationRate(TavroNativeGameLaunch& launch, const WalkFlags& flags) {
    if (!flags.rateGiven) {
        // Without a rate the switch changes just the interpolated mode; Enhanced60 and the mode
        // without interpolation stay as they are.
        if (flags.interpolationOff && launch.gameplayTiming == GameplayTimingMode::Native30Interpolated) {
            launch.gameplayTiming = GameplayTimingMode::Native30NoInterpolation;
        }
        return;
    }
    GameplayTimingMode mode{};
    if (launch.simulationRate == 60) {
        mode = GameplayTimingMode::Enhanced60;
    } else if (launch.simulationRate == 30) {
        mode = flags.interpolationOff ? GameplayTimingMode::Native30NoInterpolation
                                      : GameplayTimingMode::Native30Interpolated;
    } else {
        throw std::runtime_error("--simulation-rate supports only 30 or 60; use --gameplay-timing");
    }
    // A mode from the configuration file gives way to the rate without complaint; one from the
    // command line has to agree with it. "--simulation-rate 60 --gameplay-timing
    // native30_interpolated" throws.
    if (flags.timingGiven && launch.gameplayTiming != mode) {
        throw std::runtime_error("--simulation-rate conflicts with --gameplay-timing");
    }
    launch.gameplayTiming = mode;
}

// Needs the final gameplayTiming, so it comes after the configuration file and the simulation rate
// were applied.
void ResolveTiming(TavroNativeGameLaunch& launch) {
    Args& args = launch.args;
    if (args.throughputBenchmark) {
        // A benchmark needs at least one limit that ends it; the comparison is negated so that it
        // also holds for a NaN.
        if (args.frames == 0 && !(args.maxSeconds > 0.0)) {
            throw std::runtime_error("--throughput-benchmark requires --frames or --max-seconds");
        }
        // The same value that "--presentation-rate free" stores, replacing any rate given. It must
        // be set before the contract is resolved from it.
        launch.presentationRate = 0;
    }
    const TavroNativeGame::NativeFrameRateContract contract =
        TavroNativeGame::ResolveNativeFrameRateContract(launch.gameplayTiming, launch.presentationRate);
    if (args.throughputBenchmark) {
        // The tolerance forgives a rounded decimal. For a step of 1/30 s, 0.0333333333 is off by
        // about 3e-11 and passes, while 0.0333 is off by about 3e-5 and is refused.
        if (args.fixedDeltaSeconds > 0.0 && std::fabs(args.fixedDeltaSeconds - contract.step_seconds) > 1e-9) {
            throw std::runtime_error("--throughput-benchmark fixed delta must equal one native simulation step");
        }
        // The exact step replaces the typed value, so the small difference tolerated above does
        // not add up over a long run.
        args.fixedDeltaSeconds = contract.step_seconds;
    }
    // Both fields are rewritten from the outcome, so they agree with the mode whatever the walk
    // stored in them.
    launch.simulationRate = contract.simulation_hz;
    launch.visualInterpolationDisabled = launch.gameplayTiming != GameplayTimingMode::Native30Interpolated;
}

// An empty path means the option was not used and passes. A missing companion option is reported
// before a missing file, since naming the file would not help while the option itself is not
// allowed.
void RequireTopScreenFile(const fs::path& path, bool allowed, const char* requirement, const char* missing) {
    if (path.empty()) return;
    if (!allowed) throw std::runtime_error(requirement);
    if (!IsRegularFile(path)) throw std::runtime_error(missing + path.string());
}

void CheckTopScreenOptions(TavroNativeGameLaunch& launch) {
    const bool topscreen = launch.uiProfile == TavroUiProfile::TopScreen;
    RequireTopScreenFile(launch.topscreenTextureOverrides, topscreen,
                         "--topscreen-texture-overrides requires --ui-profile topscreen",
                         "TopScreen texture override pack does not exist: ");
    RequireTopScreenFile(launch.topscreenJorvAnimations, topscreen,
                         "--topscreen-jorv-animations requires --ui-profile topscreen",
                         "TopScreen Jorv animations do not exist: ");
    // The atlas also depends on the override pack, whose own file was checked just above.
    RequireTopScreenFile(launch.topscreenUiAtlasHd, topscreen && !launch.topscreenTextureOverrides.empty(),
                         "--topscreen-ui-atlas-hd requires --ui-profile topscreen and --topscreen-texture-overrides",
                         "TopScreen HD UI atlas does not exist: ");
    RequireTopScreenFile(launch.topscreenConfig, topscreen, "--topscreen-config requires --ui-profile topscreen",
                         "TopScreen UI config does not exist: ");
    // Without a configuration file, topscreenUi keeps the values it had.
    if (launch.topscreenConfig.empty()) return;
    std::string error;
    if (!TavroNativeGame::LoadTopScreenUiConfig(launch.topscreenConfig, &launch.topscreenUi, &error)) {
        throw std::runtime_error(error);
    }
}

// Without "--controls-config" the controls file is looked for in the folder of the configuration
// file: "/a/b/game.json" leads to kControlsFileName inside "/a/b". That is why the walk must have
// settled configFile first.
void LoadControls(TavroNativeGameLaunch& launch) {
    if (launch.controlsConfig.empty()) {
        const fs::path config = launch.args.configFile.empty() ? fs::path("tavro_native_game.json")
                                                               : fs::path(launch.args.configFile);
        // Made absolute before the folder is taken, because a bare file name has an empty parent
        // path.
        launch.controlsConfig = AbsoluteNormal(config).parent_path() / kControlsFileName;
    }
    // No controls file, given or default, keeps the defaults.
    if (!IsRegularFile(launch.controlsConfig)) return;
    std::string error;
    // A controls file that exists but cannot be loaded stops the launch; only an absent one falls
    // back to the defaults.
    if (!TavroNativeGame::LoadNativeControlConfig(launch.controlsConfig, &launch.controls, &error)) {
        throw std::runtime_error(error);
    }
}

// "nri" and "vulkan" share one backend id. The match is exact, case included, and an unknown name
// leaves the id alone and yields false.
bool MapRenderer(Args& args) {
    if (args.renderer == "nri" || args.renderer == "vulkan") {
        args.windowBackendId = 4;
    } else if (args.renderer == "opengl") {
        args.windowBackendId = 2;
    } else {
        return false;
    }
    return true;
}

void CheckSavestateOptions(const TavroNativeGameLaunch& launch) {
    // Equal means that just one of the two was given. A path without a frame compares false with
    // false, a frame without a path true with true, and both throw; with both or neither the sides
    // differ.
    if (launch.saveState.empty() == launch.saveStateFrameSet) {
        throw std::runtime_error("--save-state and --save-state-frame must be specified together");
    }
    // A conversion needs a state to load as its source, and may not be combined with saving a
    // state, with scripted actions or with loading settings.
    if (!launch.convertState.empty() &&
        (launch.loadState.empty() || !launch.saveState.empty() || !launch.savestateActions.empty() ||
         launch.loadStateWithSettings)) {
        throw std::runtime_error("--convert-state requires --load-state and excludes other savestate options");
    }
}

}  // namespace

// Without a user data folder the bare name is returned, which is then looked up in the working
// folder.
std::filesystem::path DefaultNativeGameConfigFile() {
    const std::optional<std::filesystem::path> folder = tavro_platform::UserDataFolder();
    if (!folder) return "tavro_native_game.json";
    return *folder / "Velluna Sondrel" / "tavro_native_game.json";
}

std::vector<std::string_view> TavroNativeGameParserOptions() {
    // WalkOptions handles these two by hand, outside the tables, so another option treated that
    // way has to be added here as well.
    std::vector<std::string_view> names{"--help", "--disable-visual-interpolation"};
    for (const auto& option : kArgsSwitches) names.push_back(option.name);
    for (const auto& option : kLaunchSwitches) names.push_back(option.name);
    for (const auto& option : kArgsPathOptions) names.push_back(option.name);
    for (const auto& option : kLaunchPathOptions) names.push_back(option.name);
    for (const auto& option : kValueOptions) names.push_back(option.name);
    return names;
}

// On false, refusal receives the reason unless it is null. On an exception it is not written. In
// both cases launch may already hold part of the options, so it should be used only after true,
// apart from helpRequested.
bool ParseTavroNativeGameArgs(int argc, char** argv, TavroNativeGameLaunch& launch, std::string* refusal) {
    launch.args.windowTitle = "Velluna Sondrel";
    launch.args.shortName = TavroNativeGame::kTavroNativeGameApplicationId;
    // Set before the walk, so that "--config" can replace it.
    launch.args.configFile = DefaultNativeGameConfigFile().string();
    launch.args.windowBackendId = 2;

    std::string reason;
    // Captures reason by reference, so it passes on whatever text was stored last before the call.
    const auto refuse = [&reason, refusal] {
        if (refusal != nullptr) *refusal = reason;
        return false;
    };
    WalkFlags flags;
    if (!WalkOptions(argc, argv, launch, flags, reason)) return refuse();

    // Equal emptiness means both or neither were given. The two checks below can therefore test
    // the scenario alone and still know that a catalog is present.
    if (launch.scenarioCatalog.empty() != launch.scenario.empty()) {
        throw std::runtime_error("--scenario-catalog and --scenario must be specified together");
    }
    if (launch.scenarioStrict && launch.scenario.empty()) {
        throw std::runtime_error("--scenario-strict requires a structural scenario");
    }
    if (launch.scenarioAutoExit && launch.scenario.empty()) {
        throw std::runtime_error("--scenario-auto-exit requires a structural scenario");
    }
    // These three steps depend on their order: the file supplies a mode, the rate and the
    // interpolation switch may override it, and the contract is computed from the result.
    ApplyConfigFileTiming(launch, flags);
    ResolveSimulationRate(launch, flags);
    ResolveTiming(launch);
    CheckTopScreenOptions(launch);
    LoadControls(launch);
    // On success this replaces the backend id set at the top, so that default does not outlive the
    // parse.
    if (!MapRenderer(launch.args)) {
        reason = "unknown --renderer value: " + launch.args.renderer;
        return refuse();
    }
    CheckSavestateOptions(launch);
    // The two required paths are tested last, so contradictions between the given options are
    // reported ahead of a missing one.
    if (launch.processManifest.empty()) {
        reason = "--a32-process-manifest is required";
        return refuse();
    }
    if (launch.args.resourceRoot.empty()) {
        reason = "--resource-root is required";
        return refuse();
    }
    return true;
}

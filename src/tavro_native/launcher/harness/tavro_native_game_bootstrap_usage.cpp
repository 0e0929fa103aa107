/*
 * Turns one constant table of options into the program's usage text and into a plain list of
 * option names. Text and list walk the same table from top to bottom, so an entry added, renamed
 * or moved there changes both alike. A row's empty fields decide its treatment: without a name it
 * is a heading, without an argument a switch. The printing function formats nothing itself; it
 * builds the complete text first and then writes it to the stream it is given. The table is
 * constant and each call builds its own result, so no call depends on an earlier one.
 */
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"

namespace {

// One line of the option list; a line with words alone is a group's heading.
struct UsageOption {
    // Stored with its leading dashes, because it is printed and returned exactly as written.
    // Emptiness is the sole mark of a heading: an option entered without its name would print as a
    // group title and drop out of the name list.
    std::string_view name;
    // Holds its own angle brackets and alternatives, such as "<30|60>"; the formatter adds just
    // the space before it.
    std::string_view argument;  // empty for a switch
    // For an option, the short description at the end of its line; for a heading, the title,
    // entered without the colon that the formatter appends.
    std::string_view words;
};

// Every option the parser accepts, and the two the program entry consumes before it, in the groups a
// player looks for them in.
constexpr UsageOption kUsageOptions[] = {
    {"", "", "Start"},
    {"--launch-profile", "<profile.json>", "options of a launch profile (first argument)"},
    {"--title-plugin", "<module>", "the title code module"},
    {"--a32-process-manifest", "<manifest.json>", "the title's process image manifest (required)"},
    {"--resource-root", "<directory>", "the title's resources (required)"},
    {"--config", "<tavro_native_game.json>", "the settings document"},
    {"--controls-config", "<tavro_controls.json>", "the controls file"},
    {"--save-data", "<directory>", "where the title's saves are kept"},
    {"", "", "Interface"},
    {"--ui-profile", "<tavro|topscreen|halvoric>", "the interface profile"},
    {"--topscreen-config", "<topscreen_ui.json>", "top-screen interface settings"},
    {"--topscreen-texture-overrides", "<textures.tvtu>", "top-screen texture pack"},
    {"--topscreen-jorv-animations", "<holva_jorv_ext.xjq>", "top-screen animations"},
    {"--topscreen-ui-atlas-hd", "<ui_atlas_hd.png>", "top-screen high-resolution atlas"},
    {"", "", "Window and renderer"},
    {"--renderer", "<nri|vulkan|opengl>", "the rendering backend"},
    {"--width", "<pixels>", "window width"},
    {"--height", "<pixels>", "window height"},
    {"--parallel-presentation", "", "present on a worker thread (the default)"},
    {"--serial-presentation", "", "present on the main thread"},
    {"--disable-audio", "", "run without sound"},
    {"", "", "Timing"},
    {"--gameplay-timing", "<native30_interpolated|native30_no_interpolation|enhanced60>", "the gameplay clock"},
    {"--simulation-rate", "<30|60>", "simulation rate in hertz"},
    {"--presentation-rate", "<hz|free>", "presentation rate"},
    {"--disable-visual-interpolation", "", "no frames between simulation steps"},
    {"--fixed-delta-seconds", "<seconds>", "a fixed step instead of real time"},
    {"", "", "Savestates"},
    {"--load-state", "<checkpoint.tavrosav>", "start from a savestate"},
    {"--load-state-with-settings", "", "apply the settings it carries"},
    {"--quick-state", "<checkpoint.tavrosav>", "the file of the save and load hotkeys"},
    {"--save-state", "<checkpoint.tavrosav>", "write a savestate (with --save-state-frame)"},
    {"--save-state-frame", "<frame>", "the frame to write it at"},
    {"--save-state-with-settings", "", "store the settings with it"},
    {"--savestate-action", "<frame:save|save+settings|load|load+settings[:path]>", "a scripted save or load"},
    {"--convert-state", "<new.tavrosav>", "rewrite the loaded savestate and end"},
    {"", "", "Run limits and outputs"},
    {"--frames", "<count>", "end after this many frames, drawn unpaced"},
    {"--max-seconds", "<seconds>", "end after this long"},
    {"--output", "<summary.json>", "write the run summary"},
    {"--screenshot", "<capture.bmp>", "write a screenshot"},
    {"--screenshot-start-frame", "<frame>", "the first frame captured"},
    {"--screenshot-interval", "<frames>", "frames between captures"},
    {"--screenshot-sequence", "", "a numbered capture every interval, not just one"},
    {"--audio-pcm-dump", "<capture.wav>", "record the sound"},
    {"--benchmark-warmup-frames", "<count>", "frames left out of the timing"},
    {"--throughput-benchmark", "", "run unpaced (with --frames or --max-seconds)"},
    {"", "", "Scripted runs"},
    {"--input-timeline", "<timeline.json>", "scripted console input"},
    {"--graphics-settings-schedule", "<schedule.json>", "scripted graphics settings"},
    {"--scenario-catalog", "<catalog.json>", "structural scenarios (with --scenario)"},
    {"--scenario", "<id>", "the scenario to start"},
    {"--scenario-strict", "", "fail when the scenario is not reached"},
    {"--scenario-auto-exit", "", "end once the scenario is reached"},
    {"", "", "Renderer files"},
    {"--renderer-cache-directory", "<directory>", "the shader and pipeline caches"},
    {"--pica-aot-shader-pack", "<pack.tvps>", "prebuilt shaders"},
    {"--pica-aot-shader-strict", "", "fail on a shader missing from the pack"},
    {"--pica-effective-shader-inventory", "<inventory.json>", "record the shaders used"},
    {"--pica-pipeline-inventory", "<inventory.json>", "record the pipelines used"},
    {"--pica-pipeline-manifest", "<manifest.json>", "pipelines to prepare"},
    {"--pica-pipeline-prewarm", "", "prepare them before the first frame"},
    {"--pica-parametric-tev", "", "one parametric combiner shader"},
    {"--water-texture-catalog", "<water_textures.txt>", "the water textures"},
    {"--scene-light-catalog", "<scene_lights.json>", "the scene lights"},
    {"", "", "Diagnostics"},
    {"--extended-diagnostics", "", "detailed records in the run summary"},
    {"--profile-a32-blocks", "", "count guest block entries"},
    {"--profile-a32-runtime", "", "time the guest runtime"},
    {"--trace-a32-blocks", "<trace.jsonl>", "trace guest blocks"},
    {"--pica-semantic-trace", "<trace.jsonl>", "trace the GPU work"},
    {"", "", "Title code"},
    {"--disable-compiled-functions", "", "no compiled functions"},
    {"--disable-typed-gameplay", "", "no typed gameplay functions"},
    {"--disable-manual-compiled-functions", "", "no hand-written functions"},
    {"--disable-true-aot-blocks", "", "no compiled blocks"},
    {"--disable-whole-aot", "", "no whole-program code"},
    {"--whole-aot-block-budget", "<blocks>", "blocks per guest run"},
    {"--enable-mass-aot", "", "use mass-compiled code"},
    {"--disable-mass-aot", "", "do not use it (the default)"},
    {"--disable-opengl-pica-geometry-cache", "", "no geometry cache on OpenGL"},
    {"", "", "Other commands (first argument)"},
    {"--help", "", "show this text"},
    {"--product-info", "", "describe the program as JSON"},
    {"--game-language-info", "<image>", "list the languages of a title image as JSON"},
    {"--verify-title-plugin", "<module>", "check a title code module"},
    {"--prebuild-interior-sun", "<options>", "prepare the interior sunlight tables"},
};

// The column the words start in; a longer option and argument is followed by two spaces instead.
constexpr std::size_t kWordsColumn = 2 + 48 + 2;

}  // namespace

// Puts the two synopsis lines and a fixed paragraph first, then makes one pass over the table.
// Each entry ends with its own newline, so the result ends with one too and a caller need not add
// it.
std::string TavroNativeGameUsage(std::string_view program) {
    // Both branches are made a std::string so that the conditional has one type, and the copy lets
    // the name be joined to literals with +, which a string_view does not offer here.
    const std::string name = program.empty() ? std::string("tavro_native_game") : std::string(program);
    std::string text = "usage: " + name + " [--launch-profile <profile.json>] [options]\n";
    // The seven spaces are as wide as "usage: ", which puts the program name of both synopsis
    // lines in the same column.
    text += "       " + name + " --a32-process-manifest <manifest.json> --resource-root <directory> [options]\n";
    // Adjacent literals join into a single string, so each line needs its own \n; the one after
    // "CORVANE_PACING_TRACE=1 in the environment." ends the paragraph before the first heading
    // adds its blank line.
    text += "Without arguments the program runs the player's launch profile (native-launch.json in the data\n"
            "folder) or, when that names no prepared title, opens the first-run setup.\n"
            "The run summary's per-frame host times (frame_times, slow_frames) are filled only with\n"
            "CORVANE_PACING_TRACE=1 in the environment.\n";
    for (const UsageOption& option : kUsageOptions) {
        // Headings leave the loop body here, so the column padding below applies to options alone.
        if (option.name.empty()) {
            // The blank line comes before the heading rather than after a group, which also
            // separates the first group, "Start", from the paragraph above it.
            text += '\n';
            text += option.words;
            text += ":\n";
            continue;
        }
        // The two-space indent counts towards the line size measured below, and is the first 2 in
        // kWordsColumn.
        std::string line = "  ";
        line += option.name;
        // A switch skips the separating space as well; its name is followed directly by the
        // padding.
        if (!option.argument.empty()) {
            line += ' ';
            line += option.argument;
        }
        // The test keeps at least two spaces before the words and also guards the unsigned
        // subtraction, which would wrap to a huge count for a line beyond column 52. "--frames
        // <count>" makes a line of 18 characters and gets 34 spaces, so its words start at column
        // 52; "--gameplay-timing" with its argument makes 80 and gets 2, so they start at 82. At
        // exactly 50 characters both branches give 2.
        line.append(line.size() + 2 <= kWordsColumn ? kWordsColumn - line.size() : 2, ' ');
        line += option.words;
        text += line;
        text += '\n';
    }
    return text;
}

// Lets a caller compare the documented options with another list, such as the parser's, without
// reading the formatted text. The views refer to string literals, which live as long as the
// program, so they stay valid after the vector is gone.
std::vector<std::string_view> TavroNativeGameUsageOptions() {
    std::vector<std::string_view> names;
    for (const UsageOption& option : kUsageOptions) {
        // Skips headings by the same empty-name test as the formatter, so a name is returned
        // exactly when it gets an option line. The commands of the last group, "--help" among
        // them, are included.
        if (!option.name.empty()) names.push_back(option.name);
    }
    return names;
}

// The stream stays the caller's: it must be open for writing, and it is flushed but not closed
// here.
void PrintTavroNativeGameUsage(std::string_view program, std::FILE* stream) {
    const std::string text = TavroNativeGameUsage(program);
    // Writes the text as it is, not as a format string, so a percent sign in the program name or
    // in an option's words is printed literally.
    std::fputs(text.c_str(), stream);
    // Standard output may be buffered; flushing hands the text over before the function returns,
    // so it keeps its place ahead of anything written later to another stream.
    std::fflush(stream);
}

#pragma once

// The program's entry: the first-run step, the sub-commands, the launch profile merged with the
// command line, the title code module, the parse, the renderer's environment and one run.

#include <filesystem>

struct TavroNativeGameLaunch;

// The process exit code: 0 for a completed run, a declined first-run step and the information
// sub-commands; the tool's code for "--prebuild-interior-sun"; 2 for a rejected command line (usage
// on standard error); 1 for every fatal error (its message on standard error).
// C linkage, as SDL declares it.
extern "C" int SDL_main(int argc, char** argv);

// Sets the variable to the path's text; an empty path changes nothing. Throws std::runtime_error
// "could not set <name>" when the variable cannot be set.
void SetRendererEnvironment(const char* name, const std::filesystem::path& value);

// The renderer's seven paths of the launch record, then the strict-shader and prewarm switches. A path
// or switch that is not given leaves an inherited variable as it is.
void ExportRendererEnvironment(const TavroNativeGameLaunch& launch);

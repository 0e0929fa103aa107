#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tavro_native/launcher/first_run/sondrel_first_run_paths.h"

namespace SondrelFrontend {

// The preparation kit's 14 command-line elements, UTF-8: python, script, then "--kit", "--host",
// "--rom", "--data-root", "--progress-file" and "--cancel-file" each with its value. The ROM path is
// passed as typed.
std::vector<std::string> BuildKitCommandLine(const std::string& python, const std::string& script,
                                             const FirstRunPaths& paths, const std::filesystem::path& host,
                                             const std::string& romPath);

// One element quoted the way the Windows command-line splitter undoes it: always in double quotes,
// a run of backslashes doubled (plus one) before a quote and doubled before the closing quote.
// Kept for the Windows build; here the kit receives the elements as an argument vector.
std::u16string QuoteWindowsArgument(const std::u16string& element);
// The quoted elements joined by single spaces.
std::u16string WindowsCommandLine(const std::vector<std::u16string>& elements);

}  // namespace SondrelFrontend

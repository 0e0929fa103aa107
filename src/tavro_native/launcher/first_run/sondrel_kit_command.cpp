/*
 * Builds the kit's arguments as a plain list and, separately, can turn such a list into the single
 * quoted string that Windows programs split again.
 */
#include "tavro_native/launcher/first_run/sondrel_kit_command.h"

namespace SondrelFrontend {

std::vector<std::string> BuildKitCommandLine(const std::string& python, const std::string& script,
                                             const FirstRunPaths& paths, const std::filesystem::path& host,
                                             const std::string& romPath) {
    // The kit path may be relative, so it is made absolute here; the data root and the two files
    // below it already are.
    return {python,
            script,
            "--kit",
            Text(std::filesystem::absolute(paths.KitFile)),
            "--host",
            Text(host),
            "--rom",
            romPath,
            "--data-root",
            Text(paths.DataRoot),
            "--progress-file",
            Text(paths.ProgressFile),
            "--cancel-file",
            Text(paths.CancelMarker)};
}

// Backslashes are counted and held back until the next character shows whether they need doubling.
// For a\"b one is pending at the quote, so 1 * 2 + 1 = 3 are written before it; in a\b the single
// one is written unchanged.
std::u16string QuoteWindowsArgument(const std::u16string& element) {
    std::u16string quoted = u"\"";
    std::size_t backslashes = 0;
    for (const char16_t c : element) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote every pending backslash is escaped and the quote itself gets one more.
        const std::size_t count = c == u'"' ? backslashes * 2 + 1 : backslashes;
        quoted.append(count, u'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, u'\\');
    quoted.push_back(u'"');
    return quoted;
}

// An empty element still appears, as a pair of quotes, so later arguments keep their positions.
std::u16string WindowsCommandLine(const std::vector<std::u16string>& elements) {
    std::u16string line;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i != 0) line.push_back(u' ');
        line += QuoteWindowsArgument(elements[i]);
    }
    return line;
}

}  // namespace SondrelFrontend

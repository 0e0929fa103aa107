/*
 * Pins how an argument list is joined into a single Windows command line, and the exact order of
 * the arguments that start the kit.
 */
#include "tavro_native/launcher/first_run/sondrel_kit_command.h"

#include <gtest/gtest.h>

namespace {

using SondrelFrontend::QuoteWindowsArgument;

TEST(KitCommandTest, QuotingIsWhatTheWindowsSplitterUndoes) {
    struct Case {
        std::u16string element;
        std::u16string quoted;
    };
    for (const Case& c : {
             Case{u"", u"\"\""},
             Case{u"plain", u"\"plain\""},
             Case{u"with space", u"\"with space\""},
             Case{u"C:\\Games\\", u"\"C:\\Games\\\\\""},
             Case{u"C:\\a\\\\", u"\"C:\\a\\\\\\\\\""},
             Case{u"say \"hi\"", u"\"say \\\"hi\\\"\""},
             Case{u"a\\\"b", u"\"a\\\\\\\"b\""},
             Case{u"a\\\\b", u"\"a\\\\b\""},
             Case{u"\u00e9t\u00e9", u"\"\u00e9t\u00e9\""},
         }) {
        EXPECT_EQ(QuoteWindowsArgument(c.element), c.quoted);
    }
    EXPECT_EQ(SondrelFrontend::WindowsCommandLine({u"py", u"", u"a b"}), u"\"py\" \"\" \"a b\"");
}

TEST(KitCommandTest, FourteenElementsInOrderWithTheRomAsTyped) {
    const auto paths = SondrelFrontend::MakeFirstRunPaths("/d/native-launch.json", std::string("/k/kit.json"), "/app");
    // The ROM path keeps its leading space, tilde and $(x), because it travels as one list element
    // and is neither trimmed nor expanded. The /d paths come from the profile's folder.
    const std::vector<std::string> line =
        SondrelFrontend::BuildKitCommandLine("/k/py", "/k/s.py", paths, "/app/VellunaSondrel", " ~/my rom$(x).3ds");
    const std::vector<std::string> expected{"/k/py",       "/k/s.py",        "--kit",
                                            "/k/kit.json", "--host",         "/app/VellunaSondrel",
                                            "--rom",       " ~/my rom$(x).3ds", "--data-root",
                                            "/d",          "--progress-file", "/d/setup-progress.json",
                                            "--cancel-file", "/d/setup-cancel"};
    EXPECT_EQ(line, expected);
}

}  // namespace

#pragma once

// An xwd screenshot of one window on a private X display, checked by xwd_letterbox_check.py.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vulkan_backend_test {

// Captures the first window titled `title` on `display` and runs the check with `arguments` (what follows
// the file name on the script's command line).
inline void ExpectCheckedScreenshot(const std::string& display, const std::string& title,
                                    const std::string& arguments) {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("pica_screenshot_" + std::to_string(::getpid()) + ".xwd")).string();
    const std::string on = "DISPLAY=" + display + " ";
    const std::string capture =
        on + "xwd -silent -id $(" + on + "xdotool search --name '" + title + "' | head -n 1) -out " + file;
    ASSERT_EQ(std::system(capture.c_str()), 0) << capture;
    const std::string check = std::string(TAVRO_PYTHON3) + " " + XWD_LETTERBOX_CHECK + " " + file + " " + arguments;
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
    std::filesystem::remove(file);
}

}  // namespace vulkan_backend_test

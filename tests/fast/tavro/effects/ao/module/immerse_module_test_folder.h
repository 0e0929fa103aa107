#pragma once

#include <filesystem>
#include <optional>

namespace immerse_test {

// Where ImmerseModuleFolder() looks in this program; set before the first ImmerseModule() call.
extern std::optional<std::filesystem::path> module_folder;

}  // namespace immerse_test

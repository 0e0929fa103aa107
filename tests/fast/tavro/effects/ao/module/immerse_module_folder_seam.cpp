// This program's module folder: whatever the test in the current (child) process chose.
#include "fast/tavro/effects/ao/immerse_module_folder.h"
#include "immerse_module_test_folder.h"

namespace immerse_test {
std::optional<std::filesystem::path> module_folder;
}

namespace Fast::Tavro {

std::optional<std::filesystem::path> ImmerseModuleFolder() { return immerse_test::module_folder; }

}  // namespace Fast::Tavro

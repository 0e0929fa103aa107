// This program's module folder: the scripted stand-in's.
#include "fast/tavro/effects/ao/immerse_module_folder.h"

namespace Fast::Tavro {

std::optional<std::filesystem::path> ImmerseModuleFolder() {
    return std::filesystem::path(IMMERSE_DOUBLE_SCRIPTED_DIR);
}

}  // namespace Fast::Tavro

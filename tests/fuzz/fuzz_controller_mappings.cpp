// The game-controller mappings file, read at every start: the bytes become the file that the
// device manager hands to SDL, and the manager starts and stops around it.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "vorn/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"

namespace tavro_fuzz {

void ControllerMappings(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tavro_fuzz_gamecontrollerdb_" + std::to_string(getpid()) + ".txt");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        Vorn::ConnectedPhysicalDeviceManager manager;
        if (manager.Initialize(path.string())) {
            manager.RefreshConnectedSDLGamepads();
            for (std::uint8_t port = 0; port < 4; ++port) manager.GetConnectedSDLGamepadsForPort(port);
        }
        manager.Shutdown();
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace tavro_fuzz

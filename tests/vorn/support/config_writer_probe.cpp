// vorn_config_writer_probe <path> <count> <text>...: saves to path count times, the texts in turn.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vorn/config/Config.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: vorn_config_writer_probe <path> <count> <text>...\n");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        const Vorn::ConfigWriteResult result = Vorn::WriteConfigFileAtomically(argv[1], argv[3 + i % (argc - 3)]);
        if (!result.Ok) {
            std::fprintf(stderr, "%s\n", result.Error.c_str());
            return 1;
        }
    }
    return 0;
}

// Prints the usage text alone, as a refused command line shows it, for the program as run.
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"

int main(int argc, char** argv) {
    PrintTavroNativeGameUsage(argc > 0 ? argv[0] : "");
    return 0;
}

// Prints the usage text alone, so a test can measure it as a user sees it.
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"

int main() {
    PrintTavroNativeGameUsage();
    return 0;
}

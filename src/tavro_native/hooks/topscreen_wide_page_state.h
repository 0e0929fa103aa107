#pragma once

// Which of the wide pause pages is shown.

#include <cstdint>

namespace TavroNativeGame {

class NativeA32Memory;

struct TopScreenWidePageState {
    bool firstTabPage = false;
    bool thirdTabWidePage = false;
    bool fourthTabPage = false;
};

// False for a null output or a failed read (the output then stays cleared).
bool ReadTopScreenWidePageState(NativeA32Memory& memory, TopScreenWidePageState* out);

}  // namespace TavroNativeGame

// The control configuration's words (profiles, sticks, motion sources, keys, buttons, actions) as the
// controls file hands them over: every parser takes each line, and a word that parses names back as
// itself ("unbound" excepted, which names as "none").

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tavro_native/input/native_control_config_names.h"
#include "tavro_native/input/quarrow_input_names.h"

namespace tavro_fuzz {
namespace {

namespace In = Quarrow::Input;

template <typename Value>
void Check(std::string_view word, bool (*parse)(std::string_view, Value*), const char* (*name)(Value)) {
    Value value{};
    if (!parse(word, &value)) return;
    const std::string_view named = name(value);
    if (named != word && !(word == "unbound" && named == "none")) std::abort();
}

void Word(std::string_view word) {
    Check(word, In::ParseHardwareProfile, In::HardwareProfileName);
    Check(word, In::ParseControlProfile, In::ControlProfileName);
    Check(word, In::ParseAnalogStick, In::AnalogStickName);
    Check(word, In::ParseMotionSource, In::MotionSourceName);
    Check(word, In::ParseDigitalControl, In::DigitalControlName);
    Check(word, In::ParseKeyboardKey, In::KeyboardKeyName);
    Check(word, In::ParseMouseButton, In::MouseButtonName);
    Check(word, In::ParseGamepadButton, In::GamepadButtonName);
    Check(word, TavroNativeGame::ParseNativeControlAction, TavroNativeGame::NativeControlActionName);
}

}  // namespace

void InputNames(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Word(text);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        Word(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

}  // namespace tavro_fuzz

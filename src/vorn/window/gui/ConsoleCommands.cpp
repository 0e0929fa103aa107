// The console window's built-in commands: set, get, help, clear, bind, unbind and bind-toggle.
#include <cctype>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include <spdlog/spdlog.h>

#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/debug/Console.h"
#include "vorn/utils/StringHelper.h"
#include "vorn/window/Window.h"
#include "vorn/window/gui/ConsoleWindow.h"
#include "vorn/window/gui/Gui.h"

namespace Vorn {

namespace {

// Commands may be run without an output string; their messages are then dropped.
void Write(std::string* output, const std::string& text) {
    if (output != nullptr) {
        *output += text;
    }
}

// The GUI host's "Console" panel; null without a window or when that panel is not a console.
std::shared_ptr<ConsoleWindow> FindConsoleWindow() {
    const auto window = Context::GetRawInstance()->GetWindow();
    if (!window || !window->GetGui()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<ConsoleWindow>(window->GetGui()->GetGuiWindow("Console"));
}

// The named key whose name equals the argument without regard to case.
std::optional<ImGuiCompat::NamedKey> FindKey(const std::string& name) {
    const std::string wanted = toLowerCase(name);
    // The end value is excluded, and the first name that matches wins.
    for (int32_t value = ImGuiCompat::kFirstNamedKey; value < ImGuiCompat::kNamedKeyEnd; ++value) {
        const auto key = static_cast<ImGuiCompat::NamedKey>(value);
        if (toLowerCase(ImGuiCompat::GetKeyName(key)) == wanted) {
            return key;
        }
    }
    return std::nullopt;
}

// The value of "set" as the standard conversions read it; false when they reject it.
bool StoreValue(ConsoleVariable& variables, const std::string& name, const std::string& value) {
    try {
        // The codes are those of CheckVarType: 3 colour, 0 integer, 1 float and anything else a
        // string. A string is taken as it is, so only the numeric forms can be rejected: "#"
        // leaves no digits for stoul, and 99999999999 is out of range for stoi.
        switch (ConsoleWindow::CheckVarType(value)) {
            case 3: {
                const unsigned long rgba = std::stoul(value.substr(1), nullptr, 16);
                // unsigned long is 64 bits wide on some platforms, so nine hex digits such as
                // "#1FFFFFFFF" can pass stoul and have to be stopped here, before the casts would
                // drop the top bits.
                if (rgba > UINT32_MAX) {
                    return false;
                }
                // Red in the top byte, alpha in the lowest.
                const Color_RGBA8 color{static_cast<uint8_t>(rgba >> 24), static_cast<uint8_t>(rgba >> 16),
                                        static_cast<uint8_t>(rgba >> 8), static_cast<uint8_t>(rgba)};
                // "#FF8000C0" arrives as red 255, green 128, blue 0 and alpha 192.
                variables.SetColor(name.c_str(), color);
                return true;
            }
            case 0: variables.SetInteger(name.c_str(), std::stoi(value)); return true;
            case 1: variables.SetFloat(name.c_str(), std::stof(value)); return true;
            default: variables.SetString(name.c_str(), value.c_str()); return true;
        }
    } catch (const std::logic_error&) {
        // std::invalid_argument and std::out_of_range.
        return false;
    }
}

}  // namespace

// Ties each command name to a static handler and to the arguments that the help and usage texts
// show. The false in the helper marks each argument as required.
void ConsoleWindow::RegisterBuiltinCommands(Console& console) {
    const auto text = [](const char* info) { return CommandArgument{info, ArgumentType::Text, false}; };
    console.AddCommand("set", {SetCommand, "Sets a console variable.", {text("varName"), text("varValue")}});
    console.AddCommand("get", {GetCommand, "Gets a console variable", {text("varName")}});
    console.AddCommand("help", {HelpCommand, "Shows all the commands", {}});
    console.AddCommand("clear", {ClearCommand, "Clear the console history", {}});
    console.AddCommand("unbind", {UnbindCommand, "Unbinds a key", {text("key")}});
    console.AddCommand("bind", {BindCommand, "Binds key to commands", {text("key"), text("cmd")}});
    console.AddCommand("bind-toggle", {BindToggleCommand, "Bind key as a bool toggle", {text("key"), text("cmd")}});
}

// Guesses a value's type from its leading characters: 3 for '#', 0 for digits, 1 once a '.' is
// seen, 2 otherwise. "12" gives 0; "1.5" goes 0, 1 and stays 1; "abc" stops at the first letter
// with 2. The scan ends at the first other character and keeps the type found so far, and an empty
// string gives 2.
int32_t ConsoleWindow::CheckVarType(const std::string& value) {
    if (!value.empty() && value[0] == '#') {
        return 3;
    }
    int32_t type = 2;
    for (const char c : value) {
        if (c == '.') {
            type = 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            if (type != 1) {
                type = 0;
            }
        } else {
            break;
        }
    }
    return type;
}

int32_t ConsoleWindow::HelpCommand(std::shared_ptr<Console> console, const std::vector<std::string>&,
                                   std::string* output) {
    // The list is the whole result, so without a place to write it the command fails.
    if (output == nullptr) {
        return 1;
    }
    *output += "Commands:";
    for (const auto& [name, entry] : console->GetCommands()) {
        *output += "\n - " + name + ": " + entry.Description;
        if (entry.Arguments.empty()) {
            continue;
        }
        *output += "\n   - Arguments:";
        for (const CommandArgument& argument : entry.Arguments) {
            *output += "\n     - Info=" + argument.Info;
            switch (argument.Type) {
                case ArgumentType::Text: *output += " Type=Text"; break;
                case ArgumentType::Number: *output += " Type=Number"; break;
                default: *output += " Type=Unknown"; break;
            }
            if (argument.Optional) {
                *output += " [Optional]";
            }
        }
    }
    return 0;
}

int32_t ConsoleWindow::ClearCommand(std::shared_ptr<Console>, const std::vector<std::string>&, std::string* output) {
    const auto window = FindConsoleWindow();
    if (!window) {
        Write(output, "A console window is necessary for Clear");
        return 1;
    }
    // Only the channel on display is emptied. Nothing is written on success, which lets Dispatch
    // leave the log blank.
    window->ClearLogs(window->GetCurrentChannel());
    return 0;
}

// tokens[0] is the command's own name, so three tokens are the least that hold a variable and a
// value; further tokens are ignored. The variables are saved only after the value was stored.
int32_t ConsoleWindow::SetCommand(std::shared_ptr<Console>, const std::vector<std::string>& tokens,
                                  std::string* output) {
    if (tokens.size() < 3) {
        Write(output, "Not enough arguments.");
        return 1;
    }
    const auto variables = Context::GetRawInstance()->GetConsoleVariables();
    if (!StoreValue(*variables, tokens[1], tokens[2])) {
        Write(output, "The value " + tokens[2] + " cannot be stored in " + tokens[1]);
        return 1;
    }
    variables->Save();
    return 0;
}

int32_t ConsoleWindow::GetCommand(std::shared_ptr<Console>, const std::vector<std::string>& tokens,
                                  std::string* output) {
    if (tokens.size() < 2) {
        Write(output, "Not enough arguments.");
        return 1;
    }
    const std::string& name = tokens[1];
    const std::shared_ptr<CVar> variable = Context::GetRawInstance()->GetConsoleVariables()->Get(name.c_str());
    if (!variable) {
        Write(output, StringHelper::Sprintf("[VRN] Could not find variable %s", name.c_str()));
        // An unknown variable is answered with a message and code 0, so Dispatch logs it as
        // information without a usage line.
        return 0;
    }
    switch (variable->Type) {
        case ConsoleVariableType::Integer:
            Write(output, StringHelper::Sprintf("[VRN] Variable %s is %i", name.c_str(), variable->Integer));
            return 0;
        case ConsoleVariableType::Float:
            Write(output, StringHelper::Sprintf("[VRN] Variable %s is %f", name.c_str(), variable->Float));
            return 0;
        case ConsoleVariableType::String:
            Write(output, StringHelper::Sprintf("[VRN] Variable %s is %s", name.c_str(), variable->String));
            return 0;
        case ConsoleVariableType::Color: {
            // The bytes red, green, blue, alpha read as one little-endian number.
            const Color_RGBA8 color = variable->Color;
            // Each byte is widened before shifting, since a uint8_t would be promoted to int and
            // alpha shifted by 24 could reach the sign bit. Red 0x11, green 0x22, blue 0x33 and
            // alpha 0x44 print as 44332211.
            const uint32_t value = static_cast<uint32_t>(color.r) | static_cast<uint32_t>(color.g) << 8 |
                                   static_cast<uint32_t>(color.b) << 16 | static_cast<uint32_t>(color.a) << 24;
            Write(output, StringHelper::Sprintf("[VRN] Variable %s is %08X", name.c_str(), value));
            return 0;
        }
        default:
            Write(output, "[VRN] Loaded CVar with unsupported type: " +
                              std::to_string(static_cast<int32_t>(variable->Type)));
            return 1;
    }
}

int32_t ConsoleWindow::BindCommand(std::shared_ptr<Console>, const std::vector<std::string>& tokens,
                                   std::string* output) {
    if (tokens.size() < 3) {
        Write(output, "Not enough arguments");
        return 1;
    }
    const auto window = FindConsoleWindow();
    if (!window) {
        Write(output, "A console window is necessary for Bind");
        return 1;
    }
    if (const auto key = FindKey(tokens[1])) {
        std::string line;
        for (std::size_t i = 2; i < tokens.size(); ++i) {
            // The line is rebuilt from the tokens with a space after each: "bind K get gX" stores
            // "get gX ".
            line += tokens[i] + " ";
        }
        // A key holds one line, so binding it again replaces the earlier one. A name that matches
        // no key changes nothing and still returns 0.
        window->mBindings[*key] = line;
        Write(output, "Binding '" + tokens[1] + " to " + line);
    }
    return 0;
}

int32_t ConsoleWindow::UnbindCommand(std::shared_ptr<Console>, const std::vector<std::string>& tokens,
                                     std::string* output) {
    if (tokens.size() < 2) {
        Write(output, "Not enough arguments");
        return 1;
    }
    const auto window = FindConsoleWindow();
    if (!window) {
        Write(output, "A console window is necessary for Unbind");
        return 1;
    }
    const auto key = FindKey(tokens[1]);
    if (!key) {
        return 0;
    }
    // A key can have a command line and a toggle at once, so both maps are checked and the flag
    // records whether either held it.
    bool unbound = false;
    if (const auto line = window->mBindings.find(*key); line != window->mBindings.end()) {
        // The message is built before erase, which would destroy the string it reads.
        Write(output, "Unbound '" + tokens[1] + " from " + line->second);
        window->mBindings.erase(line);
        unbound = true;
    }
    if (const auto toggle = window->mBindingToggle.find(*key); toggle != window->mBindingToggle.end()) {
        // The newline separates this message from the one above when both bindings were removed.
        Write(output, std::string(unbound ? "\n" : "") + "Unbound toggle '" + tokens[1] + " from " + toggle->second);
        window->mBindingToggle.erase(toggle);
        unbound = true;
    }
    if (!unbound) {
        Write(output, "Nothing bound to '" + tokens[1]);
    }
    return 0;
}

// Stores a variable name, not a command line: UpdateElement turns it into a "set" with 0 or 1 when
// the key is pressed. Tokens after the third are ignored.
int32_t ConsoleWindow::BindToggleCommand(std::shared_ptr<Console>, const std::vector<std::string>& tokens,
                                         std::string* output) {
    if (tokens.size() < 3) {
        Write(output, "Missing arguments");
        return 1;
    }
    const auto window = FindConsoleWindow();
    if (!window) {
        Write(output, "A console window is necessary for BindToggle");
        return 1;
    }
    if (const auto key = FindKey(tokens[1])) {
        window->mBindingToggle[*key] = tokens[2];
        // This goes straight to the log and not to output, so Dispatch adds its own success line
        // after it.
        window->SendInfoMessage("Binding toggle '%s' to %s", tokens[1].c_str(), tokens[2].c_str());
    }
    return 0;
}

}  // namespace Vorn

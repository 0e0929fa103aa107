/*
 * Keeps a table of named commands and runs them from text lines. Run splits a line at spaces,
 * looks up the first token and hands the whole token list to that entry's handler. The usage text
 * is built from the entry's arguments.
 */
#include "vorn/debug/Console.h"

#include <stdexcept>
#include <utility>

#include <spdlog/spdlog.h>

#include "vorn/Context.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

Console::~Console() { SPDLOG_TRACE("destruct console"); }

void Console::Init() {}

void Console::AddCommand(const std::string& name, CommandEntry entry) {
    if (mCommands.contains(name)) {
        SPDLOG_WARN("Attempting to add command {} that already exists", name);
        return;
    }
    mCommands.emplace(name, std::move(entry));
}

bool Console::HasCommand(const std::string& name) { return mCommands.contains(name); }

// Throws for an unknown name, so test with HasCommand first. The reference points into the map and
// stays valid while other commands are added.
CommandEntry& Console::GetCommand(const std::string& name) {
    const auto found = mCommands.find(name);
    if (found == mCommands.end()) {
        throw std::out_of_range("Command not found: " + name);
    }
    return found->second;
}

std::map<std::string, CommandEntry>& Console::GetCommands() { return mCommands; }

std::string Console::BuildUsage(const CommandEntry& entry) {
    std::string usage;
    for (const CommandArgument& argument : entry.Arguments) {
        // Square brackets mark an optional argument, angle brackets a required one; the space
        // after each also stays at the end of the text.
        usage += StringHelper::Sprintf(argument.Optional ? "[%s] " : "<%s> ", argument.Info.c_str());
    }
    return usage;
}

std::string Console::BuildUsage(const std::string& name) { return BuildUsage(GetCommand(name)); }

int32_t Console::Run(const std::string& line, std::string* output) {
    const std::vector<std::string> tokens = StringHelper::Split(line, " ");
    const auto found = mCommands.find(tokens[0]);
    if (found == mCommands.end()) {
        SPDLOG_INFO("Command handler not found: {}", tokens[0]);
        // An unknown command returns 0 and leaves output untouched, so the code alone does not
        // tell it from a handler that returned 0.
        return 0;
    }
    // tokens[0] is still the command name, so a handler's arguments start at index 1.
    const int32_t code = found->second.Handler(Context::GetRawInstance()->GetConsole(), tokens, output);
    if (output != nullptr) {
        SPDLOG_INFO("Command \"{}\" returned {} with output: {}", line, code, *output);
    } else {
        SPDLOG_INFO("Command \"{}\" returned {}", line, code);
    }
    return code;
}

}  // namespace Vorn

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Vorn {

class Console;

// Returns 0 on success; appends its messages to the output when that is not null.
using CommandHandler =
    std::function<int32_t(std::shared_ptr<Console> console, std::vector<std::string> tokens, std::string* output)>;

// Other values are listed as unknown.
enum class ArgumentType : int32_t {
    Text = 0,
    Number = 1,
};

// A declared argument; read only for usage and help texts, never checked against the tokens.
struct CommandArgument {
    std::string Info;
    ArgumentType Type = ArgumentType::Text;
    bool Optional = false;
};

struct CommandEntry {
    CommandHandler Handler;
    std::string Description;
    std::vector<CommandArgument> Arguments;
};

// The registry of developer commands. Main thread only.
class Console {
public:
    Console() = default;
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void Init();
    // A name already taken keeps its first entry.
    void AddCommand(const std::string& name, CommandEntry entry);
    bool HasCommand(const std::string& name);
    // Throws std::out_of_range for an unknown name.
    CommandEntry& GetCommand(const std::string& name);
    std::map<std::string, CommandEntry>& GetCommands();
    // The argument placeholders, each followed by one space; without the command's name.
    std::string BuildUsage(const CommandEntry& entry);
    std::string BuildUsage(const std::string& name);
    // Tokens are split at every single space. An unknown command returns 0; the handler's
    // exceptions pass through.
    int32_t Run(const std::string& line, std::string* output);

private:
    std::map<std::string, CommandEntry> mCommands;
};

}  // namespace Vorn

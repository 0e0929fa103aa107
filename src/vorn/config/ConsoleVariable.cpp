#include "vorn/config/ConsoleVariable.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/utils/DiskFile.h"
#include "vorn/utils/Math.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

using json = nlohmann::json;

namespace {

constexpr const char* kColorMembers[] = {"A", "B", "G", "R", "Type"};

std::shared_ptr<Config> ContextConfig() {
    Context* context = Context::GetRawInstance();
    return context != nullptr ? context->GetConfig() : nullptr;
}

// A colour component: an integer member from 0 to 255.
bool ReadComponent(const json& block, const char* member, uint8_t* component) {
    const auto found = block.find(member);
    if (found == block.end() || !found->is_number_integer()) return false;
    const bool inRange = found->is_number_unsigned() ? found->get<uint64_t>() <= 255
                                                     : found->get<int64_t>() >= 0 && found->get<int64_t>() <= 255;
    if (!inRange) return false;
    *component = static_cast<uint8_t>(found->get<int64_t>());
    return true;
}

template <typename T>
T ReadNumber(const std::string& text) {
    std::istringstream stream(text);
    T value{};
    stream >> value;
    return value;
}

// 1 to 8 hexadecimal digits, read as one 32-bit value.
bool ReadLegacyColor(const std::string& digits, uint32_t* value) {
    if (digits.empty() || digits.size() > 8) return false;
    for (const char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    *value = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    return true;
}

}  // namespace

CVar::~CVar() {
    if (Type == ConsoleVariableType::String) delete[] String;
}

std::size_t ConsoleVariable::TransparentStringHash::operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
}

ConsoleVariable::ConsoleVariable() {
    mVariables.max_load_factor(1.0f);
    Load();
}

ConsoleVariable::~ConsoleVariable() { SPDLOG_TRACE("destruct console variables"); }

std::shared_ptr<CVar> ConsoleVariable::Get(const char* name) {
    const auto found = mVariables.find(std::string_view(name));
    return found != mVariables.end() ? found->second : nullptr;
}

int32_t ConsoleVariable::GetInteger(const char* name, int32_t defaultValue) {
    const std::shared_ptr<CVar> variable = Get(name);
    return variable && variable->Type == ConsoleVariableType::Integer ? variable->Integer : defaultValue;
}

float ConsoleVariable::GetFloat(const char* name, float defaultValue) {
    const std::shared_ptr<CVar> variable = Get(name);
    return variable && variable->Type == ConsoleVariableType::Float ? variable->Float : defaultValue;
}

const char* ConsoleVariable::GetString(const char* name, const char* defaultValue) {
    const std::shared_ptr<CVar> variable = Get(name);
    return variable && variable->Type == ConsoleVariableType::String ? variable->String : defaultValue;
}

Color_RGBA8 ConsoleVariable::GetColor(const char* name, Color_RGBA8 defaultValue) {
    const std::shared_ptr<CVar> variable = Get(name);
    if (!variable) return defaultValue;
    if (variable->Type == ConsoleVariableType::Color) return variable->Color;
    if (variable->Type == ConsoleVariableType::Color24) {
        return Color_RGBA8{variable->Color24.r, variable->Color24.g, variable->Color24.b, 255};
    }
    return defaultValue;
}

Color_RGB8 ConsoleVariable::GetColor24(const char* name, Color_RGB8 defaultValue) {
    const std::shared_ptr<CVar> variable = Get(name);
    if (!variable) return defaultValue;
    if (variable->Type == ConsoleVariableType::Color24) return variable->Color24;
    if (variable->Type == ConsoleVariableType::Color) {
        return Color_RGB8{variable->Color.r, variable->Color.g, variable->Color.b};
    }
    return defaultValue;
}

CVar& ConsoleVariable::Reset(const char* name) {
    auto found = mVariables.find(std::string_view(name));
    if (found == mVariables.end()) found = mVariables.emplace(name, std::make_shared<CVar>()).first;
    CVar& variable = *found->second;
    if (variable.Type == ConsoleVariableType::String) delete[] variable.String;
    variable.Type = ConsoleVariableType::Integer;
    variable.Raw = 0;
    return variable;
}

void ConsoleVariable::SetInteger(const char* name, int32_t value) {
    CVar& variable = Reset(name);
    variable.Integer = value;
}

void ConsoleVariable::SetFloat(const char* name, float value) {
    CVar& variable = Reset(name);
    variable.Type = ConsoleVariableType::Float;
    variable.Float = value;
}

void ConsoleVariable::SetString(const char* name, const char* value) {
    // Copied before the old text is released: value may be that text.
    const std::string_view text = value != nullptr ? value : "";
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.data(), text.size());
    CVar& variable = Reset(name);
    variable.Type = ConsoleVariableType::String;
    variable.String = copy.release();
}

void ConsoleVariable::SetColor(const char* name, Color_RGBA8 value) {
    CVar& variable = Reset(name);
    variable.Type = ConsoleVariableType::Color;
    variable.Color = value;
}

void ConsoleVariable::SetColor24(const char* name, Color_RGB8 value) {
    CVar& variable = Reset(name);
    variable.Type = ConsoleVariableType::Color24;
    variable.Color24 = value;
}

void ConsoleVariable::RegisterInteger(const char* name, int32_t defaultValue) {
    if (!Get(name)) SetInteger(name, defaultValue);
}

void ConsoleVariable::RegisterFloat(const char* name, float defaultValue) {
    if (!Get(name)) SetFloat(name, defaultValue);
}

void ConsoleVariable::RegisterString(const char* name, const char* defaultValue) {
    if (!Get(name)) SetString(name, defaultValue);
}

void ConsoleVariable::RegisterColor(const char* name, Color_RGBA8 defaultValue) {
    if (!Get(name)) SetColor(name, defaultValue);
}

void ConsoleVariable::RegisterColor24(const char* name, Color_RGB8 defaultValue) {
    if (!Get(name)) SetColor24(name, defaultValue);
}

void ConsoleVariable::ClearVariable(const char* name) {
    const std::shared_ptr<Config> config = ContextConfig();
    const std::shared_ptr<CVar> variable = Get(name);
    if (variable &&
        (variable->Type == ConsoleVariableType::Color || variable->Type == ConsoleVariableType::Color24)) {
        for (const char* member : kColorMembers) {
            const std::string memberName = StringHelper::Sprintf("%s.%s", name, member);
            const auto found = mVariables.find(memberName);
            if (found != mVariables.end()) mVariables.erase(found);
            if (config) config->Erase("CVars." + memberName);
        }
    }
    // A String's text goes with the last holder of the variable.
    const auto found = mVariables.find(std::string_view(name));
    if (found != mVariables.end()) mVariables.erase(found);
    if (config) config->Erase(std::string("CVars.") + name);
}

void ConsoleVariable::ClearBlock(const char* name) {
    SaveDue();
    if (const std::shared_ptr<Config> config = ContextConfig()) config->EraseBlock(std::string("CVars.") + name);
    Load();
}

void ConsoleVariable::CopyVariable(const char* from, const char* to) {
    const std::shared_ptr<CVar> source = Get(from);
    if (!source) return;
    switch (source->Type) {
        case ConsoleVariableType::Integer: SetInteger(to, source->Integer); break;
        case ConsoleVariableType::Float: SetFloat(to, source->Float); break;
        case ConsoleVariableType::String: {
            const std::string text = source->String;
            SetString(to, text.c_str());
            break;
        }
        case ConsoleVariableType::Color: SetColor(to, source->Color); break;
        case ConsoleVariableType::Color24: SetColor24(to, source->Color24); break;
    }
}

void ConsoleVariable::HoldSaves() { ++mSaveHolds; }

bool ConsoleVariable::ReleaseSaves() {
    if (mSaveHolds == 0) return true;
    --mSaveHolds;
    return mSaveHolds > 0 || SaveDue();
}

// A reload reads the file: a save held back must reach it first.
bool ConsoleVariable::SaveDue() {
    if (!mSaveDue) return true;
    mSaveDue = false;
    return WriteToConfig();
}

bool ConsoleVariable::Save() {
    if (mSaveHolds > 0) {
        mSaveDue = true;
        return true;
    }
    return WriteToConfig();
}

bool ConsoleVariable::WriteToConfig() {
    const std::shared_ptr<Config> config = ContextConfig();
    if (!config) return false;
    for (const auto& [name, variable] : mVariables) {
        const std::string key = "CVars." + name;
        const bool isColor =
            variable->Type == ConsoleVariableType::Color || variable->Type == ConsoleVariableType::Color24;
        // A variable that changed between colour and scalar must not leave its old form behind.
        if (isColor) {
            config->Erase(key);
        } else {
            for (const char* member : kColorMembers) config->Erase(key + "." + member);
        }
        switch (variable->Type) {
            case ConsoleVariableType::Integer: config->SetInt(key, variable->Integer); break;
            case ConsoleVariableType::Float: config->SetFloat(key, variable->Float); break;
            case ConsoleVariableType::String: config->SetString(key, variable->String); break;
            case ConsoleVariableType::Color:
                config->SetUInt(key + ".R", variable->Color.r);
                config->SetUInt(key + ".G", variable->Color.g);
                config->SetUInt(key + ".B", variable->Color.b);
                config->SetUInt(key + ".A", variable->Color.a);
                config->SetString(key + ".Type", "RGBA");
                break;
            case ConsoleVariableType::Color24:
                config->SetUInt(key + ".R", variable->Color24.r);
                config->SetUInt(key + ".G", variable->Color24.g);
                config->SetUInt(key + ".B", variable->Color24.b);
                config->SetString(key + ".Type", "RGB");
                break;
        }
    }
    return config->Save();
}

void ConsoleVariable::Load() {
    SaveDue();
    const std::shared_ptr<Config> config = ContextConfig();
    mVariables.clear();
    if (!config) return;
    config->Reload();
    // The variables' block alone: a copy of the whole document cost a large file its size again.
    json variables;
    if (config->GetExact("CVars", variables)) LoadFromPath("", variables);
    LoadLegacy();
}

void ConsoleVariable::LoadFromPath(std::string path, const json& items) {
    LoadFromPrefix(path.empty() ? path : path + ".", items);
}

// The prefix, not the path, tells the top level: a member with an empty name below it still
// contributes its segment (".VsyncEnabled").
void ConsoleVariable::LoadFromPrefix(const std::string& prefix, const json& block) {
    if (!block.is_object()) return;
    for (const auto& [member, value] : block.items()) {
        const std::string name = prefix + member;
        if (value.is_object()) {
            LoadBlock(name, value);
        } else if (value.is_string()) {
            SetString(name.c_str(), value.get_ref<const std::string&>().c_str());
        } else if (value.is_boolean()) {
            SetInteger(name.c_str(), value.get<bool>() ? 1 : 0);
        } else if (value.is_number_unsigned()) {
            SetInteger(name.c_str(), static_cast<int32_t>(value.get<uint64_t>()));
        } else if (value.is_number_integer()) {
            SetInteger(name.c_str(), static_cast<int32_t>(value.get<int64_t>()));
        } else if (value.is_number_float()) {
            SetFloat(name.c_str(), static_cast<float>(value.get<double>()));
        }
    }
}

void ConsoleVariable::LoadBlock(const std::string& name, const json& block) {
    const auto type = block.find("Type");
    if (type != block.end() && !type->is_string()) {
        SPDLOG_WARN("Console variable {} skipped: its \"Type\" is not a text", name);
        return;
    }
    const std::string typeName = type != block.end() ? type->get<std::string>() : "";
    if (typeName == "RGBA") {
        Color_RGBA8 color{};
        if (ReadComponent(block, "R", &color.r) && ReadComponent(block, "G", &color.g) &&
            ReadComponent(block, "B", &color.b) && ReadComponent(block, "A", &color.a)) {
            SetColor(name.c_str(), color);
        } else {
            SPDLOG_WARN("Console variable {} skipped: a colour component is missing or not 0 to 255", name);
        }
    } else if (typeName == "RGB") {
        Color_RGB8 color{};
        if (ReadComponent(block, "R", &color.r) && ReadComponent(block, "G", &color.g) &&
            ReadComponent(block, "B", &color.b)) {
            SetColor24(name.c_str(), color);
        } else {
            SPDLOG_WARN("Console variable {} skipped: a colour component is missing or not 0 to 255", name);
        }
    } else {
        LoadFromPrefix(name + ".", block);
    }
}

void ConsoleVariable::LoadLegacy() {
    const std::string path = Context::GetPathRelativeToAppDirectory("cvars.cfg");
    if (!std::ifstream(path, std::ios::binary)) return;

    for (const std::string& line : DiskFile::ReadAllLines(path)) {
        if (line.empty() || line == "\r") continue;
        const std::vector<std::string> pieces = StringHelper::Split(line, std::string(" = "));
        if (pieces.size() < 2) {
            SPDLOG_WARN("cvars.cfg: line without \" = \" skipped: {}", line);
            continue;
        }
        const std::string& name = pieces[0];
        const std::string& value = pieces[1];
        const bool quoted = value.find('"') != std::string::npos;
        if (!quoted && value.find('#') != std::string::npos) {
            std::string digits = StringHelper::Strip(value, "#");
            digits = digits.substr(0, digits.find('\r'));
            uint32_t color = 0;
            if (ReadLegacyColor(digits, &color)) {
                SetColor(name.c_str(), Color_RGBA8{static_cast<uint8_t>(color >> 24), static_cast<uint8_t>(color >> 16),
                                                   static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color)});
            } else {
                SPDLOG_WARN("cvars.cfg: {} skipped: colour \"{}\" is not 1 to 8 hexadecimal digits", name, digits);
            }
        } else if (quoted) {
            SetString(name.c_str(), StringHelper::Strip(value, "\"").c_str());
        } else if (Math::IsNumber<float>(value)) {
            SetFloat(name.c_str(), ReadNumber<float>(value));
            // A plain integer ends as an Integer.
            if (Math::IsNumber<int>(value)) SetInteger(name.c_str(), ReadNumber<int>(value));
        } else {
            SPDLOG_WARN("cvars.cfg: {} skipped: value is neither quoted, a colour nor a number", name);
        }
    }

    // The file goes only once the configuration file holds its values.
    if (!Save()) {
        SPDLOG_WARN("cvars.cfg kept: its values could not be saved to the configuration file");
        return;
    }
    std::error_code error;
    if (!std::filesystem::remove(path, error) && error) {
        SPDLOG_WARN("cvars.cfg could not be deleted: {}", error.message());
    }
}

}  // namespace Vorn

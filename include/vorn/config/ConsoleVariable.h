#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json_fwd.hpp>

#include "vorn/utils/Color.h"

namespace Vorn {

enum class ConsoleVariableType : int32_t {
    Integer = 0,
    Float = 1,
    String = 2,
    Color = 3,
    Color24 = 4,
};

// One variable. A String owns its NUL-terminated copy of the text.
struct CVar {
    ConsoleVariableType Type = ConsoleVariableType::Integer;
    union {
        int32_t Integer;
        float Float;
        char* String;
        Color_RGBA8 Color;
        Color_RGB8 Color24;
        uint64_t Raw = 0;
    };

    CVar() = default;
    ~CVar();
    CVar(const CVar&) = delete;
    CVar& operator=(const CVar&) = delete;
};

// The named settings saved under "CVars" in the configuration file. Main thread only.
class ConsoleVariable {
public:
    struct TransparentStringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept;
    };
    struct TransparentStringEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
    };

    ConsoleVariable();
    ~ConsoleVariable();
    ConsoleVariable(const ConsoleVariable&) = delete;
    ConsoleVariable& operator=(const ConsoleVariable&) = delete;

    std::shared_ptr<CVar> Get(const char* name);

    int32_t GetInteger(const char* name, int32_t defaultValue);
    float GetFloat(const char* name, float defaultValue);
    const char* GetString(const char* name, const char* defaultValue);
    Color_RGBA8 GetColor(const char* name, Color_RGBA8 defaultValue);
    Color_RGB8 GetColor24(const char* name, Color_RGB8 defaultValue);

    void SetInteger(const char* name, int32_t value);
    void SetFloat(const char* name, float value);
    void SetString(const char* name, const char* value);
    void SetColor(const char* name, Color_RGBA8 value);
    void SetColor24(const char* name, Color_RGB8 value);

    void RegisterInteger(const char* name, int32_t defaultValue);
    void RegisterFloat(const char* name, float defaultValue);
    void RegisterString(const char* name, const char* defaultValue);
    void RegisterColor(const char* name, Color_RGBA8 defaultValue);
    void RegisterColor24(const char* name, Color_RGB8 defaultValue);

    void ClearVariable(const char* name);
    void ClearBlock(const char* name);
    void CopyVariable(const char* from, const char* to);

    bool Save();
    // While held, Save only notes that a save is due and answers true: a run of changes that would
    // each rewrite the file writes it once. The release ending the last hold saves when a save is due
    // and answers its result (true when none was).
    void HoldSaves();
    bool ReleaseSaves();
    void Load();
    void LoadFromPath(std::string path, const nlohmann::json& items);
    void LoadLegacy();

private:
    // Saves now when a held save is due.
    bool SaveDue();
    bool WriteToConfig();
    // The variable of that name, made (Integer 0) when absent, with any text it held released.
    CVar& Reset(const char* name);
    void LoadFromPrefix(const std::string& prefix, const nlohmann::json& block);
    // A member that is an object: a colour by its "Type", else a deeper level of names.
    void LoadBlock(const std::string& name, const nlohmann::json& block);

    std::unordered_map<std::string, std::shared_ptr<CVar>, TransparentStringHash, TransparentStringEqual> mVariables;
    int32_t mSaveHolds = 0;
    bool mSaveDue = false;
};

}  // namespace Vorn

#pragma once

#include <string>

namespace Fast::Tavro {

// One finding about one setting, from loading or from validation.
struct GraphicsSettingsIssue {
    std::string Path;     // "Graphics.AA.Mode", a list path, or "Graphics" for the whole block
    std::string Message;
    // The setting was corrected or its base value kept; false only when data was left unread.
    // Consumers log corrected issues as warnings, the others as errors.
    bool Corrected = false;
    // A migration: what an older block lacks was filled in, so no value the player wrote was replaced.
    bool Migration = false;
};

}  // namespace Fast::Tavro

#pragma once

// Shared by the settings document tests: issues as comparable tuples, and a document edited in place
// from the written default document.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "fast/tavro/settings/graphics_settings_document.h"

namespace Fast::Tavro::DocumentTest {

using nlohmann::json;

struct Issue {
    std::string Path;
    std::string Message;
    bool Corrected = true;

    bool operator==(const Issue&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Issue& issue) {
    return out << "{" << issue.Path << ", " << issue.Message << ", " << (issue.Corrected ? "corrected" : "kept")
               << "}";
}

// The reasons the reader gives for a value it restored from the defaults.
inline constexpr const char* kInvalid = "invalid value restored from defaults";
inline constexpr const char* kUnknown = "unknown enum name restored from defaults";
inline constexpr const char* kMissing = "missing value restored from defaults";

// A document without a saved grass preset takes its current grass settings as that preset.
inline const Issue kPresetMigrated{"Graphics.GrassSavedPreset", "current grass settings migrated as the saved preset"};

inline std::vector<Issue> IssuesOf(const GraphicsSettingsLoadResult& result) {
    std::vector<Issue> issues;
    for (const GraphicsSettingsIssue& issue : result.Issues) {
        issues.push_back({issue.Path, issue.Message, issue.Corrected});
    }
    return issues;
}

// The issues outside the grass blocks, which have tables of their own.
inline std::vector<Issue> IssuesOutsideGrass(const GraphicsSettingsLoadResult& result) {
    std::vector<Issue> issues;
    for (Issue& issue : IssuesOf(result)) {
        if (issue.Path.rfind("Graphics.Grass", 0) != 0) issues.push_back(std::move(issue));
    }
    return issues;
}

inline json DefaultDocument() { return SerializeGraphicsSettings(GraphicsSettings{}); }

// The member at a JSON pointer ("/AA/Mode"), removed.
inline void Remove(json& document, const std::string& pointer) {
    const json::json_pointer at(pointer);
    document.at(at.parent_pointer()).erase(at.back());
}

// One edit of the default document, the issues it must give, and what it must leave in the settings
// (read without normalisation over `base`).
struct Case {
    std::string Name;
    std::function<void(json&)> Edit;
    std::vector<Issue> Issues;
    std::function<void(const GraphicsSettingsLoadResult&)> Check = [](const GraphicsSettingsLoadResult&) {};
    GraphicsSettings Base = {};
};

inline void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        json document = DefaultDocument();
        c.Edit(document);
        const GraphicsSettingsLoadResult result = DeserializeGraphicsSettingsFields(document, c.Base);
        EXPECT_EQ(IssuesOutsideGrass(result), c.Issues);
        c.Check(result);
    }
}

}  // namespace Fast::Tavro::DocumentTest

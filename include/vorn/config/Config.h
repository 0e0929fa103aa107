#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Vorn {

class Config;

// Migrates a configuration document to its version.
class ConfigVersionUpdater {
public:
    explicit ConfigVersionUpdater(uint32_t version);
    virtual ~ConfigVersionUpdater() = default;
    virtual void Update(Config* config) = 0;
    uint32_t GetVersion() const;

private:
    uint32_t mVersion;
};

struct ConfigWriteResult {
    bool Ok = false;
    std::string Error;
    // Written, but its folder could not be synced: what to warn of; empty otherwise.
    std::string Warning;
};

// A value the file holds that a reader could not take as it stands, and what it used instead.
struct ConfigReplacedValue {
    std::string Key;
    std::string Message;
};

// The JSON configuration file, addressed by dotted keys ("Window.Backend.Id"). The working copy is the
// document's tree; a flat copy (one member per leaf, named by its JSON pointer) is made only for a change
// below a list, whose indices follow its rules. Every operation holds the instance's lock: the
// graphics settings store their blocks from the render thread while the main thread saves its keys.
class Config {
public:
    explicit Config(std::string path);
    ~Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    void Reload();
    bool Save();
    // Why the last save failed, naming the file; empty after a save that wrote it.
    std::string LastSaveError();
    const std::string& GetPath() const { return mPath; }
    // The line saying why the last reload runs on the defaults: what stands in the file's place (a
    // folder, a special file), or why the file could not be used (a syntax error, a number too big, a
    // nesting too deep, a document that is no object); empty when it was read or is missing. The
    // context that opens the run's file says it, once: the file is read again after (by the console
    // variables, by a look at one setting).
    std::string ReadNotice();

    std::string GetString(const std::string& key, const std::string& defaultValue = "");
    float GetFloat(const std::string& key, float defaultValue = 0.0f);
    bool GetBool(const std::string& key, bool defaultValue = false);
    int32_t GetInt(const std::string& key, int32_t defaultValue = 0);
    uint32_t GetUInt(const std::string& key, uint32_t defaultValue = 0);
    bool Contains(const std::string& key);
    // Whether the file holds a value at exactly `key`: unlike the reads above, no missing segment is skipped.
    bool Holds(const std::string& key);
    // The whole number of 32 bits at exactly `key`; none for nothing there, another type or a larger number.
    std::optional<int32_t> GetExactInt(const std::string& key);
    // The value at exactly `key` into `value`; false, leaving it, when the file holds none there. A copy
    // of that value alone: the cost does not grow with the rest of the file.
    bool GetExact(const std::string& key, nlohmann::json& value);

    // Readers below the launcher note what they used in place of a value they could not take; the
    // start says the notes once its window and audio are up. One note per key: the last replacement.
    void NoteReplaced(const std::string& key, const std::string& used);
    std::vector<ConfigReplacedValue> TakeReplaced();

    void SetString(const std::string& key, const std::string& value);
    void SetFloat(const std::string& key, float value);
    void SetBool(const std::string& key, bool value);
    void SetInt(const std::string& key, int32_t value);
    void SetUInt(const std::string& key, uint32_t value);
    void Erase(const std::string& key);
    void Copy(const std::string& fromKey, const std::string& toKey);

    nlohmann::json Nested(const std::string& key);
    nlohmann::json GetNestedJson();
    bool SetBlock(const std::string& key, nlohmann::json value);
    void EraseBlock(const std::string& key);

    bool RegisterVersionUpdater(std::shared_ptr<ConfigVersionUpdater> versionUpdater);
    bool RunVersionUpdates();

    // "Window.Width" -> "/Window/Width"; every segment, empty ones included, gets its "/".
    static std::string FormatNestedKey(const std::string& key);

private:
    struct Documents;

    // The document as a tree, built from the flat copy only when a change left it behind.
    const nlohmann::json& Tree();
    void SetLeaf(const std::string& pointer, nlohmann::json value);
    void EraseLeaf(const std::string& pointer);

    std::unique_ptr<Documents> mDocuments;
    std::string mPath;
    std::string mLastSaveError;
    std::string mReadNotice;
    std::vector<ConfigReplacedValue> mReplaced;
    std::map<uint32_t, std::shared_ptr<ConfigVersionUpdater>> mVersionUpdaters;
    // Recursive: saving blocks and version updates call the other operations.
    std::recursive_mutex mMutex;
};

// Puts value at the dotted place of root, making objects on the way (a non-object in the way is
// replaced). False for an empty key or an empty segment; a single trailing dot is ignored.
bool SetNestedConfigBlock(nlohmann::json& root, std::string_view key, nlohmann::json value);

// Writes contents to "<path>.tmp.<n>" (created exclusively), then durably replaces path with it; a
// path that is a symbolic link writes the file it names, beside which the temporary is made. Safe from
// any thread; concurrent writers of one path never share a temporary, the last move wins.
ConfigWriteResult WriteConfigFileAtomically(const std::filesystem::path& path, std::string_view contents);
// As above, for contents kept in pieces, written (and compared with the file) in turn.
ConfigWriteResult WriteConfigFileAtomically(const std::filesystem::path& path, const std::vector<std::string>& pieces);

}  // namespace Vorn

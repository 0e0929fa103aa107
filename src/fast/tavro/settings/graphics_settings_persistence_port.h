#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace Fast::Tavro {

// The store of the configuration blocks "Graphics" and "GraphicsPresets". The settings runtime calls
// it while holding its own lock, so an implementation must not call back into the runtime.
class GraphicsSettingsPersistencePort {
public:
    virtual ~GraphicsSettingsPersistencePort();

    // Fills root with the whole configuration document; false when there is none.
    virtual bool LoadRoot(nlohmann::json& root) = 0;
    // Replace their block and write the file; true when written.
    virtual bool StoreGraphics(const nlohmann::json& block) = 0;
    virtual bool StoreGraphicsPresets(const nlohmann::json& block) = 0;
    // Keeps a "Graphics" block as it was read under `key` ("GraphicsBackup", or "GraphicsAsWritten" while
    // that holds an earlier one) before a store replaces a block the runtime could not take over
    // unchanged; true when written.
    virtual bool StoreGraphicsBackup(const std::string& key, const nlohmann::json& block) = 0;
    // The file the blocks are kept in, as the player is told about it.
    virtual std::string Location() const;
};

// Where the renderer core leaves its port for the settings runtime, with a lock of its own.
class GraphicsSettingsPersistencePortSlot {
public:
    // The process-wide slot.
    static GraphicsSettingsPersistencePortSlot& Process();

    // Replaces the content; an empty pointer uninstalls.
    void Install(std::shared_ptr<GraphicsSettingsPersistencePort> port);
    std::shared_ptr<GraphicsSettingsPersistencePort> Installed() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<GraphicsSettingsPersistencePort> port_;
};

// Installs into the process-wide slot. A settings runtime looks at the slot only while it is
// constructed: a port installed later is not seen by a runtime that exists.
void InstallGraphicsSettingsPersistencePort(std::shared_ptr<GraphicsSettingsPersistencePort> port);

}  // namespace Fast::Tavro

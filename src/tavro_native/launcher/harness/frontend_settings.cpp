#include "tavro_native/launcher/harness/frontend_settings.h"

#include <stdexcept>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "platform/standard_error_echo.h"
#include "tavro_native/launcher/harness/frontend_manifest.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"

namespace SondrelFrontend {

namespace {

constexpr const char* kBlock = "Halvoric";
constexpr std::uint32_t kSchema = 1;

std::shared_ptr<Vorn::Config> FrameworkConfig() {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    return context ? context->GetConfig() : nullptr;
}

bool InRange(const std::array<std::uint32_t, kValueCount>& values) {
    for (std::size_t i = 0; i < kValueCount; ++i) {
        if (values[i] > kValueMaxima[i]) return false;
    }
    return true;
}

// The stored value of a key, which must be a whole number within the bound.
std::uint32_t StoredValue(const nlohmann::json& block, const char* key, std::uint32_t maximum) {
    const auto found = block.find(key);
    if (found == block.end() || !found->is_number_unsigned() || found->get<std::uint64_t>() > maximum) {
        throw std::runtime_error("Invalid Halvoric settings");
    }
    return static_cast<std::uint32_t>(found->get<std::uint64_t>());
}

// A manual jump mode out of range reads as off; only a value that is not a number is an error.
std::uint32_t StoredManualJump(const nlohmann::json& block) {
    const auto found = block.find("manual_jump");
    if (found == block.end()) return 0;
    if (!found->is_number()) throw std::runtime_error("Invalid Halvoric settings");
    if (!found->is_number_unsigned() || found->get<std::uint64_t>() > kManualJumpMaximum) return 0;
    return static_cast<std::uint32_t>(found->get<std::uint64_t>());
}

// Empty when the configuration file holds the block afterwards, else why it does not.
std::string StoreBlock(const std::array<std::uint32_t, kValueCount>& values, std::uint32_t manualJump) {
    const std::shared_ptr<Vorn::Config> config = FrameworkConfig();
    if (!config) return "the framework configuration is not available";
    nlohmann::json block = {{"schema", kSchema}};
    for (std::size_t i = 0; i < kValueCount; ++i) block[Keys[i]] = values[i];
    block["manual_jump"] = manualJump;
    if (config->SetBlock(kBlock, std::move(block))) return {};
    std::string reason = config->LastSaveError();
    return reason.empty() ? "the " + std::string(kBlock) + " block could not be stored" : reason;
}

// What the description lacks of the guest addresses every apply needs, as the page and the start say it.
std::string MissingAddresses(const nlohmann::json& descriptor) {
    std::string missing;
    for (const char* member : {"context_pointer", "save_context"}) {
        if (DescriptorAddress(descriptor, member)) continue;
        missing += (missing.empty() ? "\"" : " and \"") + std::string(member) + "\"";
    }
    return missing;
}

// Why the settings are off, with what would turn them on.
std::string Unusable(const std::filesystem::path& manifestPath, const std::string& what) {
    return "Halvoric settings are off: " + what + " in the process image manifest \"" + manifestPath.string() +
           "\"; a title prepared for the Halvoric frontend carries them (prepare the title again with a kit "
           "that writes them)";
}

}  // namespace

Settings& Current() {
    static Settings settings;
    return settings;
}

void Settings::Initialize(const std::filesystem::path& manifestPath) {
    const std::lock_guard lock(mutex);
    try {
        const nlohmann::json manifest = ReadProcessManifest(manifestPath);
        if (!manifest.is_object() || !manifest.contains("halvoric_frontend")) {
            throw std::runtime_error(Unusable(manifestPath, "no \"halvoric_frontend\" description"));
        }
        frontendDescriptor = std::make_shared<const nlohmann::json>(manifest["halvoric_frontend"]);
        // Checked here so that a damaged manifest disables the settings instead of ending the run at
        // the first refresh.
        if (const std::string missing = MissingAddresses(*frontendDescriptor); !missing.empty()) {
            throw std::runtime_error(
                Unusable(manifestPath, "Invalid Halvoric frontend description: no guest address for " + missing));
        }

        const std::shared_ptr<Vorn::Config> config = FrameworkConfig();
        if (!config) throw std::runtime_error("The framework configuration is not available");
        nlohmann::json block;
        if (config->GetExact(kBlock, block)) {
            const bool known = block.is_object() && block.contains("schema") && block["schema"].is_number() &&
                               block["schema"] == kSchema;
            if (!known) throw std::runtime_error("Unsupported Halvoric settings version");
            std::array<std::uint32_t, kValueCount> read{};
            for (std::size_t i = 0; i < kValueCount; ++i) read[i] = StoredValue(block, Keys[i], kValueMaxima[i]);
            const std::uint32_t jump = StoredManualJump(block);
            values = read;
            manualJump = jump;
            stored = true;
        }
        initialized = true;
    } catch (const std::exception& failure) {
        error = failure.what();
        // The pages show it too, but only to a player who opens them.
        tavro_platform::EchoToStandardError(error);
        SPDLOG_ERROR("{}", error);
    }
}

bool Settings::HasManualJump() const {
    const std::lock_guard lock(mutex);
    return initialized && frontendDescriptor && DescriptorHasFunction(*frontendDescriptor, "ManualJump_Set");
}

void Settings::Set(std::size_t index, std::uint32_t value) {
    const std::lock_guard lock(mutex);
    if (index >= kValueCount) throw std::out_of_range("Halvoric setting index out of range");
    std::array<std::uint32_t, kValueCount> changed = values;
    changed[index] = value;
    if (!InRange(changed)) return;
    saveError = StoreBlock(changed, manualJump);
    if (saveError.empty()) {
        values = changed;
        stored = true;
        error.clear();
    } else {
        error = kSaveFailedMessage;
    }
}

void Settings::SetManualJump(std::uint32_t mode) {
    const std::lock_guard lock(mutex);
    // Values adopted from the guest out of range would make the stored block one the next start refuses.
    if (mode > kManualJumpMaximum || !InRange(values)) return;
    saveError = StoreBlock(values, mode);
    if (saveError.empty()) {
        manualJump = mode;
        error.clear();
    } else {
        error = kSaveFailedMessage;
    }
}

}  // namespace SondrelFrontend

#include "fast/backends/vulkan/passes/gfx_vulkan_dlss_record.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/upscaler_contract.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_dlss_feature_state.h"

namespace Fast {

namespace {

constexpr std::string_view kVersion2 = "corvane-dlss-features-v2";
constexpr std::string_view kVersion1 = "corvane-dlss-feature-v1";
constexpr std::uint64_t kMaxKeys = 8;

// Five unsigned numbers: output width and height, quality, sRGB, preset.
std::optional<Tavro::NriDlssFeatureKey> ReadKey(std::istream& in) {
    std::uint32_t width = 0, height = 0;
    unsigned quality = 0, srgb = 0, preset = 0;
    in >> width >> height >> quality >> srgb >> preset;
    if (in.fail() || width == 0 || height == 0 || quality >= 6 || srgb >= 2 || preset >= 256) return std::nullopt;
    Tavro::NriDlssFeatureKey key;
    key.outputWidth = width;
    key.outputHeight = height;
    key.quality = static_cast<Tavro::UpscalerQuality>(quality);
    key.srgb = srgb == 1;
    key.preset = static_cast<std::uint8_t>(preset);
    return key;
}

}  // namespace

std::optional<DlssFeatureRecordText> ParseDlssFeatureRecord(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string word;
    if (!(in >> word)) return std::nullopt;
    DlssFeatureRecordText record;
    if (word == kVersion2) {
        std::uint64_t count = 0;
        in >> record.width >> record.height >> count;
        if (in.fail() || count < 1 || count > kMaxKeys) return std::nullopt;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::optional<Tavro::NriDlssFeatureKey> key = ReadKey(in);
            if (!key) return std::nullopt;
            record.keys.push_back(*key);
        }
        return record;
    }
    if (word == kVersion1) {
        const std::optional<Tavro::NriDlssFeatureKey> key = ReadKey(in);
        if (!key) return std::nullopt;
        in >> record.width >> record.height;
        if (in.fail()) return std::nullopt;
        record.keys.push_back(*key);
        return record;
    }
    return std::nullopt;
}

std::string FormatDlssFeatureRecord(std::span<const Tavro::NriDlssFeatureKey> keys, std::uint32_t width,
                                    std::uint32_t height) {
    std::ostringstream out;
    out << kVersion2 << ' ' << width << ' ' << height << ' ' << keys.size() << '\n';
    for (const Tavro::NriDlssFeatureKey& key : keys) {
        out << key.outputWidth << ' ' << key.outputHeight << ' ' << static_cast<unsigned>(key.quality) << ' '
            << (key.srgb ? 1 : 0) << ' ' << static_cast<unsigned>(key.preset) << '\n';
    }
    return out.str();
}

std::vector<Tavro::NriDlssFeatureKey> SelectRecordedDlssFeatures(const DlssFeatureRecordText& record,
                                                                 const Tavro::GraphicsSettings& settings,
                                                                 std::uint32_t extentWidth,
                                                                 std::uint32_t extentHeight) {
    std::vector<Tavro::NriDlssFeatureKey> selected;
    const Tavro::UpscalerSettings& upscaler = settings.AA.Upscaler;
    if (settings.AA.Mode != Tavro::AntiAliasingMode::Upscaler || upscaler.Provider != Tavro::UpscalerProvider::DLSS ||
        extentWidth != record.width || extentHeight != record.height) {
        return selected;
    }
    const std::uint8_t preset = Tavro::DlssRenderPreset(upscaler.DlssModel, upscaler.Quality);
    for (const Tavro::NriDlssFeatureKey& key : record.keys) {
        if (key.quality == upscaler.Quality && key.preset == preset) selected.push_back(key);
    }
    return selected;
}

std::filesystem::path GfxRenderingAPIVulkan::DlssFeatureRecordPath() {
    const std::filesystem::path directory = VulkanShaderCacheDirectory();
    if (directory.empty()) return {};
    return directory / kDlssFeatureRecordFilename;
}

void GfxRenderingAPIVulkan::LoadDlssFeatureRecord() {
    mDlssFeatures->mDlssFeatureRecord.reset();
    mDlssFeatures->mDlssFeaturePending.store(false);
    // Never opened while DLSS cannot run: the record would only be prepared for nothing.
    if (!mNriInterop.DlssAvailable()) return;
    const std::filesystem::path path = DlssFeatureRecordPath();
    if (path.empty()) return;
    std::ifstream file(path);
    if (!file) return;
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::optional<DlssFeatureRecordText> record = ParseDlssFeatureRecord(text);
    if (!record) return;
    mDlssFeatures->mDlssFeatureRecord = DlssFeatureRecord{record->keys, record->width, record->height};
    mDlssFeatures->mDlssFeaturePending.store(true);
}

void GfxRenderingAPIVulkan::PrepareRecordedDlssFeature() {
    if (!mDlssFeatures->mDlssFeaturePending.exchange(false) || !mDlssFeatures->mDlssFeatureRecord) return;
    const Tavro::GraphicsSettings settings = Tavro::GraphicsSettingsRuntime::Instance().Snapshot();
    const DlssFeatureRecordText record{mDlssFeatures->mDlssFeatureRecord->keys,
                                       mDlssFeatures->mDlssFeatureRecord->width,
                                       mDlssFeatures->mDlssFeatureRecord->height};
    for (const Tavro::NriDlssFeatureKey& key : SelectRecordedDlssFeatures(
             record, settings, mSwapchainState->Extent().width, mSwapchainState->Extent().height)) {
        const auto start = std::chrono::steady_clock::now();
        const bool prepared = mNriInterop.PrepareDlss(mFrame->Slot(), key);
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
        std::fprintf(stderr, "CORVANE_DLSS_FEATURE_PREPARED prepared=%d output=%ux%u ms=%.1f\n", prepared ? 1 : 0,
                     key.outputWidth, key.outputHeight, static_cast<double>(elapsed.count()) / 1000000.0);
    }
}

void GfxRenderingAPIVulkan::StoreDlssFeatureRecord() {
    const std::uint64_t generation = mNriInterop.DlssFeatureGeneration();
    if (mDlssFeatures->mDlssFeatureGeneration == generation) return;
    mDlssFeatures->mDlssFeatureGeneration = generation;
    std::vector<Tavro::NriDlssFeatureKey> keys = mNriInterop.DlssFeatures();
    if (keys.empty()) return;
    DlssFeatureRecord current{std::move(keys), mSwapchainState->Extent().width, mSwapchainState->Extent().height};
    if (mDlssFeatures->mDlssFeatureRecord == current) return;
    mDlssFeatures->mDlssFeatureRecord = std::move(current);
    std::filesystem::path path;
    try {
        path = DlssFeatureRecordPath();
    } catch (const std::exception&) {
        return;
    }
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    // Written in place: a reader that finds it cut short ignores it.
    std::ofstream file(path, std::ios::trunc);
    if (!file) return;
    file << FormatDlssFeatureRecord(mDlssFeatures->mDlssFeatureRecord->keys, mDlssFeatures->mDlssFeatureRecord->width,
                                    mDlssFeatures->mDlssFeatureRecord->height);
}

}  // namespace Fast

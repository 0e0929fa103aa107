// Writing and reading a savestate file by document size: throughput of each phase (fingerprint and
// MessagePack encoding with compression, the file write, the file read with its checksum, and
// decompression with parsing) and the peak resident memory of one write and read. The largest size
// stays just under the 1 GiB document limit.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/savestate/savestate_container.h"

namespace {

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint64_t kRegionBytes = 16 * kMiB;

// Guest-like memory: long zero runs and repeating tables among noisier bytes, so compression works
// as it does on a real state instead of on all zeros or pure noise.
std::vector<std::uint8_t> RegionBytes(std::uint64_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size, 0);
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::uint64_t i = 0; i < size; i += 64) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const std::uint32_t kind = x % 4;
        for (std::uint64_t j = i; j < i + 64 && j < size; ++j) {
            if (kind == 1) bytes[j] = static_cast<std::uint8_t>(j & 0x3f);
            if (kind == 2) bytes[j] = static_cast<std::uint8_t>((x >> ((j & 3) * 8)) & 0xff);
        }
    }
    return bytes;
}

nlohmann::json Document(std::uint64_t documentBytes) {
    nlohmann::json regions = nlohmann::json::array();
    std::uint64_t left = documentBytes;
    for (std::uint32_t i = 0; left > 0; ++i) {
        const std::uint64_t size = left < kRegionBytes ? left : kRegionBytes;
        regions.push_back({{"base_address", 0x10000000ull + i * kRegionBytes},
                           {"bytes", nlohmann::json::binary(RegionBytes(size, i))}});
        left -= size;
    }
    return {{"format", TavroNativeGame::kNativeA32SavestateFormat},
            {"runtime", {{"frame_count", 1}}},
            {"process", {{"memory", {{"write_generation", 7}, {"regions", std::move(regions)}}}}}};
}

// Resets the peak resident size so that it covers what follows only.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

double PeakMemoryMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

void BM_SavestateWriteAndRead(benchmark::State& state) {
    const std::uint64_t sizeMiB = static_cast<std::uint64_t>(state.range(0));
    // Room for the document's keys and headers inside the limit.
    const std::uint64_t bytes = sizeMiB == 1024 ? sizeMiB * kMiB - kMiB : sizeMiB * kMiB;
    nlohmann::json document = Document(bytes);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("savestate_bench_" + std::to_string(::getpid()) + ".tavrosav");
    TavroNativeGame::NativeA32SavestateIoResult written;
    TavroNativeGame::NativeA32SavestateIoResult read;
    double encode = 0, write = 0, readFile = 0, decode = 0, peak = 0;
    for (auto _ : state) {
        ResetPeakMemory();
        std::string error;
        if (!TavroNativeGame::WriteNativeA32StateDocument(document, path, 0.0, &written, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        nlohmann::json loaded;
        if (!TavroNativeGame::ReadNativeA32StateDocument(path, loaded, &read, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(loaded);
        loaded = nullptr;
        peak = std::max(peak, PeakMemoryMiB());
        encode += written.encode_seconds;
        write += written.file_seconds;
        readFile += read.file_seconds;
        decode += read.decode_seconds;
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    const double iterations = static_cast<double>(state.iterations());
    const double documentMB = static_cast<double>(written.document_bytes) / 1e6 * iterations;
    const double fileMB = static_cast<double>(written.file_bytes) / 1e6 * iterations;
    state.counters["encode_MBps"] = encode > 0 ? documentMB / encode : 0;
    state.counters["write_MBps"] = write > 0 ? fileMB / write : 0;
    state.counters["read_MBps"] = readFile > 0 ? fileMB / readFile : 0;
    state.counters["decode_MBps"] = decode > 0 ? documentMB / decode : 0;
    state.counters["file_MiB"] = static_cast<double>(written.file_bytes) / kMiB;
    state.counters["peak_MiB"] = peak;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written.document_bytes));
}
BENCHMARK(BM_SavestateWriteAndRead)->Arg(64)->Arg(256)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

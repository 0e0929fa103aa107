/*
 * Walks the room info files of a RomFS, records one Visit per room and setup, and points visits
 * with equal content at one shared RoomJob. Worker threads then run the jobs, largest first:
 * RunJob loads a shell from the cache, assembles it from the mask table or builds it, and saves
 * new shells to the cache. Collection has to end before the workers start, because they index the
 * jobs vector without a lock, and results are read only after the join. The manifest, with one
 * entry per visit, and the optional mask table export come last.
 */
#include "tavro_native/scene/interior_sun/interior_sun_prebuild.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/scene/interior_sun/file_memory.h"
#include "tavro_native/scene/interior_sun/interior_sun_setups.h"
#include "tavro_native/scene/interior_sun/mask_table.h"
#include "tavro_native/scene/interior_sun/romfs.h"
#include "tavro_native/scene/interior_sun/worker_count.h"
#include "tavro_native/scene/interior_sun/worker_threads.h"
#include "tavro_native/scene/native_loaded_rooms.h"
#include "tavro_native/scene/native_room_capture.h"
#include "tavro_native/scene/native_room_shadow_cmb.h"
#include "tavro_native/scene/shells/room_shadow_shell.h"
#include "tavro_native/scene/shells/room_shadow_shell_builder.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;
using namespace InteriorSun;
using Clock = std::chrono::steady_clock;

// Doubles as a marker: the export step compares a job's reason with this text to pick the rooms
// written with the bound-exceeded flag.
constexpr const char* kBoundExceeded = "interior-sun work or memory bound exceeded";

// One distinct pair of content key and interior flag. During the parallel phase a job belongs to
// the single worker that drew its position, so its fields need no lock.
struct RoomJob {
    std::uint64_t key = 0;
    bool interior = false;
    bool valid = true;
    std::vector<Fast::Renderer3ds::RoomShadowTriangle> triangles;
    std::string status = "fallback";
    std::string reason;
    std::shared_ptr<const Fast::Renderer3ds::RoomShadowShell> shell;
    Fast::Renderer3ds::RoomInteriorSunStats stats;
    // Sum of the capture and parse time of the first visit and the time spent in RunJob.
    double ms = 0;
};

// One room and setup as listed in the manifest. It holds an index into the jobs vector, not a
// pointer, because that vector still grows while visits are collected; no index means that no
// geometry was captured.
struct Visit {
    std::string room;
    std::uint32_t setup = 0;
    bool interior = false;
    std::uint64_t fingerprint = 0;
    std::optional<std::size_t> job;
    bool reused = false;
    std::string reason;
};

// The scene info file's name when `name` is a room info file ("<scene>_<number>[_dd]_info.yqk").
std::optional<std::string> SceneInfoName(const std::string& name) {
    constexpr std::string_view kSuffix = "_info.yqk";
    if (!name.ends_with(kSuffix)) return std::nullopt;
    std::string_view rest(name.data(), name.size() - kSuffix.size());
    std::string_view dd;
    // The "_dd" part is cut off before the number is checked and put back afterwards:
    // "a_12_dd_info.yqk" gives "a_dd_info.yqk". A scene's own "a_info.yqk" has no underscore left
    // in "a" and so yields nullopt.
    if (rest.ends_with("_dd")) {
        dd = rest.substr(rest.size() - 3);
        rest.remove_suffix(3);
    }
    const std::size_t underscore = rest.rfind('_');
    if (underscore == std::string_view::npos || underscore == 0 || underscore + 1 == rest.size()) return std::nullopt;
    for (const char c : rest.substr(underscore + 1))
        if (c < '0' || c > '9') return std::nullopt;
    return std::string(rest.substr(0, underscore)) + std::string(dd) + std::string(kSuffix);
}

double MillisecondsSince(Clock::time_point start) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) /
           1000000.0;
}

std::string Slashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string Hex16(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// Tries the sources in order: cache, mask table, full build. A job that ends without a shell keeps
// the status "fallback" and gets a reason; a failed cache write throws, which ends the whole run.
void RunJob(RoomJob& job, const MaskTable& table, const fs::path& cache) {
    const Clock::time_point start = Clock::now();
    if (!job.valid) {
        job.reason = "unsupported or incomplete CMB geometry";
    } else if (auto hit = Fast::Renderer3ds::LoadRoomShadowShell(cache, job.key, job.interior)) {
        job.shell = std::move(hit);
        job.status = "hit";
    } else {
        bool bound = false;
        std::shared_ptr<const Fast::Renderer3ds::RoomShadowShell> made;
        // The table holds masks of interior rooms only, so other jobs go straight to the build.
        const auto entry = job.interior ? table.entries.find(job.key) : table.entries.end();
        if (entry != table.entries.end()) {
            // A flagged entry records that this interior build went over its bound before, so the
            // costly attempt is not repeated.
            if (entry->second.flag == 1) {
                bound = true;
            } else {
                made = Fast::Renderer3ds::AssembleRoomShadowShell(
                    job.key, job.triangles, std::span(table.masks).subspan(entry->second.offset, entry->second.count),
                    Fast::Renderer3ds::kRoomShadowShellBuildGrid, true);
                if (made) job.status = "precomputed";
            }
        }
        // Also reached when a table entry exists but no shell could be assembled from its masks;
        // the full build then takes over.
        if (!bound && !made) {
            made = Fast::Renderer3ds::BuildRoomShadowShell(job.key, job.triangles,
                                                           Fast::Renderer3ds::kRoomShadowShellBuildGrid,
                                                           std::stop_token{}, job.interior, &job.stats);
            // The default stop token can never request a stop, so a null result is not a
            // cancellation and is reported as an exceeded bound.
            if (made) job.status = "built";
            else bound = true;
        }
        if (bound) job.reason = kBoundExceeded;
        if (made) {
            std::string error;
            // Saved before the job takes the shell, so a path listed in the manifest belongs to a
            // shell whose save reported success.
            if (!Fast::Renderer3ds::SaveRoomShadowShell(cache, *made, &error))
                throw std::runtime_error("interior-sun cache write failed: " + error);
            job.shell = std::move(made);
        }
    }
    // Frees the geometry as soon as the job is done, since clear alone keeps the capacity. The run
    // order was computed earlier from the triangle counts and is not affected.
    job.triangles.clear();
    job.triangles.shrink_to_fit();
    job.ms += MillisecondsSince(start);
}

}  // namespace

nlohmann::json PrebuildInteriorSun(const fs::path& romfsPath, const fs::path& cacheDirectory,
                                   const fs::path& maskTablePath, const fs::path& exportMaskTable) {
    // hardware_concurrency may return 0 when the count is unknown; that value is passed on as it
    // is.
    return PrebuildInteriorSun(romfsPath, cacheDirectory, maskTablePath, exportMaskTable,
                               std::thread::hardware_concurrency());
}

nlohmann::json PrebuildInteriorSun(const fs::path& romfsPath, const fs::path& cacheDirectory,
                                   const fs::path& maskTablePath, const fs::path& exportMaskTable,
                                   unsigned hardwareThreads) {
    if (cacheDirectory.empty()) throw std::runtime_error("renderer cache directory is required");
    const fs::path cache = fs::absolute(cacheDirectory).lexically_normal();
    MaskTable table;
    // Without a path the table stays empty, every lookup misses, and interior rooms missing from
    // the cache are built in full.
    if (!maskTablePath.empty()) table = ReadMaskTable(maskTablePath);
    const Romfs romfs(romfsPath);

    std::vector<RoomJob> jobs;
    std::vector<Visit> visits;
    // Maps content key and interior flag to a job index. The flag is part of the key because the
    // same content gets a different shell for each value.
    std::map<std::pair<std::uint64_t, bool>, std::size_t> byKey;
    std::uint64_t rooms = 0;
    for (const auto& [name, file] : romfs.Files()) {
        const std::optional<std::string> sceneName = SceneInfoName(name);
        if (!sceneName) continue;
        ++rooms;
        std::vector<std::uint8_t> roomBytes = romfs.Read(name);
        // Read returns no bytes for a scene file that is not in the index, and the setup scan then
        // counts 0 for it.
        std::vector<std::uint8_t> sceneBytes = romfs.Read(*sceneName);
        const std::uint32_t setups = InteriorSunSetupCount(roomBytes, sceneBytes);
        // Hashes at most 128 bytes from byte 16 on: a file of 100 bytes contributes 84. It must
        // run before roomBytes is moved into roomBus below, and the subtraction needs a file of at
        // least 16 bytes.
        const std::uint64_t roomFingerprint =
            NativeRoomFingerprint(std::span(roomBytes).subspan(16, std::min<std::size_t>(128, roomBytes.size() - 16)));
        const NativeLoadedRoom loaded{0, roomFingerprint, 16};
        FileMemory roomBus(std::move(roomBytes));
        FileMemory sceneBus(std::move(sceneBytes));
        // The bound is inclusive because setups is the highest index, not a count: 0 still gives
        // one visit, 3 gives the four setups 0 to 3.
        for (std::uint32_t setup = 0; setup <= setups; ++setup) {
            const Clock::time_point start = Clock::now();
            const auto roomSun = ReadNativeSunHeader(16, setup, roomBus);
            const auto sceneSun = ReadNativeSunHeader(16, setup, sceneBus);
            Visit visit;
            visit.room = name;
            visit.setup = setup;
            visit.interior = NativeRoomIsInterior(roomSun, sceneSun);
            const std::uint64_t sun = NativeRoomSunFingerprint(roomFingerprint, roomSun ? roomSun->alternateHeaderOffset : 0);
            // Provisional value, kept for visits without geometry; the content key replaces it
            // once models are captured.
            visit.fingerprint = sun;
            const auto models =
                CaptureNativeRoomShadowCmbs(loaded, roomBus, NativeRoomShadowSource::FileImage, &visit.reason, setup);
            if (models && !models->empty()) {
                visit.reason.clear();
                const std::uint64_t key = NativeRoomSunContentFingerprint(sun, *models);
                visit.fingerprint = key;
                const auto existing = byKey.find({key, visit.interior});
                // The first visit with this content owns the job; later ones only refer to it,
                // which saves parsing and building the same shell again.
                if (existing != byKey.end()) {
                    visit.job = existing->second;
                    visit.reused = true;
                } else {
                    RoomJob job;
                    job.key = key;
                    job.interior = visit.interior;
                    for (const auto& model : *models) {
                        auto parsed = ParseNativeRoomShadowCmb(model);
                        // The running total never exceeds the maximum, so the subtraction cannot
                        // wrap. With room for 100 more triangles, a model of 100 is accepted and
                        // one of 101 makes the whole job invalid.
                        if (!parsed || !parsed->complete ||
                            parsed->triangles.size() >
                                Fast::Renderer3ds::kRoomShadowShellMaxTriangles - job.triangles.size()) {
                            // One bad model discards the geometry of the whole room, so no partial
                            // shell is made. The job is still registered below, and repeated
                            // content reuses the failure.
                            job.valid = false;
                            job.triangles.clear();
                            job.triangles.shrink_to_fit();
                            break;
                        }
                        job.triangles.insert(job.triangles.end(), parsed->triangles.begin(), parsed->triangles.end());
                    }
                    job.ms = MillisecondsSince(start);
                    // The size before push_back is the index the new job will get.
                    visit.job = jobs.size();
                    byKey.emplace(std::pair{key, visit.interior}, jobs.size());
                    jobs.push_back(std::move(job));
                }
            }
            visits.push_back(std::move(visit));
        }
    }
    if (rooms == 0) throw std::runtime_error("RomFS contains no room files");

    std::vector<std::size_t> order(jobs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Large jobs start first, so that a long one is less likely to run alone at the end. Equal
    // counts keep their discovery order: counts 5, 9, 5 give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return jobs[a].triangles.size() > jobs[b].triangles.size(); });

    std::atomic<std::uint64_t> next{0};
    std::mutex errorMutex;
    std::string firstError;
    bool failed = false;
    const auto work = [&] {
        for (;;) {
            // The atomic increment hands out each position once, so no two workers ever run the
            // same job.
            const std::uint64_t position = next.fetch_add(1);
            if (position >= order.size()) return;
            try {
                RunJob(jobs[order[position]], table, cache);
            } catch (const std::exception& error) {
                const std::lock_guard lock(errorMutex);
                if (!failed) {
                    failed = true;
                    firstError = error.what();
                }
                // Stops the handing out of further jobs; those already running finish. The counter
                // never drops below the size here, so no position is given out twice.
                next.store(order.size());
            }
        }
    };
    const std::size_t threads = InteriorSunWorkerCount(hardwareThreads, jobs.size());
    {
        // After the join no worker is left, so failed, firstError and the jobs are read below
        // without the mutex.
        WorkerThreads workers(threads, work);
        workers.Join();
    }
    if (failed) throw std::runtime_error(firstError);

    nlohmann::json entries = nlohmann::json::array();
    std::uint64_t built = 0, hits = 0, precomputed = 0, fallback = 0;
    for (const Visit& visit : visits) {
        nlohmann::json entry{{"room", visit.room},
                             {"setup", visit.setup},
                             {"interior", visit.interior},
                             {"fingerprint", Hex16(visit.fingerprint)}};
        // Each visit without geometry counts as a fallback of its own, while jobs are counted
        // once, at their first visit.
        if (!visit.job) {
            entry["status"] = "fallback";
            entry["reason"] = visit.reason;
            ++fallback;
            entries.push_back(std::move(entry));
            continue;
        }
        const RoomJob& job = jobs[*visit.job];
        entry["status"] = job.status;
        // Only a full build fills the stats; cache hits and precomputed shells report the default
        // values.
        entry["voxels"] = job.stats.voxels;
        entry["peak_grid_bytes"] = job.stats.peakGridBytes;
        entry["interior_voxels"] = job.stats.interiorVoxels;
        entry["closing_steps"] = job.stats.closingSteps;
        entry["ms"] = job.ms;
        if (job.shell) {
            entry["path"] = Slashes(Fast::Renderer3ds::RoomShadowShellPath(cache, job.key, job.interior).string());
            entry["triangles"] = job.shell->indices.size() / 3;
        } else {
            entry["reason"] = job.reason;
        }
        // Reused visits repeat the job's figures in their entry but are left out of the totals and
        // the log.
        if (visit.reused) {
            entry["reused_in_run"] = true;
        } else {
            if (job.status == "hit") ++hits;
            else if (job.status == "precomputed") ++precomputed;
            else if (job.status == "built") ++built;
            if (!job.shell) ++fallback;
            std::fprintf(stderr, "CORVANE_INTERIOR_SUN room=%s setup=%u interior=%d status=%s ms=%.3f voxels=%llu\n",
                         visit.room.c_str(), visit.setup, visit.interior ? 1 : 0, job.status.c_str(), job.ms,
                         static_cast<unsigned long long>(job.stats.voxels));
        }
        entries.push_back(std::move(entry));
    }

    if (!exportMaskTable.empty()) {
        std::vector<std::size_t> selected;
        // Takes interior jobs with a shell or with an exceeded bound. Jobs with unsupported
        // geometry carry another reason and are left out, since a flagged row would claim a build
        // that never ran.
        for (std::size_t i = 0; i < jobs.size(); ++i)
            if (jobs[i].interior && (jobs[i].shell || jobs[i].reason == kBoundExceeded)) selected.push_back(i);
        // The table format needs ascending, unique keys. They are unique here because all selected
        // jobs share the same interior flag and byKey admits each pair once.
        std::sort(selected.begin(), selected.end(), [&](std::size_t a, std::size_t b) { return jobs[a].key < jobs[b].key; });
        std::vector<MaskTableRow> rows;
        // The rows only view the masks; the shells held by jobs own them and stay alive until the
        // table is written.
        for (const std::size_t i : selected)
            rows.push_back({jobs[i].key, !jobs[i].shell,
                            jobs[i].shell ? std::span<const std::uint64_t>(jobs[i].shell->masks)
                                          : std::span<const std::uint64_t>{}});
        WriteMaskTable(exportMaskTable, rows);
    }

    return nlohmann::json{{"format", "corvane_interior_sun_v1"},
                          {"criterion_version", MaskTable::kCriterionVersion},
                          {"game_booted", false},
                          {"cache_directory", Slashes(cache.string())},
                          {"rooms", rooms},
                          {"built", built},
                          {"hits", hits},
                          {"precomputed", precomputed},
                          {"precomputed_entries", table.entries.size()},
                          {"threads", threads},
                          {"fallback", fallback},
                          {"entries", std::move(entries)}};
}

}  // namespace TavroNativeGame

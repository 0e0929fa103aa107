/*
 * Turns the rooms loaded by the guest into a scene of shadow shells without making the caller wait
 * for a build. Capture derives a key for each room, drops entries that are no longer asked for,
 * copies the models of a new room out of guest memory and queues them. The worker takes one entry
 * at a time, loads its shell from the disk cache or builds and saves it, and stores it in the
 * entry. A later Capture finds it there and returns a new scene. One mutex guards the map, the
 * queue and the entries' changing fields, while the current scene belongs to Capture alone.
 */
#include "tavro_native/scene/shells/native_room_shadow_shells.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "tavro_native/guest/memory_bus.h"
#include "tavro_native/scene/native_room_capture.h"
#include "tavro_native/scene/native_room_shadow_cmb.h"
#include "tavro_native/scene/shells/room_shadow_shell_builder.h"

namespace TavroNativeGame {

namespace {

using Fast::Renderer3ds::RoomShadowShell;
using Fast::Renderer3ds::RoomShadowShellInstance;
using Fast::Renderer3ds::RoomShadowShellScene;
using tavro::recomp::a32::MemoryBus;

constexpr std::uint32_t kSetupIndexAddress = 0x588E40;
constexpr std::uint32_t kSceneFileOffset = 0x110;
constexpr std::uint32_t kMaxSetup = 16;
constexpr std::size_t kMaxRooms = 2;
// The limit applies to the sum over a room's models; a room above it gets no shell.
constexpr std::size_t kMaxRoomTriangles = 500000;

// The cast makes the argument match the llx format on platforms where the 64-bit type is unsigned
// long.
unsigned long long Hex(std::uint64_t value) { return static_cast<unsigned long long>(value); }

}  // namespace

class NativeRoomShadowShells::Impl {
public:
    // Identifies a request, not a shell's content: commands is the room's address, so the same
    // room loaded elsewhere gets a new entry. A new field joins the defaulted equality by itself
    // but must be added to operator< by hand, or the map would merge keys that the pruning tells
    // apart.
    struct Key {
        std::uint64_t fingerprint = 0;
        bool interior = false;
        std::uint32_t commands = 0;
        std::uint64_t scope = 0;

        bool operator<(const Key& other) const {
            return std::tie(fingerprint, interior, commands, scope) <
                   std::tie(other.fingerprint, other.interior, other.commands, other.scope);
        }
        bool operator==(const Key&) const = default;
    };

    // Shared by the map, the queue and the worker, so an entry can be pruned while the worker is
    // busy with it. The shell is null until the worker stores one, and stays null if that fails.
    struct Entry {
        Key key;
        // Begins as the key's fingerprint and becomes a fingerprint of the captured models before
        // the entry is queued. The worker uses it as the cache key.
        std::uint64_t shellKey = 0;
        std::int32_t room = -1;
        bool interior = false;
        std::vector<std::vector<std::uint8_t>> models;
        std::shared_ptr<const RoomShadowShell> shell;
    };

    explicit Impl(RoomShadowWorkerGate workerGate) : gate(std::move(workerGate)) {
        // Without the variable the path stays empty, which turns loading and saving off; shells
        // are then built anew in each run.
        if (const char* directory = std::getenv("CORVANE_RENDERER_CACHE_DIR")) cacheDirectory = directory;
        try {
            // A thread that can't be started is caught here, and Capture then returns null from
            // then on. The flag is set only in this constructor, so it is read without the lock.
            worker = std::jthread([this](std::stop_token stop) { Run(stop); });
        } catch (const std::exception& error) {
            workerFailed = true;
            std::fprintf(stderr,
                         "CORVANE_ROOM_SHADOW_SHELL event=worker_failed fingerprint=%016llx room=%d error=\"%s\"\n",
                         0ull, -1, error.what());
        }
    }

    // The worker goes first: it is stopped and joined before anything it reads is released.
    ~Impl() {
        if (worker.joinable()) {
            worker.request_stop();
            worker.join();
        }
    }

    void Run(std::stop_token stop);

    RoomShadowWorkerGate gate;
    std::filesystem::path cacheDirectory;
    std::mutex mutex;
    // The _any variant is needed because its wait accepts a stop token, which lets request_stop
    // wake a sleeping worker.
    std::condition_variable_any wake;
    std::map<Key, std::shared_ptr<Entry>> entries;
    std::deque<std::shared_ptr<Entry>> queue;
    // Read and replaced by Capture without the mutex, so calls to Capture must not overlap.
    std::shared_ptr<const RoomShadowShellScene> current;
    bool workerFailed = false;
    std::jthread worker;
};

void NativeRoomShadowShells::Impl::Run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        std::shared_ptr<Entry> entry;
        std::uint64_t shellKey = 0;
        bool interior = false;
        std::int32_t room = -1;
        std::vector<std::vector<std::uint8_t>> models;
        {
            std::unique_lock lock(mutex);
            // The wait gives false only if a stop was requested while the queue is empty. With
            // work left it gives true, and the stop token passed to the build then handles the
            // stop.
            if (!wake.wait(lock, stop, [this] { return !queue.empty(); })) return;
            entry = std::move(queue.front());
            queue.pop_front();
            shellKey = entry->shellKey;
            interior = entry->interior;
            room = entry->room;
            // The models are moved out and the other fields copied, so parsing and building run
            // without the lock and a Capture in the meantime is not held up.
            models = std::move(entry->models);
        }
        if (gate) gate(RoomShadowWorkerStep::Taken, stop);
        std::shared_ptr<const RoomShadowShell> shell;
        try {
            const auto start = std::chrono::steady_clock::now();
            shell = Fast::Renderer3ds::LoadRoomShadowShell(cacheDirectory, shellKey, interior);
            std::fprintf(stderr, "CORVANE_ROOM_SHADOW_SHELL event=cache_%s fingerprint=%016llx room=%d persistence=%d\n",
                         shell ? "hit" : "miss", Hex(shellKey), room, cacheDirectory.empty() ? 0 : 1);
            if (!shell) {
                std::vector<Fast::Renderer3ds::RoomShadowTriangle> triangles;
                bool refused = false;
                for (const auto& model : models) {
                    const auto parsed = ParseNativeRoomShadowCmb(model);
                    // One unreadable or incomplete model refuses the whole room, so no shell is
                    // made from part of its geometry. The sum is tested before anything is
                    // appended: 300000 triangles plus 250000 more are refused.
                    if (!parsed || !parsed->complete ||
                        triangles.size() + parsed->triangles.size() > kMaxRoomTriangles) {
                        refused = true;
                        break;
                    }
                    triangles.insert(triangles.end(), parsed->triangles.begin(), parsed->triangles.end());
                }
                if (!refused) {
                    shell = Fast::Renderer3ds::BuildRoomShadowShell(shellKey, triangles,
                                                                    Fast::Renderer3ds::kRoomShadowShellBuildGrid, stop,
                                                                    interior, nullptr);
                }
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                const char* outcome = shell ? "done" : (stop.stop_requested() ? "cancelled" : "failed");
                // A finished build logs the shell's own triangle count, while a failed one logs
                // how many input triangles were gathered.
                const std::size_t count = shell ? shell->masks.size() : triangles.size();
                std::fprintf(stderr,
                             "CORVANE_ROOM_SHADOW_SHELL event=build_%s fingerprint=%016llx room=%d triangles=%zu ms=%.3f\n",
                             outcome, Hex(shellKey), room, count, ms);
                // Nothing is written once a stop is requested, so shutdown does not wait for the
                // disk. A failed write is only logged, and the shell is still published.
                if (shell && !stop.stop_requested() && !cacheDirectory.empty()) {
                    std::string error;
                    const bool saved = Fast::Renderer3ds::SaveRoomShadowShell(cacheDirectory, *shell, &error);
                    const auto path = Fast::Renderer3ds::RoomShadowShellPath(cacheDirectory, shellKey, interior);
                    std::fprintf(stderr,
                                 "CORVANE_ROOM_SHADOW_SHELL event=cache_write_%s fingerprint=%016llx room=%d "
                                 "path=\"%s\" error=\"%s\"\n",
                                 saved ? "done" : "failed", Hex(shellKey), room, path.string().c_str(),
                                 error.c_str());
                }
            }
        } catch (const std::exception& error) {
            // An error after the build, such as one thrown while saving, also discards the shell.
            // The exception ends here, so the worker goes on with the next entry.
            shell.reset();
            std::fprintf(stderr,
                         "CORVANE_ROOM_SHADOW_SHELL event=worker_failed fingerprint=%016llx room=%d error=\"%s\"\n",
                         Hex(shellKey), room, error.what());
        }
        models.clear();
        {
            std::lock_guard lock(mutex);
            // If the entry was pruned in the meantime, the result goes into an object no longer in
            // the map, and it is freed with the last reference.
            entry->shell = std::move(shell);
            entry->models.clear();
            entry->models.shrink_to_fit();
        }
        entry.reset();
        if (gate) gate(RoomShadowWorkerStep::Published, stop);
    }
}

NativeRoomShadowShells::NativeRoomShadowShells() = default;
NativeRoomShadowShells::NativeRoomShadowShells(RoomShadowWorkerGate gate) : gate_(std::move(gate)) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
NativeRoomShadowShells::~NativeRoomShadowShells() = default;

std::shared_ptr<const RoomShadowShellScene> NativeRoomShadowShells::Capture(bool enabled, std::uint64_t scope,
                                                                           std::span<const NativeLoadedRoom> rooms,
                                                                           MemoryBus& bus, std::uint32_t play) {
    // Leaves before any pruning, so shells already built are kept while the feature is disabled.
    if (!enabled || rooms.size() > kMaxRooms) return nullptr;
    if (!impl_) {
        if (rooms.empty()) return nullptr;
        impl_ = std::make_unique<Impl>(gate_);
    }
    if (impl_->workerFailed) return nullptr;
    Impl& impl = *impl_;

    bool headers = false;
    std::uint32_t setup = 0;
    std::optional<NativeSunHeader> sceneHeader;
    // Without a play address the room headers are still read, with setup 0 and no scene header to
    // go with them.
    if (play == 0) {
        headers = true;
    } else if (play <= 0xFFFFFEEFu) {
        std::uint32_t scene = 0;
        const bool setupRead = bus.Read32(kSetupIndexAddress, &setup);
        if (!bus.Read32(play + kSceneFileOffset, &scene)) scene = 0;
        // If the setup can't be read or is above the limit, headers stays false, and the rooms are
        // then listed without a shell.
        if (setupRead && setup <= kMaxSetup) {
            headers = true;
            sceneHeader = ReadNativeSunHeader(scene, setup, bus);
        }
    }

    // Points into the caller's room list, so it must not outlive this call.
    struct Request {
        const NativeLoadedRoom* room = nullptr;
        Impl::Key key;
        bool sun = false;
    };
    std::vector<Request> requests;
    for (const NativeLoadedRoom& room : rooms) {
        Request request;
        request.room = &room;
        request.key.fingerprint = room.fingerprint;
        request.key.commands = room.address;
        request.key.scope = scope;
        if (headers) {
            const auto header = ReadNativeSunHeader(room.address, setup, bus);
            if (header) {
                request.key.fingerprint = NativeRoomSunFingerprint(room.fingerprint, header->alternateHeaderOffset);
                request.key.interior = NativeRoomIsInterior(header, sceneHeader);
                request.sun = true;
            }
        }
        requests.push_back(request);
    }
    const auto requested = [&](const Impl::Key& key) {
        for (const Request& request : requests) {
            if (request.key == key) return true;
        }
        return false;
    };
    {
        // Both containers are pruned under one lock, so no queued entry is left without its place
        // in the map. This comes before the test for an empty list, so that unloading the rooms
        // frees their entries too.
        std::lock_guard lock(impl.mutex);
        std::erase_if(impl.entries, [&](const auto& item) { return !requested(item.first); });
        std::erase_if(impl.queue, [&](const auto& entry) { return !requested(entry->key); });
    }
    if (rooms.empty()) {
        impl.current.reset();
        return nullptr;
    }

    std::vector<RoomShadowShellInstance> instances;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Request& request = requests[i];
        bool repeated = false;
        // Two rooms with equal keys give one instance, so the same shell is not listed twice.
        for (std::size_t j = 0; j < i; ++j) repeated = repeated || requests[j].key == request.key;
        if (repeated) continue;
        if (!request.sun) {
            instances.push_back({request.key.fingerprint, nullptr, false});
            continue;
        }
        std::shared_ptr<Impl::Entry> entry;
        bool created = false;
        {
            std::lock_guard lock(impl.mutex);
            // The reference is good only while the lock is held, so the shared pointer is copied
            // out before the lock is released.
            auto& slot = impl.entries[request.key];
            if (!slot) {
                slot = std::make_shared<Impl::Entry>();
                slot->key = request.key;
                slot->shellKey = request.key.fingerprint;
                slot->room = request.room->number;
                slot->interior = request.key.interior;
                created = true;
            }
            entry = slot;
        }
        if (created) {
            std::fprintf(stderr,
                         "CORVANE_ROOM_SHADOW_SHELL event=request fingerprint=%016llx room=%d commands=%08x scope=%llu\n",
                         Hex(request.room->fingerprint), request.room->number, request.room->address,
                         static_cast<unsigned long long>(scope));
            std::string error;
            // Guest memory is read on the caller's thread and outside the lock, so the worker
            // needs no access to the bus. If this fails, the entry stays without a shell and is
            // not tried again until the room has left the list and returned.
            auto models = CaptureNativeRoomShadowCmbs(*request.room, bus, NativeRoomShadowSource::GuestMemory, &error,
                                                      setup);
            if (models) {
                const std::uint64_t content = NativeRoomSunContentFingerprint(request.key.fingerprint, *models);
                {
                    std::lock_guard lock(impl.mutex);
                    // Key, models and queue place change under one lock, so the worker can't take
                    // the entry with the provisional key.
                    entry->shellKey = content;
                    entry->models = std::move(*models);
                    impl.queue.push_back(entry);
                }
                impl.wake.notify_one();
            } else {
                std::fprintf(stderr,
                             "CORVANE_ROOM_SHADOW_SHELL event=capture_failed fingerprint=%016llx room=%d error=\"%s\"\n",
                             Hex(request.room->fingerprint), request.room->number, error.c_str());
            }
        }
        std::lock_guard lock(impl.mutex);
        instances.push_back({entry->shellKey, entry->shell, entry->interior});
    }

    // When the worker has stored a shell, its pointer differs from the null seen before, and a new
    // scene is made. Otherwise the old pointer is returned, so a caller can detect a change by
    // comparing pointers.
    if (impl.current && impl.current->scope == scope && impl.current->instances.size() == instances.size()) {
        bool same = true;
        for (std::size_t i = 0; i < instances.size() && same; ++i) {
            const auto& before = impl.current->instances[i];
            same = before.key == instances[i].key && before.shell == instances[i].shell &&
                   before.interior == instances[i].interior;
        }
        if (same) return impl.current;
    }
    // A new object is made because callers may still hold the previous scene.
    auto scene = std::make_shared<RoomShadowShellScene>();
    scene->scope = scope;
    scene->instances = std::move(instances);
    impl.current = scene;
    return impl.current;
}

}  // namespace TavroNativeGame

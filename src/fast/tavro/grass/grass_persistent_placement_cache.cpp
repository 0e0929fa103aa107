/*
 * Names a file after two hashes of a placement request and keeps the finished placement in it as a
 * fixed header followed by raw arrays. Store validates, hashes and writes, then removes the oldest
 * files until the folder is within its limits; Load returns a placement only if header, sizes,
 * checksum and the same validation all hold. One array visitor and one header layout serve both
 * directions, so a change to order, offsets or hashing has to suit both. A process-wide lock lets
 * loads run together but keeps them apart from a store's writing and pruning.
 */
#include "fast/tavro/grass/grass_persistent_placement_cache.h"


#include <algorithm>
#include <array>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_mask_level.h"
#include "fast/tavro/grass/grass_overlay_alpha.h"
#include "platform/durable_replace.h"

namespace Fast::Tavro {
namespace {

// Shared by all cache objects in the process, whatever their folder. Load holds it shared while it
// reads and Store holds it alone while it replaces and prunes.
std::shared_mutex gCacheLock;
// One per thread, so Load fills it and the caller reads it without a lock.
thread_local GrassPlacementDiskLoadTiming tLoadTiming;

constexpr std::size_t kArrayCount = 13;
// Bytes per element, by position in ForEachArray. They must equal the sizes of the element types:
// Store writes this table into the header but adds up the payload with sizeof, and Load wants
// counts times these sizes to use up the payload exactly.
constexpr std::array<std::uint32_t, kArrayCount> kElementSizes = {48, 16, 32, 4, 36, 4, 44, 4, 4, 36, 32, 12, 64};
constexpr std::uint64_t kMaxPayload = kGrassPlacementFileMaxBytes - kGrassPlacementFileHeaderBytes;
// Must stay a multiple of 8. Load hashes an array in pieces of this size while Store hashes it in
// one go; a piece that ended inside a word would send its last bytes through Byte and change the
// digest.
constexpr std::size_t kReadPiece = 8388608;
constexpr std::uint32_t kClusterAnchorLimit = 65535;

// FNV-1a 64 in which whole little-endian words are mixed at once and tails byte by byte.
class WordHasher {
public:
    explicit WordHasher(std::uint64_t basis) : state_(basis) {}
    void Word(std::uint64_t word) { state_ = (state_ ^ word) * kGrassFnvPrime; }
    void Byte(std::uint8_t byte) { state_ = (state_ ^ byte) * kGrassFnvPrime; }
    // A 36-byte range is mixed as four words and then four single bytes, so the digest depends on
    // where a range ends as well as on its bytes.
    void Range(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + at, 8);
            Word(word);
        }
        for (; at < size; ++at) Byte(bytes[at]);
    }
    // Mixes byte by byte, so a 64-bit 1 gives another digest here than through Word. Swapping one
    // for the other changes the keys and with them the file names.
    template <typename T>
    void Bytes(const T& value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (const unsigned char byte : bytes) Byte(byte);
    }
    std::uint64_t Digest() const { return state_; }

private:
    std::uint64_t state_;
};

void HashMask(WordHasher& h, const GrassScalarMask& mask) {
    h.Bytes(mask.width);
    h.Bytes(mask.height);
    h.Bytes(static_cast<std::uint8_t>(mask.channel));
    // The length goes in ahead of the values to mark where this mask ends and the next hashed
    // field begins.
    h.Word(mask.values.size());
    h.Range(mask.values.data(), mask.values.size());
}

// Triangles are hashed in their stored order. One whose alpha cannot cover is skipped before
// anything is mixed in, so adding or removing it leaves the key as it was.
void HashOverlays(WordHasher& h, const GrassOverlaySet& overlays) {
    std::uint64_t draws = 0, previousOrder = 0, used = 0;
    std::unordered_set<const GrassOverlayAlpha*> seen;
    for (const GrassOverlayTriangle& triangle : overlays.triangles) {
        if (triangle.alpha != nullptr && !GrassOverlayCanCover(*triangle.alpha)) continue;
        // Counts changes of draw order instead of hashing the values: orders 5, 5, 9 go in as 1,
        // 1, 2, and so do 7, 7, 8. Counting starts from order 0, so a leading 0 goes in as 0.
        if (triangle.drawOrder != previousOrder) ++draws;
        previousOrder = triangle.drawOrder;
        ++used;
        h.Word(draws);
        for (const GrassOverlayCorner& corner : triangle.vertices) {
            h.Range(corner.position.data(), 12);
            const std::array<float, 3> uvAlpha = {corner.uv[0], corner.uv[1], corner.primaryAlpha};
            h.Range(uvAlpha.data(), 12);
        }
        if (triangle.alpha == nullptr) continue;
        h.Word(triangle.alpha->version);
        // A record shared by several triangles has its masks hashed at the first one; later ones
        // add just the version. Identity is the address, so two equal but separate records are
        // both hashed in full.
        if (!seen.insert(triangle.alpha.get()).second) continue;
        auto sampler = [&](const std::shared_ptr<const GrassScalarMask>& mask) {
            // The 1 or 0 records which sampler positions are empty; without it, the same mask in
            // another position could give the same digest.
            h.Word(mask != nullptr ? 1 : 0);
            if (mask != nullptr) HashMask(h, *mask);
        };
        for (const auto& channel : triangle.alpha->samplers) sampler(channel);
        sampler(triangle.alpha->mask);
    }
    h.Word(used);
}

// The thirteen arrays of a placement in file order, as (data, count) pairs.
template <typename Placement, typename Visit>
void ForEachArray(Placement& p, Visit&& visit) {
    // This order is part of the file format: the position of a visit is the index into
    // kElementSizes and both header tables. Placement is deduced as const for Store and mutable
    // for Load, so both share the one list.
    visit(p.anchors);
    visit(p.cullingAnchors);
    visit(p.clusters);
    visit(p.clusterOrder);
    visit(p.visibilityNodes);
    visit(p.midrange.anchorOrder);
    visit(p.midrange.clusters);
    visit(p.midrange.anchorClusters);
    visit(p.midrange.clusterOrder);
    visit(p.midrange.nodes);
    visit(p.shadowGridPoints);
    visit(p.shadowGridReferences);
    visit(p.shadowSurfaces);
}

// Offsets: magic at 0, fixed values at 8 and 12, the key's source at 16 and rule at 24, payload
// size at 32, checksum at 40, element sizes from 48, counts from 104, three counters from 208.
// Bytes that Store does not fill stay 0.
struct Header {
    std::array<std::uint8_t, kGrassPlacementFileHeaderBytes> bytes{};

    template <typename T>
    T Get(std::size_t offset) const {
        T value;
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
        return value;
    }
    template <typename T>
    void Put(std::size_t offset, T value) {
        std::memcpy(bytes.data() + offset, &value, sizeof(T));
    }
    // For clusterOrder, index 3, the size is at 48 + 12 = 60 and the count at 104 + 24 = 128.
    std::uint32_t Size(std::size_t i) const { return Get<std::uint32_t>(48 + 4 * i); }
    std::uint64_t Count(std::size_t i) const { return Get<std::uint64_t>(104 + 8 * i); }
    // The checksum starts over the size table, the count table and the three counters.
    WordHasher TableHash() const {
        // Call this only when sizes, counts and counters are in place, as later changes to them
        // would not be in the digest. The magic, keys and payload size are left out; Load compares
        // those with expected values directly.
        WordHasher h(kGrassFnvStandardBasis);
        h.Range(bytes.data() + 48, 52);
        h.Range(bytes.data() + 104, 104);
        h.Range(bytes.data() + 208, 12);
        return h;
    }
};

constexpr char kMagic[8] = {'G', 'R', 'C', 'A', 'C', 'H', 'E', '1'};

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool Fail(std::string* message, const char* text) {
    if (message != nullptr) *message = text;
    return false;
}

bool AllFinite(std::span<const float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}
bool FiniteRadius(float radius) { return std::isfinite(radius) && radius >= 0.0f; }

bool InRange(std::uint32_t first, std::uint32_t count, std::size_t size) {
    // Subtracting avoids the wrap that first + count could have in 32 bits. With size 100, first
    // 90 and count 20, the test is 20 <= 10 and fails; first == size passes only with count 0.
    return first <= size && count <= size - first;
}

template <typename Node>
bool NodesInBounds(const std::vector<Node>& nodes, std::size_t orderSize) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node& node = nodes[i];
        // The end lies past the node itself, so a walk that jumps to subtreeEnd moves forward and
        // lands no further than the list's end. Among 5 nodes, node 2 may have 3, 4 or 5.
        if (node.subtreeEnd <= i || node.subtreeEnd > nodes.size()) return false;
        if (!InRange(node.firstCluster, node.clusterCount, orderSize)) return false;
        if (!AllFinite(node.center) || !std::isfinite(node.maxHeight) || !std::isfinite(node.minVisibility)) return false;
        if (!FiniteRadius(node.radius)) return false;
    }
    return true;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

// Refers to the calling thread's record, which its next Load overwrites; copy it to keep it. A
// Load with an empty folder returns before the reset and leaves the earlier figures.
const GrassPlacementDiskLoadTiming& GrassLastPlacementDiskLoadTiming() { return tLoadTiming; }

// Two separate digests: source covers geometry, masks, textures and overlays, rule covers the
// transform and the settings. Each call mixes into the state left by the one before, so reordering
// them changes the keys and files already stored are no longer found.
GrassPlacementDiskKey GrassPlacementPersistentKey(const GrassAsyncPlacementRequest& request) {
    const std::array<std::uint8_t, 4> version = {1, 0, 0, 0};
    // These bytes seed the hash, so changing them gives new source digests and leaves older files
    // unused until pruning removes them.
    WordHasher source(GrassFnv1a64(kGrassFnvStandardBasis, version));
    source.Word(request.key.geometry);
    source.Word(request.textureHash);
    source.Byte(request.textureSlot);
    // A null array adds nothing while an empty one adds a length of 0, which keeps the two apart.
    if (request.vertices != nullptr) {
        source.Word(request.vertices->size());
        source.Range(request.vertices->data(), request.vertices->size() * sizeof(GrassSourceVertex));
    }
    if (request.indices != nullptr) {
        source.Word(request.indices->size());
        source.Range(request.indices->data(), request.indices->size() * sizeof(std::uint32_t));
    }
    if (request.mask != nullptr) HashMask(source, *request.mask);
    source.Word(request.color.ContentVersion());
    source.Word(request.maskTexture);
    source.Word(request.colorTexture);
    if (request.overlays != nullptr) HashOverlays(source, *request.overlays);

    WordHasher rule(kGrassFnvStandardBasis);
    // Rule and generation enter only through this version, so two pairs that map to the same one
    // share a key when all else matches.
    rule.Word(GrassPlacementRuleVersion(request.rule, request.generation));
    rule.Range(request.transform.data(), sizeof(request.transform));
    rule.Byte(request.identity ? 1 : 0);
    rule.Byte(static_cast<std::uint8_t>(request.wrapU));
    rule.Byte(static_cast<std::uint8_t>(request.wrapV));
    rule.Bytes(request.budget);
    rule.Bytes(request.cullingClusterSize);
    rule.Bytes(request.normalOffset);
    rule.Bytes(request.heightScale);
    rule.Bytes(request.midrangeCellExtent);
    rule.Byte(request.midrangeAdaptive ? 1 : 0);
    rule.Bytes(request.midrangeAdaptiveCapacity);
    rule.Byte(request.shadow ? 1 : 0);
    return GrassPlacementDiskKey{source.Digest(), rule.Digest()};
}

std::filesystem::path GrassPersistentPlacementCache::Path(GrassPlacementDiskKey key) const {
    if (folder.empty()) return {};
    char name[64];
    // Two zero-padded groups of 16 digits, a dash and the extension make 39 characters, which fits
    // in name. Key {1, 171} gives 0000000000000001-00000000000000ab.grass. Store picks files to
    // prune by the same extension.
    std::snprintf(name, sizeof name, "%016" PRIx64 "-%016" PRIx64 ".grass", key.source, key.rule);
    return folder / name;
}

// Runs before Store writes and after Load has matched the checksum. Sizes and index ranges are
// settled first, and the call at the end looks at the structure as a whole.
bool GrassPersistentPlacementCache::Validate(const GrassWorldPlacement& p, std::string* message) {
    const std::size_t n = p.anchors.size();
    if (p.cullingAnchors.size() != n) return Fail(message, "culling anchors do not match the anchors");
    // Shadow references are optional as a whole: none, or exactly one per anchor.
    if (!p.shadowGridReferences.empty() && p.shadowGridReferences.size() != n) {
        return Fail(message, "shadow grid references do not match the anchors");
    }
    for (const GrassWorldAnchor& a : p.anchors) {
        if (!AllFinite(a.position) || !std::isfinite(a.height) || !std::isfinite(a.halfWidth) ||
            !std::isfinite(a.phase)) {
            return Fail(message, "anchor is not finite");
        }
    }
    for (const GrassWorldCullingAnchor& a : p.cullingAnchors) {
        if (!AllFinite(a.position) || !std::isfinite(a.visibility)) return Fail(message, "culling anchor is not finite");
    }
    for (const GrassWorldCluster& c : p.clusters) {
        if (!InRange(c.firstAnchor, c.anchorCount, n)) return Fail(message, "cluster leaves the anchors");
        // The GPU selection counts a cluster's blades in 16 bits.
        if (c.anchorCount > kClusterAnchorLimit) return Fail(message, "cluster holds too many anchors");
        if (!AllFinite(c.center) || !std::isfinite(c.height) || !std::isfinite(c.visibility) || !FiniteRadius(c.radius)) {
            return Fail(message, "cluster is not finite");
        }
    }
    if (p.clusterOrder.size() != p.clusters.size()) return Fail(message, "cluster order does not match the clusters");
    for (const std::uint32_t c : p.clusterOrder) {
        if (c >= p.clusters.size()) return Fail(message, "cluster order entry out of range");
    }
    // Nodes name ranges of clusterOrder, whose entries in turn index clusters, so both levels are
    // checked.
    if (!NodesInBounds(p.visibilityNodes, p.clusterOrder.size())) return Fail(message, "visibility node out of bounds");

    const GrassMidrangeClusters& m = p.midrange;
    // Without midrange clusters the sizes are not compared, but the loops below still refuse any
    // entry in anchorClusters or clusterOrder, since every index is >= 0.
    if (!m.clusters.empty() &&
        (m.anchorOrder.size() != n || m.anchorClusters.size() != n || m.clusterOrder.size() != m.clusters.size())) {
        return Fail(message, "midrange arrays do not match");
    }
    for (const std::uint32_t a : m.anchorOrder) {
        if (a >= n) return Fail(message, "midrange anchor order entry out of range");
    }
    for (const std::uint32_t c : m.anchorClusters) {
        if (c >= m.clusters.size()) return Fail(message, "midrange anchor cluster out of range");
    }
    for (const std::uint32_t c : m.clusterOrder) {
        if (c >= m.clusters.size()) return Fail(message, "midrange cluster order entry out of range");
    }
    for (const GrassMidrangeCluster& c : m.clusters) {
        // firstAnchor is a position in midrange.anchorOrder, not in anchors. Counts of 0 and 10001
        // are both refused.
        if (!InRange(c.firstAnchor, c.anchorCount, m.anchorOrder.size()) || c.anchorCount < 1 ||
            c.anchorCount > 10000) {
            return Fail(message, "midrange cluster out of bounds");
        }
        if (!AllFinite(c.center) || !AllFinite(c.representative) || !std::isfinite(c.maxHeight) ||
            !std::isfinite(c.visibility) || !FiniteRadius(c.radius)) {
            return Fail(message, "midrange cluster is not finite");
        }
    }
    if (!NodesInBounds(m.nodes, m.clusterOrder.size())) return Fail(message, "midrange node out of bounds");

    for (const GrassShadowSurface& s : p.shadowSurfaces) {
        if (!AllFinite(s.a) || !AllFinite(s.b) || !AllFinite(s.c) || !AllFinite(s.normal)) {
            return Fail(message, "shadow surface is not finite");
        }
    }
    for (const GrassShadowGridPoint& g : p.shadowGridPoints) {
        if (!AllFinite(g.position) || !std::isfinite(g.one) || !AllFinite(g.normal)) {
            return Fail(message, "shadow grid point is not finite");
        }
        if (g.surface >= p.shadowSurfaces.size()) return Fail(message, "shadow grid point surface out of range");
    }
    for (const GrassShadowGridReference& r : p.shadowGridReferences) {
        if (r.first >= p.shadowGridPoints.size() || r.second >= p.shadowGridPoints.size()) {
            return Fail(message, "shadow grid reference out of range");
        }
        // NaN compares false with both limits, so it needs the isfinite test.
        if (!std::isfinite(r.weight) || r.weight < 0.0f || r.weight > 1.0f) {
            return Fail(message, "shadow grid reference weight out of range");
        }
    }
    // Bounds alone do not keep the tree walks and the split within their ranges: the trees must be
    // well formed and each cluster's anchors in visibility order.
    return CheckGrassWorldPlacement(p, message);
}

// Null means either no file or a refused one, and rejected tells them apart: it stays false when
// folder is empty or the file's size cannot be read, and is true when a file was found but a later
// step failed.
std::shared_ptr<GrassWorldPlacement> GrassPersistentPlacementCache::Load(GrassPlacementDiskKey key,
                                                                         bool* rejected) const {
    bool ignored = false;
    bool& refused = rejected != nullptr ? *rejected : ignored;
    refused = false;
    if (folder.empty()) return nullptr;
    tLoadTiming = {};
    const auto waitStart = std::chrono::steady_clock::now();
    std::shared_lock lock(gCacheLock);
    tLoadTiming.mutexWaitMilliseconds = MillisecondsSince(waitStart);
    const auto readStart = std::chrono::steady_clock::now();
    try {
        const std::filesystem::path path = Path(key);
        std::error_code error;
        const std::uintmax_t fileSize = std::filesystem::file_size(path, error);
        if (error) return nullptr;
        // Set this early so that the returns and exceptions below report a refusal; only the
        // successful end clears it.
        refused = true;
        // The lower limit also keeps the unsigned subtraction below from wrapping.
        if (fileSize < kGrassPlacementFileHeaderBytes || fileSize > kGrassPlacementFileMaxBytes) return nullptr;
        const std::uint64_t payload = fileSize - kGrassPlacementFileHeaderBytes;

        File file(std::fopen(path.c_str(), "rb"));
        if (file == nullptr) return nullptr;
        // Large pieces go straight into the arrays, so the stream needs no buffer of its own. This
        // has to come before the first read.
        std::setvbuf(file.get(), nullptr, _IONBF, 0);
        Header header;
        if (std::fread(header.bytes.data(), 1, header.bytes.size(), file.get()) != header.bytes.size()) return nullptr;
        // The keys are compared although the name holds them, so a renamed file is refused.
        // Numbers are stored in native byte order; a machine of the opposite order would read
        // 0x04030201 at offset 12.
        if (std::memcmp(header.bytes.data(), kMagic, 8) != 0 || header.Get<std::uint32_t>(8) != 1 ||
            header.Get<std::uint32_t>(12) != 0x01020304u || header.Get<std::uint64_t>(16) != key.source ||
            header.Get<std::uint64_t>(24) != key.rule || header.Get<std::uint64_t>(32) != payload) {
            return nullptr;
        }
        std::uint64_t left = payload;
        for (std::size_t i = 0; i < kArrayCount; ++i) {
            if (header.Size(i) != kElementSizes[i]) return nullptr;
            const std::uint64_t count = header.Count(i);
            // Dividing avoids an overflow in count * size. With 100 bytes left and 48-byte
            // elements, a count of 2 passes and leaves 4 bytes, while 3 is refused. As this
            // precedes every resize, a bad count cannot ask for more memory than the file has
            // bytes.
            if (count > left / kElementSizes[i]) return nullptr;
            left -= count * kElementSizes[i];
        }
        if (left != 0) return nullptr;

        auto placement = std::make_shared<GrassWorldPlacement>();
        WordHasher checksum = header.TableHash();
        bool complete = true;
        std::size_t index = 0;
        ForEachArray(*placement, [&](auto& array) {
            // The index advances before the early return to stay in step with the visitor. After a
            // short read the remaining arrays stay empty and the placement is dropped below.
            const std::uint64_t count = header.Count(index++);
            if (!complete) return;
            array.resize(static_cast<std::size_t>(count));
            auto* bytes = reinterpret_cast<std::uint8_t*>(array.data());
            const std::size_t total = array.size() * sizeof(array[0]);
            for (std::size_t at = 0; at < total;) {
                const std::size_t piece = std::min(kReadPiece, total - at);
                if (std::fread(bytes + at, 1, piece, file.get()) != piece) {
                    complete = false;
                    return;
                }
                checksum.Range(bytes + at, piece);
                at += piece;
            }
        });
        placement->midrange.largeClusterCount = header.Get<std::uint32_t>(208);
        placement->midrange.largestCluster = header.Get<std::uint32_t>(212);
        placement->midrange.splitInteriorRanges = header.Get<std::uint32_t>(216);
        file.reset();
        tLoadTiming.readMilliseconds = MillisecondsSince(readStart);
        tLoadTiming.bytes = fileSize;
        // Comparing first turns damaged bytes away before Validate walks the arrays.
        if (!complete || checksum.Digest() != header.Get<std::uint64_t>(40)) return nullptr;
        const auto validateStart = std::chrono::steady_clock::now();
        const bool valid = Validate(*placement);
        tLoadTiming.validateMilliseconds = MillisecondsSince(validateStart);
        if (!valid) return nullptr;
        // A file in use is the newest one for pruning.
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), error);
        // A failure to update the file time is ignored: the placement is still returned, and the
        // file merely counts as older when pruning.
        refused = false;
        return placement;
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool GrassPersistentPlacementCache::Store(GrassPlacementDiskKey key, const GrassWorldPlacement& placement) const {
    // Validation comes before the lock, so it does not hold up loads.
    if (folder.empty() || maxFiles == 0 || !Validate(placement)) return false;
    std::unique_lock lock(gCacheLock);

    Header header;
    std::memcpy(header.bytes.data(), kMagic, 8);
    header.Put<std::uint32_t>(8, 1);
    header.Put<std::uint32_t>(12, 0x01020304u);
    header.Put<std::uint64_t>(16, key.source);
    header.Put<std::uint64_t>(24, key.rule);
    std::uint64_t payload = 0;
    std::size_t index = 0;
    // First of three passes in the same order: this one fills the tables and the payload size, the
    // next hashes, the last writes. The hash needs finished tables, and the digest must be in the
    // header before the header is written.
    ForEachArray(placement, [&](const auto& array) {
        header.Put<std::uint32_t>(48 + 4 * index, kElementSizes[index]);
        header.Put<std::uint64_t>(104 + 8 * index, array.size());
        payload += array.size() * sizeof(array[0]);
        ++index;
    });
    header.Put<std::uint32_t>(208, placement.midrange.largeClusterCount);
    header.Put<std::uint32_t>(212, placement.midrange.largestCluster);
    header.Put<std::uint32_t>(216, placement.midrange.splitInteriorRanges);
    header.Put<std::uint64_t>(32, payload);
    // maxBytes limits the whole folder, so a file above it could not fit even alone. Nothing on
    // disk has been touched at this point.
    if (payload > kMaxPayload || payload + kGrassPlacementFileHeaderBytes > maxBytes) return false;
    WordHasher checksum = header.TableHash();
    ForEachArray(placement, [&](const auto& array) { checksum.Range(array.data(), array.size() * sizeof(array[0])); });
    header.Put<std::uint64_t>(40, checksum.Digest());

    const std::filesystem::path target = Path(key);
    std::error_code ignored;
    bool stored = false;
    try {
        std::filesystem::create_directories(folder);
        const auto write = [&](std::FILE* file) {
            bool written = std::fwrite(header.bytes.data(), 1, header.bytes.size(), file) == header.bytes.size();
            ForEachArray(placement, [&](const auto& array) {
                const std::size_t bytes = array.size() * sizeof(array[0]);
                // After the first short write the rest is skipped and the callback returns false.
                // An empty array is passed over, as its data pointer may be null.
                if (written && bytes > 0) written = std::fwrite(array.data(), 1, bytes, file) == bytes;
            });
            return written;
        };
        if (tavro_platform::ReplaceFileWith(target, write, nullptr)) {
            struct Entry {
                std::filesystem::path path;
                std::uintmax_t size;
                std::filesystem::file_time_type time;
            };
            std::vector<Entry> entries;
            std::uint64_t total = 0;
            // The new file is already in place, so the totals include it. Files with another
            // extension are neither counted nor removed.
            for (const auto& item : std::filesystem::directory_iterator(folder)) {
                if (!item.is_regular_file() || item.path().extension() != ".grass") continue;
                entries.push_back({item.path(), item.file_size(), item.last_write_time()});
                total += entries.back().size;
            }
            std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
            std::uint64_t files = entries.size();
            for (const Entry& entry : entries) {
                // Both limits must hold before the loop stops. With maxFiles 3 and five files, the
                // two oldest go, and more if the bytes still exceed maxBytes.
                if (total <= maxBytes && files <= maxFiles) break;
                // Keeps the file just written even when its time ties with others or sorts early.
                // The paths compare equal because both are built from folder.
                if (entry.path == target) continue;
                // Only an actual removal lowers the totals; otherwise the loop goes on to the next
                // newer file.
                if (std::filesystem::remove(entry.path, ignored)) {
                    total -= entry.size;
                    --files;
                }
            }
            stored = true;
        }
    } catch (const std::exception&) {
        stored = false;
    }
    return stored;
}

}  // namespace Fast::Tavro

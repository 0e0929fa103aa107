/*
 * Scales the title's drop count and decides, particle by particle, whether rain is kept, moved or
 * dropped against cached surface heights. The work runs in a fixed order: PrepareQueries plans the
 * probes for a new frame key, the caller answers them first to last through CompleteQuery, and the
 * transforms then read the cells. While 3D rain is on, Ready holds only when the play state,
 * collision and frame keys match and readIndex has caught up with writeIndex. Answers outlive
 * their frame, so later frames probe cells that are missing, aged or sampled from a different
 * height.
 */
#include "tavro_native/hooks/topscreen_rain_model.h"

#include <algorithm>
#include <cmath>

namespace TavroNativeGame {

namespace {

// At 40 units per cell this bounds cell numbers to about 25000 either way, so the float to int
// conversion in CellOf stays in range.
constexpr float kCoordinateLimit = 1000000.0f;
constexpr int kRefreshAge = 90;
constexpr int kHeightTolerance = 300;

bool ValidDensity(std::uint16_t percent) { return percent >= 25 && percent <= 300 && percent % 25 == 0; }

bool Finite(float value) { return std::isfinite(value); }

// Rejects NaN and infinity before they reach a comparison or a cell index; a NaN gateFactor, for
// one, would pass the test against zero.
bool InputValid(const TopScreenRainInput& input) {
    for (int i = 0; i < 3; ++i) {
        if (!Finite(input.cameraEye[i]) || std::fabs(input.cameraEye[i]) > kCoordinateLimit) return false;
        if (!Finite(input.cameraFocus[i]) || std::fabs(input.cameraFocus[i]) > kCoordinateLimit) return false;
    }
    return Finite(input.gateFactor) && Finite(input.playerHeight);
}

// The normalised view direction, zero when eye and focus (nearly) coincide.
std::array<float, 3> ViewDirection(const TopScreenRainInput& input) {
    const float dx = input.cameraFocus[0] - input.cameraEye[0];
    const float dy = input.cameraFocus[1] - input.cameraEye[1];
    const float dz = input.cameraFocus[2] - input.cameraEye[2];
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The negated comparison also sends a NaN length to the zero vector instead of dividing by it.
    if (!(length > 0.001f)) return {0.0f, 0.0f, 0.0f};
    return {dx / length, dy / length, dz / length};
}

float Centre(int cell) { return static_cast<float>(cell) * TopScreenRainRuntime::kCellSize + 20.0f; }

// Slopes are in 64ths of a height unit per ground unit, measured from the cell centre: slope 32 at
// 10 units past the centre adds 5.
float PlaneHeight(const TopScreenRainCell& cell, int cellX, int cellZ, float x, float z) {
    const float dx = static_cast<float>(cell.slopeX) * (x - Centre(cellX));
    const float dz = static_cast<float>(cell.slopeZ) * (z - Centre(cellZ));
    return static_cast<float>(cell.surfaceHeight) + (dx + dz) / 64.0f;
}

// Clamps before narrowing, because a nearly vertical surface gives a ratio far outside eight bits.
std::int8_t Slope(float value) {
    return static_cast<std::int8_t>(std::clamp(std::round(value), -127.0f, 127.0f));
}

// Rounds towards minus infinity for a positive b: -1 by 24 gives -1 and -25 gives -2, where plain
// division would give 0 and -1.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct Candidate {
    int cellX;
    int cellZ;
    double score;
};

// Up to four candidates in ascending score, the refresh candidate beside them.
struct CandidateList {
    // Four entries are kept; the fifth gives Insert room to shift a full list before the size is
    // capped again.
    std::array<Candidate, 5> items{};
    int size = 0;
    bool hasRefresh = false;
    Candidate refresh{};
    int threshold = kRefreshAge;

    bool Contains(int cx, int cz) const {
        for (int i = 0; i < size; ++i) {
            if (items[i].cellX == cx && items[i].cellZ == cz) return true;
        }
        return false;
    }

    void Insert(const Candidate& candidate) {
        int at = size;
        for (int i = 0; i < size; ++i) {
            // The strict comparison places equal scores behind earlier ones, so ties keep the
            // order in which they were offered.
            if (items[i].score > candidate.score) {
                at = i;
                break;
            }
        }
        if (size == 4 && at == 4) return;
        for (int i = size; i > at; --i) items[i] = items[i - 1];
        items[at] = candidate;
        size = std::min(size + 1, 4);
    }
};

// What streaks and splashes share: the instance must be finite in a valid scene that is ready; a spread
// scale above 1 pushes it across the ground away from a centre `reach` ahead of the camera.
bool SpreadInstance(const TopScreenRainRuntime& runtime, const TopScreenRainInput& input,
                    const TopScreenRainEvaluation& evaluation, std::array<float, 3>& p, float reach) {
    if (!evaluation.sceneValid || !runtime.Ready(input) || !Finite(p[0]) || !Finite(p[1]) || !Finite(p[2])) {
        return false;
    }
    // With scale 2 and a centre at 100, an instance at 110 moves to 120. Height is left alone.
    if (evaluation.spreadScale > 1.0f) {
        const std::array<float, 3> d = ViewDirection(input);
        const float cx = input.cameraEye[0] + reach * d[0];
        const float cz = input.cameraEye[2] + reach * d[2];
        p[0] = cx + evaluation.spreadScale * (p[0] - cx);
        p[2] = cz + evaluation.spreadScale * (p[2] - cz);
    }
    return true;
}

}  // namespace

std::uint32_t TopScreenRainXorshift32(std::uint32_t state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

TopScreenRainEvaluation EvaluateTopScreenRain(const TopScreenRainConfig& config, const TopScreenRainInput& input) {
    TopScreenRainEvaluation evaluation;
    evaluation.count = input.nativeCount;
    bool densityChanged = false;
    // An unsupported density leaves both the count and the spread as the title had them.
    if (ValidDensity(config.densityPercent)) {
        densityChanged = config.densityPercent != 100;
        if (densityChanged && input.nativeCount != 0) {
            // Adding 50 rounds to nearest: 10 drops at 125 percent give 13. One drop at 25 percent
            // rounds to 0 and is raised to 1 below, so scaling does not switch rain off.
            std::int64_t count = (std::int64_t{input.nativeCount} * config.densityPercent + 50) / 100;
            count = std::min<std::int64_t>(count, 255);
            if (input.hasCapacityA) count = std::min<std::int64_t>(count, input.capacityA);
            if (input.hasCapacityB) count = std::min<std::int64_t>(count, input.capacityB);
            evaluation.count = static_cast<std::uint8_t>(std::max<std::int64_t>(count, 1));
        }
        if (config.densityPercent > 100) evaluation.spreadScale = static_cast<float>(config.densityPercent) * 0.01f;
    }
    // An incomplete sample still returns the scaled count and spread, but all three flags stay
    // false.
    if (input.valid != 1) return evaluation;
    evaluation.sceneValid = input.nativeCount != 0 && (input.gateHigh & 1) == 0 && input.suppress == 0 &&
                            input.gateFactor != 0.0f && InputValid(input);
    evaluation.rain3d = config.enabled != 0 && evaluation.sceneValid;
    // A changed density needs the hook even when 3D rain is disabled.
    evaluation.hookNeeded = config.enabled != 0 || densityChanged;
    return evaluation;
}

void TopScreenRainRuntime::SetConfig(TopScreenRainConfig value) {
    if (!ValidDensity(value.densityPercent)) value.densityPercent = 100;
    config = value;
}

// Forgets keys, cells and queries but keeps config. The frame key restarts at a value chosen to
// differ from an ordinary one, so the next frame plans afresh.
void TopScreenRainRuntime::Reset() {
    playStateKey = 0;
    collisionKey = 0;
    frameKey = 0xFFFFFFFF;
    generation = 0;
    queryHeight = 0;
    cells = {};
    queries = {};
    writeIndex = 0;
    readIndex = 0;
}

// The second modulo makes negative cells wrap into the grid: cell -1 lands in column 23, as cell
// 23 does, and TagOf tells them apart with -1 and 0.
int TopScreenRainRuntime::SlotOf(int cellX, int cellZ) {
    const int column = ((cellX % kGrid) + kGrid) % kGrid;
    const int row = ((cellZ % kGrid) + kGrid) % kGrid;
    return column + kGrid * row;
}

std::int8_t TopScreenRainRuntime::TagOf(int cell) { return static_cast<std::int8_t>(FloorDiv(cell, kGrid)); }

// Multiplies by 1/40 and floors, so x = -1 belongs to cell -1 rather than sharing cell 0 with x =
// 1.
int TopScreenRainRuntime::CellOf(float coordinate) { return static_cast<int>(std::floor(coordinate * 0.025f)); }

// Null means empty or taken over by another cell with the same slot. A cell probed without a
// surface is returned too, so callers must check state.
const TopScreenRainCell* TopScreenRainRuntime::FindCell(int cellX, int cellZ) const {
    const TopScreenRainCell& cell = cells[SlotOf(cellX, cellZ)];
    if (cell.state == 0 || cell.tagX != TagOf(cellX) || cell.tagZ != TagOf(cellZ)) return nullptr;
    return &cell;
}

// The span views the queries array itself, which the next planning pass overwrites.
std::span<const TopScreenRainQuery> TopScreenRainRuntime::PendingQueries() const {
    return std::span<const TopScreenRainQuery>(queries).subspan(readIndex, writeIndex - readIndex);
}

bool TopScreenRainRuntime::PrepareQueries(const TopScreenRainInput& input) {
    if (!InputValid(input)) return false;
    // An unfinished plan is not replaced: the same keys report success, while a new frame or scene
    // fails until the outstanding queries are answered.
    if (readIndex != writeIndex) {
        return input.playState == playStateKey && input.collisionKey == collisionKey && input.frameKey == frameKey;
    }
    const TopScreenRainEvaluation evaluation = EvaluateTopScreenRain(config, input);
    if (!evaluation.rain3d) return true;
    if (input.playState != playStateKey || input.collisionKey != collisionKey) {
        // Clearing state is enough, since FindCell ignores the other fields of an empty cell.
        for (TopScreenRainCell& cell : cells) cell.state = 0;
        playStateKey = input.playState;
        collisionKey = input.collisionKey;
    }
    if (input.frameKey == frameKey) return true;
    frameKey = input.frameKey;
    ++generation;
    // Probes start 500 units above the eye. The clamp must precede the conversion to 16 bits.
    queryHeight = static_cast<std::int16_t>(std::round(std::clamp(input.cameraEye[1] + 500.0f, -32000.0f, 32000.0f)));
    readIndex = 0;
    writeIndex = 0;
    queries = {};

    const float spread = evaluation.spreadScale;
    const std::array<float, 3> d = ViewDirection(input);
    const float eyeX = input.cameraEye[0];
    const float eyeZ = input.cameraEye[2];
    CandidateList list;
    const auto offer = [&](int cx, int cz, double score) {
        const TopScreenRainCell* cached = FindCell(cx, cz);
        // A cell sampled from a start height more than 300 away counts as missing and is planned
        // again.
        if (cached != nullptr && std::abs(int{cached->queryHeight} - int{queryHeight}) <= kHeightTolerance) {
            // The eight-bit subtraction survives the counter's wrap: generation 5 against 250
            // gives age 11.
            const int age = static_cast<std::uint8_t>(generation - cached->generation);
            if (age > list.threshold) {
                // Raising the threshold leaves the oldest cell past 90 generations as the single
                // refresh candidate.
                list.threshold = age;
                list.refresh = {cx, cz, score};
                list.hasRefresh = true;
            }
            return;
        }
        // The two windows below can overlap, and a cell must not take two of the four places.
        if (list.Contains(cx, cz)) return;
        list.Insert({cx, cz, score});
    };

    // The first window surrounds the streak centre, 50 units ahead. At density 100 the radius
    // truncates to 1 and the extra cell on each side makes it 5 by 5.
    const int ncx = CellOf(eyeX + 50.0f * d[0]);
    const int ncz = CellOf(eyeZ + 50.0f * d[2]);
    const int r = static_cast<int>(66.5f * spread * 0.025f);
    for (int cz = ncz - r - 1; cz <= ncz + r + 1; ++cz) {
        for (int cx = ncx - r - 1; cx <= ncx + r + 1; ++cx) {
            // The large negative offset ranks these cells before the second window, whose scores
            // are squared distances and so at least zero.
            offer(cx, cz, double((cx - ncx) * (cx - ncx) + (cz - ncz) * (cz - ncz)) - 1000000.0);
        }
    }
    // The second window surrounds the splash centre, 280 units ahead. It is 8 cells wide at
    // density 100 and 22 at 300, which still fits the 24-cell grid without sharing slots within
    // itself.
    const float fx = eyeX + 280.0f * d[0];
    const float fz = eyeZ + 280.0f * d[2];
    const float h = 140.0f * spread;
    for (int cz = CellOf(fz - h); cz <= CellOf(fz + h); ++cz) {
        for (int cx = CellOf(fx - h); cx <= CellOf(fx + h); ++cx) {
            const double ox = double(Centre(cx)) - eyeX;
            const double oz = double(Centre(cz)) - eyeZ;
            offer(cx, cz, ox * ox + oz * oz);
        }
    }
    // Refreshing uses a place only when fewer than four missing cells were found.
    if (list.size <= 3 && list.hasRefresh) list.items[list.size++] = list.refresh;
    for (int i = 0; i < list.size; ++i) {
        const Candidate& c = list.items[i];
        queries[i] = {c.cellX, c.cellZ, Centre(c.cellX), static_cast<float>(queryHeight), Centre(c.cellZ)};
    }
    writeIndex = static_cast<std::uint8_t>(list.size);
    return true;
}

bool TopScreenRainRuntime::CompleteQuery(const TopScreenRainSurface& surface) {
    // A failed return leaves readIndex where it was, so the same query stays pending.
    if (readIndex >= writeIndex) return false;
    if ((surface.floorHit && !Finite(surface.floorHeight)) || (surface.secondHit && !Finite(surface.secondHeight))) {
        return false;
    }
    const TopScreenRainQuery& query = queries[readIndex];
    TopScreenRainCell cell;
    cell.tagX = TagOf(query.cellX);
    cell.tagZ = TagOf(query.cellZ);
    cell.queryHeight = queryHeight;
    cell.generation = generation;
    // Recording a miss as state 2 keeps the cell from being probed again every frame.
    cell.state = 2;
    const bool floor = surface.floorHit && surface.floorHeight > -32000.0f;
    if (floor) {
        cell.state = 1;
        cell.surfaceHeight = static_cast<std::int16_t>(std::round(std::min(32000.0f, surface.floorHeight)));
        // The plane's rise is minus the horizontal normal over the vertical one: equal x and y
        // parts give -64, a fall of one unit per unit. Without an upward normal the cell stays
        // flat.
        const float ny = surface.floorNormal[1];
        if (ny > 0.0f) {
            cell.slopeX = Slope(-64.0f * static_cast<float>(surface.floorNormal[0]) / ny);
            cell.slopeZ = Slope(-64.0f * static_cast<float>(surface.floorNormal[2]) / ny);
        }
    }
    // The second surface wins only when it lies below the probe start and above any floor found;
    // it is stored as level.
    if (surface.secondHit && query.y > surface.secondHeight && (!floor || surface.secondHeight > surface.floorHeight)) {
        cell.state = 1;
        const float clamped = std::clamp(surface.secondHeight, -32000.0f, 32000.0f);
        cell.surfaceHeight = static_cast<std::int16_t>(std::round(clamped));
        cell.slopeX = 0;
        cell.slopeZ = 0;
    }
    cells[SlotOf(query.cellX, query.cellZ)] = cell;
    ++readIndex;
    return true;
}

bool TopScreenRainRuntime::Ready(const TopScreenRainInput& input) const {
    if (!InputValid(input)) return false;
    // Without 3D rain no surface data is needed, so stale keys do not matter.
    if (!EvaluateTopScreenRain(config, input).rain3d) return true;
    return input.playState == playStateKey && input.collisionKey == collisionKey && input.frameKey == frameKey &&
           readIndex == writeIndex;
}

bool TopScreenRainRuntime::TransformStreak(const TopScreenRainInput& input, TopScreenRainInstance& instance) const {
    const TopScreenRainEvaluation evaluation = EvaluateTopScreenRain(config, input);
    auto& p = instance.position;
    if (!SpreadInstance(*this, input, evaluation, p, 50.0f)) return false;
    // Density alone can bring a streak here; it keeps its spread position without a surface test.
    if (!evaluation.rain3d) return true;
    // Spreading may have pushed the streak past the limit, so this comes before the cell
    // conversion.
    if (std::fabs(p[0]) > kCoordinateLimit || std::fabs(p[2]) > kCoordinateLimit) return false;
    const int cellX = CellOf(p[0]);
    const int cellZ = CellOf(p[2]);
    const TopScreenRainCell* cell = FindCell(cellX, cellZ);
    // A streak below the known surface is dropped: height 30 under a plane at 50 goes, 60 stays.
    // Unknown cells let it through.
    return !(cell != nullptr && cell->state == 1 && PlaneHeight(*cell, cellX, cellZ, p[0], p[2]) > p[1]);
}

bool TopScreenRainRuntime::TransformSplash(const TopScreenRainInput& input, TopScreenRainInstance& instance,
                                           std::uint32_t& randomState) const {
    const TopScreenRainEvaluation evaluation = EvaluateTopScreenRain(config, input);
    auto& p = instance.position;
    if (!SpreadInstance(*this, input, evaluation, p, 280.0f)) return false;
    if (!evaluation.rain3d) return true;
    if (std::fabs(p[0]) > kCoordinateLimit || std::fabs(p[2]) > kCoordinateLimit) return false;
    const int cellX = CellOf(p[0]);
    const int cellZ = CellOf(p[2]);
    const TopScreenRainCell* cell = FindCell(cellX, cellZ);
    // Unlike a streak, a splash needs a known surface to sit on.
    if (cell == nullptr || cell->state != 1) return false;

    const float centreX = Centre(cellX);
    const float centreZ = Centre(cellZ);
    const auto edge = [&](int nx, int nz, float bx, float bz) {
        const TopScreenRainCell* neighbour = FindCell(nx, nz);
        // An unknown neighbour is no evidence of an edge, whereas one probed without a surface is.
        // Otherwise both planes are compared at the shared border.
        if (neighbour == nullptr) return false;
        if (neighbour->state != 1) return true;
        return std::fabs(PlaneHeight(*cell, cellX, cellZ, bx, bz) - PlaneHeight(*neighbour, nx, nz, bx, bz)) > 12.0f;
    };
    // Only the two borders nearest the splash are tested.
    const bool east = p[0] >= centreX;
    const bool north = p[2] >= centreZ;
    const bool onEdge = edge(east ? cellX + 1 : cellX - 1, cellZ, east ? centreX + 20.0f : centreX - 20.0f, p[2]) ||
                        edge(cellX, north ? cellZ + 1 : cellZ - 1, p[0], north ? centreZ + 20.0f : centreZ - 20.0f);
    if (onEdge) {
        // The top 24 bits fit a float exactly and give a value from 0 up to 1, so the splash lands
        // within 6 units of the centre on each axis. The state advances only when a splash is
        // moved, and must not be zero, which xorshift maps to itself.
        const std::uint32_t s1 = TopScreenRainXorshift32(randomState);
        const std::uint32_t s2 = TopScreenRainXorshift32(s1);
        p[0] = centreX + (static_cast<float>(s1 >> 8) * 0x1p-24f - 0.5f) * 12.0f;
        p[2] = centreZ + (static_cast<float>(s2 >> 8) * 0x1p-24f - 0.5f) * 12.0f;
        randomState = s2;
    }
    // Height is taken after any move to the centre, then lifted 2 units off the surface.
    p[1] = PlaneHeight(*cell, cellX, cellZ, p[0], p[2]) + 2.0f;
    if (p[1] >= input.cameraEye[1]) return false;
    const float threshold = input.nearSplash ? -48.0f : -30.0f;
    // Splashes just below the eye get the small scale: 40 units below gives 6.4 normally but 1.28
    // with nearSplash set.
    const float scale = p[1] - input.cameraEye[1] > threshold ? 1.28f : 6.4f;
    instance.basis = {scale, 0.0f, 0.0f, 0.0f, scale, 0.0f, 0.0f, 0.0f, scale};
    return true;
}

}  // namespace TavroNativeGame

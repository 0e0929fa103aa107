#pragma once

// The grass's memory of being pushed: a square grid of cells following the player on the ground
// plane. Actors that move stamp impulses along their swept path; every disturbed cell springs back
// with a damped spring. Render thread only; the compactor reads the arrays directly.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fast/records/grass_interactor.h"
#include "fast/tavro/settings/interactive_grass_settings.h"

namespace Fast::Tavro {

class GrassInteractionField {
public:
    struct CellValue {
        std::array<float, 2> bend{};
        std::array<float, 2> velocity{};
        float height = 0.0f;
    };
    // Half-open column range of one row that may hold cells away from rest; {0, 0} is none.
    struct ColumnRange {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };

    GrassInteractionField(std::uint32_t resolution, float extent);

    // Resolution is held within 8..512 and the extent at 1 or more; a change beyond 1e-4 in extent
    // or any change in resolution clears the field.
    void Configure(std::uint32_t resolution, float extent);
    void UpdateActors(float dt, const InteractiveGrassSettings& settings, std::span<const GrassInteractor> actors);
    void Update(float dt, const InteractiveGrassSettings& settings, const std::optional<GrassInteractor>& interactor);
    void Stamp(const InteractiveGrassSettings& settings, const GrassInteractor& actor);
    void ShiftTo(const std::array<float, 2>& centre);
    void Reset();
    void ClearValues();
    void ClearActiveColumns();

    bool AtRest(std::uint64_t cell) const;
    std::array<float, 2> Sample(float x, float z) const;
    std::array<float, 2> Sample(float x, float z, float y, float tolerance) const;
    bool Contains(float x, float z) const;

    std::uint32_t Resolution() const { return resolution_; }
    float Extent() const { return extent_; }
    float CellSize() const { return 2.0f * extent_ / static_cast<float>(resolution_); }
    const std::array<float, 2>& Centre() const { return centre_; }
    bool Initialised() const { return initialised_; }
    const std::vector<std::array<float, 2>>& Bends() const { return bends_; }
    const std::vector<std::array<float, 2>>& Velocities() const { return velocities_; }
    const std::vector<float>& Heights() const { return heights_; }
    const std::vector<ColumnRange>& ActiveColumns() const { return active_columns_; }
    const std::vector<GrassInteractor>& PreviousActors() const { return previous_actors_; }

private:
    std::array<float, 2> SampleImpl(float x, float z, const float* y, float tolerance) const;
    void Allocate();
    void Integrate(float dt, const GrassInteractionSettings& settings);
    void Widen(std::uint32_t row, std::uint32_t begin, std::uint32_t end);
    void ClearCell(std::uint64_t cell);

    std::uint32_t resolution_ = 8;
    float extent_ = 1.0f;
    std::array<float, 2> centre_{};
    bool initialised_ = false;
    std::vector<GrassInteractor> previous_actors_;
    std::vector<std::array<float, 2>> bends_;
    std::vector<std::array<float, 2>> velocities_;
    std::vector<float> heights_;
    std::vector<ColumnRange> active_columns_;
    std::vector<std::pair<std::uint64_t, CellValue>> shift_scratch_;
};

}  // namespace Fast::Tavro

#pragma once

#include <cstddef>

namespace Fast::Tavro {

// What the grass pass remembers of the draws of a frame. Nothing is recorded in this version.
struct GrassDrawMemo {};

// The grass source meshes seen in guest draws, at most `capacity` of them (0 taken as 1). Nothing is
// recognised in this version, so it stays empty.
class GrassGeometryRegistry {
public:
    explicit GrassGeometryRegistry(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    void Clear() {}
    std::size_t Size() const { return 0; }
    std::size_t Capacity() const { return capacity_; }

private:
    std::size_t capacity_;
};

}  // namespace Fast::Tavro

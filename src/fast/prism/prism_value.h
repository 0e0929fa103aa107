#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "fast/prism/prism_errors.h"

namespace prism {

class Processor;

struct Void {};

// A non-owning row-major view of a host array; the host keeps it alive and unchanged while rendering.
template <typename T>
struct MTDArray {
    T* data = nullptr;
    std::vector<std::uint64_t> shape;

    MTDArray get(int i) const { return Sub({i}); }
    MTDArray get(int i, int j) const { return Sub({i, j}); }
    MTDArray get(int i, int j, int k) const { return get(i, j).get(k); }

    T& at(int i, int j) const { return Element(get(i), j); }
    T& at(int i, int j, int k) const { return Element(get(i, j), k); }
    T& at(int i, int j, int k, int l) const { return Element(get(i, j, k), l); }

private:
    // Product of the extents from dimension `from` on (1 when empty).
    std::uint64_t Stride(std::size_t from) const {
        std::uint64_t product = 1;
        for (std::size_t d = from; d < shape.size(); ++d) product *= shape[d];
        return product;
    }

    static bool Inside(int index, std::uint64_t extent) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(index)) < extent;
    }

    MTDArray Sub(std::initializer_list<int> indices) const {
        // A view with fewer dimensions than indices has no shape to test against.
        if (indices.size() > shape.size()) throw SyntaxError("Too many array indices");
        std::size_t d = 0;
        for (int index : indices) {
            if (!Inside(index, shape[d++])) throw RuntimeError("Index out of bounds");
        }
        std::uint64_t offset = 0;
        d = 0;
        for (int index : indices) {
            ++d;
            offset += static_cast<std::uint64_t>(index) * Stride(d);
        }
        MTDArray view;
        view.data = data + offset;
        view.shape.assign(shape.begin() + static_cast<std::ptrdiff_t>(indices.size()), shape.end());
        return view;
    }

    static T& Element(const MTDArray& view, int index) {
        if (view.shape.empty()) throw SyntaxError("Too many array indices");
        if (!Inside(index, view.shape[0])) throw RuntimeError("Index out of bounds");
        return view.data[index];
    }
};

// Half-open: start, start + 1, ..., end - 1.
struct GeneratedRange {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

struct ForContext {
    std::string name;
    std::variant<GeneratedRange, MTDArray<bool>, MTDArray<int>, MTDArray<float>> iterable;
};

// Eight bytes the host hands through a template untouched.
struct Opaque {
    std::uint64_t handle = 0;
};

struct Value;

// A host function: the evaluating processor, one pointer per argument value (temporaries the
// function must not keep), and a newly allocated result owned by the caller, or null.
using HostFunction = Value* (*)(Processor* processor, Value* const* arguments, std::size_t count);

// At most this many argument values reach a host function.
inline constexpr std::size_t kMaxHostFunctionArguments = 20;

using ValueVariant = std::variant<Void, int, float, MTDArray<bool>, MTDArray<int>, MTDArray<float>, GeneratedRange,
                                  std::string, ForContext, HostFunction, Opaque>;

struct Value : ValueVariant {
    using ValueVariant::ValueVariant;
    using ValueVariant::operator=;
};

}  // namespace prism

// ns per soft-float operation: F32 add, multiply, divide, square root and F64 divide, square root.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tavro_native/guest/a32/vfp_double.h"
#include "tavro_native/guest/a32/vfp_single.h"

namespace {

using namespace tavro::recomp::a32;

// A fixed seed gives the same 1024 operands in each run, so timings stay comparable. The count is
// a power of two because the benchmarks wrap their index with & 1023.
std::vector<std::uint32_t> Singles() {
    std::vector<std::uint32_t> values;
    std::uint32_t x = 0x12345678;
    for (int i = 0; i < 1024; ++i) {
        x = x * 1664525u + 1013904223u;
        // The mask keeps 23 fraction bits and the lowest exponent bit: masked bits 0x800000 give
        // 0x3F800000, which is 1.0. Operands are therefore positive, normal and nonzero, so no
        // divisor is zero and no square root is invalid.
        values.push_back(0x3F000000u | (x & 0x00FFFFFFu));  // [0.5, 2)
    }
    return values;
}

std::vector<std::uint64_t> Doubles() {
    std::vector<std::uint64_t> values;
    std::uint64_t x = 0x123456789ABCDEFull;
    for (int i = 0; i < 1024; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        // The same scheme in binary64: 52 fraction bits and the lowest exponent bit vary, giving
        // values in [0.5, 2).
        values.push_back(0x3FE0000000000000ull | (x & 0x001FFFFFFFFFFFFFull));
    }
    return values;
}

// Op is a template argument, so each operation gets its own instantiation and no function pointer
// is passed at run time.
template <std::uint64_t (*Op)(std::uint32_t, std::uint32_t, std::uint32_t)>
void BinaryF32(benchmark::State& state) {
    const auto values = Singles();
    std::size_t i = 0;
    for (auto _ : state) {
        // Neighbouring values form the operand pair; at i = 1023 the second index wraps to 0
        // instead of running past the table.
        benchmark::DoNotOptimize(Op(values[i & 1023], values[(i + 1) & 1023], 0));
        ++i;
    }
}

void F32SquareRoot(benchmark::State& state) {
    const auto values = Singles();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VfpBinary32SquareRoot(values[i++ & 1023], 0));
    }
}

void F64Divide(benchmark::State& state) {
    const auto values = Doubles();
    const Control control;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FloatDiv(values[i & 1023], values[(i + 1) & 1023], control, kBinary64));
        ++i;
    }
}

void F64SquareRoot(benchmark::State& state) {
    const auto values = Doubles();
    const Control control;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F64Sqrt(values[i++ & 1023], control));
    }
}

BENCHMARK(BinaryF32<VfpBinary32Add>)->Name("F32Add");
BENCHMARK(BinaryF32<VfpBinary32Multiply>)->Name("F32Mul");
BENCHMARK(BinaryF32<VfpBinary32Divide>)->Name("F32Div");
BENCHMARK(F32SquareRoot)->Name("F32Sqrt");
BENCHMARK(F64Divide)->Name("F64Div");
BENCHMARK(F64SquareRoot)->Name("F64Sqrt");

}  // namespace

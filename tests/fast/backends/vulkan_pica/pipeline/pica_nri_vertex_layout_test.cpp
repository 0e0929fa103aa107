/*
 * Checks how guest vertex data is widened for the host: each attribute, whatever its source
 * format, becomes four floats in a 16-byte slot. BuildPicaNriVertexInputLayout assigns the slots,
 * RepackPicaNriVertexBinding fills them for one binding, and BuildPicaNriPackedVertexStreams does
 * both for a set of streams. The format codes are 0 for signed bytes, 1 for unsigned bytes, 2 for
 * signed shorts and 3 for floats. Refusals must come with an exact message and empty output. The
 * last test writes random streams to JSON, runs an external script on them and compares the
 * results byte for byte.
 */
#include "fast/pica/pica_nri_vertex_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "tavro_test/temp_dir.h"

namespace Fast::Tavro {
namespace {

using Renderer3ds::PicaNriPackedVertexAttribute;
using Renderer3ds::PicaNriPackedVertexStream;
using Renderer3ds::PicaNriSourceVertexAttribute;
using Renderer3ds::PicaNriSourceVertexBinding;
using Renderer3ds::PicaNriSourceVertexStream;

// Copies, because a byte vector may not be read through a float pointer. There is no bounds check:
// offset + 16 must lie within bytes.
std::array<float, 4> PackedFloats(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::array<float, 4> values{};
    std::memcpy(values.data(), bytes.data() + offset, sizeof values);
    return values;
}

TEST(BuildPicaNriVertexInputLayout, PacksEachBindingsAttributesInLocationOrder) {
    // Each entry is the binding number, the source stride and whether it advances per instance.
    const PicaNriSourceVertexBinding bindings[] = {{7, 12, false}, {3, 8, true}, {9, 4, false}};
    // Each entry is location, binding, format, component count and byte offset in the source
    // vertex. They are out of location order on purpose: binding 7 lists 5 before 2, and binding 3
    // lists 4 before 0.
    const PicaNriSourceVertexAttribute attributes[] = {
        {5, 7, 3, 1, 8}, {4, 3, 1, 4, 4}, {2, 7, 2, 3, 0}, {0, 3, 0, 2, 0}};
    const auto layout = BuildPicaNriVertexInputLayout(bindings, attributes);
    ASSERT_EQ(layout.error, "");

    // Binding 9 has no attributes and packs to nothing.
    ASSERT_EQ(layout.bindings.size(), 2u);
    // Bindings keep the order in which they were given, so 7 stays ahead of 3. Only the attributes
    // within a binding are sorted by location.
    EXPECT_EQ(layout.bindings[0].binding, 7u);
    // Two attributes times 16 bytes. The source strides, 12 and 8, play no part in it.
    EXPECT_EQ(layout.bindings[0].packed_stride, 32u);
    EXPECT_FALSE(layout.bindings[0].per_instance);
    EXPECT_EQ(layout.bindings[1].binding, 3u);
    EXPECT_EQ(layout.bindings[1].packed_stride, 32u);
    EXPECT_TRUE(layout.bindings[1].per_instance);

    // Binding 7 comes first with locations 2 and 5 at packed offsets 0 and 16, then binding 3
    // starts again at 0 with locations 0 and 4. Source offsets are carried along unchanged for the
    // repacking step.
    const struct {
        std::uint32_t location, binding, packed_offset;
        std::uint8_t format, components;
        std::uint32_t source_offset;
    } kExpected[] = {{2, 7, 0, 2, 3, 0}, {5, 7, 16, 3, 1, 8}, {0, 3, 0, 0, 2, 0}, {4, 3, 16, 1, 4, 4}};
    ASSERT_EQ(layout.attributes.size(), std::size(kExpected));
    for (std::size_t i = 0; i < std::size(kExpected); ++i) {
        const PicaNriPackedVertexAttribute& got = layout.attributes[i];
        EXPECT_EQ(got.location, kExpected[i].location) << i;
        EXPECT_EQ(got.binding, kExpected[i].binding) << i;
        EXPECT_EQ(got.packed_offset, kExpected[i].packed_offset) << i;
        EXPECT_EQ(got.format, kExpected[i].format) << i;
        EXPECT_EQ(got.component_count, kExpected[i].components) << i;
        EXPECT_EQ(got.source_byte_offset, kExpected[i].source_offset) << i;
    }
}

TEST(BuildPicaNriVertexInputLayout, RefusesBadBindingsAndAttributesWithEmptyResults) {
    const char* const kBinding = "invalid or duplicate PICA vertex binding";
    const char* const kAttribute = "invalid PICA vertex attribute";
    // "One byte past the stride" reads three shorts from offset 7 and so ends at 13 of 12 bytes.
    // With offset 0xFFFFFFFF, adding one byte would wrap to 0 in 32 bits and seem to fit. Five
    // components and format 4 have plenty of room in their strides, so the values themselves are
    // refused. In the first case the zero stride belongs to a binding that no attribute uses, and
    // the layout still fails.
    const struct {
        const char* name;
        std::vector<PicaNriSourceVertexBinding> bindings;
        std::vector<PicaNriSourceVertexAttribute> attributes;
        const char* error;
    } kCases[] = {
        {"zero stride", {{0, 8, false}, {1, 0, false}}, {{0, 0, 3, 2, 0}}, kBinding},
        {"repeated binding", {{2, 8, false}, {2, 4, false}}, {{0, 2, 3, 1, 0}}, kBinding},
        {"missing binding", {{0, 8, false}}, {{0, 1, 3, 1, 0}}, kAttribute},
        {"no components", {{0, 8, false}}, {{0, 0, 3, 0, 0}}, kAttribute},
        {"five components", {{0, 32, false}}, {{0, 0, 1, 5, 0}}, kAttribute},
        {"format 4", {{0, 16, false}}, {{0, 0, 4, 1, 0}}, kAttribute},
        {"one byte past the stride", {{0, 12, false}}, {{0, 0, 2, 3, 7}}, kAttribute},
        {"offset beyond any stride", {{0, 12, false}}, {{0, 0, 1, 1, 0xFFFFFFFFu}}, kAttribute},
        {"one location in two bindings",
         {{0, 4, false}, {1, 4, false}},
         {{3, 0, 1, 4, 0}, {3, 1, 1, 4, 0}},
         kAttribute},
    };
    for (const auto& c : kCases) {
        const auto layout = BuildPicaNriVertexInputLayout(c.bindings, c.attributes);
        EXPECT_EQ(layout.error, c.error) << c.name;
        EXPECT_TRUE(layout.bindings.empty()) << c.name;
        EXPECT_TRUE(layout.attributes.empty()) << c.name;
    }

    // Offset plus size equal to the stride fits exactly.
    const PicaNriSourceVertexBinding exact[] = {{0, 12, false}};
    // Three shorts from offset 6 end at 12, the counterpart to offset 7 in the table above.
    const PicaNriSourceVertexAttribute fits[] = {{0, 0, 2, 3, 6}};
    EXPECT_EQ(BuildPicaNriVertexInputLayout(exact, fits).error, "");
}

// 0xFD is -3 as a signed byte, and the bytes D4 FE, low byte first, make 0xFED4, which is -300 as
// a signed short. The values arrive as -3.0 and -300.0, not scaled into the range up to one.
// Missing components become 0, 0 and 1, so one without a fourth component still gets 1 there.
TEST(RepackPicaNriVertexBinding, WidensComponentsWithoutNormalisingAndFillsTheRest) {
    // One 12-byte vertex: signed byte -3 at 0, unsigned bytes (10, 20) at 1, signed short -300 at 4, float 2.5
    // at 8.
    std::vector<std::uint8_t> vertex = {0xFD, 10, 20, 0, 0xD4, 0xFE, 0, 0, 0, 0, 0, 0};
    const float value = 2.5f;
    std::memcpy(vertex.data() + 8, &value, sizeof value);
    const PicaNriSourceVertexBinding binding{4, 12, false};
    // The packed form orders its fields differently from the source form: location, binding,
    // packed offset, format, component count, source offset.
    const PicaNriPackedVertexAttribute attributes[] = {
        {0, 4, 0, 0, 1, 0}, {1, 4, 16, 1, 2, 1}, {2, 4, 32, 2, 1, 4}, {3, 4, 48, 3, 1, 8}};
    std::vector<std::uint8_t> out;
    std::string error;
    // The packed stride of 64 gives each of the four attributes its 16 bytes, and the 12 source
    // bytes make one vertex.
    ASSERT_TRUE(RepackPicaNriVertexBinding(binding, attributes, 64, vertex, out, &error)) << error;
    ASSERT_EQ(out.size(), 64u);
    EXPECT_EQ(PackedFloats(out, 0), (std::array<float, 4>{-3.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(PackedFloats(out, 16), (std::array<float, 4>{10.0f, 20.0f, 0.0f, 1.0f}));
    EXPECT_EQ(PackedFloats(out, 32), (std::array<float, 4>{-300.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(PackedFloats(out, 48), (std::array<float, 4>{2.5f, 0.0f, 0.0f, 1.0f}));
}

TEST(RepackPicaNriVertexBinding, RefusesRangesAndAttributesThatDoNotFitAndLeavesNothing) {
    const std::vector<std::uint8_t> thirtySix(36, 1);
    const std::vector<std::uint8_t> thirty(30, 1);
    const PicaNriSourceVertexBinding binding{0, 12, false};
    // Three floats from offset 0 take exactly the 12 bytes of the source stride, so the cases that
    // use it as it stands can only fail on the byte range or a stride.
    const PicaNriPackedVertexAttribute position{0, 0, 0, 3, 3, 0};
    const char* const kRange = "invalid PICA vertex binding byte range";
    const char* const kPacked = "packed PICA vertex attribute is out of bounds";
    const char* const kSource = "source PICA vertex attribute is out of bounds";
    // 30 bytes do not divide into vertices of 12. A packed offset of 16 needs 32 bytes and the
    // stride has 16. Three floats from source offset 1 end at 13 of 12 bytes. An attribute of
    // another binding is reported as a packed error, not as a source error. The last case uses
    // stride 36, so its five bytes would fit and only the component count is wrong.
    const struct {
        const char* name;
        PicaNriSourceVertexBinding binding;
        PicaNriPackedVertexAttribute attribute;
        std::uint32_t packed_stride;
        const std::vector<std::uint8_t>* bytes;
        const char* error;
    } kCases[] = {
        {"30 bytes at stride 12", binding, position, 16, &thirty, kRange},
        {"packed stride 0", binding, position, 0, &thirtySix, kRange},
        {"source stride 0", {0, 0, false}, position, 16, &thirtySix, kRange},
        {"another binding", binding, {0, 1, 0, 3, 3, 0}, 16, &thirtySix, kPacked},
        {"past the packed stride", binding, {0, 0, 16, 3, 3, 0}, 16, &thirtySix, kPacked},
        {"format 4", binding, {0, 0, 0, 4, 1, 0}, 16, &thirtySix, kSource},
        {"one byte past the source stride", binding, {0, 0, 0, 3, 3, 1}, 16, &thirtySix, kSource},
        {"five components", {0, 36, false}, {0, 0, 0, 1, 5, 0}, 16, &thirtySix, kSource},
    };
    for (const auto& c : kCases) {
        // Starts with five old bytes, to show that a refusal also removes what the caller had left
        // in the vector.
        std::vector<std::uint8_t> out(5, 9);
        std::string error;
        EXPECT_FALSE(RepackPicaNriVertexBinding(c.binding, {&c.attribute, 1}, c.packed_stride, *c.bytes, out, &error))
            << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }

    std::vector<std::uint8_t> out;
    // An empty byte range is refused, and both a failure and a success must cope with a null error
    // pointer.
    EXPECT_FALSE(RepackPicaNriVertexBinding(binding, {&position, 1}, 16, {}, out, nullptr));
    ASSERT_TRUE(RepackPicaNriVertexBinding(binding, {&position, 1}, 16, thirtySix, out, nullptr));
    // 36 bytes at stride 12 are three vertices, each widened to one 16-byte slot.
    EXPECT_EQ(out.size(), 3u * 16u);
}

TEST(RepackPicaNriVertexBinding, RefusesAResultAboveTheSizeLimitBeforeAllocatingIt) {
    // One guest byte per vertex widened to 16 attributes: 256 bytes each, one vertex past 256 MiB.
    const std::vector<std::uint8_t> bytes((1u << 20) + 1, 7);
    const PicaNriSourceVertexBinding binding{0, 1, false};
    std::vector<PicaNriPackedVertexAttribute> attributes;
    // All 16 attributes read the same source byte, which keeps the input near 1 MiB while the
    // result would exceed 256 MiB.
    for (std::uint32_t k = 0; k < 16; ++k) attributes.push_back({k, 0, 16 * k, 1, 1, 0});
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_FALSE(RepackPicaNriVertexBinding(binding, attributes, 256, bytes, out, &error));
    EXPECT_EQ(error, "invalid PICA vertex binding byte range");
    EXPECT_TRUE(out.empty());
    // Clearing a vector keeps its capacity, so a result that was allocated first and then thrown
    // away would show up here even though out is empty.
    EXPECT_EQ(out.capacity(), 0u);
}

TEST(BuildPicaNriPackedVertexStreams, PacksEveryAttributedStreamInLayoutOrder) {
    const std::vector<std::uint8_t> colours = {10, 20, 30, 40, 50, 60};  // two vertices of three bytes
    const std::vector<std::uint8_t> unused(8, 0);
    // Binding 5 has valid data but no attribute, so it must produce no stream.
    const PicaNriSourceVertexStream streams[] = {{{2, 3, false}, colours}, {{5, 8, false}, unused}};
    // Location 1 is listed second but gets the first slot with source bytes 0 and 1; location 6
    // follows at offset 16 with byte 2. The second vertex starts at source byte 3, so it reads 40,
    // 50 and 60.
    const PicaNriSourceVertexAttribute attributes[] = {{6, 2, 1, 1, 2}, {1, 2, 1, 2, 0}};
    std::vector<PicaNriPackedVertexStream> out;
    std::string error;
    ASSERT_TRUE(BuildPicaNriPackedVertexStreams(streams, attributes, out, &error)) << error;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].binding, 2u);
    EXPECT_EQ(out[0].packed_stride, 32u);
    ASSERT_EQ(out[0].bytes.size(), 64u);
    EXPECT_EQ(PackedFloats(out[0].bytes, 0), (std::array<float, 4>{10.0f, 20.0f, 0.0f, 1.0f}));
    EXPECT_EQ(PackedFloats(out[0].bytes, 16), (std::array<float, 4>{30.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(PackedFloats(out[0].bytes, 32), (std::array<float, 4>{40.0f, 50.0f, 0.0f, 1.0f}));
    EXPECT_EQ(PackedFloats(out[0].bytes, 48), (std::array<float, 4>{60.0f, 0.0f, 0.0f, 1.0f}));
}

TEST(BuildPicaNriPackedVertexStreams, FailuresLeaveNoStreams) {
    const std::vector<std::uint8_t> good(8, 1);
    const std::vector<std::uint8_t> ragged(7, 1);
    const PicaNriSourceVertexAttribute one[] = {{0, 0, 3, 1, 0}};
    // Its second attribute uses binding 1. Paired with fine, which has only binding 0, that is a
    // layout error; paired with secondRagged the layout is valid and the fault lies in the bytes.
    const PicaNriSourceVertexAttribute two[] = {{0, 0, 3, 1, 0}, {1, 1, 3, 1, 0}};
    const PicaNriSourceVertexStream fine[] = {{{0, 4, false}, good}};
    // The first stream can be packed and the second, 7 bytes at stride 4, cannot. The output must
    // still be empty, without the stream that was good.
    const PicaNriSourceVertexStream secondRagged[] = {{{0, 4, false}, good}, {{1, 4, false}, ragged}};
    const struct {
        const char* name;
        std::span<const PicaNriSourceVertexStream> streams;
        std::span<const PicaNriSourceVertexAttribute> attributes;
        const char* error;
    } kCases[] = {
        {"no streams", {}, one, "PICA vertex streams and attributes are required"},
        {"no attributes", fine, {}, "PICA vertex streams and attributes are required"},
        {"layout error", fine, two, "invalid PICA vertex attribute"},
        {"second stream ragged", secondRagged, two, "invalid PICA vertex binding byte range"},
    };
    for (const auto& c : kCases) {
        // Two entries from before the call, which a failure has to remove.
        std::vector<PicaNriPackedVertexStream> out(2);
        std::string error;
        EXPECT_FALSE(BuildPicaNriPackedVertexStreams(c.streams, c.attributes, out, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

// Two lowercase digits per byte, high half first. The text goes into the JSON input and is also
// compared directly with the script's output, so case and digit order are part of the format both
// sides share.
std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// One generated input for the stream builder. data and streams run in parallel: entry i of streams
// is built from entry i of data.
struct RandomCase {
    std::vector<std::vector<std::uint8_t>> data;
    std::vector<PicaNriSourceVertexStream> streams;
    std::vector<PicaNriSourceVertexAttribute> attributes;
};

// Valid streams with random strides, attribute placements (overlaps allowed) and bytes. Floats sit on
// 4-byte offsets within the vertex and hold finite values, so both sides agree on every bit.
RandomCase MakeRandomCase(std::mt19937& random) {
    // Gives 0 to n - 1. n must be at least 1, since 0 - 1 would wrap to the largest 32-bit value.
    const auto below = [&random](std::uint32_t n) {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
    };
    RandomCase c;
    // A shuffled list of 0 to 15, of which the front is used. That makes up to three binding
    // numbers and, after another shuffle, up to eight locations distinct, as the layout refuses
    // duplicates of either.
    std::vector<std::uint32_t> numbers(16);
    for (std::uint32_t i = 0; i < 16; ++i) numbers[i] = i;
    std::shuffle(numbers.begin(), numbers.end(), random);
    const std::uint32_t bindingCount = 1 + below(3);
    std::vector<PicaNriSourceVertexBinding> bindings;
    // Strides run from 4 to 40. The lower limit leaves room for at least one component of each
    // format.
    for (std::uint32_t b = 0; b < bindingCount; ++b) bindings.push_back({numbers[b], 4 + below(37), below(2) == 1});

    std::vector<std::uint32_t> locations = numbers;
    std::shuffle(locations.begin(), locations.end(), random);
    const std::uint32_t attributeCount = 1 + below(8);
    // Bytes per component, indexed by format code.
    static constexpr std::uint32_t kSizes[] = {1, 1, 2, 4};
    for (std::uint32_t i = 0; i < attributeCount; ++i) {
        const PicaNriSourceVertexBinding& binding = bindings[below(bindingCount)];
        const auto format = static_cast<std::uint8_t>(below(4));
        // With stride 5 and shorts at most two components fit. If two are drawn, one byte is left
        // and the offset is 0 or 1.
        const auto maxComponents = std::min<std::uint32_t>(4, binding.stride / kSizes[format]);
        const auto components = static_cast<std::uint8_t>(1 + below(maxComponents));
        const std::uint32_t room = binding.stride - kSizes[format] * components;
        std::uint32_t offset = below(room + 1);
        // Rounds down, never up, so the attribute still ends within the stride: a single float in
        // a stride of 10 may draw offset 6 and then moves to 4.
        if (format == 3) offset &= ~3u;
        c.attributes.push_back({locations[i], binding.binding, format, components, offset});
    }

    std::uniform_real_distribution<float> finite(-1.0e6f, 1.0e6f);
    for (const PicaNriSourceVertexBinding& binding : bindings) {
        const std::uint32_t vertices = 1 + below(24);
        // A whole number of vertices, because a remainder would be refused and the case would test
        // nothing.
        std::vector<std::uint8_t> bytes(vertices * binding.stride);
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(below(256));
        // Runs after the random fill and overwrites the places read as floats. Overlapping float
        // attributes stay finite because they all sit on multiples of 4: a later write replaces a
        // whole float and cannot leave half of an earlier one. Byte and short attributes may
        // overlap them freely, as any bits are valid there.
        for (const auto& a : c.attributes) {
            if (a.binding != binding.binding || a.format != 3) continue;
            for (std::uint32_t v = 0; v < vertices; ++v) {
                for (std::uint32_t k = 0; k < a.component_count; ++k) {
                    const float value = finite(random);
                    std::memcpy(bytes.data() + v * binding.stride + a.byte_offset + 4 * k, &value, sizeof value);
                }
            }
        }
        c.data.push_back(std::move(bytes));
    }
    for (std::size_t b = 0; b < bindings.size(); ++b) c.streams.push_back({bindings[b], c.data[b]});
    return c;
}

TEST(BuildPicaNriPackedVertexStreams, AgreesWithAnIndependentRepackerOnRandomStreams) {
    // A fixed seed, so a failing case number refers to the same data when the test is run again
    // with the same standard library.
    std::mt19937 random(0x5EED48u);
    std::vector<RandomCase> cases;
    for (int i = 0; i < 300; ++i) cases.push_back(MakeRandomCase(random));

    nlohmann::json document = nlohmann::json::array();
    for (const RandomCase& c : cases) {
        nlohmann::json streams = nlohmann::json::array();
        for (const auto& s : c.streams) {
            streams.push_back({{"binding", s.binding.binding}, {"stride", s.binding.stride}, {"bytes", Hex(s.bytes)}});
        }
        nlohmann::json attributes = nlohmann::json::array();
        for (const auto& a : c.attributes) {
            attributes.push_back({{"location", a.location},
                                  {"binding", a.binding},
                                  {"format", a.format},
                                  {"components", a.component_count},
                                  {"offset", a.byte_offset}});
        }
        document.push_back({{"streams", streams}, {"attributes", attributes}});
    }
    tavro_test::TempDir dir;
    const auto input = dir.Path() / "cases.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the script opens it.
    std::ofstream(input) << document.dump();

    std::string output;
    FILE* pipe =
        popen((std::string(TAVRO_PYTHON3) + " " + TAVRO_VERTEX_REPACK_REFERENCE + " " + input.string()).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // The output is read to its end before pclose. Waiting first could hang, since the script
    // would block on a full pipe that nobody empties.
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // A nonzero status means that the script did not finish properly, so its output is shown and
    // not parsed.
    ASSERT_EQ(pclose(pipe), 0) << output;
    const nlohmann::json expected = nlohmann::json::parse(output);
    // The loops below index the parsed document by case and by stream, so differing lengths have
    // to end the test before that.
    ASSERT_EQ(expected.size(), cases.size());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::vector<PicaNriPackedVertexStream> out;
        std::string error;
        ASSERT_TRUE(BuildPicaNriPackedVertexStreams(cases[i].streams, cases[i].attributes, out, &error))
            << "case " << i << ": " << error;
        ASSERT_EQ(out.size(), expected[i].size()) << "case " << i;
        for (std::size_t s = 0; s < out.size(); ++s) {
            EXPECT_EQ(out[s].binding, expected[i][s]["binding"].get<std::uint32_t>()) << "case " << i;
            EXPECT_EQ(out[s].packed_stride, expected[i][s]["stride"].get<std::uint32_t>()) << "case " << i;
            // Comparing hex text compares the bits of the floats, so 0.0 and -0.0 count as
            // different here although they are equal as numbers.
            EXPECT_EQ(Hex(out[s].bytes), expected[i][s]["bytes"].get<std::string>()) << "case " << i << " stream " << s;
        }
    }
}

}  // namespace
}  // namespace Fast::Tavro

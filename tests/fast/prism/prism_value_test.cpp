/*
 * Checks the array views, the processor's variable table and the order of the alternatives in
 * Value. The Fixture's cells hold their own index, so a value read through a view is also the
 * offset it was read from. Refusals are checked by exception type and message, because too many
 * indices and an index past its extent raise different errors.
 */
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "fast/prism/prism_processor.h"
#include "fast/prism/prism_value.h"

namespace {

using prism::MTDArray;

// Both arrays point into cells, so resizing the vector would leave them dangling, and a copied
// Fixture would still refer to the cells of its source.
struct Fixture {
    // The round parentheses matter: braces would make a vector with the single element 16.
    std::vector<int> cells = std::vector<int>(16);
    MTDArray<int> cube;   // [2][2][4]
    MTDArray<int> plane;  // [2][4]
    Fixture() {
        std::iota(cells.begin(), cells.end(), 0);
        cube = {cells.data(), {2, 2, 4}};
        // Covers only the first eight cells, the same ones as the cube's first block.
        plane = {cells.data(), {2, 4}};
    }
};

TEST(PrismValues, ViewsAndElementsAddressRowMajorOffsets) {
    Fixture f;
    EXPECT_EQ(f.cube.get(1).shape, (std::vector<std::uint64_t>{2, 4}));
    // One index skips a whole [2][4] block, 1 * 8 = 8. The next adds a row of four, 8 + 4 = 12
    // below, and a third adds single cells.
    EXPECT_EQ(*f.cube.get(1).data, 8);
    EXPECT_EQ(f.cube.get(1, 1).shape, (std::vector<std::uint64_t>{4}));
    EXPECT_EQ(*f.cube.get(1, 1).data, 12);
    // Using up all dimensions leaves an empty shape, and data then points at one element.
    EXPECT_TRUE(f.cube.get(1, 0, 2).shape.empty());
    EXPECT_EQ(*f.cube.get(1, 0, 2).data, 10);
    EXPECT_EQ(f.cube.at(1, 1, 3), 15);
    EXPECT_EQ(f.cube.at(0, 1, 2), 6);
    EXPECT_EQ(f.plane.at(1, 3), 7);
    MTDArray<int> line{f.cells.data(), {16}};
    EXPECT_TRUE(line.get(5).shape.empty());
    EXPECT_EQ(*line.get(5).data, 5);
    bool flags[2][2] = {{false, true}, {true, false}};
    MTDArray<bool> mask{&flags[0][0], {2, 2}};
    EXPECT_TRUE(mask.at(1, 0));
    EXPECT_FALSE(mask.at(1, 1));
}

TEST(PrismValues, RefusesIndicesOutsideTheShape) {
    Fixture f;
    MTDArray<int> line{f.cells.data(), {16}};
    // With no dimensions at all, even a single index is one too many.
    MTDArray<int> empty{f.cells.data(), {}};
    struct Case {
        const char* name;
        std::function<void()> call;
        bool tooMany;  // more indices than dimensions, rather than an index past its extent
    };
    // Each index is held against its own dimension, not the total size: at(0, 0, 0, 4) on
    // [1][1][4][4] would land on cell 4, which exists, and is still refused. Negative indices
    // count as out of bounds.
    const std::vector<Case> cases{
        {"at(2, 0)", [&] { (void)f.plane.at(2, 0); }, false},
        {"at(0, 4)", [&] { (void)f.plane.at(0, 4); }, false},
        {"at(-1, 0)", [&] { (void)f.plane.at(-1, 0); }, false},
        {"get(2)", [&] { (void)f.cube.get(2); }, false},
        {"get(0, -1)", [&] { (void)f.cube.get(0, -1); }, false},
        {"get(1, 1, 4)", [&] { (void)f.cube.get(1, 1, 4); }, false},
        {"at(0, 0, 0, 4)", [&] { (void)MTDArray<int>{f.cells.data(), {1, 1, 4, 4}}.at(0, 0, 0, 4); }, false},
        {"at(0, 1, 0) on [2][4]", [&] { (void)f.plane.at(0, 1, 0); }, true},
        {"get(0, 0) on [16]", [&] { (void)line.get(0, 0); }, true},
        {"at(0, 0) on [16]", [&] { (void)line.at(0, 0); }, true},
        {"get(0) on an empty shape", [&] { (void)empty.get(0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tooMany) {
            try {
                c.call();
                ADD_FAILURE() << "no error";
            } catch (const prism::SyntaxError& e) {
                EXPECT_STREQ(e.what(), "Too many array indices");
            }
        } else {
            try {
                c.call();
                ADD_FAILURE() << "no error";
            } catch (const prism::RuntimeError& e) {
                EXPECT_STREQ(e.what(), "Index out of bounds");
            }
        }
    }
}

TEST(PrismValues, PopulateRefusesReservedKeysAndOtherwiseReplacesEverything) {
    prism::Processor processor;
    processor.populate({{"a", 1}, {"b", 2.5f}});
    try {
        // "@end" comes first in the list, yet the message names else, so the key reported does not
        // follow the order given.
        processor.populate({{"@end", 1}, {"@else", 2}, {"c", 3}});
        ADD_FAILURE() << "no error";
    } catch (const prism::SyntaxError& e) {
        EXPECT_STREQ(e.what(), "Reserved keyword else");
    }
    // The refused call must leave the earlier variables untouched; "c" was not added either.
    EXPECT_EQ(processor.variables.size(), 2u);
    EXPECT_EQ(std::get<int>(processor.variables.at("a")), 1);

    const std::vector<std::pair<std::string, std::string>> reserved{
        {"@if", "Reserved keyword if"},         {"@elseif", "Reserved keyword elseif"},
        {"@for", "Reserved keyword for"},       {"@end", "Reserved keyword end"},
        {"@prism", "Reserved keyword prism"},
    };
    for (const auto& [key, text] : reserved) {
        try {
            processor.populate({{key, 0}});
            ADD_FAILURE() << key;
        } catch (const prism::SyntaxError& e) {
            EXPECT_EQ(e.what(), text);
        }
    }
    // The name is reserved only with its "@", so a plain "if" is accepted. A successful call drops
    // the old variables instead of merging.
    processor.populate({{"c", std::string("x")}, {"if", 1}});
    EXPECT_EQ(processor.variables.size(), 2u);
    EXPECT_FALSE(processor.variables.contains("a"));
    EXPECT_EQ(std::get<std::string>(processor.variables.at("c")), "x");
}

TEST(PrismValues, AlternativesKeepTheirPlaces) {
    // Pins the position of each alternative listed here, so one inserted in the middle of Value
    // fails this test. The literal's type picks the alternative: 1 is an int, 1.0f a float.
    EXPECT_EQ(prism::Value(prism::Void{}).index(), 0u);
    EXPECT_EQ(prism::Value(1).index(), 1u);
    EXPECT_EQ(prism::Value(1.0f).index(), 2u);
    EXPECT_EQ(prism::Value(MTDArray<bool>{}).index(), 3u);
    EXPECT_EQ(prism::Value(MTDArray<float>{}).index(), 5u);
    EXPECT_EQ(prism::Value(prism::GeneratedRange{}).index(), 6u);
    EXPECT_EQ(prism::Value(std::string()).index(), 7u);
    EXPECT_EQ(prism::Value(prism::ForContext{}).index(), 8u);
    EXPECT_EQ(prism::Value(prism::HostFunction{}).index(), 9u);
    EXPECT_EQ(prism::Value(prism::Opaque{}).index(), 10u);
}

}  // namespace

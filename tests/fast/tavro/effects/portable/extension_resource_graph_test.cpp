#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fast/tavro/effects/portable/extension_resource_graph.h"

namespace {

using namespace Fast::Renderer;
using A = ExtensionResourceAccess;

static_assert(ExtensionNamespaceWord("TAVRORES") == 0x544156524F524553ull);
static_assert(ExtensionNamespaceWord("TAVROIMG") == 0x544156524F494D47ull);
static_assert(ExtensionNamespaceWord("3DSPICAO") == 0x334453504943414Full);

const ExtensionResourceIdentity kImport{0x49, 1, 1};  // from outside, with an initial barrier
const ExtensionResourceIdentity kPlain{0x49, 2, 1};   // from outside, no barrier
const ExtensionResourceIdentity kMade{0x49, 3, 1};    // produced inside the graph
const ExtensionResourceIdentity kUnused{0x49, 4, 1};

std::vector<ExtensionResourceDeclaration> Declarations() {
    return {{kImport, false, true}, {kPlain, false, false}, {kMade, true, false}, {kUnused, true, false}};
}

TEST(ExtensionResourceIdentityHash, MixesAllThreeFields) {
    // Values from an independent computation of the same mixing in Python.
    const ExtensionResourceIdentityHash hash;
    EXPECT_EQ(hash({0x544156524F524553ull, 1, 1}), 0x2ce7c1a30aeec34dull);
    EXPECT_EQ(hash({0, 0, 0}), 0xcd94bf3ecef65c4full);
    EXPECT_EQ(hash({~0ull, ~0ull, 0xffffffffu}), 0x3903aaaacc6d6c33ull);
    EXPECT_NE(hash({1, 2, 3}), hash({1, 3, 2}));
}

TEST(ExtensionResourceGraph, EmptyInputCompilesToNothing) {
    const auto compiled = CompileExtensionResourceGraph({});
    EXPECT_EQ(compiled.error, "");
    EXPECT_EQ(compiled.pass_count, 0u);
    EXPECT_TRUE(compiled.lifetimes.empty());
    EXPECT_TRUE(compiled.barriers.empty());
    EXPECT_TRUE(compiled.exports.empty());
}

TEST(ExtensionResourceGraph, BarriersStandWhereAWriteMeetsAnotherUse) {
    // 0: reads both imports; 1: reads the plain import again and writes the made resource;
    // 2: writes the plain import after the reads; 3: reads the made resource.
    const ExtensionResourceGraphInput input{Declarations(),
                                            {{10, "first", {}, {{kImport, A::Read}, {kPlain, A::Read}}},
                                             {20, "second", {10}, {{kPlain, A::Read}, {kMade, A::Write}}},
                                             {30, "third", {20}, {{kPlain, A::Write}}},
                                             {40, "fourth", {30}, {{kMade, A::Read}}}},
                                            {kMade}};
    const auto compiled = CompileExtensionResourceGraph(input);
    ASSERT_EQ(compiled.error, "");
    EXPECT_EQ(compiled.pass_count, 4u);

    const std::vector<ExtensionResourceBarrier> barriers = {
        {kImport, std::nullopt, 0, A::Write, A::Read},  // initial barrier; the plain import gets none
        {kPlain, 1, 2, A::Read, A::Write},              // write after read; read after read needs none
        {kMade, 1, 3, A::Write, A::Read},
    };
    EXPECT_EQ(compiled.barriers, barriers);

    const std::vector<ExtensionResourceLifetime> lifetimes = {
        {kImport, 0, 0, 1, 0},
        {kPlain, 0, 2, 2, 1},
        {kMade, 1, 4, 2, 1},  // exported: to one past the last pass, with the outside reader counted
    };
    EXPECT_EQ(compiled.lifetimes, lifetimes);
    EXPECT_EQ(compiled.exports, std::vector<ExtensionResourceIdentity>{kMade});
}

TEST(ExtensionResourceGraph, WritersOrderedThroughAncestorsMayRewriteAndRead) {
    // 2 depends on 1, which depends on 0: 2 may write again and read what 0 or 1 wrote.
    const ExtensionResourceGraphInput input{Declarations(),
                                            {{1, "zero", {}, {{kMade, A::Write}}},
                                             {2, "one", {1}, {{kMade, A::ReadWrite}}},
                                             {3, "two", {2}, {{kMade, A::ReadWrite}}}},
                                            {}};
    const auto compiled = CompileExtensionResourceGraph(input);
    ASSERT_EQ(compiled.error, "");
    EXPECT_EQ(compiled.barriers, (std::vector<ExtensionResourceBarrier>{{kMade, 0, 1, A::Write, A::ReadWrite},
                                                                        {kMade, 1, 2, A::ReadWrite, A::ReadWrite}}));
    EXPECT_EQ(compiled.lifetimes, (std::vector<ExtensionResourceLifetime>{{kMade, 0, 2, 2, 3}}));

    auto unordered = input;
    unordered.passes[1].dependencies.clear();
    unordered.passes[1].uses = {{kMade, A::Write}};
    EXPECT_EQ(CompileExtensionResourceGraph(unordered).error, "extension resource has unordered writers: one");
}

TEST(ExtensionResourceGraph, AccessValuesOutsideTheThreeNeitherReadNorWrite) {
    const ExtensionResourceGraphInput input{
        Declarations(),
        {{1, "odd", {}, {{kMade, ExtensionResourceAccess{7}}, {kImport, ExtensionResourceAccess{7}}}}},
        {}};
    const auto compiled = CompileExtensionResourceGraph(input);
    ASSERT_EQ(compiled.error, "");  // no read, so no producer is needed
    EXPECT_EQ(compiled.lifetimes, (std::vector<ExtensionResourceLifetime>{{kMade, 0, 0, 0, 0}, {kImport, 0, 0, 0, 0}}));
    EXPECT_EQ(
        compiled.barriers,
        (std::vector<ExtensionResourceBarrier>{{kImport, std::nullopt, 0, A::Write, ExtensionResourceAccess{7}}}));
}

}  // namespace

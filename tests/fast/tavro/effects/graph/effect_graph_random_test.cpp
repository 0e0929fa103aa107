/*
 * Compiles 6000 seeded graphs and compares each result with a second, much simpler derivation.
 * Generate turns a seed into passes and exports, and Model works out from those declarations the
 * enabled passes, their transitive dependencies and the rules they break. A Python script
 * separately decides which graphs are cyclic, in one batch before the first compile. The test then
 * sorts results by error text, checks the reported passes against Model, and gives error-free
 * results to CheckSuccessfulCompile, which rebuilds order, barriers and lifetimes. Model points
 * into its graph, so that graph must stay in place while the model is used.
 */
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fast/tavro/effects/effect_graph_test_support.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace effects_test;
using Fast::Tavro::EffectAccessReads;
using Fast::Tavro::EffectAccessWrites;
using Fast::Tavro::EffectResourceBarrier;
using Fast::Tavro::EffectResourceLifetime;

// An import with an initial barrier, an import without, and two resources produced inside the graph.
const std::vector<EffectResource> kResources = {R::SceneDepth, R::SceneView, R::HiZPyramid, R::MotionVectors};

// Reading one of these needs an enabled writer among the reader's ancestors, while the two imports
// may be read with no writer at all. A resource added to kResources counts as an import until it
// is listed here.
bool Produced(EffectResource r) { return r == R::HiZPyramid || r == R::MotionVectors; }
// Such a resource is expected to get a barrier ahead of its first use, although no earlier pass
// touched it.
bool InitialBarrier(EffectResource r) { return r == R::SceneDepth; }

struct RandomGraph {
    std::vector<EffectPass> passes;
    // Drawn without regard to the uses, so a graph may export something no pass writes, which the
    // compiler must refuse.
    std::vector<EffectResource> exports;
};

// Composers only, with distinct uses per pass, so that every failure comes from ordering or the
// resource rules.
RandomGraph Generate(std::uint32_t seed) {
    // The seed fixes the whole graph, so a failing seed can be replayed alone. std::shuffle may
    // differ between standard libraries, so the same seed can give another graph on another
    // toolchain. Adding or removing a draw changes what follows it as well.
    std::mt19937 rng(seed);
    // True about once in `in` draws: chance(2) is a coin toss, chance(8) one in eight.
    const auto chance = [&](unsigned in) { return rng() % in == 0; };
    RandomGraph graph;
    const unsigned count = 1 + rng() % 6;
    // Even seeds put all passes in one stage, which rules out cross-stage errors; the test relies
    // on this parity when it sees one. Odd seeds spread passes over stage values 5 to 8.
    const bool one_stage = seed % 2 == 0;
    for (unsigned k = 0; k < count; ++k) {
        EffectPass pass = Composer("P" + std::to_string(k), {});
        // Other passes may still name a disabled one as a dependency, so the dropping of such
        // edges is covered too.
        pass.enabled = !chance(8);
        pass.stage = static_cast<Stage>(one_stage ? 5 : 5 + rng() % 4);
        std::vector<EffectResource> resources = kResources;
        // Varies the order in which uses are declared; since each resource is visited once, a pass
        // cannot use the same one twice.
        std::shuffle(resources.begin(), resources.end(), rng);
        for (const auto resource : resources) {
            if (chance(2)) {
                // Writes twice as likely as either read, so that readers often find a producer.
                constexpr EffectResourceAccess kAccesses[] = {EffectResourceAccess::Read, EffectResourceAccess::Write,
                                                              EffectResourceAccess::Write,
                                                              EffectResourceAccess::ReadWrite};
                pass.uses.push_back({resource, kAccesses[rng() % 4]});
            }
        }
        // Runs over later passes too, whose names are known from the index before they exist.
        // Those forward edges, one in six, can close cycles, and the one in sixteen self edge is
        // the shortest cycle there is.
        for (unsigned j = 0; j < count; ++j) {
            // Mostly edges to earlier passes, so that acyclic graphs are common as well.
            if (j == k ? chance(16) : chance(j < k ? 2 : 6)) {
                pass.dependencies.push_back("P" + std::to_string(j));
            }
        }
        graph.passes.push_back(std::move(pass));
    }
    for (const auto resource : kResources) {
        if (chance(4)) {
            graph.exports.push_back(resource);
        }
    }
    return graph;
}

// What the test derives from the declarations on its own.
struct Model {
    // Keyed by name and pointing into the graph's pass vector, so the pointers dangle once that
    // vector is destroyed or reallocated. Disabled passes are absent, and the checks below
    // therefore do not see their uses.
    std::map<std::string, const EffectPass*> enabled;
    std::map<std::string, std::set<std::string>> ancestors;  // through enabled dependencies

    explicit Model(const RandomGraph& graph) {
        for (const auto& pass : graph.passes) {
            if (pass.enabled) {
                enabled[pass.name] = &pass;
            }
        }
        for (const auto& [name, pass] : enabled) {
            // The pass itself is not put in at the start, so it ends up in its own set only if a
            // path leads back to it. With A on B and B on A, the walk from A inserts B, then A,
            // and stops at the second B.
            std::set<std::string>& reach = ancestors[name];
            std::vector<std::string> pending = Deps(*pass);
            while (!pending.empty()) {
                const std::string next = pending.back();
                pending.pop_back();
                // Expanding a name only on its first insertion is what ends the walk on cyclic
                // graphs.
                if (reach.insert(next).second) {
                    // at() cannot throw here, because Deps returns enabled names only.
                    const auto more = Deps(*enabled.at(next));
                    pending.insert(pending.end(), more.begin(), more.end());
                }
            }
        }
    }

    // Keeps declaration order and drops disabled names without following through them: if A
    // depends on a disabled pass that depends on W, A gets no link to W.
    std::vector<std::string> Deps(const EffectPass& pass) const {
        std::vector<std::string> deps;
        std::copy_if(pass.dependencies.begin(), pass.dependencies.end(), std::back_inserter(deps),
                     [&](const std::string& name) { return enabled.contains(name); });
        return deps;
    }

    nlohmann::json Json() const {
        // Starting from an explicit object makes a graph with no enabled pass come out as {}
        // rather than null.
        nlohmann::json graph = nlohmann::json::object();
        for (const auto& [name, pass] : enabled) {
            graph[name] = Deps(*pass);
        }
        return graph;
    }

    // With both arguments equal this asks whether the pass lies on a cycle.
    bool Ancestor(const std::string& of, const std::string& candidate) const {
        return ancestors.at(of).contains(candidate);
    }

    std::vector<std::string> Writers(EffectResource resource) const {
        std::vector<std::string> writers;
        for (const auto& [name, pass] : enabled) {
            for (const auto& use : pass->uses) {
                if (use.resource == resource && EffectAccessWrites(use.access)) {
                    writers.push_back(name);
                }
            }
        }
        return writers;
    }

    // True if some produced resource is read here without an enabled writer upstream. A writer
    // that merely happens to run earlier does not count; there must be a dependency path to it.
    // ReadWrite counts as a read, and the w != reader test keeps such a pass from being its own
    // producer.
    bool LacksProducer(const std::string& reader) const {
        for (const auto& use : enabled.at(reader)->uses) {
            if (!Produced(use.resource) || !EffectAccessReads(use.access)) {
                continue;
            }
            const auto writers = Writers(use.resource);
            if (std::none_of(writers.begin(), writers.end(),
                             [&](const std::string& w) { return w != reader && Ancestor(reader, w); })) {
                return true;
            }
        }
        return false;
    }

    // Two writers of one resource are in order when either is an ancestor of the other. The
    // relation is symmetric, so if P1 and P3 clash both answer true, and the test accepts
    // whichever the compiler names. Imports are covered as well as produced resources.
    bool HasUnorderedWriter(const std::string& writer) const {
        for (const auto& use : enabled.at(writer)->uses) {
            if (!EffectAccessWrites(use.access)) {
                continue;
            }
            for (const auto& other : Writers(use.resource)) {
                if (other != writer && !Ancestor(writer, other) && !Ancestor(other, writer)) {
                    return true;
                }
            }
        }
        return false;
    }

    bool AnyLacksProducer() const {
        return std::any_of(enabled.begin(), enabled.end(), [&](const auto& e) { return LacksProducer(e.first); });
    }
    bool AnyUnorderedWriter() const {
        return std::any_of(enabled.begin(), enabled.end(), [&](const auto& e) { return HasUnorderedWriter(e.first); });
    }
    // An exported import also needs a writer: exporting SceneDepth when passes only read it counts
    // as unproduced.
    bool AnyUnproducedExport(const std::vector<EffectResource>& exports) const {
        return std::any_of(exports.begin(), exports.end(), [&](EffectResource r) { return Writers(r).empty(); });
    }
};

using BarrierKey = std::tuple<int, int, std::uint64_t, int, int>;  // resource, previous (-1 none), pass, accesses

// A tuple gives barriers the ordering a std::set needs. The -1 for a missing previous pass cannot
// collide with a real position, as those start at 0.
BarrierKey Key(const EffectResourceBarrier& b) {
    return {int(b.resource), b.previous_pass ? int(*b.previous_pass) : -1, b.pass, int(b.previous_access),
            int(b.access)};
}

// Rebuilds what the compiler should have returned from the declarations and the order it chose.
// The order itself is checked for its rules rather than for one exact sequence. A failed ASSERT
// leaves only this function, and the caller goes on with the next seed.
void CheckSuccessfulCompile(const RandomGraph& graph, const Model& model, const CompiledEffectGraph& compiled,
                            const std::string& what) {
    ASSERT_EQ(compiled.order.size(), model.enabled.size()) << what;
    std::map<std::string, std::uint64_t> position;
    for (std::uint64_t i = 0; i < compiled.order.size(); ++i) {
        position[compiled.order[i]] = i;
    }
    // Repeated names would collapse in the map, so equal sizes here mean that the order has no
    // duplicates.
    ASSERT_EQ(position.size(), model.enabled.size()) << what;
    for (std::uint64_t i = 0; i < compiled.passes.size(); ++i) {
        const EffectPass& pass = *model.enabled.at(compiled.order[i]);
        for (const auto& dep : model.Deps(pass)) {
            EXPECT_LT(position.at(dep), i) << what << ": " << dep << " before " << pass.name;
        }
        if (i > 0) {
            EXPECT_LE(int(compiled.passes[i - 1].stage), int(compiled.passes[i].stage)) << what;
        }
    }

    const std::uint64_t pass_count = compiled.passes.size();
    std::set<BarrierKey> expected_barriers;
    std::map<EffectResource, EffectResourceLifetime> expected_lifetimes;
    for (const auto resource : kResources) {
        std::vector<std::pair<std::uint64_t, EffectResourceAccess>> uses;  // by pass position
        for (std::uint64_t i = 0; i < pass_count; ++i) {
            for (const auto& use : compiled.passes[i].uses) {
                if (use.resource == resource) {
                    uses.emplace_back(i, use.access);
                }
            }
        }
        const bool exported = std::count(graph.exports.begin(), graph.exports.end(), resource) != 0;
        if (uses.empty()) {
            // An unused resource has no writer, so exporting it should have failed the compile. It
            // gets neither barriers nor a lifetime.
            EXPECT_FALSE(exported) << what;
            continue;
        }
        if (InitialBarrier(resource)) {
            expected_barriers.insert(
                Key({resource, std::nullopt, uses[0].first, EffectResourceAccess::Write, uses[0].second}));
        }
        for (std::size_t k = 1; k < uses.size(); ++k) {
            const auto& [previous, previous_access] = uses[k - 1];
            // Compares neighbouring uses, not each use with the last writer. Write at 0, Read at
            // 1, Read at 3, Write at 4 gives barriers 0 to 1 and 3 to 4, and none between the two
            // reads.
            if (EffectAccessWrites(previous_access) || EffectAccessWrites(uses[k].second)) {
                expected_barriers.insert(Key({resource, previous, uses[k].first, previous_access, uses[k].second}));
            }
        }
        // An export keeps the resource alive past the last pass, so its end is the pass count: 3
        // in a graph with positions 0 to 2.
        EffectResourceLifetime lifetime{resource, uses.front().first, exported ? pass_count : uses.back().first, 0, 0};
        for (const auto& [pass, access] : uses) {
            lifetime.read_count += EffectAccessReads(access);
            lifetime.write_count += EffectAccessWrites(access);
            if (Produced(resource) && EffectAccessReads(access)) {
                const std::string& reader = compiled.order[pass];
                bool produced = false;
                for (const auto& [writer, writer_access] : uses) {
                    // Running earlier is not enough; the writer must also be reachable through the
                    // reader's dependencies.
                    produced |= writer < pass && EffectAccessWrites(writer_access) &&
                                model.Ancestor(reader, compiled.order[writer]);
                }
                EXPECT_TRUE(produced) << what << ": " << reader << " reads " << int(resource);
            }
        }
        // The export itself counts as one more read.
        lifetime.read_count += exported;
        expected_lifetimes[resource] = lifetime;
    }

    std::set<BarrierKey> actual_barriers;
    for (std::size_t k = 0; k < compiled.barriers.size(); ++k) {
        actual_barriers.insert(Key(compiled.barriers[k]));
        if (k > 0) {
            // Only the order by pass is required; barriers of the same pass may come in any
            // sequence.
            EXPECT_LE(compiled.barriers[k - 1].pass, compiled.barriers[k].pass) << what;
        }
    }
    // The set drops duplicates, so a barrier emitted twice shows up as a size difference.
    EXPECT_EQ(actual_barriers.size(), compiled.barriers.size()) << what;
    EXPECT_EQ(actual_barriers, expected_barriers) << what;

    ASSERT_EQ(compiled.lifetimes.size(), expected_lifetimes.size()) << what;
    for (std::size_t k = 0; k < compiled.lifetimes.size(); ++k) {
        const auto& lifetime = compiled.lifetimes[k];
        ASSERT_TRUE(expected_lifetimes.contains(lifetime.resource)) << what;
        EXPECT_EQ(lifetime, expected_lifetimes.at(lifetime.resource)) << what << " resource " << int(lifetime.resource);
        if (k > 0) {
            EXPECT_LE(compiled.lifetimes[k - 1].first_pass, lifetime.first_pass) << what;
        }
    }
    EXPECT_EQ(compiled.exports, graph.exports) << what;
}

// Searching backwards from position 0 can match at the start only.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(EffectGraphRandom, CompilesAgreeWithAnIndependentReading) {
    constexpr std::uint32_t kGraphs = 6000;
    std::vector<RandomGraph> graphs;
    nlohmann::json reference_input = nlohmann::json::array();
    for (std::uint32_t seed = 0; seed < kGraphs; ++seed) {
        graphs.push_back(Generate(seed));
        // The model is a temporary and gives its names away as JSON before the next push_back can
        // move the graphs it points into.
        reference_input.push_back(Model(graphs.back()).Json());
    }

    tavro_test::TempDir dir;
    const auto in_path = dir.Path() / "graphs.json";
    const auto out_path = dir.Path() / "cycles.json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the script starts.
    std::ofstream(in_path) << reference_input.dump();
    const std::string command = std::string(TAVRO_PYTHON3) + " \"" + std::string(TAVRO_EFFECTS_CYCLE_REFERENCE) + "\" \"" +
                                in_path.string() + "\" \"" + out_path.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<bool> cyclic = nlohmann::json::parse(std::ifstream(out_path)).get<std::vector<bool>>();
    // Answers are matched to graphs by index, which equals the seed.
    ASSERT_EQ(cyclic.size(), graphs.size());

    std::map<std::string, int> outcomes;
    for (std::uint32_t seed = 0; seed < kGraphs; ++seed) {
        const RandomGraph& graph = graphs[seed];
        const Model model(graph);
        const CompiledEffectGraph compiled = Compile(graph.passes, graph.exports);
        const std::string& error = compiled.error;
        const std::string what = "seed " + std::to_string(seed) + " (" + error + ")";

        if (StartsWith(error, "effect dependency cycle at ")) {
            ++outcomes["cycle"];
            EXPECT_TRUE(cyclic[seed]) << what;
            const std::string at = error.substr(std::string("effect dependency cycle at ").size());
            // The reported pass must lie on the cycle itself, not just lead into one.
            EXPECT_TRUE(model.Ancestor(at, at)) << what;
            continue;
        }
        // The cycle answer is not consulted here, because a graph can have both faults and the
        // compiler may report either.
        if (StartsWith(error, "effect dependency crosses stages ")) {
            ++outcomes["crosses"];
            EXPECT_NE(seed % 2, 0u) << what;  // never among passes of one stage
            const std::string names = error.substr(std::string("effect dependency crosses stages ").size());
            // For "P2 -> P0" this gives dependency P2 and dependent P0; the 4 skips the arrow with
            // its spaces.
            const std::string dep = names.substr(0, names.find(" -> "));
            const std::string pass = names.substr(names.find(" -> ") + 4);
            const auto deps = model.Deps(*model.enabled.at(pass));
            EXPECT_NE(std::find(deps.begin(), deps.end(), dep), deps.end()) << what;
            EXPECT_GT(int(model.enabled.at(dep)->stage), int(model.enabled.at(pass)->stage)) << what;
            continue;
        }
        // Cycles reported as such have left the loop by now, so the remaining outcomes must come
        // from acyclic graphs.
        EXPECT_FALSE(cyclic[seed]) << what;

        const std::string producer = "extension pass reads a graph resource without a producer dependency: ";
        const std::string unordered = "extension resource has unordered writers: ";
        if (error.empty()) {
            ++outcomes["compiled"];
            EXPECT_FALSE(model.AnyLacksProducer() || model.AnyUnorderedWriter() ||
                         model.AnyUnproducedExport(graph.exports))
                << what;
            CheckSuccessfulCompile(graph, model, compiled, what);
        } else if (StartsWith(error, producer)) {
            ++outcomes["producer"];
            EXPECT_TRUE(model.LacksProducer(error.substr(producer.size()))) << what;
        } else if (StartsWith(error, unordered)) {
            ++outcomes["unordered"];
            EXPECT_TRUE(model.HasUnorderedWriter(error.substr(unordered.size()))) << what;
        } else if (error == "extension graph exports a resource without a producer") {
            ++outcomes["export"];
            // An export error is expected only once the other two rules hold, whereas a producer
            // or unordered error says nothing about the remaining ones.
            EXPECT_FALSE(model.AnyLacksProducer() || model.AnyUnorderedWriter()) << what;
            EXPECT_TRUE(model.AnyUnproducedExport(graph.exports)) << what;
        } else {
            ADD_FAILURE() << what;
        }
    }
    // The generator must reach every outcome often enough for the checks above to mean something.
    for (const char* outcome : {"compiled", "cycle", "crosses", "producer", "unordered", "export"}) {
        // An outcome that never occurred is created here as 0 and fails the check.
        EXPECT_GE(outcomes[outcome], 50) << outcome;
    }
}

}  // namespace

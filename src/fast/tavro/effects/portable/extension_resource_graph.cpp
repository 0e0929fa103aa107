/*
 * Checks a frame's pass declarations and derives resource lifetimes, barriers and exports from
 * them in one run. The steps go from resource declarations to passes, dependencies, uses and
 * exports, and each relies on tables filled by those before it. Passes are known by their position
 * in the input, and a set of ancestors per position answers whether one pass is ordered after
 * another. The first broken rule sets the error and stops the run.
 */
#include "fast/tavro/effects/portable/extension_resource_graph.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <utility>

namespace Fast::Renderer {

bool ExtensionAccessReads(ExtensionResourceAccess access) {
    return access == ExtensionResourceAccess::Read || access == ExtensionResourceAccess::ReadWrite;
}

bool ExtensionAccessWrites(ExtensionResourceAccess access) {
    return access == ExtensionResourceAccess::Write || access == ExtensionResourceAccess::ReadWrite;
}

namespace {

// A set of pass positions; a graph holds a few dozen passes, so copying whole sets stays cheap.
class PassSet {
public:
    // Rounds up to whole 64-bit words: 64 passes take one word, 65 take two and none take zero.
    explicit PassSet(std::size_t pass_count) : words_((pass_count + 63) / 64, 0) {}

    void Insert(std::size_t position) { words_[position / 64] |= std::uint64_t{1} << (position % 64); }
    bool Contains(std::size_t position) const { return (words_[position / 64] >> (position % 64)) & 1; }
    // Both sets must be made for the same pass count, because the loop indexes the other set by
    // this one's length.
    void InsertAll(const PassSet& other) {
        for (std::size_t k = 0; k < words_.size(); ++k) {
            words_[k] |= other.words_[k];
        }
    }

private:
    std::vector<std::uint64_t> words_;
};

struct LastUse {
    std::uint64_t pass = 0;
    ExtensionResourceAccess access = ExtensionResourceAccess::Read;
};

// What is known of one resource while the passes are walked. The lifetime is kept as an index, not
// a pointer, because the result's vector grows and may move its elements.
struct ResourceState {
    const ExtensionResourceDeclaration* declaration = nullptr;
    std::optional<std::size_t> lifetime;
    std::optional<LastUse> last_use;
    std::vector<std::uint64_t> writers;  // positions, in order
    bool exported = false;
};

std::string Label(const ExtensionResourcePassDeclaration& pass) {
    return pass.name.empty() ? std::to_string(pass.id) : pass.name;
}

// Serves one run and keeps a reference to the input, as well as pointers into its resource list,
// so the input must outlive it unchanged.
class Compilation {
public:
    explicit Compilation(const ExtensionResourceGraphInput& input) : input_(input) {
        result_.pass_count = input.passes.size();
    }

    CompiledExtensionResourceGraph Run() && {
        // The order matters and the short circuit protects it: later steps look up resources and
        // positions without handling what earlier ones have rejected. The result of Exports can be
        // ignored because a failure is already recorded in the error.
        if (Declarations() && Passes() && Dependencies() && Uses()) {
            Exports();
        }
        return std::move(result_);
    }

private:
    // Returns false so that a step can record the message and stop in a single return statement.
    bool Fail(std::string message) {
        result_.error = std::move(message);
        return false;
    }

    bool Declarations() {
        resources_.reserve(input_.resources.size());
        for (const auto& declaration : input_.resources) {
            if (!declaration.identity.Valid()) {
                return Fail("extension resource declaration has an invalid identity");
            }
            auto [it, inserted] = resources_.try_emplace(declaration.identity);
            if (!inserted) {
                return Fail("duplicate extension resource declaration");
            }
            if (declaration.graph_produced && declaration.external_initial_barrier) {
                return Fail("graph-produced resource requests an external initial barrier");
            }
            it->second.declaration = &declaration;
        }
        return true;
    }

    bool Passes() {
        positions_.reserve(input_.passes.size());
        for (std::size_t i = 0; i < input_.passes.size(); ++i) {
            const auto& pass = input_.passes[i];
            // Id 0 is refused before the insertion is tried. An accepted id is mapped to its
            // position, which the dependency step needs.
            if (pass.id == 0 || !positions_.try_emplace(pass.id, i).second) {
                return Fail("extension resource graph has an invalid or duplicate pass id");
            }
            for (std::size_t u = 0; u < pass.uses.size(); ++u) {
                const auto& identity = pass.uses[u].identity;
                if (!identity.Valid() || !resources_.contains(identity)) {
                    return Fail("extension pass uses an undeclared resource: " + Label(pass));
                }
                // Only the uses before this one are searched, so the uses A, B, A fail at index 2.
                // The use step counts on this: a second mention would find the pass itself as the
                // previous user or writer.
                const auto earlier = pass.uses.begin() + static_cast<std::ptrdiff_t>(u);
                if (std::any_of(pass.uses.begin(), earlier,
                                [&](const ExtensionResourceUse& use) { return use.identity == identity; })) {
                    return Fail("duplicate resource use in extension pass: " + Label(pass));
                }
            }
        }
        return true;
    }

    bool Dependencies() {
        ancestors_.assign(input_.passes.size(), PassSet(input_.passes.size()));
        for (std::size_t i = 0; i < input_.passes.size(); ++i) {
            const auto& pass = input_.passes[i];
            for (std::size_t d = 0; d < pass.dependencies.size(); ++d) {
                const std::uint64_t id = pass.dependencies[d];
                const auto found = positions_.find(id);
                const auto earlier = pass.dependencies.begin() + static_cast<std::ptrdiff_t>(d);
                // A dependency must stand strictly earlier in the list, which rules out cycles and
                // a pass depending on itself. It also means the ancestor set merged below is
                // already complete.
                if (found == positions_.end() || found->second >= i ||
                    std::find(pass.dependencies.begin(), earlier, id) != earlier) {
                    return Fail("extension pass has a missing, repeated or unordered dependency: " + Label(pass));
                }
                ancestors_[i].Insert(found->second);
                // Makes the set transitive: if pass 2 depends on 1 and 1 on 0, pass 2 inserts 1
                // and then takes over 0.
                ancestors_[i].InsertAll(ancestors_[found->second]);
            }
        }
        return true;
    }

    bool Uses() {
        for (std::size_t i = 0; i < input_.passes.size(); ++i) {
            const auto& pass = input_.passes[i];
            for (const auto& use : pass.uses) {
                ResourceState& state = resources_.at(use.identity);
                const bool reads = ExtensionAccessReads(use.access);
                const bool writes = ExtensionAccessWrites(use.access);

                // The first use opens the lifetime with this pass as both ends and zero counts;
                // later uses only move the last pass and raise the counts.
                if (!state.lifetime) {
                    state.lifetime = result_.lifetimes.size();
                    result_.lifetimes.push_back({use.identity, i, i, 0, 0});
                }
                auto& lifetime = result_.lifetimes[*state.lifetime];
                lifetime.last_pass = i;
                lifetime.read_count += reads ? 1 : 0;
                lifetime.write_count += writes ? 1 : 0;

                if (state.last_use) {
                    // Two reads in a row need no barrier. If pass 0 writes and passes 1 and 2
                    // read, only 0 to 1 is recorded; a write in pass 3 then gives 2 to 3, since
                    // the barrier names the latest user and not the latest writer.
                    if (ExtensionAccessWrites(state.last_use->access) || writes) {
                        result_.barriers.push_back(
                            {use.identity, state.last_use->pass, i, state.last_use->access, use.access});
                    }
                } else if (!state.declaration->graph_produced && state.declaration->external_initial_barrier) {
                    // The outside world counts as an earlier writer, so the first use gets a
                    // barrier even when it only reads.
                    result_.barriers.push_back(
                        {use.identity, std::nullopt, i, ExtensionResourceAccess::Write, use.access});
                }
                // Replaced only after the barrier test, which needs the preceding use.
                state.last_use = LastUse{i, use.access};

                // The writers recorded so far all stand before this pass: a pass names a resource once.
                if (reads && state.declaration->graph_produced &&
                    std::none_of(state.writers.begin(), state.writers.end(),
                                 [&](std::uint64_t writer) { return ancestors_[i].Contains(writer); })) {
                    // An empty writer list also leads here. A ReadWrite as the first use of a
                    // graph-produced resource therefore fails, because the pass is added to the
                    // writers only further down.
                    return Fail("extension pass reads a graph resource without a producer dependency: " + Label(pass));
                }
                if (writes) {
                    // A read is content with one writer among its ancestors, but a write needs all
                    // of them, so the writers of a resource form a chain. If passes 0 and 1 both
                    // write it and 1 does not depend on 0, pass 1 fails. This holds for imported
                    // resources too, and the first writer passes because the list is empty.
                    if (!std::all_of(state.writers.begin(), state.writers.end(),
                                     [&](std::uint64_t writer) { return ancestors_[i].Contains(writer); })) {
                        return Fail("extension resource has unordered writers: " + Label(pass));
                    }
                    state.writers.push_back(i);
                }
            }
        }
        return true;
    }

    bool Exports() {
        for (const auto& identity : input_.exports) {
            // An invalid identity skips the lookup and is reported like an unknown one.
            const auto found = identity.Valid() ? resources_.find(identity) : resources_.end();
            if (found == resources_.end() || found->second.exported) {
                return Fail("extension graph has an invalid or duplicate export");
            }
            ResourceState& state = found->second;
            // Being read is not enough: an imported resource that no pass writes cannot be
            // exported.
            if (state.writers.empty()) {
                return Fail("extension graph exports a resource without a producer");
            }
            if (!state.lifetime) {
                return Fail("extension graph export has no declared lifetime");
            }
            state.exported = true;
            auto& lifetime = result_.lifetimes[*state.lifetime];
            // The pass count is one past the last position, so in a graph of three passes an
            // exported resource lives until 3, beyond every pass. Leaving the frame also counts as
            // one read.
            lifetime.last_pass = result_.pass_count;
            lifetime.read_count += 1;
            result_.exports.push_back(identity);
        }
        return true;
    }

    const ExtensionResourceGraphInput& input_;
    CompiledExtensionResourceGraph result_;
    std::unordered_map<ExtensionResourceIdentity, ResourceState, ExtensionResourceIdentityHash> resources_;
    std::unordered_map<std::uint64_t, std::size_t> positions_;
    std::vector<PassSet> ancestors_;
};

}  // namespace

CompiledExtensionResourceGraph CompileExtensionResourceGraph(const ExtensionResourceGraphInput& input) {
    return Compilation(input).Run();
}

}  // namespace Fast::Renderer

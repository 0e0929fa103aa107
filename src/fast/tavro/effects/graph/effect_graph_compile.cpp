/*
 * Turns the declared passes into an execution order with resource lifetimes and barriers, in three
 * steps that stop at the first broken rule. The enabled declarations are checked one by one, then
 * ordered by a depth-first walk over stages and dependencies. The ordered passes are then
 * translated into the portable graph's identities and numbers, compiled there, and the answer is
 * translated back into effect resources. All steps write into one result, so a failure leaves its
 * message beside whatever was gathered before it.
 */
#include "fast/tavro/effects/graph/effect_graph.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace Fast::Tavro {

namespace {

using Renderer::ExtensionContractKind;
using Renderer::ExtensionStage;

// Builds a set of resource numbers with one bit per number, so {0, 2} gives binary 101, which is
// 5. Numbers must stay below 64, the width of the mask.
constexpr std::uint64_t ClassMask(std::initializer_list<std::uint8_t> values) {
    std::uint64_t mask = 0;
    for (const std::uint8_t value : values) {
        mask |= std::uint64_t{1} << value;
    }
    return mask;
}

// Native, semantic or presentation resources: an auxiliary-output pass never writes them.
constexpr std::uint64_t kNative = ClassMask({0, 1, 2, 3, 4, 9, 10, 23, 27, 32, 33, 34, 35, 37, 39});
// PICA guides: written by the guest's lighting draws.
constexpr std::uint64_t kGuide = ClassMask({5, 6, 7, 8, 24, 25, 28});
// Imported from outside the graph, so reading them needs no producer.
constexpr std::uint64_t kImported = ClassMask({0, 1, 2, 3, 4, 10, 32, 33, 34, 35, 37});
// Imported and needing a barrier before their first use.
constexpr std::uint64_t kInitialBarrier = ClassMask({2, 3, 4, 10, 32, 33, 35, 37});
// May be written by a pass that has a fallback stage.
constexpr std::uint64_t kFallbackWritable =
    ClassMask({0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 24, 25, 28, 31, 32, 34, 35, 36, 37, 38, 39});

// A value above 39 belongs to no class.
bool InClass(std::uint64_t mask, EffectResource resource) {
    const auto value = static_cast<std::uint8_t>(resource);
    // The range test comes first because shifting a 64-bit mask by 64 or more is undefined, and a
    // resource number can be as high as 255.
    return value <= 39 && ((mask >> value) & 1) != 0;
}

// Gives each guide its own bit and other resources 0, so results can be combined with OR: normal
// and fog guides together make 0x11.
std::uint8_t GuideBit(EffectResource resource) {
    switch (resource) {
    case EffectResource::NormalGuide: return 0x01;
    case EffectResource::MaterialGuide: return 0x02;
    case EffectResource::RigidMotionGuide: return 0x04;
    case EffectResource::AmbientGuide: return 0x08;
    case EffectResource::FogGuide: return 0x10;
    case EffectResource::GeometryGuide: return 0x20;
    case EffectResource::DiffuseAlbedoGuide: return 0x40;
    default: return 0;
    }
}

std::uint8_t StageValue(ExtensionStage stage) { return static_cast<std::uint8_t>(stage); }

// The latest stage at which the pass may run: its fallback stage if it has one, otherwise its
// declared stage.
std::uint8_t EffectiveStage(const EffectPass& pass) { return StageValue(pass.fallback_stage.value_or(pass.stage)); }

bool AnyWrites(const EffectPass& pass) {
    return std::any_of(pass.uses.begin(), pass.uses.end(),
                       [](const EffectResourceUse& use) { return EffectAccessWrites(use.access); });
}

bool Reads(const EffectPass& pass, EffectResource resource) {
    return std::any_of(pass.uses.begin(), pass.uses.end(), [&](const EffectResourceUse& use) {
        return use.resource == resource && EffectAccessReads(use.access);
    });
}

// One compilation, used once. It holds references to the graph's containers, and pointers and
// string views into them, so the graph must outlive it and stay unchanged while it runs.
class EffectGraphCompilation {
public:
    EffectGraphCompilation(const std::unordered_map<std::string, EffectPass>& passes,
                           const std::vector<std::string>& insertion_order, const std::vector<EffectResource>& exports)
        : passes_(passes), insertion_order_(insertion_order), exports_(exports) {}

    CompiledEffectGraph Run() && {
        // The order of the steps matters: the walk relies on stages and fallback stages already
        // checked, and the portable step on the finished pass order.
        if (CheckDeclarations() && Order()) {
            CompilePortable();
        }
        // A member is not moved out by a plain return, hence the explicit move; it leaves this
        // object spent, which is why the method accepts only an rvalue.
        return std::move(result_);
    }

private:
    enum class Mark : std::uint8_t { Unvisited, Visiting, Done };

    // Returns false in every case, so a check can end with "condition || Fail(...)" and its
    // callers stop at once.
    bool Fail(std::string message) {
        result_.error = std::move(message);
        return false;
    }

    bool Exported(EffectResource resource) const {
        return std::find(exports_.begin(), exports_.end(), resource) != exports_.end();
    }

    bool CheckDeclarations() {
        // Going by insertion order rather than through the unordered map makes the first reported
        // error the same on each run. Disabled passes are skipped, so their mistakes do not fail
        // the graph.
        for (const auto& name : insertion_order_) {
            const EffectPass& pass = passes_.at(name);
            if (pass.enabled &&
                !(CheckStage(pass) && CheckFallbackStage(pass) && CheckUses(pass) && CheckKind(pass) &&
                  CheckFallbackUses(pass))) {
                return false;
            }
        }
        return true;
    }

    // A stage past Scanout would be sorted after every real stage and scheduled nowhere.
    bool CheckStage(const EffectPass& pass) {
        if (StageValue(pass.stage) > StageValue(ExtensionStage::Scanout)) {
            return Fail("effect pass has an invalid stage: " + pass.name);
        }
        return true;
    }

    bool CheckFallbackStage(const EffectPass& pass) {
        if (!pass.fallback_stage) {
            return true;
        }
        const std::uint8_t stage = StageValue(pass.stage);
        const std::uint8_t fallback = StageValue(*pass.fallback_stage);
        // Only an auxiliary-output pass may be deferred, and its fallback must be strictly later
        // than its own stage. The ordering depends on that: the effective stage is never earlier
        // than the declared one.
        if (pass.kind != ExtensionContractKind::AuxiliaryOutput || stage < StageValue(ExtensionStage::PreLighting) ||
            fallback <= stage || fallback > StageValue(ExtensionStage::TargetEnd)) {
            return Fail("invalid auxiliary export fallback stage: " + pass.name);
        }
        return true;
    }

    bool CheckUses(const EffectPass& pass) {
        for (auto use = pass.uses.begin(); use != pass.uses.end(); ++use) {
            const EffectResource resource = use->resource;
            // Compares with the earlier entries only, so the second entry of a resource is the one
            // refused, even when its access differs. It runs before the write test so that
            // repeated reads are caught too.
            if (std::any_of(pass.uses.begin(), use,
                            [&](const EffectResourceUse& earlier) { return earlier.resource == resource; })) {
                return Fail("duplicate resource declaration in effect pass " + pass.name);
            }
            if (!EffectAccessWrites(use->access)) {
                continue;
            }
            if (pass.kind == ExtensionContractKind::Observer) {
                return Fail("observer effect pass writes a resource: " + pass.name);
            }
            if (pass.kind == ExtensionContractKind::AuxiliaryOutput) {
                // Guides are tied to one stage and native resources are refused; a resource in
                // neither class, such as number 11, may be written at any stage.
                if (InClass(kGuide, resource)) {
                    if (pass.stage != ExtensionStage::NativeLighting) {
                        return Fail("PICA guide output must be written at NativeLighting: " + pass.name);
                    }
                } else if (InClass(kNative, resource)) {
                    return Fail("auxiliary-output pass writes a native, semantic or presentation resource: " +
                                pass.name);
                }
            }
        }
        return true;
    }

    bool CheckKind(const EffectPass& pass) {
        const std::uint8_t stage = StageValue(pass.stage);
        switch (pass.kind) {
        case ExtensionContractKind::Observer: return true;
        case ExtensionContractKind::AuxiliaryOutput:
            return AnyWrites(pass) || Fail("auxiliary-output pass must write an extension resource: " + pass.name);
        case ExtensionContractKind::GeometryProvider: {
            if (stage != 1 && stage != 3 && stage != 6) {
                return Fail("geometry provider has an invalid stage: " + pass.name);
            }
            const auto writes_geometry = [](const EffectResourceUse& use) {
                return use.resource == EffectResource::ExtensionGeometry && EffectAccessWrites(use.access);
            };
            // Together with the next test this makes extension geometry the one resource written,
            // while reads of other resources stay allowed.
            if (std::none_of(pass.uses.begin(), pass.uses.end(), writes_geometry)) {
                return Fail("geometry provider must write extension geometry: " + pass.name);
            }
            const auto writes_other = [](const EffectResourceUse& use) {
                return use.resource != EffectResource::ExtensionGeometry && EffectAccessWrites(use.access);
            };
            if (std::any_of(pass.uses.begin(), pass.uses.end(), writes_other)) {
                return Fail("geometry provider writes a non-geometry resource: " + pass.name);
            }
            return true;
        }
        case ExtensionContractKind::LightingContributor:
            if (pass.stage != ExtensionStage::NativeLighting) {
                return Fail("lighting contributor must run at NativeLighting: " + pass.name);
            }
            return !AnyWrites(pass) || Fail("lighting contributor must not write a graph resource: " + pass.name);
        case ExtensionContractKind::WorldReplacement:
            return (stage >= 1 && stage <= 7) || Fail("world replacement has an invalid stage: " + pass.name);
        case ExtensionContractKind::Composer:
            // Strictly later: a composer at NativeLighting itself is refused.
            return stage > StageValue(ExtensionStage::NativeLighting) ||
                   Fail("composer pass runs before the compositing domain: " + pass.name);
        }
        // No builder declares another kind; a pass without a kind has no rules to be checked against.
        return Fail("effect pass has an unknown contract kind: " + pass.name);
    }

    // A deferrable pass reads only what the frame imports and publishes only what a later frame imports.
    bool CheckFallbackUses(const EffectPass& pass) {
        if (!pass.fallback_stage) {
            return true;
        }
        for (const auto& use : pass.uses) {
            const bool reads_import = InClass(kImported, use.resource);
            const bool writes_export = InClass(kFallbackWritable, use.resource) && Exported(use.resource);
            // Reading and writing are judged separately, and a use that does both must satisfy
            // both. Resource 2 is imported but not fallback-writable, so it can only be read;
            // resource 5 is the reverse and can only be written, and then only if the graph
            // exports it.
            if ((EffectAccessReads(use.access) && !reads_import) ||
                (EffectAccessWrites(use.access) && !writes_export)) {
                return Fail("fallback pass requires imported inputs and auxiliary exports: " + pass.name);
            }
            if (EffectAccessWrites(use.access) && HasSameFrameConsumer(pass, use.resource)) {
                return Fail("fallback export has a same-frame consumer: " + pass.name);
            }
        }
        return true;
    }

    // Looks at all other enabled passes whatever their stage or dependencies, so even a reader
    // ordered after this pass rules the fallback out. The pass itself is excluded by name, which
    // is unique in the graph.
    bool HasSameFrameConsumer(const EffectPass& pass, EffectResource resource) const {
        return std::any_of(passes_.begin(), passes_.end(), [&](const auto& entry) {
            const EffectPass& other = entry.second;
            return other.enabled && other.name != pass.name && Reads(other, resource);
        });
    }

    // Post-order of a depth-first walk over the enabled passes sorted by stage (stable, so a stage
    // keeps insertion order): every pass follows its enabled dependencies.
    bool Order() {
        // The pointers stay valid because the pass map is not modified during compilation.
        std::vector<const EffectPass*> sorted;
        for (const auto& name : insertion_order_) {
            const EffectPass& pass = passes_.at(name);
            if (pass.enabled) {
                sorted.push_back(&pass);
            }
        }
        std::stable_sort(sorted.begin(), sorted.end(), [](const EffectPass* a, const EffectPass* b) {
            return StageValue(a->stage) < StageValue(b->stage);
        });
        marks_.reserve(sorted.size());
        for (const EffectPass* pass : sorted) {
            if (!Visit(pass->name)) {
                return false;
            }
        }
        return true;
    }

    bool Visit(const std::string& name) {
        const auto found = passes_.find(name);
        // A disabled pass counts as already satisfied: it is left out, and its own dependencies
        // are not followed through it.
        if (found == passes_.end() || !found->second.enabled) {
            return true;
        }
        const EffectPass& pass = found->second;
        // A first visit inserts the mark with value zero, which is Unvisited.
        Mark& mark = marks_[pass.name];
        if (mark == Mark::Done) {
            return true;
        }
        // The pass is still open further up the recursion. With A needing B and B needing A, the
        // walk goes A, B, A and fails here; a pass that names itself fails the same way.
        if (mark == Mark::Visiting) {
            return Fail("effect dependency cycle at " + name);
        }
        mark = Mark::Visiting;
        for (const auto& dependency_name : pass.dependencies) {
            const auto dependency = passes_.find(dependency_name);
            // Tested here because the recursive call would accept an unknown name just as it
            // accepts a disabled pass.
            if (dependency == passes_.end()) {
                return Fail("missing effect dependency " + dependency_name);
            }
            // Compares the dependency's latest stage with this pass's earliest one: a fallback at
            // stage 6 cannot serve a pass at stage 5, but can serve one at stage 6. As lower
            // stages are visited first, a dependency can be pulled forward only within its own
            // stage, so the final order still rises by stage.
            if (dependency->second.enabled && EffectiveStage(dependency->second) > StageValue(pass.stage)) {
                return Fail("effect dependency crosses stages " + dependency_name + " -> " + name);
            }
            if (!Visit(dependency_name)) {
                return false;
            }
        }
        marks_[pass.name] = Mark::Done;
        // Both lists grow together, so an index means the same pass in each.
        result_.order.push_back(pass.name);
        result_.passes.push_back({pass.name, pass.stage, pass.kind, pass.uses, pass.fallback_stage});
        return true;
    }

    // Also fills the result's guide mask while walking the uses, so it is not a pure conversion.
    Renderer::ExtensionResourceGraphInput PortableInput() {
        Renderer::ExtensionResourceGraphInput input;
        input.resources.reserve(kEffectResourceCount);
        // Declares every resource, used or not. The counter has eight bits, so the count must not
        // exceed 255 or the loop would not end.
        for (std::uint8_t value = 0; value < kEffectResourceCount; ++value) {
            const auto resource = static_cast<EffectResource>(value);
            // The two flags are independent: resource 0 is imported yet needs no initial barrier,
            // while resource 2 is imported and needs one.
            input.resources.push_back({BuildTavroEffectResourceIdentity(resource), !InClass(kImported, resource),
                                       InClass(kInitialBarrier, resource)});
        }

        std::unordered_map<std::string_view, std::uint64_t> ids;
        ids.reserve(result_.order.size());
        for (std::size_t i = 0; i < result_.order.size(); ++i) {
            // Ids start at 1, so the pass at index 0 gets id 1. The keys are views into the order
            // list, which must not change while this map is in use.
            ids.emplace(result_.order[i], i + 1);
        }
        input.passes.reserve(result_.passes.size());
        for (const auto& compiled : result_.passes) {
            Renderer::ExtensionResourcePassDeclaration declaration{ids.at(compiled.name), compiled.name, {}, {}};
            for (const auto& dependency : passes_.at(compiled.name).dependencies) {
                const auto id = ids.find(dependency);
                // A name without an id belongs to a disabled pass, since the walk has already
                // refused unknown names; the dependency is dropped.
                if (id != ids.end()) {
                    declaration.dependencies.push_back(id->second);
                }
            }
            declaration.uses.reserve(compiled.uses.size());
            for (const auto& use : compiled.uses) {
                // The cast carries the access over by number, so both access enums must agree
                // value for value; the barriers are cast back the same way.
                declaration.uses.push_back({BuildTavroEffectResourceIdentity(use.resource),
                                            static_cast<Renderer::ExtensionResourceAccess>(use.access)});
                result_.guide_mask |= GuideBit(use.resource);
            }
            input.passes.push_back(std::move(declaration));
        }

        input.exports.reserve(exports_.size());
        for (const EffectResource resource : exports_) {
            input.exports.push_back(BuildTavroEffectResourceIdentity(resource));
        }
        return input;
    }

    bool CompilePortable() {
        Renderer::CompiledExtensionResourceGraph portable = Renderer::CompileExtensionResourceGraph(PortableInput());
        if (!portable.error.empty()) {
            return Fail(portable.error);
        }
        for (const auto& lifetime : portable.lifetimes) {
            // Identities come back from the portable graph and must map to a known resource; one
            // that does not ends the compilation with an error.
            const auto resource = ResolveTavroEffectResourceIdentity(lifetime.identity);
            if (!resource) {
                return Fail("portable resource graph returned an unknown TAVRO resource");
            }
            result_.lifetimes.push_back(
                {*resource, lifetime.first_pass, lifetime.last_pass, lifetime.read_count, lifetime.write_count});
        }
        for (const auto& barrier : portable.barriers) {
            const auto resource = ResolveTavroEffectResourceIdentity(barrier.identity);
            if (!resource) {
                return Fail("portable resource graph returned an unknown TAVRO barrier");
            }
            result_.barriers.push_back({*resource, barrier.previous_pass, barrier.pass,
                                        static_cast<EffectResourceAccess>(barrier.previous_access),
                                        static_cast<EffectResourceAccess>(barrier.access)});
        }
        for (const auto& identity : portable.exports) {
            const auto resource = ResolveTavroEffectResourceIdentity(identity);
            if (!resource) {
                return Fail("portable resource graph returned an unknown TAVRO export");
            }
            result_.exports.push_back(*resource);
        }
        // Moved last, because the loops above still read from it; the result therefore holds the
        // portable graph only after success.
        result_.portable = std::move(portable);
        return true;
    }

    const std::unordered_map<std::string, EffectPass>& passes_;
    const std::vector<std::string>& insertion_order_;
    const std::vector<EffectResource>& exports_;
    std::unordered_map<std::string_view, Mark> marks_;
    CompiledEffectGraph result_;
};

}  // namespace

// The temporary lives until the end of this statement, so its references to the members hold. The
// graph is left unchanged and can be compiled again.
CompiledEffectGraph EffectGraph::Compile() const { return EffectGraphCompilation(passes_, order_, exports_).Run(); }

}  // namespace Fast::Tavro

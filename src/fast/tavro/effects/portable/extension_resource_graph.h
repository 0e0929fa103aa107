#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fast/tavro/effects/portable/extension_resource_identity.h"

// One frame's extension passes as opaque declarations: resource lifetimes, barriers between uses and
// the resources that leave the frame, with the ordering rules that make them sound.
namespace Fast::Renderer {

// A use reads when 0 or 2 and writes when 1 or 2; other values do neither.
enum class ExtensionResourceAccess : std::uint8_t {
    Read = 0,
    Write = 1,
    ReadWrite = 2,
};

bool ExtensionAccessReads(ExtensionResourceAccess access);
bool ExtensionAccessWrites(ExtensionResourceAccess access);

struct ExtensionResourceDeclaration {
    ExtensionResourceIdentity identity;
    bool graph_produced = false;            // created inside the graph: reading it needs a producer
    bool external_initial_barrier = false;  // comes from outside: a barrier before its first use
};

struct ExtensionResourceUse {
    ExtensionResourceIdentity identity;
    ExtensionResourceAccess access = ExtensionResourceAccess::Read;
};

struct ExtensionResourcePassDeclaration {
    std::uint64_t id = 0;  // non-zero and unique
    std::string name;      // may be empty: messages then name the id
    std::vector<std::uint64_t> dependencies;
    std::vector<ExtensionResourceUse> uses;
};

struct ExtensionResourceGraphInput {
    std::vector<ExtensionResourceDeclaration> resources;
    std::vector<ExtensionResourcePassDeclaration> passes;  // in execution order
    std::vector<ExtensionResourceIdentity> exports;
};

// Pass numbers are positions in the input's pass list, from 0.
struct ExtensionResourceLifetime {
    ExtensionResourceIdentity identity;
    std::uint64_t first_pass = 0;
    std::uint64_t last_pass = 0;
    std::uint32_t read_count = 0;
    std::uint32_t write_count = 0;

    bool operator==(const ExtensionResourceLifetime&) const = default;
};

struct ExtensionResourceBarrier {
    ExtensionResourceIdentity identity;
    std::optional<std::uint64_t> previous_pass;  // empty for an imported resource's initial barrier
    std::uint64_t pass = 0;
    ExtensionResourceAccess previous_access = ExtensionResourceAccess::Read;
    ExtensionResourceAccess access = ExtensionResourceAccess::Read;

    bool operator==(const ExtensionResourceBarrier&) const = default;
};

// After a failure (non-empty error) the other members are incomplete and must not be used.
struct CompiledExtensionResourceGraph {
    std::uint64_t pass_count = 0;
    std::vector<ExtensionResourceLifetime> lifetimes;  // in order of first use
    std::vector<ExtensionResourceBarrier> barriers;    // in order of the uses that need them
    std::vector<ExtensionResourceIdentity> exports;    // in input order
    std::string error;
};

// Never throws on a broken rule: the first one is reported through error.
CompiledExtensionResourceGraph CompileExtensionResourceGraph(const ExtensionResourceGraphInput& input);

}  // namespace Fast::Renderer

#pragma once

// The verified patch contracts of the top-screen source port and the layout they apply to the title's
// process image. This build carries no contract: the lists are empty and applying the layout is
// refused with "TopScreen UI is not available in this build".

#include <cstdint>
#include <span>
#include <string>

namespace TavroNativeGame {

class NativeA32Memory;

struct TopScreenVerifiedControlFlowContract {
    std::uint32_t site = 0;
    std::uint32_t target = 0;  // where the title's control flow continues
};

struct TopScreenVerifiedFloatLoadContract {
    std::uint32_t site = 0;
    std::uint32_t vfpRegister = 0;
    std::uint32_t bits = 0;
};

struct TopScreenLayoutApplyStats {
    std::uint64_t contracts = 0;
    std::uint64_t words = 0;
    std::uint64_t changedWords = 0;
};

struct TopScreenRuntimeGeometryApplyStats {
    std::uint64_t reboundStreams = 0;
    std::uint64_t reboundQuads = 0;
};

std::span<const TopScreenVerifiedControlFlowContract> TopScreenVerifiedControlFlowContracts();
std::span<const TopScreenVerifiedFloatLoadContract> TopScreenVerifiedFloatLoadContracts();
std::span<const std::uint32_t> TopScreenItemDispatchEntries();

bool ApplyTopScreenVerifiedLayout(NativeA32Memory& memory, TopScreenLayoutApplyStats* stats, std::string* error);
bool RebindTopScreenVerifiedRuntimeGeometry(NativeA32Memory& memory, TopScreenRuntimeGeometryApplyStats* stats,
                                            std::string* error);

}  // namespace TavroNativeGame

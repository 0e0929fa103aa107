#include "tavro_native/shader/vertex/pica_control_flow.h"

#include <array>
#include <bitset>
#include <vector>

#include <fmt/format.h>

#include "tavro_native/shader/vertex/pica_shader_words.h"

namespace Pica::Shader::Generator::GLSL {

namespace {

using nihstro::Instruction;
using nihstro::OpCode;

ExitMethod ParallelExit(ExitMethod a, ExitMethod b) {
    if (a == ExitMethod::Pending) return b;
    if (b == ExitMethod::Pending) return a;
    if (a == b) return a;
    return ExitMethod::ReturnsOrEnds;
}

ExitMethod SeriesExit(ExitMethod a, ExitMethod b) {
    if (a == ExitMethod::Pending) return ExitMethod::Pending;
    if (a == ExitMethod::Returns) return b;
    if (b == ExitMethod::Pending || b == ExitMethod::Ends) return ExitMethod::Ends;
    return ExitMethod::ReturnsOrEnds;
}

// Whether the walk of a range stops to let a flow-control word decide its exit.
bool DecidesExit(std::uint32_t opcode) {
    switch (static_cast<OpCode::Id>(opcode)) {
    case OpCode::Id::END:
    case OpCode::Id::JMPC:
    case OpCode::Id::JMPU:
    case OpCode::Id::CALL:
    case OpCode::Id::CALLC:
    case OpCode::Id::CALLU:
    case OpCode::Id::IFU:
    case OpCode::Id::IFC:
    case OpCode::Id::LOOP:
        return true;
    default:
        return false;
    }
}

Subroutine RangeKey(std::uint32_t entry, std::uint32_t ret) { return {entry, ret, ExitMethod::Pending, {}}; }

}  // namespace

std::string Subroutine::GetName() const { return fmt::format("sub_{}_{}", entry_offset, return_offset); }

const Subroutine& FindSubroutine(const SubroutineSet& subroutines, std::uint32_t entry, std::uint32_t ret) {
    const auto found = subroutines.find(RangeKey(entry, ret));
    if (found == subroutines.end()) throw std::logic_error("PICA subroutine was not analysed");
    return *found;
}

ControlFlowAnalyzer::ControlFlowAnalyzer(ProgramWords program_words, std::uint32_t entry_point)
    : program_words_(program_words) {
    if (AddSubroutine(entry_point, kProgramWordCount).exit_kind != ExitMethod::Ends) {
        throw DecompileFail("Program does not always end");
    }
}

// Scan, ScanFlowControl and AddSubroutine recurse into each other once per flow-control word, so the
// map and set work lives in helpers of their own that are off the stack while the recursion runs: a
// chain of branch words as long as the program must analyse on a preparation worker's stack.
const Subroutine& ControlFlowAnalyzer::AddSubroutine(std::uint32_t entry, std::uint32_t ret) {
    if (const Subroutine* known = FindAnalysed(entry, ret)) return *known;
    const ExitMethod exit_kind = Scan(entry, ret);
    if (exit_kind == ExitMethod::Pending) throw DecompileFail("Recursive function detected");
    return InsertSubroutine(entry, ret, exit_kind);
}

const Subroutine* ControlFlowAnalyzer::FindAnalysed(std::uint32_t entry, std::uint32_t ret) const {
    const auto found = subroutines_.find(RangeKey(entry, ret));
    return found == subroutines_.end() ? nullptr : &*found;
}

const Subroutine& ControlFlowAnalyzer::InsertSubroutine(std::uint32_t entry, std::uint32_t ret,
                                                        ExitMethod exit_kind) {
    return *subroutines_.insert(Subroutine{entry, ret, exit_kind, CollectJumpLabels(entry, ret)}).first;
}

ControlFlowAnalyzer::MemoEntry ControlFlowAnalyzer::StartScan(std::uint32_t begin, std::uint32_t end) {
    const auto [memo, inserted] = exit_method_map_.try_emplace({begin, end}, ExitMethod::Pending);
    return {&memo->second, inserted};
}

ExitMethod ControlFlowAnalyzer::Scan(std::uint32_t begin, std::uint32_t end) {
    const MemoEntry memo = StartScan(begin, end);
    if (!memo.fresh) return *memo.exit;
    ExitMethod result = ExitMethod::Returns;
    for (std::uint32_t offset = begin; offset != end && offset < kProgramWordCount; ++offset) {
        if (DecidesExit(Instruction{program_words_[offset]}.opcode())) {
            result = ScanFlowControl(offset, end);
            break;
        }
    }
    // Map nodes stay where they are while others are inserted.
    *memo.exit = result;
    return result;
}

ExitMethod ControlFlowAnalyzer::ScanFlowControl(std::uint32_t offset, std::uint32_t end) {
    const Instruction instr{program_words_[offset]};
    const std::uint32_t dest = instr.flow_control().dest_offset();
    const std::uint32_t count = instr.flow_control().num_instructions();
    switch (static_cast<OpCode::Id>(instr.opcode())) {
    case OpCode::Id::END:
        return ExitMethod::Ends;
    case OpCode::Id::JMPC:
    case OpCode::Id::JMPU: {
        const ExitMethod fallthrough = Scan(offset + 1, end);
        return ParallelExit(fallthrough, Scan(dest, end));
    }
    case OpCode::Id::CALL: {
        const ExitMethod callee = AddSubroutine(dest, dest + count).exit_kind;
        if (callee == ExitMethod::Ends) return ExitMethod::Ends;
        return SeriesExit(callee, Scan(offset + 1, end));
    }
    case OpCode::Id::CALLC:
    case OpCode::Id::CALLU: {
        const ExitMethod callee = AddSubroutine(dest, dest + count).exit_kind;
        return SeriesExit(ParallelExit(callee, ExitMethod::Returns), Scan(offset + 1, end));
    }
    case OpCode::Id::IFU:
    case OpCode::Id::IFC: {
        const ExitMethod then_exit = AddSubroutine(offset + 1, dest).exit_kind;
        const ExitMethod else_exit = count != 0 ? AddSubroutine(dest, dest + count).exit_kind : ExitMethod::Returns;
        const ExitMethod both = ParallelExit(then_exit, else_exit);
        if (both == ExitMethod::Ends) return ExitMethod::Ends;
        return SeriesExit(both, Scan(dest + count, end));
    }
    case OpCode::Id::LOOP: {
        const ExitMethod body = AddSubroutine(offset + 1, dest + 1).exit_kind;
        if (body == ExitMethod::Ends) return ExitMethod::Ends;
        return SeriesExit(body, Scan(dest + 1, end));
    }
    default:
        return ExitMethod::Returns;
    }
}

bool ControlFlowAnalyzer::RangeEnds(std::uint32_t entry, std::uint32_t ret) const {
    const auto found = subroutines_.find(RangeKey(entry, ret));
    return found != subroutines_.end() && found->exit_kind == ExitMethod::Ends;
}

// The jump destinations on the paths that the range's analysis walks, found afresh for every
// subroutine: a sub-range whose exit came from the memo map still holds jumps that the subroutine's
// own dispatch must know.
std::set<std::uint32_t> ControlFlowAnalyzer::CollectJumpLabels(std::uint32_t entry, std::uint32_t ret) const {
    std::set<std::uint32_t> labels;
    // A path from a destination at or before the return offset walks to it; one beyond walks to the
    // end of the program.
    std::array<std::bitset<kProgramWordCount>, 2> visited;
    std::vector<std::uint32_t> starts{entry};
    while (!starts.empty()) {
        const std::uint32_t start = starts.back();
        starts.pop_back();
        const std::uint32_t end = start <= ret ? ret : kProgramWordCount;
        auto& seen = visited[start <= ret ? 0 : 1];
        std::uint32_t offset = start;
        while (offset != end && offset < kProgramWordCount && !seen[offset]) {
            seen[offset] = true;
            const Instruction instr{program_words_[offset]};
            const std::uint32_t dest = instr.flow_control().dest_offset();
            const std::uint32_t count = instr.flow_control().num_instructions();
            std::uint32_t next = offset + 1;
            switch (static_cast<OpCode::Id>(instr.opcode())) {
            case OpCode::Id::END:
                next = kProgramWordCount;
                break;
            case OpCode::Id::JMPC:
            case OpCode::Id::JMPU:
                labels.insert(dest);
                starts.push_back(dest);
                break;
            case OpCode::Id::CALL:
                if (RangeEnds(dest, dest + count)) next = kProgramWordCount;
                break;
            case OpCode::Id::IFU:
            case OpCode::Id::IFC:
                next = count != 0 && RangeEnds(offset + 1, dest) && RangeEnds(dest, dest + count)
                           ? kProgramWordCount
                           : dest + count;
                break;
            case OpCode::Id::LOOP:
                next = RangeEnds(offset + 1, dest + 1) ? kProgramWordCount : dest + 1;
                break;
            default:
                break;
            }
            offset = next;
        }
    }
    return labels;
}

}  // namespace Pica::Shader::Generator::GLSL

#pragma once

// Control-flow analysis of a PICA200 vertex program: which code ranges are subroutines and how every
// path through each range leaves it.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace Pica::Shader::Generator::GLSL {

// Length of the program and operand-descriptor memories, and the offset that stands for the end of
// the program.
inline constexpr std::uint32_t kProgramWordCount = 4096;

using ProgramWords = std::span<const std::uint32_t, kProgramWordCount>;

// A program that cannot be translated; the message says why.
class DecompileFail : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ExitMethod {
    Pending = 0,        // under analysis: seen only while a range leads back into itself
    Returns = 1,        // every path reaches the range's return offset
    ReturnsOrEnds = 2,  // some paths return, some reach "end"
    Ends = 3,           // every path reaches "end"
};

struct Subroutine {
    std::uint32_t entry_offset = 0;
    std::uint32_t return_offset = 0;  // exclusive
    ExitMethod exit_kind = ExitMethod::Pending;
    std::set<std::uint32_t> jump_labels;  // destinations of the jumps compiled inside the range

    std::string GetName() const;

    friend bool operator<(const Subroutine& a, const Subroutine& b) {
        return std::pair(a.entry_offset, a.return_offset) < std::pair(b.entry_offset, b.return_offset);
    }
};

using SubroutineSet = std::set<Subroutine>;

// Finds the subroutine (entry, ret) in the set; analysis has added every range that generation calls.
const Subroutine& FindSubroutine(const SubroutineSet& subroutines, std::uint32_t entry, std::uint32_t ret);

class ControlFlowAnalyzer {
public:
    // Analyses the program from `entry_point`; throws DecompileFail when it cannot be translated.
    ControlFlowAnalyzer(ProgramWords program_words, std::uint32_t entry_point);

    SubroutineSet MoveSubroutines() { return std::move(subroutines_); }

private:
    struct MemoEntry {
        ExitMethod* exit;
        bool fresh;  // not scanned before: the caller scans and stores the result
    };

    const Subroutine& AddSubroutine(std::uint32_t entry, std::uint32_t ret);
    [[gnu::noinline]] const Subroutine* FindAnalysed(std::uint32_t entry, std::uint32_t ret) const;
    [[gnu::noinline]] const Subroutine& InsertSubroutine(std::uint32_t entry, std::uint32_t ret, ExitMethod exit_kind);
    [[gnu::noinline]] MemoEntry StartScan(std::uint32_t begin, std::uint32_t end);
    ExitMethod Scan(std::uint32_t begin, std::uint32_t end);
    ExitMethod ScanFlowControl(std::uint32_t offset, std::uint32_t end);
    std::set<std::uint32_t> CollectJumpLabels(std::uint32_t entry, std::uint32_t ret) const;
    bool RangeEnds(std::uint32_t entry, std::uint32_t ret) const;

    ProgramWords program_words_;
    SubroutineSet subroutines_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, ExitMethod> exit_method_map_;
};

}  // namespace Pica::Shader::Generator::GLSL

/*
 * Evaluates expression trees against the processor's variables, which hold plain values, arrays
 * and host functions in one map. Evaluation recurses through the tree and returns a Value by
 * value; assignments and host calls are where the state can change on the way. Logical and
 * comparison results are the ints 1 and 0, as there is no separate boolean result. Type errors
 * mostly surface as SyntaxError while evaluating, so a faulty branch that is not taken goes
 * unnoticed.
 */
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "fast/prism/prism_processor.h"
#include "fast/prism/prism_overload.h"

namespace prism {

namespace {

// Only the int 1 is true. Other ints, floats, strings and arrays are false, so a condition of 2
// does not hold.
bool Truth(const Value& value) {
    const int* i = std::get_if<int>(&value);
    return i != nullptr && *i == 1;
}

// Two's-complement wrap without signed overflow.
int Wrap(std::uint32_t bits) { return static_cast<int>(bits); }

// The order must match kErrors in Arithmetic, which is indexed by these values.
enum class Op { Add, Sub, Mul, Div };

// Tries two ints first, then any mix of int and float as float, then joins two strings for Add. So
// 7 / 2 is 3, while 7 / 2.0 is 3.5. Other combinations throw the message of the operation.
Value Arithmetic(Op op, const Value& left, const Value& right) {
    static constexpr const char* kErrors[] = {"Invalid ADD operation", "Invalid SUB operation", "Invalid MUL operation",
                                              "Invalid DIV operation"};
    const int* li = std::get_if<int>(&left);
    const int* ri = std::get_if<int>(&right);
    if (li != nullptr && ri != nullptr) {
        // Unsigned arithmetic wraps by definition, so 2147483647 + 1 comes out as -2147483648.
        const auto a = static_cast<std::uint32_t>(*li);
        const auto b = static_cast<std::uint32_t>(*ri);
        switch (op) {
            case Op::Add: return Wrap(a + b);
            case Op::Sub: return Wrap(a - b);
            case Op::Mul: return Wrap(a * b);
            case Op::Div:
                // Both would trap on the host.
                if (*ri == 0) throw SyntaxError("Division by zero");
                // The true quotient 2147483648 does not fit an int and wraps to the dividend
                // itself, in line with the other operations.
                if (*li == std::numeric_limits<int>::min() && *ri == -1) return *li;
                return *li / *ri;
        }
    }
    const float* lf = std::get_if<float>(&left);
    const float* rf = std::get_if<float>(&right);
    // Division by zero is tested for ints only; here it follows the float rules and does not
    // throw.
    if ((li != nullptr || lf != nullptr) && (ri != nullptr || rf != nullptr)) {
        const float a = lf != nullptr ? *lf : static_cast<float>(*li);
        const float b = rf != nullptr ? *rf : static_cast<float>(*ri);
        switch (op) {
            case Op::Add: return a + b;
            case Op::Sub: return a - b;
            case Op::Mul: return a * b;
            case Op::Div: return a / b;
        }
    }
    if (op == Op::Add) {
        const auto* ls = std::get_if<std::string>(&left);
        const auto* rs = std::get_if<std::string>(&right);
        if (ls != nullptr && rs != nullptr) return *ls + *rs;
    }
    throw SyntaxError(kErrors[static_cast<int>(op)]);
}

}  // namespace

// The returned pointer passes to the caller, and evaluate deletes it. A host function must
// therefore return a Value made with new, never one of its arguments, which evaluate also owns.
// Null stands for no result, and too many arguments give null without a call.
Value* invoke(HostFunction function, Processor* processor, Value* const* arguments, std::size_t count) {
    if (function == nullptr || count > kMaxHostFunctionArguments) return nullptr;
    return function(processor, arguments, count);
}

// As many indices as the array has dimensions read one element; a different number goes through
// get. For shape (2, 3), two indices give an element and one index gives what get returns for that
// row.
template <typename T>
Value read_array(Processor* processor, ast::ArrayAccessNode& node) {
    // A local array object is taken before the indices are evaluated, because an index expression
    // can itself assign to this variable.
    const MTDArray<T> array = std::get<MTDArray<T>>(processor->variables.at(node.variable->name));
    const std::vector<ast::NodePtr>& indexNodes = *node.indices;
    const std::size_t n = indexNodes.size();
    const std::size_t r = array.shape.size();
    // Both limits must be checked before the loop below, which writes into the four entries of
    // idx.
    if (n == r && n > 4) throw SyntaxError("We dont support array indexes bigger than 4");
    if (n != r && n > 3) throw SyntaxError("We dont support array indexes bigger than 3");
    int idx[4] = {};
    // An index that is not an int raises std::bad_variant_access from std::get, not a SyntaxError.
    for (std::size_t i = 0; i < n; ++i) idx[i] = std::get<int>(processor->evaluate(indexNodes[i]));
    // Bool elements become the ints 1 and 0, the form that conditions and comparisons accept.
    auto element = [](const T& v) -> Value {
        if constexpr (std::is_same_v<T, float>) {
            return v;
        } else {
            return static_cast<int>(v);
        }
    };
    if (n == r) {
        switch (n) {
            case 1: {
                // One comparison covers both ends, since a negative index turns into a huge
                // unsigned number: -1 becomes 2^64 - 1.
                if (static_cast<std::uint64_t>(static_cast<std::int64_t>(idx[0])) >= array.shape[0]) {
                    throw RuntimeError("Index out of bounds");
                }
                return element(array.data[idx[0]]);
            }
            case 2: return element(array.at(idx[0], idx[1]));
            case 3: return element(array.at(idx[0], idx[1], idx[2]));
            default: return element(array.at(idx[0], idx[1], idx[2], idx[3]));
        }
    }
    switch (n) {
        case 1: return array.get(idx[0]);
        case 2: return array.get(idx[0], idx[1]);
        default: return array.get(idx[0], idx[1], idx[2]);
    }
}

// The template body is in this source file, so these instantiations let other sources link against
// it.
template Value read_array<bool>(Processor*, ast::ArrayAccessNode&);
template Value read_array<int>(Processor*, ast::ArrayAccessNode&);
template Value read_array<float>(Processor*, ast::ArrayAccessNode&);

Value Processor::evaluate(const std::shared_ptr<ast::ASTNode>& node) {
    using namespace ast;
    // A missing node counts as the int 0, which is also false as a condition.
    if (!node) return 0;
    return std::visit(
        Overload{
            [&](const ast::VariableNode& n) -> Value {
                const auto found = variables.find(n.name);
                if (found == variables.end()) throw SyntaxError("Unknown variable " + n.name);
                const Value& v = found->second;
                // Values of other kinds, such as host functions, share the map but cannot be read
                // as plain variables.
                if (std::holds_alternative<int>(v) || std::holds_alternative<float>(v) ||
                    std::holds_alternative<MTDArray<bool>>(v) || std::holds_alternative<MTDArray<int>>(v) ||
                    std::holds_alternative<MTDArray<float>>(v) || std::holds_alternative<std::string>(v)) {
                    return v;
                }
                throw SyntaxError("Unsupported type");
            },
            [](const IntegerNode& n) -> Value { return n.value; },
            [](const FloatNode& n) -> Value { return n.value; },
            [](const QuoteNode& n) -> Value { return n.text; },
            [&](const ArrayAccessNode& n) -> Value {
                const auto found = variables.find(n.variable->name);
                if (found == variables.end()) throw SyntaxError("Unknown variable " + n.variable->name);
                // The visitor sees the node as const while read_array takes a plain reference;
                // read_array does not change the node.
                auto& access = const_cast<ArrayAccessNode&>(n);
                if (std::holds_alternative<MTDArray<bool>>(found->second)) return read_array<bool>(this, access);
                if (std::holds_alternative<MTDArray<int>>(found->second)) return read_array<int>(this, access);
                if (std::holds_alternative<MTDArray<float>>(found->second)) return read_array<float>(this, access);
                throw SyntaxError("Invalid array access");
            },
            [&](const FunctionCallNode& n) -> Value {
                const auto found = variables.find(n.function->name);
                // An unknown name and a name bound to something other than a function give the
                // same error.
                if (found == variables.end() || !std::holds_alternative<HostFunction>(found->second)) {
                    throw SyntaxError("Unsupported function call " + n.function->name);
                }
                const HostFunction function = std::get<HostFunction>(found->second);
                // Each argument has its own allocation, so the raw pointers stay good while the
                // vector grows. The owner outlives the call and frees the arguments even if a
                // later one throws.
                std::vector<std::unique_ptr<Value>> owned;
                std::vector<Value*> arguments;
                for (const auto& argument : *n.arguments) {
                    owned.push_back(std::make_unique<Value>(evaluate(argument)));
                    arguments.push_back(owned.back().get());
                }
                std::unique_ptr<Value> result(invoke(function, this, arguments.data(), arguments.size()));
                // Covers both a function that returns nothing and a call that invoke refused.
                if (!result) return Void{};
                return std::move(*result);
            },
            [&](const AssignNode& n) -> Value {
                // The right side is evaluated before the map is touched, so x = x + 1 reads the
                // old x, and a failing expression leaves the old value in place.
                Value value = evaluate(n.value);
                // Ranges, strings and loop contexts cannot be stored by an assignment.
                if (std::holds_alternative<GeneratedRange>(value) || std::holds_alternative<std::string>(value) ||
                    std::holds_alternative<ForContext>(value)) {
                    throw SyntaxError("Invalid assign operation");
                }
                variables[n.name] = std::move(value);
                return Void{};
            },
            [&](const OrNode& n) -> Value {
                // Both sides are evaluated without short-circuiting, so the right side's effects
                // and errors occur even when the left is already 1. The float check needs both
                // values.
                const Value left = evaluate(n.left);
                const Value right = evaluate(n.right);
                if (std::holds_alternative<float>(left) || std::holds_alternative<float>(right)) {
                    throw SyntaxError("Invalid OR operation, float are not supported");
                }
                return (Truth(left) || Truth(right)) ? 1 : 0;
            },
            [&](const AndNode& n) -> Value {
                // As with OR, a false left side does not skip the right one.
                const Value left = evaluate(n.left);
                const Value right = evaluate(n.right);
                if (std::holds_alternative<float>(left) || std::holds_alternative<float>(right)) {
                    throw SyntaxError("Invalid AND operation, float are not supported");
                }
                return (Truth(left) && Truth(right)) ? 1 : 0;
            },
            [&](const ast::IfNode& n) -> Value {
                // Conditions are tested in order and evaluation stops at the first that holds; the
                // other bodies are not evaluated.
                if (Truth(evaluate(n.condition))) return evaluate(n.thenBranch);
                for (const auto& branch : *n.elseIfs) {
                    if (Truth(evaluate(branch->condition))) return evaluate(branch->body);
                }
                // An if yields a value, so without an else it is an error for no condition to
                // hold.
                if (!n.elseBranch) throw SyntaxError("Invalid IF condition");
                return evaluate(n.elseBranch);
            },
            [](const ast::ElseIfNode&) -> Value { return 0; },
            [&](const EqualNode& n) -> Value {
                const Value left = evaluate(n.left);
                const Value right = evaluate(n.right);
                // The kinds must match: 1 compared with 1.0 throws, as do strings and arrays.
                if (std::holds_alternative<int>(left) && std::holds_alternative<int>(right)) {
                    return std::get<int>(left) == std::get<int>(right) ? 1 : 0;
                }
                if (std::holds_alternative<float>(left) && std::holds_alternative<float>(right)) {
                    return std::get<float>(left) == std::get<float>(right) ? 1 : 0;
                }
                throw SyntaxError("Invalid EQUAL operation");
            },
            [&](const AddNode& n) -> Value {
                // Naming the left value fixes the order, because C++ does not specify which
                // function argument is evaluated first. The other arithmetic nodes do the same.
                Value left = evaluate(n.left);
                return Arithmetic(Op::Add, left, evaluate(n.right));
            },
            [&](const SubNode& n) -> Value {
                Value left = evaluate(n.left);
                return Arithmetic(Op::Sub, left, evaluate(n.right));
            },
            [&](const MulNode& n) -> Value {
                Value left = evaluate(n.left);
                return Arithmetic(Op::Mul, left, evaluate(n.right));
            },
            [&](const DivNode& n) -> Value {
                Value left = evaluate(n.left);
                return Arithmetic(Op::Div, left, evaluate(n.right));
            },
            [&](const InNode& n) -> Value {
                // The left side is a name to bind, so it is not looked up and need not exist yet.
                // A node of another kind raises std::bad_variant_access.
                const std::string name = std::get<ast::VariableNode>(*n.left).name;
                Value right = evaluate(n.right);
                // Nothing is iterated here. The result pairs the loop variable's name with a range
                // or an array for the caller to walk.
                ForContext context{name, {}};
                if (auto* range = std::get_if<GeneratedRange>(&right)) {
                    context.iterable = *range;
                } else if (auto* b = std::get_if<MTDArray<bool>>(&right)) {
                    context.iterable = *b;
                } else if (auto* i = std::get_if<MTDArray<int>>(&right)) {
                    context.iterable = *i;
                } else if (auto* f = std::get_if<MTDArray<float>>(&right)) {
                    context.iterable = *f;
                } else {
                    throw SyntaxError("Invalid IN operation");
                }
                return context;
            },
            [&](const RangeNode& n) -> Value {
                const Value left = evaluate(n.left);
                const Value right = evaluate(n.right);
                if (!std::holds_alternative<int>(left) || !std::holds_alternative<int>(right)) {
                    throw SyntaxError("Invalid range");
                }
                // The bounds are stored as given, with no check that the first is below the
                // second.
                return GeneratedRange{std::get<int>(left), std::get<int>(right)};
            },
            [&](const NotNode& n) -> Value {
                const Value operand = evaluate(n.operand);
                if (!std::holds_alternative<int>(operand)) throw SyntaxError("Invalid NOT operation");
                // Zero gives 1 and other ints give 0. This differs from Truth: for 2, both the
                // value and its negation count as false.
                return std::get<int>(operand) == 0 ? 1 : 0;
            },
        },
        static_cast<const ASTNodeVariant&>(*node));
}

}  // namespace prism

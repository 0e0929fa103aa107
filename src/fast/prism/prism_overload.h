#pragma once

namespace prism {

// One visitor out of several lambdas, for std::visit over the node and value variants.
template <typename... Ts>
struct Overload : Ts... {
    using Ts::operator()...;
};
template <typename... Ts>
Overload(Ts...) -> Overload<Ts...>;

}  // namespace prism

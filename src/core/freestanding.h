// SPDX-License-Identifier: MIT
// The few library facilities the block uses, written on the compiler's own
// builtins: the block is compiled freestanding, with nothing of the C++
// standard library, so that it builds wherever only the compiler is
// present (clang-cl with no Windows SDK, a Darwin target with no SDK) and
// carries nothing of a runtime into the host's process.
#pragma once

#include <stddef.h>

namespace tessolan {

// A compile-time list of indices, as std::index_sequence.
template <size_t... Index> struct index_sequence {};

#if defined(__clang__)
template <class, size_t... Index> using index_sequence_of = index_sequence<Index...>;
template <size_t Count> using make_index_sequence = __make_integer_seq<index_sequence_of, size_t, Count>;
#else
template <size_t Count> using make_index_sequence = index_sequence<__integer_pack(Count)...>;
#endif

// A constant table of Count elements, as std::array.
template <class Element, size_t Count> struct fixed_array {
    Element elements[Count];
    constexpr const Element &operator[](size_t i) const { return elements[i]; }
    static constexpr size_t size() { return Count; }
};
template <class Element, class... More> fixed_array(Element, More...) -> fixed_array<Element, 1 + sizeof...(More)>;

template <class Number> constexpr Number smaller(Number a, Number b) { return b < a ? b : a; }
template <class Number> constexpr Number larger(Number a, Number b) { return a < b ? b : a; }

} // namespace tessolan

// SPDX-License-Identifier: MIT
// Differential check: arbitrary bytes become sequences of initialize and
// update calls with chosen parameters, input values and array layouts
// (separate, in place, shifted overlaps). Every initialize must store the
// settings that the model's conversion gives, with the model's element
// count. Every update runs with every kernel set the processor supports and
// must leave memory exactly as the independent model does: every output
// bit, canaries on both sides of each array, inputs and parameters
// unchanged.
#include "update_check.h"

#include "support/block_internals.h"
#include "fuzz_input.h"
#include "support/guarded_array.h"
#include "support/reference_model.h"
#include "tessolan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace tessolan_test {

namespace {

// Bounded so that one run stays fast; larger products still run when they
// write nothing.
constexpr std::size_t max_elements = 1 << 13;
constexpr std::size_t pad = 16;

const char *context = "fuzz input";

[[noreturn]] void finding(const char *what, std::size_t index) {
    std::fprintf(stderr, "%s: %s (element %zu)\n", context, what, index);
    std::abort();
}

[[noreturn]] void wrong_setting(const char *name, long long stored, long long expected) {
    std::fprintf(stderr, "%s: initialize gave %s %lld, the model %lld\n", context, name, stored, expected);
    std::abort();
}

double with_bits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A signalling NaN naming its buffer and slot, so that neither a multiply
// nor a copy from another place reproduces it.
std::uint64_t canary(unsigned buffer, std::size_t i) {
    return 0x7FF4C0DE00000000ULL | std::uint64_t{buffer & 0xFFU} << 24 | (static_cast<std::uint64_t>(i) & 0xFFFFFFU);
}

// A value biased towards what breaks conversions, counts and bits.
double interesting(fuzz_input &in) {
    const bool negative = in.flag();
    const double sign = negative ? -1.0 : 1.0;
    switch (in.integer_in_range<int>(0, 10)) {
    case 0: { // NaN, signalling or quiet, with a payload
        const std::uint64_t payload = in.integer<std::uint64_t>() & 0x0007FFFFFFFFFFFFULL;
        const std::uint64_t quiet = in.flag() ? 0x0008000000000000ULL : 0;
        const std::uint64_t bits = (negative ? 0x8000000000000000ULL : 0) | 0x7FF0000000000000ULL | quiet |
                                   (payload == 0 && quiet == 0 ? 1 : payload);
        return with_bits(bits);
    }
    case 1:
        return sign * INFINITY;
    case 2:
        return sign * 0.0;
    case 3: { // just inside and outside the 32-bit range
        const double edges[] = {2147483647.0, 2147483648.0, 2147483649.0, 4294967296.0};
        double v = edges[in.integer_in_range<int>(0, 3)];
        for (int steps = in.integer_in_range<int>(-2, 2); steps != 0; steps += steps > 0 ? -1 : 1) {
            v = std::nextafter(v, steps > 0 ? INFINITY : 0.0);
        }
        return sign * v;
    }
    case 4: { // fractions near whole numbers
        const double fractions[] = {0.0, 0.5, 0.99, 0.999999999, 1e-9, -1e-9, -0.5};
        return sign * (static_cast<double>(in.integer_in_range<int>(0, 70)) +
                       fractions[in.integer_in_range<int>(0, 6)]);
    }
    case 5: { // factors whose products sit near the 32-bit limit
        const double factors[] = {46340, 46341, 65535, 65536, 65537, 32768, 1e9, 1073741824, 2147483647, 3};
        return sign * factors[in.integer_in_range<int>(0, 9)];
    }
    case 6:
        return with_bits(in.integer<std::uint64_t>());
    case 7: // subnormals
        return sign * with_bits(in.integer_in_range<std::uint64_t>(1, 0x000FFFFFFFFFFFFFULL));
    case 8: // the modes and their neighbours
        return static_cast<double>(in.integer_in_range<int>(-1, 3)) + (in.flag() ? 0.9 : 0.0);
    default: // small counts
        return sign * static_cast<double>(in.integer_in_range<int>(0, 40));
    }
}

// An array with canaries on both sides, starting `lead` elements into its
// memory so that every alignment to a cache line comes up. `buffer` tells
// the canaries of the buffers in one call apart.
struct guarded_buffer {
    std::vector<double> memory;
    std::size_t lead;
    guarded_buffer(unsigned buffer, std::size_t elements, std::size_t lead_elements = 0)
        : memory(elements + lead_elements + 2 * pad), lead(lead_elements) {
        for (std::size_t i = 0; i < memory.size(); ++i) {
            model_store(&memory[i], canary(buffer, i));
        }
    }
    double *at(std::size_t i) { return memory.data() + pad + lead + i; }
};

void check_same(const guarded_buffer &actual, const guarded_buffer &expected, const char *what) {
    for (std::size_t i = 0; i < actual.memory.size(); ++i) {
        if (model_load(&actual.memory[i]) != model_load(&expected.memory[i])) {
            finding(what, i);
        }
    }
}

void run_initialize(fuzz_input &in, model_settings &model) {
    guarded_buffer params(1, 3);
    for (std::size_t i = 0; i < 3; ++i) {
        *params.at(i) = interesting(in);
    }
    const guarded_buffer params_before = params;
    guarded_buffer result(2, 1);
    guarded_buffer result_expected = result;
    model_store(result_expected.at(0), 0x3FF0000000000000ULL);

    initialize(params.at(0), result.at(0));
    model = model_initialize(params.at(0));
    check_same(params, params_before, "initialize changed its parameters");
    check_same(result, result_expected, "initialize wrote other than 1.0 into the result cell alone");
    const model_settings stored = stored_settings();
    if (stored.mode != model.mode) {
        wrong_setting("mode", stored.mode, model.mode);
    }
    if (stored.block_length != model.block_length) {
        wrong_setting("block_length", stored.block_length, model.block_length);
    }
    if (stored.block_count != model.block_count) {
        wrong_setting("block_count", stored.block_count, model.block_count);
    }
    const std::size_t count = block_element_count(stored.block_length, stored.block_count);
    if (count != model_element_count(model)) {
        wrong_setting("element_count", static_cast<long long>(count), static_cast<long long>(model_element_count(model)));
    }
}

const std::vector<kernel_choice> &kernel_choices_here() {
    static const std::vector<kernel_choice> sets = every_kernel_choice();
    return sets;
}

enum class layout { separate, in_place, output_ahead, output_behind };

void run_update(fuzz_input &in, const model_settings &model) {
    const model_footprint f = model_footprint_of(model);
    if (f.outputs > max_elements) {
        return;
    }
    const auto shape = static_cast<layout>(in.integer_in_range<int>(0, 3));
    const std::size_t shift = in.integer_in_range<std::size_t>(1, 40);
    const std::size_t first_lead = in.integer_in_range<std::size_t>(0, 7);
    const std::size_t second_lead = in.integer_in_range<std::size_t>(0, 7);
    std::size_t input_offset = 0;
    std::size_t output_offset = 0;
    if (shape == layout::output_ahead) {
        output_offset = shift;
    } else if (shape == layout::output_behind) {
        input_offset = shift;
    }

    // One buffer holds both arrays unless they are separate.
    const std::size_t shared_size = std::max(input_offset + f.inputs, output_offset + f.outputs);
    guarded_buffer first(3, shape == layout::separate ? f.inputs : shared_size, first_lead);
    guarded_buffer second(4, shape == layout::separate ? f.outputs : 0, second_lead);
    for (std::size_t i = 0; i < f.inputs; ++i) {
        *first.at(input_offset + i) = in.remaining_bytes() > 0 ? interesting(in) : static_cast<double>(i);
    }
    // Separate inputs are also read from a read-only copy against a guard
    // page, so that reading past either end faults: flush against the guard
    // after or before them by the parity of the lead, a few elements away
    // from it for the larger leads.
    std::optional<guarded_array> guarded_input;
    if (shape == layout::separate) {
        guarded_input.emplace(f.inputs, placement{first_lead % 2 == 0 ? guard_side::after : guard_side::before,
                                                  first_lead < 4 ? 0 : first_lead - 4});
        if (f.inputs != 0) {
            std::memcpy(guarded_input->data(), first.at(0), f.inputs * sizeof(double));
        }
        guarded_input->make_read_only();
    }
    const auto input_in = [&](guarded_buffer &buffer) {
        return guarded_input ? guarded_input->data() : buffer.at(input_offset);
    };
    double *output = shape == layout::separate ? second.at(0) : first.at(output_offset);

    guarded_buffer expected_first = first;
    guarded_buffer expected_second = second;
    model_update(model, expected_first.at(input_offset),
                 shape == layout::separate ? expected_second.at(0) : expected_first.at(output_offset));

    for (const kernel_choice &set : kernel_choices_here()) {
        guarded_buffer actual_first = first;
        guarded_buffer actual_second = second;
        update_with_choice(set, input_in(actual_first),
                    shape == layout::separate ? actual_second.at(0) : actual_first.at(output_offset));
        check_same(actual_first, expected_first, name_of(set));
        check_same(actual_second, expected_second, name_of(set));
    }
    // And once through the export, with the kernel set initialize chose.
    update(input_in(first), output);
    check_same(first, expected_first, "update");
    check_same(second, expected_second, "update");
}

} // namespace

void check_context(const char *name) { context = name; }

void check_call_sequence(const std::uint8_t *data, std::size_t size) {
    fuzz_input in(data, size);
    // Each input starts from the state at load: all settings zero.
    model_settings model{};
    const double zeros[3] = {0.0, 0.0, 0.0};
    double result = 0.0;
    initialize(zeros, &result);
    for (int call = 0; call < 16 && in.remaining_bytes() > 0; ++call) {
        if (in.integer_in_range<int>(0, 2) == 0) {
            run_initialize(in, model);
        } else {
            run_update(in, model);
        }
    }
}

} // namespace tessolan_test

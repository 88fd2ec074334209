// Differential fuzzer: arbitrary bytes become sequences of initialize and
// update calls with chosen parameters, input values and array layouts
// (separate, in place, shifted overlaps). Every update runs with every
// kernel set the processor supports and must leave memory exactly as the
// independent model does: every output bit, canaries on both sides of each
// array, inputs and parameters unchanged.
#include "kernel_choice.h"
#include "reference_model.h"
#include "tessolan.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace tessolan_test;

// Bounded so that one run stays fast; larger products still run when they
// write nothing.
constexpr std::size_t max_elements = 1 << 13;
constexpr std::size_t pad = 16;

[[noreturn]] void finding(const char *what, std::size_t index) {
    std::fprintf(stderr, "fuzz_update: %s (element %zu)\n", what, index);
    std::abort();
}

double with_bits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint64_t canary(std::size_t i) { return 0x7FF4C0DE00000000ULL | i; } // a signalling NaN

// A value biased towards what breaks conversions, counts and bits.
double interesting(FuzzedDataProvider &in) {
    const bool negative = in.ConsumeBool();
    const double sign = negative ? -1.0 : 1.0;
    switch (in.ConsumeIntegralInRange<int>(0, 10)) {
    case 0: { // NaN, signalling or quiet, with a payload
        const std::uint64_t payload = in.ConsumeIntegral<std::uint64_t>() & 0x0007FFFFFFFFFFFFULL;
        const std::uint64_t quiet = in.ConsumeBool() ? 0x0008000000000000ULL : 0;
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
        double v = edges[in.ConsumeIntegralInRange<int>(0, 3)];
        for (int steps = in.ConsumeIntegralInRange<int>(-2, 2); steps != 0; steps += steps > 0 ? -1 : 1) {
            v = std::nextafter(v, steps > 0 ? INFINITY : 0.0);
        }
        return sign * v;
    }
    case 4: { // fractions near whole numbers
        const double fractions[] = {0.0, 0.5, 0.99, 0.999999999, 1e-9, -1e-9, -0.5};
        return sign * (static_cast<double>(in.ConsumeIntegralInRange<int>(0, 70)) +
                       fractions[in.ConsumeIntegralInRange<int>(0, 6)]);
    }
    case 5: { // factors whose products sit near the 32-bit limit
        const double factors[] = {46340, 46341, 65535, 65536, 65537, 32768, 1e9, 1073741824, 2147483647, 3};
        return sign * factors[in.ConsumeIntegralInRange<int>(0, 9)];
    }
    case 6:
        return with_bits(in.ConsumeIntegral<std::uint64_t>());
    case 7: // subnormals
        return sign * with_bits(in.ConsumeIntegralInRange<std::uint64_t>(1, 0x000FFFFFFFFFFFFFULL));
    case 8: // the modes and their neighbours
        return static_cast<double>(in.ConsumeIntegralInRange<int>(-1, 3)) + (in.ConsumeBool() ? 0.9 : 0.0);
    default: // small counts
        return sign * static_cast<double>(in.ConsumeIntegralInRange<int>(0, 40));
    }
}

// An array with canaries on both sides, starting `lead` elements into its
// memory so that every alignment to a cache line comes up.
struct guarded_buffer {
    std::vector<double> memory;
    std::size_t lead;
    explicit guarded_buffer(std::size_t elements, std::size_t lead_elements = 0)
        : memory(elements + lead_elements + 2 * pad), lead(lead_elements) {
        for (std::size_t i = 0; i < memory.size(); ++i) {
            model_store(&memory[i], canary(i));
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

void run_initialize(FuzzedDataProvider &in, model_settings &model) {
    guarded_buffer params(3);
    for (std::size_t i = 0; i < 3; ++i) {
        *params.at(i) = interesting(in);
    }
    const guarded_buffer params_before = params;
    guarded_buffer result(1);
    guarded_buffer result_expected = result;
    model_store(result_expected.at(0), 0x3FF0000000000000ULL);

    initialize(params.at(0), result.at(0));
    model = model_initialize(params.at(0));
    check_same(params, params_before, "initialize changed its parameters");
    check_same(result, result_expected, "initialize wrote other than 1.0 into the result cell alone");
}

enum class layout { separate, in_place, output_ahead, output_behind };

void run_update(FuzzedDataProvider &in, const model_settings &model) {
    const model_footprint f = model_footprint_of(model);
    if (f.outputs > max_elements) {
        return;
    }
    const auto shape = static_cast<layout>(in.ConsumeIntegralInRange<int>(0, 3));
    const std::size_t shift = in.ConsumeIntegralInRange<std::size_t>(1, 40);
    const std::size_t first_lead = in.ConsumeIntegralInRange<std::size_t>(0, 7);
    const std::size_t second_lead = in.ConsumeIntegralInRange<std::size_t>(0, 7);
    std::size_t input_offset = 0;
    std::size_t output_offset = 0;
    if (shape == layout::output_ahead) {
        output_offset = shift;
    } else if (shape == layout::output_behind) {
        input_offset = shift;
    }

    // One buffer holds both arrays unless they are separate.
    const std::size_t shared_size = std::max(input_offset + f.inputs, output_offset + f.outputs);
    guarded_buffer first(shape == layout::separate ? f.inputs : shared_size, first_lead);
    guarded_buffer second(shape == layout::separate ? f.outputs : 0, second_lead);
    for (std::size_t i = 0; i < f.inputs; ++i) {
        *first.at(input_offset + i) = in.remaining_bytes() > 0 ? interesting(in) : static_cast<double>(i);
    }
    double *input = first.at(input_offset);
    double *output = shape == layout::separate ? second.at(0) : first.at(output_offset);

    guarded_buffer expected_first = first;
    guarded_buffer expected_second = second;
    model_update(model, expected_first.at(input_offset),
                 shape == layout::separate ? expected_second.at(0) : expected_first.at(output_offset));

    static const std::vector<tessolan::kernel_choice> choices = tessolan::kernel_choices();
    for (const tessolan::kernel_choice &kernels : choices) {
        guarded_buffer actual_first = first;
        guarded_buffer actual_second = second;
        tessolan::update(kernels, actual_first.at(input_offset),
                         shape == layout::separate ? actual_second.at(0) : actual_first.at(output_offset));
        check_same(actual_first, expected_first, kernels.name.c_str());
        check_same(actual_second, expected_second, kernels.name.c_str());
    }
    // And once through the export, with the kernels it selects.
    update(input, output);
    check_same(first, expected_first, "update");
    check_same(second, expected_second, "update");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Each input starts from the state at load: all settings zero.
    model_settings model{};
    const double zeros[3] = {0.0, 0.0, 0.0};
    double result = 0.0;
    initialize(zeros, &result);
    for (int call = 0; call < 16 && in.remaining_bytes() > 0; ++call) {
        if (in.ConsumeIntegralInRange<int>(0, 2) == 0) {
            run_initialize(in, model);
        } else {
            run_update(in, model);
        }
    }
    return 0;
}

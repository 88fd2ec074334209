// SPDX-License-Identifier: MIT
// The host's floating-point control settings, made safe for the block's
// arithmetic for the length of one exported call and put back afterwards.
//
// A host may run with settings under which x * 1.0 is not the exact value:
// subnormals flushed to zero, every NaN replaced by the default NaN, x87
// products rounded to 24 bits, or a trap on the exceptions a multiply by
// 1.0 can raise (invalid for a signalling NaN, denormal operand and
// underflow for a subnormal). An exported function creates one
// host_float_environment before it touches a value, unless the guard is
// idle_for_ordinary_inputs and the call's few inputs are ordinary
// (float_inputs.h). The constructor reads
// the control register once; only when the host's setting would change a
// result or trap does it write a clean setting, and then the destructor
// restores the host's, keeping the sticky exception flags the call raised,
// as they would be without the guard. Rounding direction is left alone: a
// multiply by 1.0 is exact in every direction.
//
// Each processor's part lives in its own header; processors whose control
// register has none of these settings get an empty guard.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include "host_float_environment_x86.h"
#elif (defined(__aarch64__) || (defined(__arm__) && defined(__VFP_FP__) && !defined(__SOFTFP__))) && \
    (defined(__GNUC__) || defined(__clang__))
#include "host_float_environment_arm.h"
#else

namespace tessolan {

// RISC-V has no flushing and no traps; POWER and s390x builds leave their
// non-IEEE mode and trap enables to the host.
class host_float_environment {
public:
    // It does nothing anyway: no look at the inputs could save anything.
    static constexpr bool idle_for_ordinary_inputs = false;
    host_float_environment() {} // user-provided: an idle guard draws no unused-variable warning
    host_float_environment(const host_float_environment &) = delete;
    host_float_environment &operator=(const host_float_environment &) = delete;
};

} // namespace tessolan

#endif

// The one product every written value goes through in portable code.
#pragma once

namespace tessolan {

// value times the widened gain, rounded to double: a real multiplication,
// so that a signalling NaN comes out quiet.
inline double times_gain(double value, double gain) { return value * gain; }

} // namespace tessolan

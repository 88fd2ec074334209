// SPDX-License-Identifier: MIT
// Floating-point arithmetic, comparison, conversion and square root, one
// function each: the instructions the floating-point check must find on
// every architecture, so that a pattern that misses them fails a test.
// Only the compiler's builtins, so that it builds with no C library (for
// macOS and Windows here, with no SDK).

extern "C" {
[[gnu::visibility("default")]] double float_arithmetic(double a, double b) { return a * b + a / b - b; }
[[gnu::visibility("default")]] int float_comparison(double a, double b) { return a < b ? 1 : 2; }
[[gnu::visibility("default")]] int float_conversion(double a) { return static_cast<int>(a); }
[[gnu::visibility("default")]] double float_square_root(double a) { return __builtin_sqrt(a); }
}

// SPDX-License-Identifier: MIT
// With the MSVC ABI every object that uses a floating-point type refers to
// _fltused, which the C runtime defines so that its floating-point support
// is linked in. The block links no runtime and needs none of that support,
// so it defines the symbol itself; nothing reads it.
extern "C" {
extern const int _fltused;
const int _fltused = 0;
}

// SPDX-License-Identifier: MIT
// A library that exports only one of the block's two functions (the one
// the build names), for a host to refuse rather than call through a null
// address.
#if defined(_WIN32)
#define TESSOLAN_TEST_EXPORT __declspec(dllexport)
#else
#define TESSOLAN_TEST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
#if defined(TESSOLAN_TEST_EXPORTS_INITIALIZE)
TESSOLAN_TEST_EXPORT void initialize(const double *, double *result) { *result = 1.0; }
#endif
#if defined(TESSOLAN_TEST_EXPORTS_UPDATE)
TESSOLAN_TEST_EXPORT void update(const double *, double *) {}
#endif
}

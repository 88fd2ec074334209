// SPDX-License-Identifier: MIT
// A block library whose initialize and update do nothing, built and loaded
// exactly like tessolan: what a call by file name costs before any work.
#if defined(_WIN32)
#define NULL_BLOCK_API __declspec(dllexport)
#else
#define NULL_BLOCK_API __attribute__((visibility("default")))
#endif

extern "C" NULL_BLOCK_API void initialize(const double * /*params*/, double * /*result*/) {}

extern "C" NULL_BLOCK_API void update(const double * /*input*/, double * /*output*/) {}

// SPDX-License-Identifier: MIT
// The version as text in the library's read-only data, so that `strings`
// (or a look at a crash dump) tells which build a host has loaded. Nothing
// refers to it and nothing runs for it; `used` keeps it in the object file.
// The build gives the whole version (cmake/TessolanVersion.cmake), which
// for a tree past the release says so (1.1.0.3+g0123456789ab).
#if !defined(TESSOLAN_VERSION_TEXT)
#error "TESSOLAN_VERSION_TEXT is defined by the build (src/exports/CMakeLists.txt)"
#endif

[[gnu::used]] static constexpr char version_text[] = "tessolan " TESSOLAN_VERSION_TEXT;

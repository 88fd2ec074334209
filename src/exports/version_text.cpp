// SPDX-License-Identifier: MIT
// The version as text in the library's read-only data, so that `strings`
// (or a look at a crash dump) tells which build a host has loaded. Nothing
// refers to it and nothing runs for it; `used` keeps it in the object file.
#include "tessolan.h"

#define TESSOLAN_AS_TEXT(value) #value
#define TESSOLAN_NUMBER_TEXT(value) TESSOLAN_AS_TEXT(value)

// The build gives the whole version, which a build past the release also
// has (1.1.0.3+g0123456789ab); the header's release otherwise.
#if !defined(TESSOLAN_VERSION_TEXT)
#define TESSOLAN_VERSION_TEXT                                                                                   \
    TESSOLAN_NUMBER_TEXT(TESSOLAN_VERSION_MAJOR)                                                                \
    "." TESSOLAN_NUMBER_TEXT(TESSOLAN_VERSION_MINOR) "." TESSOLAN_NUMBER_TEXT(TESSOLAN_VERSION_PATCH)
#endif

[[gnu::used]] static constexpr char version_text[] = "tessolan " TESSOLAN_VERSION_TEXT;

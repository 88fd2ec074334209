/* SPDX-License-Identifier: MIT */
/* Reads a Windows binary's version resource back through GetFileVersionInfo,
   as Explorer's Details tab does, and checks it: the fixed file and product
   versions, and each string field (the original file name must be the
   file's own name, the descriptive fields must be there).
   usage: version_resource_check FILE MAJOR.MINOR.PATCH[.N+gCOMMIT] */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Counts failed checks, so one run reports every mismatch; main turns a nonzero count into exit
   status 1. */
static int failures = 0;

/* Prints the value found whether or not the check passes, and returns normally on failure so that
   the later fields are still checked. */
static void check(int ok, const char *file, const char *what, const char *found, const char *expected) {
    if (!ok) {
        printf("FAIL: %s: %s is '%s', expected %s\n", file, what, found, expected);
        ++failures;
    } else {
        printf("ok: %s: %s '%s'\n", file, what, found);
    }
}

/* Returns a pointer into the info buffer, not a copy, so it is valid only until main frees that
   buffer. A missing or empty field comes back as "", never NULL, so callers can pass the result
   straight to strcmp and strstr, and the check then fails showing ''. */
static const char *string_field(void *info, const char *name) {
    char query[128];
    char *value = NULL;
    UINT length = 0;
    /* 040904B0 names the string table by language and code page in hex: 0409 is US English, 04B0
       is 1200, Unicode. Strings stored under another table are not found. */
    snprintf(query, sizeof query, "\\StringFileInfo\\040904B0\\%s", name);
    if (!VerQueryValueA(info, query, (void **)&value, &length) || length == 0) {
        return "";
    }
    return value;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: version_resource_check FILE MAJOR.MINOR.PATCH[.N+gCOMMIT]\n");
        return 2;
    }
    const char *file = argv[1];
    const char *version = argv[2];
    unsigned major = 0, minor = 0, patch = 0, tweak = 0; /* tweak: commits past the release */
    if (sscanf(version, "%u.%u.%u.%u", &major, &minor, &patch, &tweak) < 3) {
        fprintf(stderr, "version_resource_check: version '%s' is not MAJOR.MINOR.PATCH\n", version);
        return 2;
    }

    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(file, &handle);
    if (size == 0) {
        printf("FAIL: %s: no version resource (GetFileVersionInfoSize error %lu)\n", file,
               (unsigned long)GetLastError());
        return 1;
    }
    void *info = malloc(size);
    if (info == NULL || !GetFileVersionInfoA(file, 0, size, info)) {
        printf("FAIL: %s: GetFileVersionInfo failed\n", file);
        return 1;
    }

    /* The block points into info as well; its length is checked before any member is read. */
    VS_FIXEDFILEINFO *fixed = NULL;
    UINT fixed_length = 0;
    if (!VerQueryValueA(info, "\\", (void **)&fixed, &fixed_length) || fixed_length < sizeof *fixed) {
        printf("FAIL: %s: no fixed file information\n", file);
        return 1;
    }
    DWORD expected_ms = (DWORD)((major << 16) | minor);
    DWORD expected_ls = (DWORD)((patch << 16) | tweak);
    char found[64];
    snprintf(found, sizeof found, "%lu.%lu.%lu.%lu", (unsigned long)HIWORD(fixed->dwFileVersionMS),
             (unsigned long)LOWORD(fixed->dwFileVersionMS), (unsigned long)HIWORD(fixed->dwFileVersionLS),
             (unsigned long)LOWORD(fixed->dwFileVersionLS));
    check(fixed->dwFileVersionMS == expected_ms && fixed->dwFileVersionLS == expected_ls, file,
          "fixed file version", found, "the version's four numbers");
    snprintf(found, sizeof found, "%lu.%lu.%lu.%lu", (unsigned long)HIWORD(fixed->dwProductVersionMS),
             (unsigned long)LOWORD(fixed->dwProductVersionMS), (unsigned long)HIWORD(fixed->dwProductVersionLS),
             (unsigned long)LOWORD(fixed->dwProductVersionLS));
    check(fixed->dwProductVersionMS == expected_ms && fixed->dwProductVersionLS == expected_ls, file,
          "fixed product version", found, "the version's four numbers");

    /* Ends just past the last separator of either kind, so build/bin\x.dll gives x.dll; a path
       without separators is used whole. */
    const char *base = file;
    for (const char *p = file; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') base = p + 1;
    }
    const char *value = string_field(info, "FileVersion");
    /* The string must match the whole argument, including any +gCOMMIT suffix that the fixed
       numbers cannot hold. */
    check(strcmp(value, version) == 0, file, "FileVersion", value, version);
    value = string_field(info, "ProductVersion");
    check(strcmp(value, version) == 0, file, "ProductVersion", value, version);
    value = string_field(info, "ProductName");
    check(strcmp(value, "tessolan") == 0, file, "ProductName", value, "'tessolan'");
    value = string_field(info, "OriginalFilename");
    /* Compared without regard to case, as Windows file names are. */
    check(_stricmp(value, base) == 0, file, "OriginalFilename", value, "the file's own name");
    value = string_field(info, "FileDescription");
    check(strncmp(value, "tessolan ", 9) == 0, file, "FileDescription", value, "a description starting 'tessolan '");
    value = string_field(info, "LegalCopyright");
    check(strstr(value, "The tessolan authors") != NULL, file, "LegalCopyright", value,
          "a notice naming the tessolan authors");
    /* Freed only after the last check, since value and fixed point into this buffer. */
    free(info);
    return failures == 0 ? 0 : 1;
}

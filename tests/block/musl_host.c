/* SPDX-License-Identifier: MIT */
/* A host linked against musl, as on Alpine, loads the Linux library by file
   name and drives it: the library needs nothing of glibc, so it serves
   musl systems as it is. musl never unloads a library, so dlclose resets
   nothing there: the settings of the first load are still in force after a
   dlclose and a second dlopen (on glibc they start again at zero).
   usage: musl_host LIBRARY */
#include "tessolan.h"

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static int failures = 0;

static void expect_bits(const char *what, const double *got, const uint64_t *wanted, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint64_t bits;
        memcpy(&bits, &got[i], sizeof bits);
        if (bits != wanted[i]) {
            fprintf(stderr, "FAIL: %s: output %zu is 0x%016llx, expected 0x%016llx\n", what, i,
                    (unsigned long long)bits, (unsigned long long)wanted[i]);
            ++failures;
        }
    }
}

static void *open_block(const char *path, tessolan_initialize_fn *initialize_block, tessolan_update_fn *update_block) {
    void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "FAIL: musl cannot load %s: %s\n", path, dlerror());
        return NULL;
    }
    void *symbol = dlsym(lib, "initialize");
    memcpy(initialize_block, &symbol, sizeof symbol);
    symbol = dlsym(lib, "update");
    memcpy(update_block, &symbol, sizeof symbol);
    if (*initialize_block == NULL || *update_block == NULL) {
        fprintf(stderr, "FAIL: %s lacks initialize or update under musl\n", path);
        dlclose(lib);
        return NULL;
    }
    return lib;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: musl_host LIBRARY\n");
        return 2;
    }
    tessolan_initialize_fn initialize_block;
    tessolan_update_fn update_block;
    void *lib = open_block(argv[1], &initialize_block, &update_block);
    if (lib == NULL) {
        return 1;
    }

    /* Block fill, length 3, count 2, on bits that must pass unchanged:
       -0.0 and a signalling NaN, which comes out quiet with its payload. */
    const double fill[3] = {1.0, 3.0, 2.0};
    double result = 0.0;
    initialize_block(fill, &result);
    if (result != 1.0) {
        fprintf(stderr, "FAIL: initialize wrote %g, expected 1\n", result);
        ++failures;
    }
    const uint64_t input_bits[2] = {0x8000000000000000u, 0x7ff0000000000001u};
    double input[2];
    memcpy(input, input_bits, sizeof input);
    double output[7];
    memset(output, 0x55, sizeof output);
    update_block(input, output);
    const uint64_t filled[7] = {0x8000000000000000u, 0x8000000000000000u, 0x8000000000000000u,
                                0x7ff8000000000001u, 0x7ff8000000000001u, 0x7ff8000000000001u,
                                0x5555555555555555u};
    expect_bits("block fill", output, filled, 7);

    /* Broadcast to 4. */
    const double broadcast[3] = {2.0, 4.0, 1.0};
    initialize_block(broadcast, &result);
    const double value = 7.5;
    update_block(&value, output);
    const uint64_t seven_and_a_half = 0x401e000000000000u;
    const uint64_t broadcasted[4] = {seven_and_a_half, seven_and_a_half, seven_and_a_half, seven_and_a_half};
    expect_bits("broadcast", output, broadcasted, 4);

    /* Unloaded and loaded again: musl kept the library, and so the
       broadcast settings. */
    dlclose(lib);
    lib = open_block(argv[1], &initialize_block, &update_block);
    if (lib == NULL) {
        return 1;
    }
    memset(output, 0, sizeof output);
    update_block(&value, output);
    expect_bits("after dlclose and dlopen (musl keeps the library and its settings)", output, broadcasted, 4);
    dlclose(lib);

    if (failures == 0) {
        printf("ok: a musl host loads %s and gets every bit; dlclose resets nothing\n", argv[1]);
    }
    return failures == 0 ? 0 : 1;
}

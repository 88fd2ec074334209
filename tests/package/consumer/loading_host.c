/* SPDX-License-Identifier: MIT */
/* Loads the installed library by file name and finds both operations. */
#include <tessolan.h>

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: loading_host LIBRARY\n");
        return 2;
    }
    /* RTLD_NOW makes an unresolved function fail here instead of at its first call. */
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "loading_host: %s\n", dlerror());
        return 1;
    }
    tessolan_initialize_fn initialize_block;
    tessolan_update_fn update_block;
    void *symbol = dlsym(library, "initialize");
    /* ISO C defines no cast from an object pointer to a function pointer, so the bits are copied;
       this needs both to have the same size, as on POSIX systems. */
    memcpy(&initialize_block, &symbol, sizeof symbol);
    symbol = dlsym(library, "update");
    memcpy(&update_block, &symbol, sizeof symbol);
    if (initialize_block == NULL || update_block == NULL) {
        fprintf(stderr, "loading_host: an export is missing\n");
        return 1;
    }
    /* Mode 1, length 3, count 2: two inputs are read and 3 * 2 = 6 outputs written, which sets
       both array sizes. */
    const double params[3] = {1.0, 3.0, 2.0};
    double result = 0.0;
    initialize_block(params, &result);
    const double inputs[2] = {10.0, 20.0};
    double outputs[6];
    update_block(inputs, outputs);
    for (int i = 0; i < 6; ++i) {
        printf(i == 0 ? "%g" : " %g", outputs[i]);
    }
    printf("\n");
    dlclose(library);
    return 0;
}

/* SPDX-License-Identifier: MIT */
/* A host in plain C that loads the block by file name, as simulation tools
   and test rigs do, and runs one block fill.
   usage: load_by_name [LIBRARY]   (default: the library beside this program) */
#include "tessolan.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
typedef HMODULE library_handle;
static library_handle load(const char *path) { return LoadLibraryA(path); }
static void *find(library_handle h, const char *name) { return (void *)GetProcAddress(h, name); }
static void unload(library_handle h) { FreeLibrary(h); }
static const char *load_error(void) { return "LoadLibrary failed"; }
static const char default_name[] = "tessolan.dll";
#else
#include <dlfcn.h>
typedef void *library_handle;
static library_handle load(const char *path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void *find(library_handle h, const char *name) { return dlsym(h, name); }
static void unload(library_handle h) { dlclose(h); }
static const char *load_error(void) { return dlerror(); }
static const char default_name[] = "libtessolan.so";
#endif

int main(int argc, char **argv) {
    char path[4096];
    if (argc > 1) {
        snprintf(path, sizeof path, "%s", argv[1]);
    } else {
        /* The library next to this program. */
        const char *slash = strrchr(argv[0], '/');
#if defined(_WIN32)
        const char *backslash = strrchr(argv[0], '\\');
        if (backslash != NULL && (slash == NULL || backslash > slash)) slash = backslash;
#endif
        int dir = slash != NULL ? (int)(slash - argv[0] + 1) : 0;
        snprintf(path, sizeof path, "%.*s%s", dir, argv[0], default_name);
    }

    library_handle library = load(path);
    if (library == NULL) {
        fprintf(stderr, "load_by_name: cannot load '%s': %s\n", path, load_error());
        return 1;
    }
    /* dlsym returns an object pointer; ISO C has no cast from it to a
       function pointer, so its bytes are copied, as POSIX allows. */
    tessolan_initialize_fn initialize_block;
    tessolan_update_fn update_block;
    void *symbol = find(library, "initialize");
    memcpy(&initialize_block, &symbol, sizeof symbol);
    symbol = find(library, "update");
    memcpy(&update_block, &symbol, sizeof symbol);
    if (initialize_block == NULL || update_block == NULL) {
        fprintf(stderr, "load_by_name: '%s' has no export '%s'\n", path,
                initialize_block == NULL ? "initialize" : "update");
        unload(library);
        return 1;
    }

    /* Block fill: 2 inputs, 3 copies each, so 2 inputs and 6 outputs. */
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
    unload(library);
    return 0;
}

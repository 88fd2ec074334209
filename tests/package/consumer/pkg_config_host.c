/* SPDX-License-Identifier: MIT */
/* A C host built with nothing but `pkg-config --cflags --libs tessolan`:
   links the installed library, runs one block fill and prints the outputs,
   then the version its header states. */
#include <tessolan.h>

#include <stdio.h>

int main(void) {
    const double params[3] = {1.0, 3.0, 2.0};
    double result = 0.0;
    initialize(params, &result);
    const double inputs[2] = {10.0, 20.0};
    double outputs[6];
    update(inputs, outputs);
    for (int i = 0; i < 6; ++i) {
        printf(i == 0 ? "%g" : " %g", outputs[i]);
    }
    printf("\ntessolan %d.%d.%d\n", TESSOLAN_VERSION_MAJOR, TESSOLAN_VERSION_MINOR, TESSOLAN_VERSION_PATCH);
    return result == 1.0 ? 0 : 1;
}

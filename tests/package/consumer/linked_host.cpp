// SPDX-License-Identifier: MIT
// Links the installed library and calls it directly.
#include <tessolan.h>

#include <cstdio>
#include <vector>

int main() {
    const double params[3] = {1.0, 3.0, 2.0};
    double result = 0.0;
    initialize(params, &result);
    const double inputs[2] = {10.0, 20.0};
    std::vector<double> outputs(6);
    update(inputs, outputs.data());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        std::printf(i == 0 ? "%g" : " %g", outputs[i]);
    }
    std::printf("\n");
    return result == 1.0 ? 0 : 1;
}

// SPDX-License-Identifier: MIT
// An empty library built exactly like the block, whose load-time sections
// are the baseline that the compiler's own start files give.

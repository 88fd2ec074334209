// SPDX-License-Identifier: MIT
// An empty library built exactly like the block: it exports nothing, so a
// host must refuse it.

// SPDX-License-Identifier: MIT
#include "option_suggestion.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tessolan_tools {

namespace {

// Edits (insert, delete, replace, swap of neighbours) from a to b.
std::size_t edit_distance(const std::string &a, const std::string &b) {
    // d[i][j] is the cost of turning the first i letters of a into the first j of b. Row and
    // column 0 are pure deletions and insertions.
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= m; ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // The last two letters are each other's swap, as in "ab" and "ba": one edit instead of
            // two replacements.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[n][m];
}

} // namespace

std::string nearest_option(const std::string &unknown, const std::vector<std::string> &options) {
    // Without a '=', find gives npos and substr keeps the whole text.
    const std::string name = unknown.substr(0, unknown.find('='));
    std::string best;
    std::size_t best_distance = 0;
    bool tied = false;
    for (const std::string &candidate : options) {
        // One edit for short names, up to one in three letters for long ones.
        const std::size_t allowed = std::max<std::size_t>(1, (candidate.size() - 2) / 3);
        // For "--library", 9 letters, allowed is (9 - 2) / 3 = 2; "--libary" is at distance 1 and
        // qualifies.
        const std::size_t distance = edit_distance(name, candidate);
        if (distance > allowed) {
            continue;
        }
        // A strictly closer candidate also clears a tie between farther ones. An option listed
        // twice would tie with itself and yield no suggestion.
        if (best.empty() || distance < best_distance) {
            best = candidate;
            best_distance = distance;
            tied = false;
        } else if (distance == best_distance) {
            tied = true;
        }
    }
    return tied ? std::string() : best;
}

} // namespace tessolan_tools

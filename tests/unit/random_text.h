// Random texts for the tests that compare two readings of the same text:
// pieces chosen to hit the reader's special cases, joined at random.
#pragma once
#include <random>
#include <string>
#include <vector>

// Fewer than `most` pieces, each drawn at random.
inline std::string randomPieces(std::mt19937& rnd, const std::vector<std::string>& pieces,
                                size_t most) {
    std::string s;
    for (size_t k = rnd() % most; k > 0; --k) s += pieces[rnd() % pieces.size()];
    return s;
}

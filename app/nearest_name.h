// The nearest of some known names to a mistyped one, for "the nearest known one is ..." hints.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Edit distance between two names (insertions, deletions, substitutions, each 1).
std::size_t edit_distance(const std::string& a, const std::string& b);

// The name of `known` nearest to `word` in edit distance, the first of equally near ones;
// `word` itself when it is one of them; empty when `known` is empty.
std::string nearest_name(const std::string& word, const std::vector<std::string>& known);

// Reading a text file line by line in blocks, without holding the whole file in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Calls visit(line) for every line of the file, split as split_lines does (CR LF, CR or LF;
// a NUL byte ends the text; a final line break adds no empty line). file_size receives the
// file's size in bytes. False when the file cannot be opened as a regular file or a read
// fails; lines visited before a failing read stay visited.
bool read_lines(const std::string& file_name,
                const std::function<void(std::string_view line)>& visit, std::uint64_t& file_size);

// SHA-256 digests (FIPS 180-4), to identify the input file a result was made from.
#pragma once

#include <string>
#include <string_view>

// Lower-case hexadecimal digest (64 characters) of the bytes.
std::string sha256_hex(std::string_view bytes);
// Digest of a regular file's contents, read in blocks; false when it cannot be opened or read.
bool file_sha256_hex(const std::string& file_name, std::string& hex);

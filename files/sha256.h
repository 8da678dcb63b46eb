// SHA-256 digests (FIPS 180-4), to identify the input file a result was made from. The digest
// itself is the system's libcrypto's, which uses the processor's SHA instructions where it has
// them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

// The running state of one digest, fed in pieces of any length.
class Tsha256 {
 public:
  Tsha256();
  void add(std::string_view bytes);
  // The lower-case hexadecimal digest of everything added; the state is spent afterwards.
  std::string hex();

 private:
  struct Tcontext_free {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, Tcontext_free> context_;
};

// Lower-case hexadecimal digest (64 characters) of the bytes.
std::string sha256_hex(std::string_view bytes);
// Digest of a regular file's contents, read in blocks; false when it cannot be opened or read.
bool file_sha256_hex(const std::string& file_name, std::string& hex);

/*
 * Computes SHA-256 digests as lowercase hex text, through OpenSSL's EVP digest interface. Tsha256
 * owns a digest context that its constructor sets up, add feeds it bytes, and hex finishes the
 * digest. sha256_hex hashes one string, and file_sha256_hex reads a file in blocks. Failures throw
 * std::runtime_error, or std::bad_alloc when no context can be made.
 */
#include "files/sha256.h"

#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <memory>
#include <new>
#include <stdexcept>

#include "files/file_io.h"

namespace {

// The library's SHA-256, looked up once; its own built-in one when the lookup fails.
const EVP_MD* sha256_method() {
  // The lambda runs only on the first call, and every later call reuses the same method pointer.
  static const EVP_MD* const method = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched != nullptr ? fetched : EVP_sha256();
  }();
  return method;
}

[[noreturn]] void digest_failed() { throw std::runtime_error("the SHA-256 digest failed"); }

}  // namespace

void Tsha256::Tcontext_free::operator()(evp_md_ctx_st* context) const {
  EVP_MD_CTX_free(context);
}

Tsha256::Tsha256() : context_(EVP_MD_CTX_new()) {
  if (!context_) throw std::bad_alloc();
  if (EVP_DigestInit_ex(context_.get(), sha256_method(), nullptr) != 1) digest_failed();
}

void Tsha256::add(std::string_view bytes) {
  if (!bytes.empty() && EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1)
    digest_failed();
}

std::string Tsha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A SHA-256 digest is always 32 bytes, so any other length counts as a failure.
  if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1 || length != 32) digest_failed();
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // Each byte becomes two digits, high nibble first, so 0xA7 gives "a7".
    text.push_back(digits[digest[i] >> 4]);
    text.push_back(digits[digest[i] & 0xF]);
  }
  return text;
}

std::string sha256_hex(std::string_view bytes) {
  Tsha256 digest;
  digest.add(bytes);
  return digest.hex();
}

bool file_sha256_hex(const std::string& file_name, std::string& hex) {
  long long size = 0;
  const int fd = open_regular_file(file_name, size);
  if (fd < 0) return false;
  Tsha256 digest;
  // Small enough to come from the heap's free lists, not a fresh zeroed mapping per file.
  constexpr std::size_t buffer_size = 64 * 1024;
  const auto buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.get(), buffer_size);
    // A read cut short by a signal is retried. A return of 0 means end of file; a negative one is
    // a read error.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    digest.add(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
  }
  ::close(fd);
  // On failure `hex` is left unchanged.
  if (ok) hex = digest.hex();
  return ok;
}

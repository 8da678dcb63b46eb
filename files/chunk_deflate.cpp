#include "files/chunk_deflate.h"

#include <libdeflate.h>

#include <cstring>

namespace {

// The level the ATOMIX file's series are defined with.
constexpr int deflate_level = 1;

}  // namespace

void shuffle_bytes(const unsigned char* in, std::size_t bytes, std::size_t element_size,
                   unsigned char* out) {
  const std::size_t elements = element_size > 0 ? bytes / element_size : 0;
  if (element_size <= 1 || elements <= 1) {
    std::memcpy(out, in, bytes);
    return;
  }
  for (std::size_t b = 0; b < element_size; ++b) {
    unsigned char* to = out + b * elements;
    const unsigned char* from = in + b;
    for (std::size_t i = 0; i < elements; ++i) to[i] = from[i * element_size];
  }
  const std::size_t whole = elements * element_size;
  std::memcpy(out + whole, in + whole, bytes - whole);
}

Tchunk_deflater::Tchunk_deflater() : compressor_(libdeflate_alloc_compressor(deflate_level)) {}

Tchunk_deflater::~Tchunk_deflater() {
  if (compressor_ != nullptr) libdeflate_free_compressor(compressor_);
}

unsigned Tchunk_deflater::encode(const void* data, std::size_t bytes, std::size_t element_size,
                                 std::vector<unsigned char>& out) {
  shuffled_.resize(bytes);
  shuffle_bytes(static_cast<const unsigned char*>(data), bytes, element_size, shuffled_.data());
  // HDF5's filter gives zlib exactly the chunk's size as room for the stream.
  out.resize(bytes);
  const std::size_t length = compressor_ == nullptr || bytes == 0
                                 ? 0
                                 : libdeflate_zlib_compress(compressor_, shuffled_.data(), bytes,
                                                            out.data(), out.size());
  if (length == 0) {
    out.swap(shuffled_);
    return deflate_skipped_mask;
  }
  out.resize(length);
  return 0;
}

/*
 * Shuffles a chunk's bytes by element, then deflates them at level 1 with ISA-L into a zlib
 * stream, as the HDF5 shuffle and deflate filters would. One encoder keeps its deflate state and
 * shuffle buffer across calls.
 */
#include "files/chunk_deflate.h"

#include <isa-l/igzip_lib.h>

#include <cstdint>
#include <cstring>

// The deflate state and its level-1 work buffer, set up once per encoder.
struct Tchunk_deflater::Tstream {
  isal_zstream stream{};
  std::vector<unsigned char> level_buffer = std::vector<unsigned char>(ISAL_DEF_LVL1_DEFAULT);
};

// Byte b of every element goes to plane b: 3 doubles (24 bytes) give out[0..2] as their first
// bytes, out[3..5] as their second. Tail bytes short of a whole element are copied as they stand.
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

Tchunk_deflater::Tchunk_deflater() : stream_(std::make_unique<Tstream>()) {}

Tchunk_deflater::~Tchunk_deflater() = default;

unsigned Tchunk_deflater::encode(const void* data, std::size_t bytes, std::size_t element_size,
                                 std::vector<unsigned char>& out) {
  shuffled_.resize(bytes);
  shuffle_bytes(static_cast<const unsigned char*>(data), bytes, element_size, shuffled_.data());
  // HDF5's filter gives zlib exactly the chunk's size as room for the stream.
  out.resize(bytes);
  isal_zstream& s = stream_->stream;
  isal_deflate_stateless_init(&s);
  s.level = 1;
  s.level_buf = stream_->level_buffer.data();
  s.level_buf_size = static_cast<std::uint32_t>(stream_->level_buffer.size());
  s.gzip_flag = IGZIP_ZLIB;
  s.end_of_stream = 1;
  s.flush = NO_FLUSH;
  s.next_in = shuffled_.data();
  s.avail_in = static_cast<std::uint32_t>(bytes);
  s.next_out = out.data();
  s.avail_out = static_cast<std::uint32_t>(out.size());
  // An empty chunk, or a stream that would not fit in `bytes`, yields the shuffled bytes
  // themselves, flagged by deflate_skipped_mask.
  if (bytes == 0 || isal_deflate_stateless(&s) != COMP_OK) {
    out.swap(shuffled_);
    return deflate_skipped_mask;
  }
  // Shrinks the room to the stream's actual length.
  out.resize(s.total_out);
  return 0;
}

// One chunk of an HDF5 dataset whose filters are shuffle then deflate, encoded as HDF5's own
// filter pipeline encodes it: the bytes regrouped by their place in the element (shuffle),
// then a zlib stream (RFC 1950) made at deflate level 1. Every HDF5 reader decodes the result
// through its ordinary filters, so the chunk can be written past the pipeline (H5Dwrite_chunk)
// and encoded on any thread. ISA-L's deflate makes the same stream format as zlib; on this
// program's shuffled series its level 1 ran 13 times as fast as zlib's (6 times libdeflate's)
// for a stream about 3 % longer.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// Bit of the HDF5 filter mask that marks the deflate filter (the second) as skipped.
inline constexpr unsigned deflate_skipped_mask = 1u << 1;

class Tchunk_deflater {
 public:
  Tchunk_deflater();
  ~Tchunk_deflater();
  Tchunk_deflater(const Tchunk_deflater&) = delete;
  Tchunk_deflater& operator=(const Tchunk_deflater&) = delete;
  // `bytes` bytes of elements `element_size` bytes wide into `out`. Returns the filter mask:
  // 0, or deflate_skipped_mask with `out` the shuffled bytes alone when the stream would be
  // longer than they are (as HDF5's optional deflate filter does).
  unsigned encode(const void* data, std::size_t bytes, std::size_t element_size,
                  std::vector<unsigned char>& out);

 private:
  struct Tstream;
  std::unique_ptr<Tstream> stream_;
  std::vector<unsigned char> shuffled_;
};

// HDF5's shuffle: byte b of element i moves to b * (bytes / element_size) + i; a remainder of
// bytes that make no whole element stays at the end.
void shuffle_bytes(const unsigned char* in, std::size_t bytes, std::size_t element_size,
                   unsigned char* out);

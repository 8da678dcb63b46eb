// A chunk encoded for the shuffle + deflate filters, decoded by zlib's own inflate: the bytes
// regrouped as HDF5's shuffle filter does (checked on a hand-made chunk), and a chunk that
// deflate cannot shrink stored shuffled with the deflate filter marked as skipped.
#include "files/chunk_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The shuffled bytes a zlib stream inflates to, or the bytes themselves when the deflate
// filter was skipped.
std::vector<unsigned char> decoded(const std::vector<unsigned char>& encoded, unsigned mask,
                                   std::size_t bytes) {
  if (mask & deflate_skipped_mask) return encoded;
  std::vector<unsigned char> out(bytes + 1);
  uLongf length = out.size();
  EXPECT_EQ(uncompress(out.data(), &length, encoded.data(), encoded.size()), Z_OK);
  out.resize(length);
  return out;
}

TEST(ChunkDeflate, ShuffleRegroupsBytesByTheirPlaceInTheElement) {
  // Two 16-bit elements and three 32-bit ones with a 2-byte remainder, by hand.
  const std::vector<unsigned char> two = {0x01, 0x02, 0x03, 0x04};
  const std::vector<unsigned char> three = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  struct Tcase {
    const std::vector<unsigned char>* in;
    std::size_t element_size;
    std::vector<unsigned char> want;
  };
  const Tcase cases[] = {{&two, 2, {0x01, 0x03, 0x02, 0x04}},
                         {&three, 4, {1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12, 13, 14}},
                         {&two, 1, {0x01, 0x02, 0x03, 0x04}},
                         {&two, 4, {0x01, 0x02, 0x03, 0x04}}};
  for (const Tcase& c : cases) {
    std::vector<unsigned char> out(c.in->size());
    shuffle_bytes(c.in->data(), c.in->size(), c.element_size, out.data());
    EXPECT_EQ(out, c.want) << "element size " << c.element_size;
  }
}

TEST(ChunkDeflate, StreamInflatesToTheShuffledChunkOrIsSkippedWhenItWouldNotShrink) {
  const std::size_t count = 65536;
  std::vector<double> smooth(count), noise(count);
  std::vector<std::int32_t> windows(count);
  std::mt19937_64 random(7);
  for (std::size_t i = 0; i < count; ++i) {
    smooth[i] = 0.01 * std::sin(i * 1e-3) + 20.0;
    windows[i] = static_cast<std::int32_t>(i / 1000);
    // Random mantissa and exponent bits: nothing for deflate to find.
    const std::uint64_t bits = random();
    std::memcpy(&noise[i], &bits, sizeof bits);
  }
  struct Tcase {
    const void* data;
    std::size_t bytes, element_size;
    bool deflated;
  };
  const Tcase cases[] = {{smooth.data(), count * 8, 8, true},
                         {windows.data(), count * 4, 4, true},
                         {noise.data(), count * 8, 8, false}};
  Tchunk_deflater deflater;
  std::vector<unsigned char> encoded, shuffled;
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.element_size);
    const unsigned mask = deflater.encode(c.data, c.bytes, c.element_size, encoded);
    EXPECT_EQ(mask, c.deflated ? 0u : deflate_skipped_mask);
    EXPECT_EQ(encoded.size() < c.bytes, c.deflated);
    shuffled.resize(c.bytes);
    shuffle_bytes(static_cast<const unsigned char*>(c.data), c.bytes, c.element_size,
                  shuffled.data());
    EXPECT_TRUE(decoded(encoded, mask, c.bytes) == shuffled);
  }
}

}  // namespace

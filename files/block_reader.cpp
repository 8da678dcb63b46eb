#include "files/block_reader.h"

#include "files/file_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t block_size = 256 * 1024;
// The smallest buffer: it must hold the longest record or pattern a reader asks for at once.
constexpr std::size_t min_buffer_size = 512;

// Reads into buffer[end..) once; false at the end of the file or on an error.
bool read_more(Tblock_reader& reader) {
  for (;;) {
    const ssize_t got =
        ::read(reader.fd, reader.buffer.data() + reader.end, reader.buffer.size() - reader.end);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) reader.failed = true;
    if (got <= 0) return false;
    reader.end += static_cast<std::size_t>(got);
    return true;
  }
}

}  // namespace

Tblock_reader::~Tblock_reader() { close_block_reader(*this); }

bool open_block_reader(Tblock_reader& reader, const std::string& file_name) {
  close_block_reader(reader);
  long long size = 0;
  const int fd = open_regular_file(file_name, size);
  if (fd < 0) return false;
  reader.fd = fd;
  reader.size = static_cast<std::int64_t>(size);
  // A small file needs no more buffer than its size.
  const std::size_t file_size = static_cast<std::size_t>(std::max<std::int64_t>(reader.size, 0));
  reader.buffer.resize(std::clamp(file_size, min_buffer_size, block_size));
  reader.pos = reader.end = 0;
  reader.buffer_offset = 0;
  reader.failed = false;
  return true;
}

void close_block_reader(Tblock_reader& reader) {
  if (reader.fd >= 0) ::close(reader.fd);
  reader.fd = -1;
}

bool seek_block_reader(Tblock_reader& reader, std::int64_t offset) {
  if (offset < 0 || reader.fd < 0) return false;
  if (::lseek(reader.fd, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
  reader.pos = reader.end = 0;
  reader.buffer_offset = offset;
  return true;
}

std::size_t fill_block_reader(Tblock_reader& reader, std::size_t count) {
  count = std::min(count, reader.buffer.size());
  if (reader.end - reader.pos >= count) return count;
  // Move the unread rest to the front, then read behind it.
  const std::size_t rest = reader.end - reader.pos;
  if (reader.pos > 0) {
    std::memmove(reader.buffer.data(), reader.buffer.data() + reader.pos, rest);
    reader.buffer_offset += static_cast<std::int64_t>(reader.pos);
    reader.pos = 0;
    reader.end = rest;
  }
  while (reader.end < count && read_more(reader)) {
  }
  return std::min(count, reader.end);
}

std::int64_t find_in_block_reader(Tblock_reader& reader, std::string_view pattern) {
  const std::size_t m = pattern.size();
  if (m == 0 || m > reader.buffer.size()) return -1;
  for (;;) {
    const std::string_view window(reinterpret_cast<const char*>(reader.buffer.data()) + reader.pos,
                                  reader.end - reader.pos);
    const std::size_t hit = window.find(pattern);
    if (hit != std::string_view::npos) {
      reader.pos += hit + m;
      return block_reader_offset(reader) - static_cast<std::int64_t>(m);
    }
    // Keep the last m-1 bytes, which may begin a match that the next block completes.
    if (window.size() >= m) reader.pos += window.size() - (m - 1);
    const std::size_t before = reader.end - reader.pos;
    if (fill_block_reader(reader, reader.buffer.size()) <= before) return -1;
  }
}

bool read_file_range(Tblock_reader& reader, std::int64_t offset, std::size_t length,
                     std::string& text) {
  text.resize(length);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(reader.fd, text.data() + done, length - done,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      reader.failed = got < 0;
      text.resize(done);
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

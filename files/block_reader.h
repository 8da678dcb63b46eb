// Sequential reading of a regular file in large blocks, for the readers that walk binary
// records: a record is taken straight out of the buffer, so reading costs one system call
// per block however small the records are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Tblock_reader {
  int fd = -1;
  std::int64_t size = 0;  // file size in bytes when opened
  std::vector<unsigned char> buffer;
  std::size_t pos = 0;             // next unread byte in buffer
  std::size_t end = 0;             // end of the valid bytes in buffer
  std::int64_t buffer_offset = 0;  // file offset of buffer[0]
  bool failed = false;             // a read returned an error

  Tblock_reader() = default;
  Tblock_reader(const Tblock_reader&) = delete;
  Tblock_reader& operator=(const Tblock_reader&) = delete;
  ~Tblock_reader();
};

// Opens a regular file read-only; false when it cannot be opened or is no regular file
// (a device or pipe could be endless).
bool open_block_reader(Tblock_reader& reader, const std::string& file_name);
void close_block_reader(Tblock_reader& reader);
// Positions the reader at a file offset; false for a negative offset.
bool seek_block_reader(Tblock_reader& reader, std::int64_t offset);
// File offset of the next unread byte.
inline std::int64_t block_reader_offset(const Tblock_reader& reader) {
  return reader.buffer_offset + static_cast<std::int64_t>(reader.pos);
}
// Makes `count` bytes (at most 512, or the buffer size) available from reader.buffer[reader.pos]
// on, unless the file ends or a read fails first; returns how many are available.
std::size_t fill_block_reader(Tblock_reader& reader, std::size_t count);
// Offset of the first occurrence of `pattern` at or after the reader's position, leaving the
// reader just behind it; -1 when the file ends first (or a read fails: see `failed`).
// Costs one pass over the bytes, also when the pattern never occurs.
std::int64_t find_in_block_reader(Tblock_reader& reader, std::string_view pattern);
// Reads `length` bytes from file offset `offset` into `text`; false on a short read.
bool read_file_range(Tblock_reader& reader, std::int64_t offset, std::size_t length,
                     std::string& text);
// Calls visit(record) for every whole record of `record_size` bytes from the reader's position
// on, taken straight out of the buffer, until visit returns false or no whole record is left.
template <class Visit>
void for_each_record(Tblock_reader& reader, std::size_t record_size, Visit&& visit) {
  while (true) {
    std::size_t available = reader.end - reader.pos;
    if (available < record_size) {
      available = fill_block_reader(reader, reader.buffer.size());
      if (available < record_size) return;
    }
    const std::size_t records = available / record_size;
    const unsigned char* record = reader.buffer.data() + reader.pos;
    for (std::size_t i = 0; i < records; ++i, record += record_size) {
      if (!visit(record)) {
        reader.pos += i * record_size;
        return;
      }
    }
    reader.pos += records * record_size;
  }
}

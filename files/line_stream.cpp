#include "files/line_stream.h"

#include "files/file_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t block_size = 1 << 20;

// Splits one block into lines. A line that runs past the block's end is kept in `carry`; a
// CR at the block's end sets `pending_cr` so that an LF starting the next block is skipped.
// Returns false when a NUL byte ended the text.
bool split_block(const char* block, std::size_t n, std::string& carry, bool& pending_cr,
                 const std::function<void(std::string_view)>& visit) {
  std::size_t start = 0;
  if (pending_cr && n > 0 && block[0] == '\n') start = 1;
  pending_cr = false;
  const char* nul = static_cast<const char*>(std::memchr(block, '\0', n));
  const std::size_t end = nul ? static_cast<std::size_t>(nul - block) : n;
  // The next LF is found once and reused until the scan passes it, so CR-only text stays linear.
  std::size_t next_lf = 0;
  bool lf_known = false;
  while (start < end) {
    if (!lf_known || next_lf < start) {
      const void* lf = std::memchr(block + start, '\n', end - start);
      next_lf = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - block) : end;
      lf_known = true;
    }
    const void* cr = std::memchr(block + start, '\r', next_lf - start);
    const std::size_t brk =
        cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - block) : next_lf;
    if (brk == end) {
      carry.append(block + start, end - start);
      break;
    }
    if (carry.empty()) {
      visit(std::string_view(block + start, brk - start));
    } else {
      carry.append(block + start, brk - start);
      visit(carry);
      carry.clear();
    }
    start = brk + 1;
    if (block[brk] == '\r') {
      if (start < end && block[start] == '\n') {
        ++start;
      } else if (start == n) {
        pending_cr = true;
      }
    }
  }
  return nul == nullptr;
}

}  // namespace

bool read_lines(const std::string& file_name,
                const std::function<void(std::string_view line)>& visit, std::uint64_t& file_size) {
  long long length = 0;
  const int fd = open_regular_file(file_name, length);
  if (fd < 0) return false;
  file_size = static_cast<std::uint64_t>(length);
  // A small file gets a buffer of its own size (one byte more to see the end at once).
  const std::size_t size =
      file_size < block_size ? static_cast<std::size_t>(file_size) + 1 : block_size;
  const std::unique_ptr<char[]> block(new char[size]);
  std::string carry;
  bool pending_cr = false;
  bool ok = true;
  while (true) {
    const ssize_t got = ::read(fd, block.get(), size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0 ||
        !split_block(block.get(), static_cast<std::size_t>(got), carry, pending_cr, visit))
      break;
  }
  ::close(fd);
  if (ok && !carry.empty()) visit(carry);
  return ok;
}

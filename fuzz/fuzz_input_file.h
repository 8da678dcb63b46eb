// The readers take a file name: each input is written to one temporary file per process,
// removed when the fuzzer exits.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct Tfuzz_input_file {
  std::string path;
  explicit Tfuzz_input_file(const char* extension)
      : path("/tmp/quenor-fuzz-" + std::to_string(::getpid()) + extension) {}
  ~Tfuzz_input_file() { std::remove(path.c_str()); }

  // Replaces the file by one holding the input; false when it cannot be written. A new file
  // each time: truncating a written file makes some file systems flush it on close.
  bool write(const std::uint8_t* data, std::size_t size) const {
    std::remove(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < size) {
      const ssize_t put = ::write(fd, data + done, size - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    return ::close(fd) == 0 && done == size;
  }
};

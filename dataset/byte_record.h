// Plain records as bytes, for handing results from a child process to its parent through a
// pipe: numbers and doubles in the machine's own byte order (both ends are one program), texts
// with their length, and a whole dataset. Reading checks every length against what is left,
// so a cut or damaged record is refused, never read past its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dataset/opd_data.h"

struct Tbyte_writer {
  std::string bytes;
  void number(std::uint64_t value);
  void real(double value);
  void text(std::string_view value);
};

struct Tbyte_reader {
  std::string_view rest;
  bool ok = true;  // false once anything could not be read; later reads give zeros
  std::uint64_t number();
  double real();
  std::string text();
  // A count of items of at least `item_bytes` bytes each; 0 (and ok false) when the bytes
  // left cannot hold that many.
  std::size_t count(std::size_t item_bytes);

 private:
  template <typename T>
  T fixed();
};

// Appends every part of the dataset: header values, info lines, names, units and cells.
void write_opddata(Tbyte_writer& out, const Topddata& data);
// Reads what write_opddata wrote into `data` (initialised); false when the record is cut or
// inconsistent.
bool read_opddata(Tbyte_reader& in, Topddata& data);

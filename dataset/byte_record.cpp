/*
 * Turns a dataset into a flat byte string and back. The writer appends numbers and reals as raw
 * 8-byte copies in host byte order, and texts as a length followed by the bytes. The reader
 * consumes a view `rest` and, on any shortfall, clears `ok`; every later read then returns zero or
 * empty, so callers check `ok` once at the end. write_opddata and read_opddata must keep the same
 * field order. Counts are checked against the bytes left before any resize.
 */
#include "dataset/byte_record.h"

#include <cstring>
#include <limits>

void Tbyte_writer::number(std::uint64_t value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void Tbyte_writer::real(double value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void Tbyte_writer::text(std::string_view value) {
  number(value.size());
  bytes.append(value);
}

template <typename T>
T Tbyte_reader::fixed() {
  T value{};
  // After one failure, nothing more is consumed.
  if (!ok || rest.size() < sizeof value) {
    ok = false;
    return T{};
  }
  std::memcpy(&value, rest.data(), sizeof value);
  rest.remove_prefix(sizeof value);
  return value;
}

std::uint64_t Tbyte_reader::number() { return fixed<std::uint64_t>(); }

double Tbyte_reader::real() { return fixed<double>(); }

std::string Tbyte_reader::text() {
  const std::uint64_t length = number();
  // If number() failed, `ok` is already false and no bytes are taken.
  if (!ok || length > rest.size()) {
    ok = false;
    return {};
  }
  std::string value(rest.substr(0, length));
  rest.remove_prefix(length);
  return value;
}

std::size_t Tbyte_reader::count(std::size_t item_bytes) {
  const std::uint64_t n = number();
  // Dividing avoids overflowing n * item_bytes. Example: with 24 bytes left and 8-byte items, n
  // may be at most 3. item_bytes is the least size of one item.
  if (!ok || (item_bytes > 0 && n > rest.size() / item_bytes)) {
    ok = false;
    return 0;
  }
  return static_cast<std::size_t>(n);
}

namespace {

void write_texts(Tbyte_writer& out, const std::vector<std::string>& texts) {
  out.number(texts.size());
  for (const std::string& text : texts) out.text(text);
}

std::vector<std::string> read_texts(Tbyte_reader& in) {
  // Each text needs at least its 8-byte length prefix.
  std::vector<std::string> texts(in.count(sizeof(std::uint64_t)));
  for (std::string& text : texts) text = in.text();
  return texts;
}

}  // namespace

void write_opddata(Tbyte_writer& out, const Topddata& data) {
  out.real(data.starttime);
  out.real(data.latitude);
  out.real(data.longitude);
  out.real(data.depth);
  out.text(data.ship);
  out.text(data.cruise);
  write_texts(out, data.info_lines);
  write_texts(out, data.names);
  write_texts(out, data.units);
  out.number(static_cast<std::uint64_t>(data.row_count));
  out.number(data.columns.size());
  for (const Tdatacol& column : data.columns) {
    out.number(column.kind);
    write_texts(out, column.texts);
    out.number(column.values.size());
    out.bytes.append(reinterpret_cast<const char*>(column.values.data()),
                     column.values.size() * sizeof(double));
  }
}

bool read_opddata(Tbyte_reader& in, Topddata& data) {
  data.starttime = in.real();
  data.latitude = in.real();
  data.longitude = in.real();
  data.depth = in.real();
  data.ship = in.text();
  data.cruise = in.text();
  data.info_lines = read_texts(in);
  data.names = read_texts(in);
  data.units = read_texts(in);
  const std::uint64_t rows = in.number();
  // Each column takes at least three 8-byte numbers: its kind, its text count and its value count.
  data.columns.resize(in.count(3 * sizeof(std::uint64_t)));
  for (Tdatacol& column : data.columns) {
    const std::uint64_t kind = in.number();
    // An unknown kind clears `ok`, but the loop keeps reading; the failure shows in the return
    // value.
    if (kind != column_numeric && kind != column_text) in.ok = false;
    column.kind = static_cast<std::uint16_t>(kind);
    column.texts = read_texts(in);
    column.values.resize(in.count(sizeof(double)));
    if (!column.values.empty()) {
      // count(sizeof(double)) has already checked that `rest` holds this many doubles; on failure
      // it returned 0 and this copy is skipped.
      std::memcpy(column.values.data(), in.rest.data(), column.values.size() * sizeof(double));
      in.rest.remove_prefix(column.values.size() * sizeof(double));
    }
  }
  data.col_count = static_cast<std::int32_t>(data.columns.size());
  // The row count is narrowed here and checked against the int32 range only in the return value
  // below.
  data.row_count = static_cast<std::int32_t>(rows);
  return in.ok && rows <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) &&
         data.names.size() == data.columns.size() && data.units.size() == data.columns.size();
}

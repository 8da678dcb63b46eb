#include "app/plot/text_codec.h"

#include <QFile>
#include <array>

namespace {

// Characters of the codes 0x80..0x9F; the unassigned codes map to themselves.
constexpr std::array<char16_t, 32> upper_control_block = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char to_cp1252_char(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (std::size_t i = 0; i < upper_control_block.size(); ++i) {
    if (upper_control_block[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

QString from_cp1252(std::string_view text) {
  QString result;
  result.reserve(static_cast<qsizetype>(text.size()));
  for (char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    if (code >= 0x80 && code <= 0x9F) {
      result.append(QChar(upper_control_block[code - 0x80]));
    } else {
      result.append(QChar(static_cast<char16_t>(code)));
    }
  }
  return result;
}

std::string to_cp1252(const QString& text) {
  std::string result;
  result.reserve(static_cast<std::size_t>(text.size()));
  for (char32_t c : text.toUcs4()) result.push_back(to_cp1252_char(c));
  return result;
}

QString from_path(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::string to_path(const QString& path) { return QFile::encodeName(path).toStdString(); }

#include "app/plot/text_codec.h"

#include <QFile>

#include "dataset/text_rules.h"

namespace {

char to_cp1252_char(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int code = 0x80; code <= 0x9F; ++code) {
    if (cp1252_code_point(static_cast<char>(code)) == c) return static_cast<char>(code);
  }
  return '?';
}

}  // namespace

QString from_cp1252(std::string_view text) {
  QString result;
  result.reserve(static_cast<qsizetype>(text.size()));
  for (char byte : text) result.append(QChar(static_cast<char16_t>(cp1252_code_point(byte))));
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

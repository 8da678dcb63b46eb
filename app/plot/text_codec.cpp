/*
 * Converts texts between QString and the system's byte strings: plain texts as Windows-1252 with
 * one byte per character, paths through the file system's encoding, and messages split so that
 * each part takes its own route.
 */
#include "app/plot/text_codec.h"

#include <QFile>

#include "app/terminal_text.h"
#include "dataset/text_rules.h"

QString from_cp1252(std::string_view text) {
  QString result;
  result.reserve(static_cast<qsizetype>(text.size()));
  for (char byte : text) result.append(QChar(static_cast<char16_t>(cp1252_code_point(byte))));
  return result;
}

std::string to_cp1252(const QString& text) {
  std::string result;
  result.reserve(static_cast<std::size_t>(text.size()));
  for (char32_t c : text.toUcs4()) {
    const int byte = cp1252_byte(c);
    // cp1252_byte gives a negative number for a character outside the code page, and such a
    // character is written as '?'.
    result.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return result;
}

QString from_message(std::string_view message, const std::vector<std::string>& paths) {
  QString text;
  for (const Tmessage_part& part : split_message_paths(message, paths)) {
    text += part.is_path ? from_path(std::string(part.text)) : from_cp1252(part.text);
  }
  return text;
}

QString from_path(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string to_path(const QString& path) { return QFile::encodeName(path).toStdString(); }

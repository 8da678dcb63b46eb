#include "app/terminal_text.h"

#include <algorithm>
#include <cstdint>

#include "dataset/text_rules.h"

namespace {

// Decodes one UTF-8 character at text[pos]; false for a malformed or overlong sequence.
bool next_code_point(std::string_view text, std::size_t& pos, char32_t& c) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  int length = 0;
  if (lead < 0x80) {
    c = lead;
    length = 1;
  } else if ((lead & 0xE0) == 0xC0) {
    c = lead & 0x1F;
    length = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    c = lead & 0x0F;
    length = 3;
  } else if ((lead & 0xF8) == 0xF0) {
    c = lead & 0x07;
    length = 4;
  } else {
    return false;
  }
  if (pos + static_cast<std::size_t>(length) > text.size()) return false;
  for (int k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(k)]);
    if ((byte & 0xC0) != 0x80) return false;
    c = (c << 6) | (byte & 0x3F);
  }
  constexpr char32_t shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < shortest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  pos += static_cast<std::size_t>(length);
  return true;
}

}  // namespace

int cp1252_byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int code = 0x80; code < 0xA0; ++code) {
    if (cp1252_code_point(static_cast<char>(code)) == c) return code;
  }
  return -1;
}

bool cp1252_from_utf8(std::string_view text, std::string& out) {
  out.clear();
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = 0;
    if (!next_code_point(text, pos, c)) return false;
    const int byte = cp1252_byte(c);
    if (byte < 0) return false;
    out.push_back(static_cast<char>(byte));
  }
  return true;
}

bool is_utf8(std::string_view text) {
  std::size_t pos = 0;
  char32_t c = 0;
  while (pos < text.size()) {
    if (!next_code_point(text, pos, c)) return false;
  }
  return true;
}

std::vector<Tmessage_part> split_message_paths(std::string_view message,
                                               const std::vector<std::string>& paths) {
  std::vector<std::string_view> by_length;
  for (const std::string& p : paths) {
    if (!p.empty()) by_length.emplace_back(p);
  }
  std::sort(by_length.begin(), by_length.end(), [](auto a, auto b) { return a.size() > b.size(); });
  std::vector<Tmessage_part> parts;
  std::size_t plain_start = 0;
  std::size_t pos = 0;
  while (pos < message.size()) {
    const auto quoted = std::find_if(by_length.begin(), by_length.end(), [&](std::string_view p) {
      return message.substr(pos).starts_with(p);
    });
    if (quoted == by_length.end()) {
      ++pos;
      continue;
    }
    if (pos > plain_start) parts.push_back({message.substr(plain_start, pos - plain_start), false});
    parts.push_back({message.substr(pos, quoted->size()), true});
    pos += quoted->size();
    plain_start = pos;
  }
  if (message.size() > plain_start) parts.push_back({message.substr(plain_start), false});
  return parts;
}

std::string terminal_text(std::string_view message, const std::vector<std::string>& paths) {
  std::string out;
  for (const Tmessage_part& part : split_message_paths(message, paths)) {
    out += part.is_path ? std::string(part.text) : utf8_from_cp1252(part.text);
  }
  return out;
}

// Texts between the system and a terminal. Texts inside the system are Windows-1252 bytes;
// terminals and command lines speak UTF-8; file paths are the file system's own bytes and pass
// unchanged. Files keep their bytes: only what is printed or typed is converted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The Windows-1252 byte of a Unicode character; -1 for one the code page cannot hold. (The
// other direction, and Windows-1252 to UTF-8, are in dataset/text_rules.h.)
int cp1252_byte(char32_t c);
// UTF-8 to Windows-1252; false when `text` is no valid UTF-8 or holds a character the code
// page cannot hold (`out` is then unspecified).
bool cp1252_from_utf8(std::string_view text, std::string& out);
// True when `text` is valid UTF-8 (plain ASCII included).
bool is_utf8(std::string_view text);

// A message cut into the file paths it quotes (any of `paths`, longest first) and the rest.
struct Tmessage_part {
  std::string_view text;
  bool is_path = false;
};
std::vector<Tmessage_part> split_message_paths(std::string_view message,
                                               const std::vector<std::string>& paths);

// A message for the terminal: every part but the quoted paths converted to UTF-8.
std::string terminal_text(std::string_view message, const std::vector<std::string>& paths = {});

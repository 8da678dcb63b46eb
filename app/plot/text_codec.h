// Conversions at the window boundary. Texts inside the system are Windows-1252 bytes; file paths
// are the file system's own bytes (what the readers and writers open), so they are converted with
// the file system's encoding rather than as Windows-1252.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

// Windows-1252 bytes to a window text. The five codes Windows-1252 leaves unassigned (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become the control characters of the same number, so every byte round-trips.
QString from_cp1252(std::string_view text);
// A window text to Windows-1252 bytes; a character the code page cannot hold becomes '?'.
std::string to_cp1252(const QString& text);

// A message of the system: the quoted `paths` in the file system's encoding, the rest in
// Windows-1252.
QString from_message(std::string_view message, const std::vector<std::string>& paths);

// File paths between the window and the readers and writers.
QString from_path(const std::string& path);
std::string to_path(const QString& path);

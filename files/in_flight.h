// Files a run is working on, kept where a signal handler can read them: temporary result
// files to remove and input files to name when the program is interrupted.
#pragma once

#include <string_view>

enum class Tflight_kind { temporary, input };
struct Tflight_slot;

// Holds one path while it lives. Slots are never freed, only reused, so a signal handler
// walks them without locks; a path longer than the slot leaves `ok()` false.
class Tin_flight {
 public:
  // `path` is the temporary file (writable in place, for mkstemp) or the input file;
  // `target` is the result a temporary file becomes.
  Tin_flight(Tflight_kind kind, std::string_view path, std::string_view target = {});
  ~Tin_flight();
  Tin_flight(const Tin_flight&) = delete;
  Tin_flight& operator=(const Tin_flight&) = delete;

  bool ok() const { return slot_ != nullptr; }
  char* path();

 private:
  Tflight_slot* slot_ = nullptr;
};

// True once settle_files_in_flight has run: no new temporary file may be created.
bool interrupted();

// For a signal handler (async-signal-safe): stops new temporary files, removes every
// temporary file in flight and writes one line per file in flight to `fd`:
// "<program>: interrupted while writing <target>" or "... while processing <input>", or
// "<program>: interrupted" when nothing is in flight.
void settle_files_in_flight(int fd, const char* program);

#include "app/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include "files/in_flight.h"

namespace {

const char* program_name = "";
bool stderr_is_terminal = false;

void on_interrupt(int signal_number) {
  // A progress line on a terminal ends first, so the messages start on their own line.
  if (stderr_is_terminal) {
    const char end_line[] = "\r\033[K";
    [[maybe_unused]] const ssize_t put = ::write(STDERR_FILENO, end_line, sizeof end_line - 1);
  }
  settle_files_in_flight(STDERR_FILENO, program_name);
  ::_exit(128 + signal_number);
}

}  // namespace

void settle_files_on_interrupt(const char* program) {
  program_name = program;
  stderr_is_terminal = ::isatty(STDERR_FILENO) == 1;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  ::sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&action.sa_mask, signal_number);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
  // Beyond a file-size limit (ulimit -f) a write then fails with EFBIG instead of killing the
  // program: the writer removes its temporary file and reports "file too large".
  ::signal(SIGXFSZ, SIG_IGN);
}

// What an interrupted program leaves behind: on SIGINT, SIGTERM and SIGHUP the temporary
// files in flight are removed, the files being handled are named on stderr, and the program
// exits with 128 + the signal number (130, 143, 129). Finished files stay. SIGXFSZ is ignored,
// so a write beyond the file-size limit fails as a full disk does and is reported.
#pragma once

// Installs the handlers; `program` prefixes the messages and must outlive the program.
void settle_files_on_interrupt(const char* program);

// Large in-memory tables (the columns of a long cast, a whole output file) are faster to fill
// when huge pages back them: far fewer page faults on first touch.
#pragma once

#include <cstddef>

// Asks the system to back the whole 2 MiB pages inside [memory, memory + bytes) with huge
// pages; a hint only, ignored where unsupported.
void advise_huge_pages(void* memory, std::size_t bytes);

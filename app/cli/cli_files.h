// The per-file loop that the file commands of quenor-cli share.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/settings.h"

// Calls handle(path, msg) for every file in order. A file whose msg comes back non-empty, or
// whose handling throws, is reported on stderr as "<path>: <message>" and the next file goes
// on. Returns the exit status: 0 when every file succeeded, 1 otherwise.
int run_per_file(const std::vector<std::string>& files,
                 const std::function<void(const std::string& path, std::string& msg)>& handle);

// Applies the NAME=VALUE texts of --set options in order; false with `msg` set at the first
// bad one.
bool apply_sets(Tsettings& settings, const std::vector<std::string>& sets, std::string& msg);

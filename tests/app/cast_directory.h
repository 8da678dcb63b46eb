// A fresh temporary directory holding a short synthetic cast "cast.mrd", for the tests that run
// quenor-cli process as a separate program.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "synth/synthetic_mrd.h"

inline void make_cast_directory(const char* prefix, std::string& dir) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  dir = pattern;
  Tsynthparams params;
  params.minutes = 0.35;
  std::string msg;
  write_synthetic_cast(params, dir + "/cast.mrd", msg);
  ASSERT_EQ(msg, "");
}

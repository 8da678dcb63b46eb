// How the profiler moves through the water; the stored setting vert_mode and the synthetic
// cast's mode hold the number. In the lowest layer so that every layer names the modes alike.
#pragma once

enum class Tdeployment_mode : int { sinking = 0, raising = 1, towed = 2 };

// The mode a stored number names; a number no mode has keeps its value, and both stages reject
// it with "wrong parameter, unknown deployment mode!".
constexpr Tdeployment_mode deployment_mode(int stored) {
  return static_cast<Tdeployment_mode>(stored);
}

// The number the settings store for a mode.
constexpr int stored_deployment_mode(Tdeployment_mode mode) { return static_cast<int>(mode); }

constexpr bool is_known_deployment_mode(Tdeployment_mode mode) {
  return mode == Tdeployment_mode::sinking || mode == Tdeployment_mode::raising ||
         mode == Tdeployment_mode::towed;
}

// "vertical sinking", "vertical raising" or "horizontal towed"; "unknown" for any other number.
constexpr const char* deployment_mode_text(Tdeployment_mode mode) {
  switch (mode) {
    case Tdeployment_mode::sinking: return "vertical sinking";
    case Tdeployment_mode::raising: return "vertical raising";
    case Tdeployment_mode::towed: return "horizontal towed";
  }
  return "unknown";
}

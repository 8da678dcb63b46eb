// How the profiler moves through the water; the stored setting vert_mode holds the number.
#pragma once

enum class Tdeployment_mode : int { sinking = 0, raising = 1, towed = 2 };

// The mode a stored number names; a number no mode has keeps its value, and both stages reject
// it with "wrong parameter, unknown deployment mode!".
constexpr Tdeployment_mode deployment_mode(int stored) {
  return static_cast<Tdeployment_mode>(stored);
}

constexpr bool is_known_deployment_mode(Tdeployment_mode mode) {
  return mode == Tdeployment_mode::sinking || mode == Tdeployment_mode::raising ||
         mode == Tdeployment_mode::towed;
}

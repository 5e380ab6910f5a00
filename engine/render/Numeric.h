#pragma once
// Clamps that also send NaN to the low end. std::clamp passes NaN through,
// and converting NaN to an integer is undefined; display lists from movies
// can carry NaN and infinities in any number they hold.

namespace render {

inline float clampF(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }
inline double clampD(double v, double lo, double hi) { return v > lo ? (v < hi ? v : hi) : lo; }

} // namespace render

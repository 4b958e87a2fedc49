// Unit conversions shared by the Word writers.
#pragma once

#include <algorithm>
#include <cmath>

namespace pdf2word {

inline long Twips(double points) { return std::lround(points * 20); }
inline long HalfPoints(double points) { return std::max(2L, std::lround(points * 2)); }
inline long Emu(double points) { return std::lround(points * 12700); }

}  // namespace pdf2word

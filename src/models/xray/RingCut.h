#pragma once
// The pieces of the ring cut that the one-segment cut (Rings.cpp) and the eight-lane cut
// (Rings8.cpp) share, inline in both.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "models/xray/Rings.h"

namespace ring_cut {

// |P(t)| as the C library's hypotf computes it (in double, rounded once), without its call.
inline float Radius(const RingStart& s, float t) {
  const double x = s.x0 + t * s.dx, y = s.y0 + t * s.dy;
  return static_cast<float>(std::sqrt(x * x + y * y));
}

// The ring of a radius from its quotient by Δ: the integer part, all beyond n − 1 in the last.
inline int RingOfQuotient(float k, int n) {
  return !(k < static_cast<float>(n - 1)) ? n - 1 : static_cast<int>(k);  // NaN too
}

inline int RingOf(float r, float step, int n) {
  return RingOfQuotient(r / step, n);
}

// True when the segment may cross a circle (false: it lies in midRing whole).
inline bool MayCrossCircle(const RingStart& s, float step) {
  return (s.outerIn >= 1 && static_cast<float>(s.outerIn) * step > s.rMin) ||
         s.firstOut <= s.outerOut;
}

// CutPrepared with `ringAt(t)` for the ring of the point at t.
template <class RingAt>
inline void CutWith(const RingStart& s, float step, RingPieces& pieces, std::uint32_t flight,
                    RingAt ringAt) {
  if (!MayCrossCircle(s, step)) {
    pieces.push_back({s.midRing, 1.0f, flight});
    return;
  }
  const auto root = [&](int k, float sign) {
    const float R = static_cast<float>(k) * step;
    const float discriminant = std::max(0.0f, s.b * s.b - 4.0f * s.a * (s.c - R * R));
    return (-s.b + sign * std::sqrt(discriminant)) / (2.0f * s.a);
  };
  float last = 0.0f;
  const auto cut = [&](float t) {
    if (!(t - last >= 0.001f) || !(t < 1.0f)) return;
    pieces.push_back({ringAt(0.5f * (last + t)), t - last, flight});
    last = t;
  };
  // Inward to the nearest point: circles from just inside r0 down to just outside rMin.
  for (int k = s.outerIn; k >= 1 && static_cast<float>(k) * step > s.rMin; --k) {
    if (static_cast<float>(k) * step < s.r0) cut(root(k, -1.0f));
  }
  // Outward from the nearest point to the end.
  for (int k = s.firstOut; k <= s.outerOut; ++k) {
    if (static_cast<float>(k) * step < s.r1) cut(root(k, 1.0f));
  }
  pieces.push_back({ringAt(0.5f * (last + 1.0f)), 1.0f - last, flight});
}

}  // namespace ring_cut

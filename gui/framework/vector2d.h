// Small 2-D vector functions over doubles, for hit tests on lines: dot
// product, difference, lengths, projection of one vector onto another, the
// distance of a point from the line through two points, and whether a
// point lies near a segment.
#pragma once

#include <algorithm>
#include <cmath>

#include "platform/mfc/types.h"

namespace vec2 {

struct Vec {
  double x = 0;
  double y = 0;
};

inline Vec Of(CPoint p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }
inline double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
inline Vec Diff(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline double LengthSquared(Vec v) { return Dot(v, v); }
inline double Length(Vec v) { return std::sqrt(LengthSquared(v)); }

struct Projection {
  Vec along;  // the part of v in the direction of onto
  Vec rest;   // the perpendicular rest
  double along_length = 0;
  double rest_length = 0;
};

// Projects v onto `onto` (not of zero length).
inline Projection Project(Vec v, Vec onto) {
  Projection p;
  const double k = Dot(v, onto) / LengthSquared(onto);
  p.along = {onto.x * k, onto.y * k};
  p.rest = Diff(v, p.along);
  p.along_length = Length(p.along);
  p.rest_length = Length(p.rest);
  return p;
}

// Distance of p from the infinite line through a and b (a != b).
inline double DistanceFromLine(Vec a, Vec b, Vec p) {
  return Project(Diff(p, a), Diff(b, a)).rest_length;
}

// True when p lies within tolerance / 2 (at least 1) of the segment a-b:
// inside the segment's bounding box grown by that much, and that close to
// its line. A segment of zero length is never near anything.
inline bool PointNearSegment(CPoint a, CPoint b, CPoint p, int tolerance) {
  const int h = std::max(1, tolerance / 2);
  if (p.x < std::min(a.x, b.x) - h || p.x > std::max(a.x, b.x) + h ||
      p.y < std::min(a.y, b.y) - h || p.y > std::max(a.y, b.y) + h)
    return false;
  if (a == b) return false;
  return DistanceFromLine(Of(a), Of(b), Of(p)) <= h;
}

}  // namespace vec2

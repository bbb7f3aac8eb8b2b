// Windows-style scalar names and the small geometry records (CPoint, CSize,
// CRect) that the document classes are written with. Plain values, no
// behaviour beyond what the code reads and compares.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using BOOL = int;
using ULONGLONG = std::uint64_t;
using LONGLONG = std::int64_t;
using LPCTSTR = const char*;
using LPCSTR = const char*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct CSize {
  LONG cx = 0;
  LONG cy = 0;
  CSize() = default;
  CSize(LONG x, LONG y) : cx(x), cy(y) {}
  bool operator==(const CSize&) const = default;
};

struct CPoint {
  LONG x = 0;
  LONG y = 0;
  CPoint() = default;
  CPoint(LONG px, LONG py) : x(px), y(py) {}
  bool operator==(const CPoint&) const = default;
  CPoint operator+(const CSize& s) const { return {x + s.cx, y + s.cy}; }
  CPoint operator-(const CSize& s) const { return {x - s.cx, y - s.cy}; }
  // Point minus point gives the distance between them as a CSize, while adding or subtracting a
  // CSize gives another point.
  CSize operator-(const CPoint& p) const { return {x - p.x, y - p.y}; }
};

struct CRect {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  CRect() = default;
  CRect(LONG l, LONG t, LONG r, LONG b) : left(l), top(t), right(r), bottom(b) {}
  // The right and bottom edges lie one past the last unit inside: left 10 with a width of 5 gives
  // right 15, so Width returns 5 again.
  CRect(CPoint topLeft, CSize size)
      : left(topLeft.x), top(topLeft.y), right(topLeft.x + size.cx), bottom(topLeft.y + size.cy) {}
  bool operator==(const CRect&) const = default;
  LONG Width() const { return right - left; }
  LONG Height() const { return bottom - top; }
  CSize Size() const { return {Width(), Height()}; }
  CPoint TopLeft() const { return {left, top}; }
  CPoint BottomRight() const { return {right, bottom}; }
  // Crossed edges count as empty too, since Width and Height can be negative and nothing here
  // swaps the edges.
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  // Left and top belong to the rectangle, right and bottom do not: with left 0 and right 10, x
  // runs from 0 to 9. Rectangles that share an edge therefore share no point, and an empty one
  // contains none.
  bool PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void OffsetRect(LONG dx, LONG dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  void SetRect(LONG l, LONG t, LONG r, LONG b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
};

#pragma once
// Cutting a flight's horizontal projection into the rings around the beam axis. The radial X-ray
// distribution gives each ring the part of a flight's production that its projection runs
// through: the segment is cut at the circles of radius kΔ, k = 1 … n − 1, that it crosses (the
// rings beyond n − 1 all fold into the last one), each piece going to the ring its midpoint lies
// in. The walk is in single precision, and a crossing closer than 0.001 of the length to the
// last cut is not taken.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct RingPiece {
  int ring;              ///< ring index, 0 … n − 1
  float fraction;        ///< fraction of the projection's length
  std::uint32_t flight;  ///< the caller's tag for the segment (its flight)
};

/// A list of pieces that keeps its storage from one use to the next (Clear empties it without
/// giving the storage back), and where a writer can take room past the end, write several
/// pieces there (or whole 16-byte rows over the room) and then count them in.
class RingPieces {
 public:
  void Clear() { size_ = 0; }
  /// `more` pieces of room past the end, plus the 4 bytes a 16-byte row reaches beyond them.
  RingPiece* Room(std::size_t more) {
    if (size_ + more + 1 > items_.size())
      items_.resize(std::max(size_ + more + 1, 2 * items_.size()));
    return items_.data() + size_;
  }
  void Grow(std::size_t count) { size_ += count; }
  void push_back(const RingPiece& piece) {
    *Room(1) = piece;
    ++size_;
  }

  std::size_t size() const { return size_; }
  const RingPiece* data() const { return items_.data(); }
  const RingPiece& operator[](std::size_t i) const { return items_[i]; }

 private:
  std::vector<RingPiece> items_;
  std::size_t size_ = 0;
};

/// What the cut needs before its first circle: the segment P(t) = (x0, y0) + t (dx, dy), the
/// quadratic |P(t)|² = a t² + b t + c, the radii at the ends and nearest to the axis, the
/// circles to try inward (outerIn down) and outward (firstOut … outerOut), and the ring of the
/// midpoint (the whole segment's ring when it crosses no circle).
struct RingStart {
  float x0, y0, dx, dy, a, b, c;
  float r0, r1, rMin;
  int outerIn, firstOut, outerOut, midRing;
};

/// The start of the cut of the segment (x0, y0) → (x1, y1), for a segment that is not a point
/// (a > 0) and a positive Δ.
RingStart PrepareRings(float x0, float y0, float x1, float y1, float step, int n);

/// Appends the pieces of a prepared segment to `pieces`, each tagged with `flight`.
void CutPrepared(const RingStart& start, float step, int n, RingPieces& pieces,
                 std::uint32_t flight = 0);

/// Appends the pieces of the segment (x0, y0) → (x1, y1) to `pieces`, each tagged with
/// `flight`; none for a point or a step that is not positive.
void CutIntoRings(float x0, float y0, float x1, float y1, float step, int n, RingPieces& pieces,
                  std::uint32_t flight = 0);

/// Segments one coordinate a column: segment i runs from (x0[i], y0[i]) to (x1[i], y1[i]) and is
/// tagged with flights[i].
struct RingSegments {
  const float *x0, *y0, *x1, *y1;
  const std::uint32_t* flights;
  std::size_t count;
};

/// Appends the pieces of the segments, each tagged with its flight, in order: the pieces that
/// CutIntoRings gives one segment at a time, to the bit. Where the processor can, the segments
/// that have at most one circle to try are cut eight at once; returns how many were.
int CutAllIntoRings(const RingSegments& segments, float step, int n, RingPieces& pieces);

#include "standin/export/simplify.h"

namespace standin {

namespace {

// Stretches longer than this are split near their middle: split at their
// farthest point only when it leaves at least an eighth on either side.
// Shorter ones follow Douglas-Peucker exactly; their cost is at most
// kLongStretch steps per point.
constexpr std::size_t kLongStretch = 256;

struct Stretch {
  std::size_t first, last;  // both kept; the points between are undecided
};

std::size_t WhereToSplit(Stretch s, std::size_t farthest) {
  const std::size_t length = s.last - s.first;
  if (length <= kLongStretch) return farthest;
  const std::size_t eighth = length / 8;
  const bool lopsided = farthest - s.first < eighth || s.last - farthest < eighth;
  return lopsided ? s.first + length / 2 : farthest;
}

}  // namespace

double SquaredDistanceToSegment(PlanePoint p, PlanePoint a, PlanePoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double px = p.x - a.x, py = p.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? (px * dx + py * dy) / length2 : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  const double ex = px - t * dx, ey = py - t * dy;
  return ex * ex + ey * ey;
}

std::vector<bool> KeptPoints(std::span<const PlanePoint> line, double tolerance) {
  std::vector<bool> kept(line.size(), false);
  if (line.empty()) return kept;
  kept.front() = kept.back() = true;
  const double limit = tolerance * tolerance;
  // An explicit stack: a track of many thousand points must not recurse as deep.
  std::vector<Stretch> pending;
  if (line.size() > 2) pending.push_back({0, line.size() - 1});
  while (!pending.empty()) {
    const Stretch s = pending.back();
    pending.pop_back();
    double farthestDistance = 0;
    std::size_t farthest = s.first;
    for (std::size_t i = s.first + 1; i < s.last; ++i) {
      const double d = SquaredDistanceToSegment(line[i], line[s.first], line[s.last]);
      if (d > farthestDistance) {
        farthestDistance = d;
        farthest = i;
      }
    }
    if (!(farthestDistance > limit)) continue;  // every point between is close enough
    const std::size_t split = WhereToSplit(s, farthest);
    kept[split] = true;
    if (split - s.first > 1) pending.push_back({s.first, split});
    if (s.last - split > 1) pending.push_back({split, s.last});
  }
  return kept;
}

}  // namespace standin

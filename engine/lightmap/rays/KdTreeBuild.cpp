// The kd tree's build: triangle records, the sorted split events, the
// surface-area sweep and the subdivision.
//
//   events      one sorted list per axis for the root (radix sorts of each
//               kind of event, merged); every child's lists are its
//               parent's, filtered in order, so no node sorts again
//   split       the sweep over a node's events and the split cost
//   subdivide   classification, the limits, children (large ones as tasks)
//   lines       the depth-first nodes into cache lines of three levels
//   leaves      triangle lists into packed groups

#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "foundation/system/Timer.h"
#include "lightmap/rays/KdTree.h"

namespace {

// The subdivision writes the tree's own node depth first: leaves as in the
// tree, inner nodes with the offset of the upper child (the lower child
// follows) above the axis bits instead of the tree's child index.
using BuildNode = CKdTree::Node;

uint32_t UpperOffset(const BuildNode& node) { return node.m_nWord >> 2; }

constexpr uint32_t kEventEnd = 0;
constexpr uint32_t kEventStart = 1;
constexpr uint32_t kEventPlanar = 2;  // one event per planar triangle, worth two in the counts

struct Event {
  float pos;
  uint32_t word;  // triangle << 2 | type
  uint32_t Tri() const { return word >> 2; }
  uint32_t Type() const { return word & 3u; }
};
// Event lists are filled slot by slot after they are sized: sizing leaves
// the events unset.
template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }
};
using EventList = std::vector<Event, UnsetAllocator<Event>>;

struct Box {
  float mn[3];
  float mx[3];
};

struct Limits {
  int maxLevel;
  int maxBad;
  int minSplit;
};

// Per-triangle extents on each axis, read to make the root's events. Left
// unset when sized: the records' loop writes every one (on the team, so
// that the pages are first touched there too).
struct Extents {
  CKdLargeVector<float> lo[3];
  CKdLargeVector<float> hi[3];
};

// One built subtree: nodes depth first (upper-child offsets are relative)
// and the leaves' triangle lists. The two sides of a large node are built
// as parts of their own, one of them as a task that nobody waits for: the
// node list then holds a link (kLinkWord, m_nFirst the index in parts) where
// a part belongs, and Flatten puts the parts in place after the build.
struct Subtree {
  std::vector<BuildNode> nodes;
  std::vector<uint32_t> tris;
  std::vector<std::unique_ptr<Subtree>> parts;
  int maxDepth = 0;
  int leaves = 0;
};
// A leaf word no leaf has (its count would exceed any triangle count).
constexpr uint32_t kLinkWord = 0xffffffffu;

constexpr int kParallelTriangles = kKdParallelTriangles;
// Sets above this many triangles filter their three axes' events into the
// children as three tasks (the top levels, where there are fewer subtrees
// than threads). Below it the wait for the tasks, on a busy machine a wait
// to be scheduled again, costs more than they save.
constexpr int kParallelFilter = 1 << 18;

// ---- events ---------------------------------------------------------------------

uint32_t SortKey(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}

// Stable LSD radix sort by position in three passes of 11 bits. The
// counts of all three come from one read of the events; each pass makes
// its keys again from the positions (cheaper than moving them along), and
// a pass whose digit is the same for every event is left out.
void RadixSort(EventList& events) {
  const size_t n = events.size();
  std::vector<uint32_t> count(3 * 2048, 0);
  for (const Event& e : events) {
    const uint32_t k = SortKey(e.pos);
    ++count[k & 2047u];
    ++count[2048 + ((k >> 11) & 2047u)];
    ++count[4096 + (k >> 22)];
  }
  EventList tmp;
  for (int pass = 0; pass < 3; ++pass) {
    const int shift = pass * 11;
    uint32_t* c = count.data() + 2048 * pass;
    const uint32_t first = SortKey(events.empty() ? 0.0f : events[0].pos) >> shift & 2047u;
    if (c[first] == n) continue;
    uint32_t sum = 0;
    for (int i = 0; i < 2048; ++i) {
      const uint32_t k = c[i];
      c[i] = sum;
      sum += k;
    }
    if (tmp.size() != n) tmp.resize(n);
    Event* const out = tmp.data();
    for (const Event& e : events) out[c[SortKey(e.pos) >> shift & 2047u]++] = e;
    events.swap(tmp);
  }
}

// The events of one kind (kEventEnd, kEventStart or kEventPlanar) of the
// triangles on one axis, by position (in the order of `tris` at equal
// positions). The three kinds are sorted apart, so that the root's three
// axes make nine lists at once, and merged by MergeKinds.
EventList KindEvents(const Extents& ex, const std::vector<uint32_t>& tris, int axis, uint32_t kind) {
  EventList ev;
  ev.reserve(tris.size());
  const float* lo = ex.lo[axis].data();
  const float* hi = ex.hi[axis].data();
  if (kind == kEventPlanar) {
    for (uint32_t t : tris) {
      if (lo[t] == hi[t]) ev.push_back({lo[t], t << 2 | kind});
    }
  } else {
    const float* pos = kind == kEventEnd ? hi : lo;
    for (uint32_t t : tris) {
      if (lo[t] != hi[t]) ev.push_back({pos[t], t << 2 | kind});
    }
  }
  RadixSort(ev);
  return ev;
}

// One axis's sorted lists of the three kinds as one list by position: at
// equal positions ends first, then starts, then planar events (what one
// stable sort of the events listed in that order gives).
EventList MergeKinds(const EventList kinds[3]) {
  EventList ev;
  ev.resize(kinds[0].size() + kinds[1].size() + kinds[2].size());
  const Event* next[3];
  const Event* end[3];
  uint32_t key[3];  // of each list's next event; above every position's key when the list is done
  auto advance = [&](int k) { key[k] = next[k] != end[k] ? SortKey(next[k]->pos) : 0xffffffffu; };
  for (int k = 0; k < 3; ++k) {
    next[k] = kinds[k].data();
    end[k] = next[k] + kinds[k].size();
    advance(k);
  }
  for (Event& out : ev) {
    int k = key[kEventStart] < key[kEventEnd] ? kEventStart : kEventEnd;
    if (key[kEventPlanar] < key[k]) k = kEventPlanar;
    out = *next[k]++;
    advance(k);
  }
  return ev;
}

// ---- split ------------------------------------------------------------------------

// Traversal costs 1 and a triangle test 8; triangles in the plane lower the
// cost, and only an empty upper side earns the empty-space reduction.
float SplitCost(float p, int a, int nL, int nR, int nP, const Box& box) {
  static const int kOther[3][2] = {{1, 2}, {2, 0}, {0, 1}};
  const float s[3] = {box.mx[0] - box.mn[0], box.mx[1] - box.mn[1], box.mx[2] - box.mn[2]};
  const int o1 = kOther[a][0], o2 = kOther[a][1];
  const float area = 2.0f * (s[0] * s[1] + s[0] * s[2] + s[1] * s[2]);
  const float pL = 2.0f * ((p - box.mn[a]) * (s[o1] + s[o2]) + s[o1] * s[o2]) / area;
  const float pR = 2.0f * ((box.mx[a] - p) * (s[o1] + s[o2]) + s[o1] * s[o2]) / area;
  const bool bigL = static_cast<double>(pL) >= 0.95, bigR = static_cast<double>(pR) >= 0.95;
  if ((bigL || bigR) &&
      ((nL == 0 && nR == 0) || (nR == 0 && bigL && nP == 0) || (nL == 0 && bigR && nP == 0)))
    return FLT_MAX;
  if (pL >= 0.95f && pR >= 0.95f) return FLT_MAX;
  const float t = nR != 0 ? 0.0f : (box.mx[a] - p) / s[a];
  return 1.0f + (1.0f - t) * (8.0f * pL * nL + 8.0f * pR * nR - 8.0f * nP);
}

// A chosen plane and how the set's triangles lie against it: only below
// (all corners at or below it, not all in it), only above, in the plane,
// across it.
struct Split {
  bool found = false;
  int axis = 0;
  float pos = 0.0f;
  int lowerOnly = 0;
  int upperOnly = 0;
  int planar = 0;
  int both = 0;
};

// The sweep, one position at a time: nR counts the triangles reaching above
// the plane, nL those reaching below it (a triangle that straddles the plane
// counts on both sides), nP the planar events (two per triangle) in it.
// The sides of the triangles follow from the events before the position:
// below it lie those that end at or before it and those planar before it.
void SweepAxis(const EventList& ev, int n, int axis, const Box& box, float& best, Split& split) {
  int nL = 0, nR = n;
  const size_t count = ev.size();
  const int allStarts = static_cast<int>(count) - n, allPlanar = 2 * n - static_cast<int>(count);
  int endsSoFar = 0, startsBefore = 0, planarBefore = 0;
  for (size_t j = 0; j < count;) {
    const float p = ev[j].pos;
    int ends = 0, planar = 0, starts = 0;
    for (; j < count && ev[j].pos == p; ++j) {
      const uint32_t type = ev[j].Type();
      ends += type == kEventEnd;
      planar += type == kEventPlanar;
      starts += type == kEventStart;
    }
    nR -= ends + planar;
    endsSoFar += ends;
    if (box.mn[axis] <= p && p <= box.mx[axis]) {
      const float cost = SplitCost(p, axis, nL, nR, 2 * planar, box);
      if (cost < best) {
        best = cost;
        split.found = true;
        split.axis = axis;
        split.pos = p;
        split.lowerOnly = endsSoFar + planarBefore;
        split.upperOnly = (allStarts - startsBefore) + (allPlanar - planarBefore - planar);
        split.planar = planar;
        split.both = n - split.lowerOnly - split.upperOnly - planar;
      }
    }
    nL += starts + planar;
    startsBefore += starts;
    planarBefore += planar;
  }
}

// The cheapest candidate over the three axes; of equal costs the first in
// axis order, then in position order. The sweeps run on the calling thread:
// a wait for other threads costs more on a busy machine than they save.
Split FindSplit(const EventList ev[3], int n, const Box& box) {
  const float s[3] = {box.mx[0] - box.mn[0], box.mx[1] - box.mn[1], box.mx[2] - box.mn[2]};
  const float e = std::max(s[0], std::max(s[1], s[2]));
  Split split;
  if (!(e > 0.0f)) return split;  // a point-sized set is never split
  float best[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  Split found[3];
  for (int i = 0; i < 3; ++i) {
    if (s[i] / e > 0.01f) SweepAxis(ev[i], n, i, box, best[i], found[i]);
  }
  float cheapest = FLT_MAX;
  for (int i = 0; i < 3; ++i) {
    if (found[i].found && best[i] < cheapest) {
      cheapest = best[i];
      split = found[i];
    }
  }
  return split;
}

// ---- subdivide --------------------------------------------------------------------

// The children a triangle goes to (bits).
enum Side : uint8_t { kLower = 1, kUpper = 2, kBoth = 3 };

void TrianglesOf(const EventList& ev, std::vector<uint32_t>& out) {
  const size_t first = out.size();
  for (const Event& e : ev) {
    if (e.Type() != kEventEnd) out.push_back(e.Tri());
  }
  std::sort(out.begin() + static_cast<long>(first), out.end());
}

void MakeLeaf(const EventList& ev, int count, int depth, Subtree& out) {
  BuildNode node;
  node.m_nFirst = static_cast<uint32_t>(out.tris.size());
  node.m_nWord = static_cast<uint32_t>(count) << 2 | 3u;
  out.nodes.push_back(node);
  TrianglesOf(ev, out.tris);
  out.maxDepth = std::max(out.maxDepth, depth);
  ++out.leaves;
}

void MakeEmptyLeaf(int depth, Subtree& out) {
  BuildNode node;
  node.m_nFirst = 0;
  node.m_nWord = 3u;
  out.nodes.push_back(node);
  out.maxDepth = std::max(out.maxDepth, depth);
  ++out.leaves;
}

// Node i of src and its subtree, parts in place, appended to dst depth
// first; leaves' lists follow in the same order.
void Flatten(const Subtree& src, uint32_t i, Subtree& dst) {
  const BuildNode& node = src.nodes[i];
  if (node.m_nWord == kLinkWord) {
    const Subtree& part = *src.parts[node.m_nFirst];
    dst.maxDepth = std::max(dst.maxDepth, part.maxDepth);
    dst.leaves += part.leaves;
    Flatten(part, 0, dst);
    return;
  }
  if (node.IsLeaf()) {
    BuildNode leaf = node;
    if (node.Count()) {
      leaf.m_nFirst = static_cast<uint32_t>(dst.tris.size());
      const auto first = src.tris.begin() + node.m_nFirst;
      dst.tris.insert(dst.tris.end(), first, first + node.Count());
    }
    dst.nodes.push_back(leaf);
    return;
  }
  const size_t at = dst.nodes.size();
  dst.nodes.push_back(node);
  Flatten(src, i + 1, dst);
  dst.nodes[at].m_nWord = static_cast<uint32_t>(dst.nodes.size() - at) << 2 | static_cast<uint32_t>(node.Axis());
  Flatten(src, i + UpperOffset(node), dst);
}

struct Task {
  EventList ev[3];
  int count = 0;
  Box box{};
  int level = 0;
  int bad = 0;
  int depth = 0;
};

class Subdivider {
 public:
  // For triangles numbered below `triangles`.
  Subdivider(uint32_t triangles, const Limits& lim)
      : m_nTriangles(triangles), m_Lim(lim), m_Sides(static_cast<size_t>(omp_get_max_threads())) {}

  // Builds the subtree of one set into out.
  void Build(Task& task, Subtree& out) {
    const Split split = FindSplit(task.ev, task.count, task.box);
    if (!split.found || task.level + 1 > m_Lim.maxLevel || task.count == 0) {
      MakeLeaf(task.ev[0], task.count, task.depth, out);
      return;
    }
    Task lower, upper;
    if (!Partition(task, split, lower, upper)) {
      MakeLeaf(task.ev[0], task.count, task.depth, out);
      return;
    }
    for (EventList& e : task.ev) EventList().swap(e);
    BuildNode inner;
    inner.m_fSplit = split.pos;
    if (lower.count + upper.count > kParallelTriangles && std::min(lower.count, upper.count) > 64) {
      // Both sides as parts: the lower one a task, the upper one here. No
      // thread waits for the task (a waiting thread could not help it).
      inner.m_nWord = 2u << 2 | static_cast<uint32_t>(split.axis);
      out.nodes.push_back(inner);
      for (int side = 0; side < 2; ++side) {
        BuildNode link;
        link.m_nFirst = static_cast<uint32_t>(out.parts.size());
        link.m_nWord = kLinkWord;
        out.nodes.push_back(link);
        out.parts.push_back(std::make_unique<Subtree>());
      }
      Subtree* lo = out.parts[out.parts.size() - 2].get();
      Subtree* up = out.parts.back().get();
      Task* lowerTask = new Task(std::move(lower));
#pragma omp task firstprivate(lowerTask, lo)
      {
        Child(*lowerTask, *lo);
        delete lowerTask;
      }
      Child(upper, *up);
      return;
    }
    const size_t at = out.nodes.size();
    out.nodes.push_back(inner);
    Child(lower, out);
    out.nodes[at].m_nWord = static_cast<uint32_t>(out.nodes.size() - at) << 2 | static_cast<uint32_t>(split.axis);
    Child(upper, out);
  }

 private:
  void Child(Task& child, Subtree& out) {
    if (child.count == 0) {
      MakeEmptyLeaf(child.depth, out);
    } else if (child.count > m_Lim.minSplit) {
      Build(child, out);
    } else {
      MakeLeaf(child.ev[0], child.count, child.depth, out);
    }
  }

  // Classifies the set against the plane and fills both children; false
  // when the split is refused (too many triangles kept on both sides).
  bool Partition(const Task& task, const Split& split, Task& lower, Task& upper) {
    const int a = split.axis;
    const float p = split.pos;
    const bool planarLower = split.lowerOnly < split.upperOnly;
    const int nl = split.lowerOnly + split.both + (planarLower ? split.planar : 0);
    const int nu = split.upperOnly + split.both + (planarLower ? 0 : split.planar);
    int bad = task.bad;
    if (static_cast<double>(nl) + nu >= 1.5 * static_cast<double>(task.count)) {
      ++bad;
      if (bad >= m_Lim.maxBad) return false;
    }
    // The sides of the set's triangles, by triangle, from the split axis's
    // events in order (a triangle's start comes before its end): a start
    // below the plane says both sides until its end shows it ends at or
    // below the plane. The filters below then read one byte per event.
    // The sets filtered by tasks have sides of their own: the thread that
    // waits for the tasks may build another subtree meanwhile.
    const bool tasks = task.count > kParallelFilter;
    std::unique_ptr<uint8_t[]> own(tasks ? new uint8_t[m_nTriangles] : nullptr);
    uint8_t* const side = tasks ? own.get() : ThreadSides();
    const uint8_t planarSide = planarLower ? kLower : kUpper;
    // By event type, then below, in or above the plane; 0 keeps the side.
    const uint8_t kSides[3][3] = {{kLower, kLower, 0}, {kBoth, kUpper, kUpper}, {kLower, planarSide, kUpper}};
    for (const Event& e : task.ev[a]) {
      const uint8_t s = kSides[e.Type()][(e.pos >= p) + (e.pos > p)];
      uint8_t& at = side[e.Tri()];
      at = s ? s : at;
    }
    auto filter = [&](int i) {
      const EventList& src = task.ev[i];
      EventList& lo = lower.ev[i];
      EventList& up = upper.ev[i];
      // At most two events per triangle of a side, and a slot more: every
      // event is written to both lists and kept where its side says.
      lo.resize(std::min(src.size(), static_cast<size_t>(nl) * 2) + 1);
      up.resize(std::min(src.size(), static_cast<size_t>(nu) * 2) + 1);
      Event* const l = lo.data();
      Event* const u = up.data();
      size_t nLo = 0, nUp = 0;
      for (const Event& e : src) {
        const uint32_t s = side[e.Tri()];
        l[nLo] = e;
        u[nUp] = e;
        nLo += s & 1u;
        nUp += s >> 1;
      }
      lo.resize(nLo);
      up.resize(nUp);
    };
    if (tasks) {
      for (int i = 0; i < 3; ++i) {
#pragma omp task shared(filter)
        filter(i);
      }
#pragma omp taskwait
    } else {
      for (int i = 0; i < 3; ++i) filter(i);
    }
    for (Task* child : {&lower, &upper}) {
      child->box = task.box;
      child->level = task.level + 1;
      child->bad = bad;
      child->depth = task.depth + 1;
    }
    lower.count = nl;
    upper.count = nu;
    lower.box.mx[a] = p;
    upper.box.mn[a] = p;
    return true;
  }

  // The calling thread's side of every triangle, made on its first use
  // (the build's team has at most omp_get_max_threads() threads, read when
  // the subdivider was made just before it).
  uint8_t* ThreadSides() {
    std::unique_ptr<uint8_t[]>& sides = m_Sides.at(static_cast<size_t>(omp_get_thread_num()));
    if (!sides) sides.reset(new uint8_t[m_nTriangles]);
    return sides.get();
  }

  uint32_t m_nTriangles;
  Limits m_Lim;
  std::vector<std::unique_ptr<uint8_t[]>> m_Sides;  // by thread number
};

// ---- lines -----------------------------------------------------------------------

// The depth-first nodes in lines of three levels (CKdTree::NodeLine). The two
// lines of a node's children are adjacent; a subtree's lines follow its
// parent's in depth-first order. Where both children of a line's bottom
// node are leaves they share one leaf line with those of the line's other
// bottom nodes, two slots each, instead of heading two lines of their own.
// Leaves keep their reference and count. Node indices have 29 bits.
constexpr size_t kMaxLines = size_t(1) << 26;

CKdLargeVector<CKdTree::NodeLine> IntoLines(const std::vector<BuildNode>& nodes) {
  CKdLargeVector<CKdTree::NodeLine> lines(1);
  struct Job {
    uint32_t line;
    uint32_t node;
  };
  std::vector<Job> jobs{{0, 0}};
  while (!jobs.empty()) {
    const Job job = jobs.back();
    jobs.pop_back();
    uint32_t source[7] = {job.node, 0, 0, 0, 0, 0, 0};
    bool used[7] = {true, false, false, false, false, false, false};
    size_t leafLine = 0;  // none yet (line 0 is the root's)
    for (uint32_t s = 0; s < 7; ++s) {
      if (!used[s]) continue;
      const BuildNode& from = nodes[source[s]];
      CKdTree::Node to;
      to.m_nFirst = from.m_nFirst;
      to.m_nWord = from.m_nWord;
      if (!from.IsLeaf()) {
        const uint32_t lower = source[s] + 1, upper = source[s] + UpperOffset(from);
        const uint32_t axis = static_cast<uint32_t>(from.Axis());
        if (s < 3) {
          source[2 * s + 1] = lower;
          source[2 * s + 2] = upper;
          used[2 * s + 1] = used[2 * s + 2] = true;
          to.m_nWord = (job.line * 8 + 2 * s + 1) << 3 | axis;
        } else if (nodes[lower].IsLeaf() && nodes[upper].IsLeaf()) {
          if (!leafLine) {
            leafLine = lines.size();
            if (leafLine + 1 > kMaxLines) throw std::length_error("kd tree: too many nodes");
            lines.resize(leafLine + 1);
          }
          const uint32_t pair = 2 * (s - 3);
          lines[leafLine].slot[pair] = nodes[lower];
          lines[leafLine].slot[pair + 1] = nodes[upper];
          to.m_nWord = static_cast<uint32_t>(leafLine * 8 + pair) << 3 | axis;
        } else {
          const size_t at = lines.size();
          if (at + 2 > kMaxLines) throw std::length_error("kd tree: too many nodes");
          lines.resize(at + 2);
          to.m_nWord = static_cast<uint32_t>(at * 8) << 3 | 4u | axis;
          jobs.push_back({static_cast<uint32_t>(at) + 1, upper});
          jobs.push_back({static_cast<uint32_t>(at), lower});
        }
      }
      lines[job.line].slot[s] = to;
    }
  }
  return lines;
}

}  // namespace

// ---- the build ----------------------------------------------------------------------

void CKdTree::BuildFromTriangles(const std::vector<VERTEX3D>& corners, const std::vector<uint8_t>& opaque,
                                 const CKdBuildParams& params) {
  const auto started = std::chrono::steady_clock::now();
  const int n = static_cast<int>(std::min<size_t>(corners.size() / 3, kKdIndexMask));
  if (m_TriData.size() != static_cast<size_t>(n)) m_TriData.resize(n);
  CKdLargeVector<uint8_t> usable(n);  // unset: written for every triangle below
  Extents ex;
  for (int a = 0; a < 3; ++a) {
    ex.lo[a].resize(n);
    ex.hi[a].resize(n);
  }

  // Records: face normal (B - A) x (C - B), projected triangle, extents.
  // Small inputs stay on the calling thread: waking a team costs more.
  // Threads claim blocks as they come free: on a busy machine a thread that
  // waits for a processor holds up no fixed share of the triangles.
#pragma omp parallel for schedule(dynamic, 16384) if (n > kParallelTriangles)
  for (int i = 0; i < n; ++i) {
    const VERTEX3D& A = corners[3 * i];
    const VERTEX3D& B = corners[3 * i + 1];
    const VERTEX3D& C = corners[3 * i + 2];
    VERTEX3D normal = (B - A) ^ (C - B);
    normal.normalize();
    const uint8_t surface = opaque.empty() ? kKdSurfaceDefault : opaque[i];
    if (surface & kKdSurfaceMirrored) normal = -normal;
    m_TriData[i].m_vNormal = normal;
    m_TriData[i].m_nSurface = surface;
    // The projected triangle is made again where a leaf packs it (the same
    // operations on the same corners): stored it would be a large array
    // written and read once.
    usable[i] = CKdTriAccel::FromCorners(A, B, C).IsFinite() ? 1 : 0;
    for (int a = 0; a < 3; ++a) {
      ex.lo[a][i] = std::min(A[a], std::min(B[a], C[a]));
      ex.hi[a][i] = std::max(A[a], std::max(B[a], C[a]));
    }
  }

  std::vector<uint32_t> tris;
  tris.reserve(n);
  Box box;
  for (int a = 0; a < 3; ++a) {
    box.mn[a] = FLT_MAX;
    box.mx[a] = -FLT_MAX;
  }
  for (int i = 0; i < n; ++i) {
    if (!usable[i]) {
      ++m_Report.m_nUnhittable;
      continue;
    }
    tris.push_back(static_cast<uint32_t>(i));
    for (int a = 0; a < 3; ++a) {
      box.mn[a] = std::min(box.mn[a], ex.lo[a][i]);
      box.mx[a] = std::max(box.mx[a], ex.hi[a][i]);
    }
  }
  std::printf("Start Build KD-TREE %d Tris \n", n);

  if (!tris.empty()) {
    const Limits lim{std::min(params.m_nMaxLevel, 60), params.m_nMaxBadSplits, params.m_nMinSplitCount};
    Subtree built;
    Task root;
    root.count = static_cast<int>(tris.size());
    root.box = box;
    Subdivider subdivider(static_cast<uint32_t>(n), lim);
#pragma omp parallel if (root.count > kParallelTriangles)
#pragma omp single
    {
      EventList kinds[3][3];
      for (int a = 0; a < 3; ++a) {
        for (uint32_t k = 0; k < 3; ++k) {
#pragma omp task shared(kinds, ex, tris)
          kinds[a][k] = KindEvents(ex, tris, a, k);
        }
      }
#pragma omp taskwait
      for (int a = 0; a < 3; ++a) {
#pragma omp task shared(root, kinds)
        {
          root.ev[a] = MergeKinds(kinds[a]);
          for (EventList& k : kinds[a]) EventList().swap(k);
        }
      }
#pragma omp taskwait
#pragma omp taskgroup
      subdivider.Build(root, built);
    }
    Subtree tree;
    tree.maxDepth = built.maxDepth;
    tree.leaves = built.leaves;
    tree.nodes.reserve(built.nodes.size());
    Flatten(built, 0, tree);
    built = Subtree();
    // Leaves: each leaf's triangles packed in groups, in index order (the
    // order of the references); the last group holds the rest. Padding lets
    // the last group of the last leaf be read a full group wide.
    m_Packed.clear();
    m_Packed.resize(tree.tris.size() * kKdRows + kKdGroup);  // unset: every float is written below
    std::fill(m_Packed.end() - kKdGroup, m_Packed.end(), 0.0f);
    const long nodeCount = static_cast<long>(tree.nodes.size());
#pragma omp parallel for schedule(dynamic, 1024) if (nodeCount > kParallelTriangles)
    for (long i = 0; i < nodeCount; ++i) {
      const BuildNode& node = tree.nodes[i];
      if (!node.IsLeaf()) continue;
      const uint32_t count = node.Count();
      const uint32_t* list = tree.tris.data() + node.m_nFirst;
      float* packed = m_Packed.data() + static_cast<size_t>(node.m_nFirst) * kKdRows;
      for (uint32_t j = 0; j < count; ++j) {
        const uint32_t t = list[j];
        const uint8_t surface = m_TriData[t].m_nSurface;
        const uint32_t word = t | ((surface & kKdSurfaceOpaque) ? kKdOpaqueBit : 0u) |
                              ((surface & kKdSurfaceSolid) ? kKdSolidBit : 0u);
        const uint32_t group = j / kKdGroup, width = std::min<uint32_t>(kKdGroup, count - group * kKdGroup);
        const VERTEX3D* c = &corners[3 * t];
        PackTriangle(packed + group * kKdGroup * kKdRows, static_cast<int>(width), static_cast<int>(j % kKdGroup),
                     CKdTriAccel::FromCorners(c[0], c[1], c[2]), c[0], m_TriData[t].m_vNormal, word);
      }
    }
    m_Report.m_nNodes = static_cast<int>(tree.nodes.size());
    m_Report.m_nLeaves = tree.leaves;
    m_Report.m_nLeafReferences = static_cast<int>(tree.tris.size());
    m_Report.m_nMaxDepth = tree.maxDepth;
    m_Lines = IntoLines(tree.nodes);
    m_Walk.nodes = m_Lines.data()->slot;
    m_Walk.packed = m_Packed.data();
    std::memcpy(m_Walk.boxMin, box.mn, sizeof(box.mn));
    std::memcpy(m_Walk.boxMax, box.mx, sizeof(box.mx));
  }
  m_Report.m_fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

CKdTree::CKdTree(const CKdTriangleSoup& soup, const CKdBuildParams& params) {
  CTimeCounter timer("BuildCKdTree");
  BuildFromTriangles(soup.m_Corners, soup.m_Opaque, params);
}

CKdTree::~CKdTree() = default;

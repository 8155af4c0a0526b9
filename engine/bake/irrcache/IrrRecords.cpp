// Sections: records and their tests; building trees; queries.

#include "bake/irrcache/IrrRecords.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/Random.h"
#include "platform/WinTypes.h"

// ---- records and their tests ----------------------------------------------------------------

VERTEX3D_SignedChar PackNormal(const VERTEX3D& n) {
  VERTEX3D_SignedChar out;
  out.x = static_cast<int8_t>(std::clamp(n.x, -1.0f, 1.0f) * 127.0f);
  out.y = static_cast<int8_t>(std::clamp(n.y, -1.0f, 1.0f) * 127.0f);
  out.z = static_cast<int8_t>(std::clamp(n.z, -1.0f, 1.0f) * 127.0f);
  return out;
}

namespace {

// b - a divided by its length when that is above 0.
VERTEX3D Towards(const VERTEX3D& a, const VERTEX3D& b) {
  VERTEX3D d = b - a;
  d.normalize();
  return d;
}

}  // namespace

bool IsSampleUsable(const CIrrSample& s, const VERTEX3D& p, const VERTEX3D& n) {
  const VERTEX3D ns = s.normal.ToUnit();
  const VERTEX3D d = Towards(p, s.position);
  return static_cast<double>(n * d) > -0.1 && n * ns > 0.0f && static_cast<double>(ns * (d * -1.0f)) > -0.1;
}

bool IsPairCompatible(const ShaderPos& a, const ShaderPos& b) {
  const VERTEX3D na = a.normal.ToUnit(), nb = b.normal.ToUnit();
  const VERTEX3D d = Towards(b.position, a.position);
  const float front = nb * d, back = na * (d * -1.0f);
  if (front > 0.01f && back > 0.01f) return true;
  return na * nb > 0.0f && front >= -0.1f && back >= -0.1f;
}

float PositionDistance(const ShaderPos& a, const VERTEX3D& b, const VERTEX3D& nb, float scale) {
  const float c = a.normal.ToUnit() * nb;
  const float chord = c < 1.0f ? std::sqrt(2.0f - 2.0f * c) : 0.0f;
  return (a.position - b).length() * ((1.0f / scale) * 0.1f) + chord;
}

float SampleWeight(const CIrrSample& s, const VERTEX3D& p, const VERTEX3D& n) {
  const float dot = s.normal.ToUnit() * n;
  const float a = std::sqrt(static_cast<float>(2.0 - 2.0 * dot));
  float t = a + (p - s.position).length() / s.meanDistance;
  if (static_cast<double>(t) < 1e-6) t = 1e-6f;
  return static_cast<float>(1.0 / static_cast<double>(t));
}

void SetRadiusFromDistances(CIrrSample& s, const std::vector<float>& distances) {
  int m = 0;
  float sum = 0.0f;
  for (float d : distances)
    if (d > 0.0f) {
      sum = static_cast<float>(static_cast<double>(sum) + 1.0 / d);
      ++m;
    }
  if (sum > 0.0f) {
    s.meanDistance = static_cast<float>(m) / sum;
    s.maxRadius = s.meanDistance / 0.6f;
  } else {
    s.meanDistance = 1.0f;
    s.maxRadius = FLT_MAX;
  }
}

// ---- building trees ---------------------------------------------------------------------------

template <class T>
SGBoundingBox CTreeNode<T>::GetBoundingBox() {
  if (m_Box.IsValidate()) return m_Box;
  m_Box = SGBoundingBox();
  if (m_Items.empty()) {
    if (m_pLeft) m_Box.ExpandBy(m_pLeft->GetBoundingBox());
    if (m_pRight) m_Box.ExpandBy(m_pRight->GetBoundingBox());
  } else {
    for (const T* item : m_Items) m_Box.AddPoint(item->position);
  }
  return m_Box;
}

template <class T>
T* CTreeNode<T>::SelectByAxis(int k, const std::vector<T*>& items, int axis) {
  // Quick selection, one partition per level, keeping the list order.
  std::vector<T*> list = items;
  while (k >= 1 && !list.empty() && k <= static_cast<int>(list.size())) {
    T* pivot = list[static_cast<size_t>(k - 1)];
    const float v = pivot->position[axis];
    std::vector<T*> less, greater;
    int equal = 0;
    for (T* item : list) {
      const float x = item->position[axis];
      if (x < v)
        less.push_back(item);
      else if (x == v)
        ++equal;
      else
        greater.push_back(item);
    }
    if (static_cast<int>(less.size()) >= k) {
      list = std::move(less);
    } else if (static_cast<int>(less.size()) + equal >= k) {
      return pivot;
    } else {
      k -= static_cast<int>(less.size()) + equal;
      list = std::move(greater);
    }
  }
  return nullptr;
}

template <class T>
void CTreeNode<T>::Split(int minItems, int maxDepth, int depth) {
  if (static_cast<int>(m_Items.size()) <= minItems || depth + 1 > maxDepth) return;
  const SGBoundingBox box = GetBoundingBox();
  const VERTEX3D extent = box.Max() - box.Min();
  const int axis = extent.x > extent.y && extent.x > extent.z ? 0 : (extent.y > extent.x && extent.y > extent.z ? 1 : 2);
  const T* median = SelectByAxis(static_cast<int>(m_Items.size()) / 2, m_Items, axis);
  if (!median) return;
  VERTEX3D normal;
  normal[axis] = 1.0f;
  const float d = -median->position[axis];
  std::vector<T*> front, back, on;
  for (T* item : m_Items) {
    const float s = item->position * normal + d;
    (s > 0.0f ? front : (s < 0.0f ? back : on)).push_back(item);
  }
  if (!front.empty() && !back.empty())
    front.insert(front.begin(), on.begin(), on.end());
  else if (front.empty())
    front = std::move(on);
  else if (back.empty())
    back = std::move(on);
  if (front.empty() || back.empty()) return;
  m_PlaneNormal = normal;
  m_fPlaneD = d;
  MakeChildren(front, back);
  m_pLeft->Split(minItems, maxDepth, depth + 1);
  m_pRight->Split(minItems, maxDepth, depth + 1);
}

template <class T>
void CTreeNode<T>::Empty() {
  m_Items.clear();
  m_pRight = nullptr;
  m_pLeft = nullptr;
  m_PlaneNormal = VERTEX3D();
  m_fPlaneD = 0.0f;
  m_Box = SGBoundingBox();
}

template class CTreeNode<ShaderPos>;
template class CTreeNode<CIrrSample>;

float CTreeNodeShaderPos::Variation(float scale) {
  if (m_fVariation > 0.0f) return m_fVariation;
  const int n = static_cast<int>(m_Items.size());
  m_fVariation = 0.0f;
  if (n == 0 || m_nLevel < 1) return 0.0f;
  const int pairs = static_cast<int>(std::min(static_cast<float>(n) * static_cast<float>(n), 500.0f));
  double sum = 0.0;
  for (int i = 0; i < pairs; ++i) {
    const ShaderPos& a = *m_Items[static_cast<size_t>(NextRand() % n)];
    const ShaderPos& b = *m_Items[static_cast<size_t>(NextRand() % n)];
    if (IsPairCompatible(a, b)) sum += PositionDistance(b, a.position, a.normal.ToUnit(), scale);
  }
  m_fVariation = static_cast<float>(sum * (1.0 / pairs));
  return m_fVariation;
}

void CTreeNodeShaderPos::MakeChildren(std::vector<ShaderPos*>& front, std::vector<ShaderPos*>& back) {
  if (m_fVariationScale > 0.0f) Variation(m_fVariationScale);
  const float diagonal = GetBoundingBox().GetDiagonalLength();
  m_Items.clear();
  auto child = [&](std::vector<ShaderPos*>& items) {
    ref_pointer<CTreeNodeShaderPos> node = new CTreeNodeShaderPos();
    node->m_nLevel = m_nLevel + 1;
    node->m_fVariationScale = m_fVariationScale;
    node->m_Items = std::move(items);
    return node;
  };
  ref_pointer<CTreeNodeShaderPos> left = child(front), right = child(back);
  if (m_fVariationScale > 0.0f) {
    left->Variation(diagonal);
    right->Variation(diagonal);
  }
  m_pLeft = left.get();
  m_pRight = right.get();
}

void CTreeNodeShaderPos::Clear() { Empty(); }

void CTreeNodeIrrSample::MakeChildren(std::vector<CIrrSample*>& front, std::vector<CIrrSample*>& back) {
  m_Items.clear();
  auto child = [&](std::vector<CIrrSample*>& items) {
    ref_pointer<CTreeNodeIrrSample> node = new CTreeNodeIrrSample();
    node->m_nLevel = m_nLevel + 1;
    node->m_Items = std::move(items);
    return node;
  };
  m_pLeft = child(front).get();
  m_pRight = child(back).get();
}

void CTreeNodeIrrSample::Reset() {
  Empty();
  m_nLevel = 0;
}

bool CTreeNodeIrrSample::Insert(CIrrSample* sample) {
  if (IsInner()) {
    CTreeNode<CIrrSample>* child = PlaneValue(sample->position) > 0.0f ? m_pLeft.get() : m_pRight.get();
    if (!child->Insert(sample)) return false;
    m_Box.ExpandBy(child->GetBoundingBox());
    return true;
  }
  m_Items.push_back(sample);
  m_Box.AddPoint(sample->position);
  return true;
}

// ---- queries -----------------------------------------------------------------------------------

void CollectLeaves(CTreeNode<CIrrSample>* node, const VERTEX3D& p, float r, std::vector<CTreeNode<CIrrSample>*>& out) {
  // Each leaf is reached by one path only, so the list holds it once.
  while (node && node->IsInner()) {
    const float s = node->PlaneValue(p);
    if (r > std::fabs(s)) {
      CollectLeaves(node->m_pLeft.get(), p, r, out);
      node = node->m_pRight.get();
    } else {
      node = s > 0.0f ? node->m_pLeft.get() : node->m_pRight.get();
    }
  }
  if (node) out.push_back(node);
}

void CTreeNodeIrrSample::CollectInRange(const VERTEX3D& p, float r, std::vector<CIrrSample*>& out) {
  std::vector<CTreeNode<CIrrSample>*> leaves;
  CollectLeaves(this, p, r, leaves);
  for (CTreeNode<CIrrSample>* leaf : leaves)
    for (CIrrSample* s : leaf->m_Items)
      if ((s->position - p).length() <= r) out.push_back(s);
}

CIrrSample* CTreeNodeIrrSample::FindNearest(const ShaderPos& q, float r) {
  std::vector<CTreeNode<CIrrSample>*> leaves;
  CollectLeaves(this, q.position, r, leaves);
  const VERTEX3D n = q.normal.ToUnit();
  CIrrSample* best = nullptr;
  float nearest = FLT_MAX;
  for (CTreeNode<CIrrSample>* leaf : leaves)
    for (CIrrSample* s : leaf->m_Items) {
      if (!IsSampleUsable(*s, q.position, n)) continue;
      const float d = PositionDistance(q, s->position, s->normal.ToUnit(), r);
      if (d < nearest) nearest = d, best = s;
    }
  return best;
}

long PickSeedPosition(CTreeNodeShaderPos& root, CIrrSample& sample) {
  CTreeNodeShaderPos* node = &root;
  while (node->IsInner()) {
    auto* left = static_cast<CTreeNodeShaderPos*>(node->m_pLeft.get());
    auto* right = static_cast<CTreeNodeShaderPos*>(node->m_pRight.get());
    const float a = left->m_fVariation, b = right->m_fVariation;
    const float p = a + b > 0.0f ? a / (a + b) : 0.5f;
    node = p > static_cast<float>(NextRand() % 1000) * 0.001f ? left : right;
  }
  if (node->m_Items.empty()) return E_FAIL;
  const ShaderPos& chosen = *node->m_Items[static_cast<size_t>(NextRand()) % node->m_Items.size()];
  sample.position = chosen.position;
  sample.normal = chosen.normal;
  return 0;
}

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <vector>

#include "foundation/core/Refobj.h"
#include "foundation/core/Singleton.h"
#include "TestSupport.h"

namespace {

struct Counted : Refobj {
  explicit Counted(std::atomic<int>* deletions) : m_deletions(deletions) {}
  ~Counted() override { ++*m_deletions; }
  std::atomic<int>* m_deletions;
};

struct Derived : Counted {
  using Counted::Counted;
};

}  // namespace

TEST(RefPointer, DeletesWhenTheLastReferenceGoes) {
  std::atomic<int> deletions{0};
  Counted* raw = new Counted(&deletions);
  EXPECT_EQ(raw->GetRefCount(), 0);
  {
    ref_pointer<Counted> a(raw);
    EXPECT_EQ(raw->GetRefCount(), 1);
    ref_pointer<Counted> b = a;
    EXPECT_EQ(raw->GetRefCount(), 2);
    a = a;  // self-assignment changes nothing
    b = raw;  // assigning the held pointer changes nothing
    EXPECT_EQ(raw->GetRefCount(), 2);
    a = nullptr;
    EXPECT_EQ(deletions.load(), 0);
  }
  EXPECT_EQ(deletions.load(), 1);
}

TEST(RefPointer, AssignmentMovesTheReference) {
  std::atomic<int> deletions{0};
  ref_pointer<Counted> p(new Counted(&deletions));
  Counted* second = new Counted(&deletions);
  p = second;
  EXPECT_EQ(deletions.load(), 1);
  EXPECT_EQ(second->GetRefCount(), 1);
  ref_pointer<Counted> moved = std::move(p);
  EXPECT_FALSE(p.valid());
  EXPECT_EQ(second->GetRefCount(), 1);
  ref_pointer<Derived> d(new Derived(&deletions));
  ref_pointer<Counted> base = d;  // conversion to a base takes a reference
  EXPECT_EQ(d->GetRefCount(), 2);
  EXPECT_TRUE(base == d);
}

TEST(RefPointer, ReleaseHandsBackWithoutDeleting) {
  std::atomic<int> deletions{0};
  ref_pointer<Counted> p(new Counted(&deletions));
  Counted* raw = p.release();
  EXPECT_EQ(deletions.load(), 0);
  EXPECT_EQ(raw->GetRefCount(), 0);
  ref_pointer<Counted> again(raw);
  again = nullptr;
  EXPECT_EQ(deletions.load(), 1);
}

TEST(RefPointer, CopiesAcrossThreadsEndInExactlyOneDeletion) {
  std::atomic<int> deletions{0};
  for (int round = 0; round < 20; ++round) {
    ref_pointer<Counted> shared(new Counted(&deletions));
    std::vector<ref_pointer<Counted>> slots(omp_get_max_threads() * 4);
#pragma omp parallel for schedule(dynamic)
    for (int i = 0; i < 20000; ++i) {
      ref_pointer<Counted> local = shared;
      ref_pointer<Counted> other(local);
      other = nullptr;
      local = shared.get();
    }
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_EQ(deletions.load(), round);
  }
  EXPECT_EQ(deletions.load(), 20);
}

TEST(RefPointer, LastReleaseOnAnotherThreadDeletes) {
  std::atomic<int> deletions{0};
  std::vector<ref_pointer<Counted>> refs;
  Counted* raw = new Counted(&deletions);
  for (int i = 0; i < 64; ++i) refs.emplace_back(raw);
#pragma omp parallel for
  for (int i = 0; i < 64; ++i) refs[i] = nullptr;
  EXPECT_EQ(deletions.load(), 1);
}

namespace {
struct OnlyOne : Singleton<OnlyOne> {
  int value = 0;
};
}  // namespace

TEST(Singleton, SecondInstanceComplainsAndReplaces) {
  EXPECT_EQ(OnlyOne::getSingletonPtr(), nullptr);
  testing_support::MessageBoxRecorder recorder;
  {
    OnlyOne first;
    first.value = 1;
    EXPECT_EQ(&OnlyOne::getSingleton(), &first);
    EXPECT_EQ(recorder.Count(), 0u);
    {
      OnlyOne second;
      second.value = 2;
      ASSERT_EQ(recorder.Count(), 1u);
      EXPECT_EQ(recorder.Boxes()[0].text, "SingleTon Err");
      EXPECT_EQ(recorder.Boxes()[0].caption, "Err");
      EXPECT_EQ(OnlyOne::getSingleton().value, 2);
    }
    EXPECT_EQ(OnlyOne::getSingletonPtr(), nullptr);  // destruction clears it
  }
  EXPECT_EQ(OnlyOne::getSingletonPtr(), nullptr);
}

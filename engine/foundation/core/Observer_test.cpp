#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/ChangeFlags.h"
#include "foundation/system/LoadShowAutoScoper.h"
#include "foundation/core/Observer.h"
#include "foundation/system/Timer.h"

namespace {

struct Log {
  std::vector<std::string> entries;
};

struct Recorder : CObserver {
  Recorder(Log& log, std::string name) : m_log(log), m_name(std::move(name)) {}
  void OnChange(DWORD flags) override {
    m_log.entries.push_back(m_name + ":" + std::to_string(flags));
    if (onChange) onChange();
  }
  Log& m_log;
  std::string m_name;
  std::function<void()> onChange;
};

}  // namespace

TEST(Observer, ToldInRegistrationOrderAndTwiceWhenListedTwice) {
  Log log;
  ref_pointer<CObserveObj> subject(new CObserveObj);
  Recorder a(log, "a"), b(log, "b");
  subject->AddObserver(&b);
  subject->AddObserver(&a);
  EXPECT_EQ(a.GetSubject(), subject.get());
  EXPECT_FALSE(subject->AddObserverOnce(&a));
  subject->AddObserver(&b);
  subject->Notify(SceneChange::kRenderingParam);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"b:128", "a:128", "b:128"}));
}

TEST(Observer, DestroyedObserverLeavesTheList) {
  Log log;
  ref_pointer<CObserveObj> subject(new CObserveObj);
  Recorder a(log, "a");
  {
    Recorder gone(log, "gone");
    subject->AddObserver(&gone);
    subject->AddObserver(&a);
  }
  EXPECT_EQ(subject->GetObservers().size(), 1u);
  subject->Notify(1);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"a:1"}));
}

TEST(Observer, DestroyedSubjectIsForgotten) {
  Log log;
  Recorder a(log, "a");
  {
    ref_pointer<CObserveObj> subject(new CObserveObj);
    subject->AddObserver(&a);
  }
  EXPECT_EQ(a.GetSubject(), nullptr);
}  // a's destructor must not touch the dead subject (checked under ASan)

TEST(Observer, ObserversMayChangeTheListDuringNotification) {
  Log log;
  ref_pointer<CObserveObj> subject(new CObserveObj);
  Recorder a(log, "a"), b(log, "b"), late(log, "late");
  auto* c = new Recorder(log, "c");
  a.onChange = [&] {
    subject->RemoveObserver(&b);  // removed before its turn: not called
    subject->AddObserver(&late);  // added during: called from the next notice on
    delete c;                     // destroyed during: not called
    c = nullptr;
    a.onChange = nullptr;
  };
  subject->AddObserver(&a);
  subject->AddObserver(&b);
  subject->AddObserver(c);
  subject->Notify(4);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"a:4"}));
  subject->Notify(SceneChange::kAll);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"a:4", "a:4294967295", "late:4294967295"}));
}

namespace {
struct ScriptedCallback : UICallBack {
  std::vector<std::string> calls;
  void BeginProgress(const char* caption) override { calls.push_back(std::string("Begin ") + caption); }
  void EndProgress() override { calls.push_back("End"); }
};
}  // namespace

TEST(LoadShowAutoScoper, CallSequenceAndBusyMarker) {
  ScriptedCallback cb;
  EXPECT_FALSE(CLoadShowAutoScoper::s_bProcessing);
  {
    CLoadShowAutoScoper outer("Loading", &cb);
    EXPECT_TRUE(CLoadShowAutoScoper::s_bProcessing);
    {
      CLoadShowAutoScoper inner("Inner", &cb);
    }
    // Scopers are not counted: the inner end cleared the marker.
    EXPECT_FALSE(CLoadShowAutoScoper::s_bProcessing);
    CLoadShowAutoScoper copy(outer);
    EXPECT_TRUE(CLoadShowAutoScoper::s_bProcessing);
    CLoadShowAutoScoper assigned("Other", nullptr);
    cb.calls.push_back("--");
    assigned = outer;  // copies the fields, shows nothing
    cb.calls.push_back("--");
  }
  EXPECT_FALSE(CLoadShowAutoScoper::s_bProcessing);
  EXPECT_EQ(cb.calls, (std::vector<std::string>{"End", "Begin Loading", "End", "Begin Inner", "End",
                                                "End", "Begin Loading", "--", "--", "End", "End",
                                                "End"}));
  {
    CLoadShowAutoScoper silent("Nothing", nullptr);
    EXPECT_TRUE(CLoadShowAutoScoper::s_bProcessing);
  }
  EXPECT_FALSE(CLoadShowAutoScoper::s_bProcessing);
}

namespace {
DWORD g_fakeNow = 0;
DWORD FakeClock() { return g_fakeNow; }
}  // namespace

TEST(CTimeCounter, PrintsOnlyAboveOneHundredMilliseconds) {
  CTimeCounter::SetClock(&FakeClock);
  testing::internal::CaptureStdout();
  {
    g_fakeNow = 1000;
    CTimeCounter quick("quick");
    g_fakeNow = 1100;
  }
  {
    g_fakeNow = 2000;
    CTimeCounter slow("slow");
    g_fakeNow = 2250;
  }
  std::string out = testing::internal::GetCapturedStdout();
  CTimeCounter::SetClock(nullptr);
  EXPECT_EQ(out, "slow time = 0.2500000000 s \n");
}

TEST(CTimerObject, RunningTimeLowersTheStart) {
  CTimerObject clock;
  clock.SetStartTime(100.0);
  clock.SetSystemTime(40.0);
  EXPECT_EQ(clock.GetRunningTime(), 0.0);  // start lowered to 40
  clock.SetSystemTime(42.5);
  EXPECT_EQ(clock.GetRunningTime(), 2.5);
  clock.ResetStartTime();
  EXPECT_EQ(clock.GetRunningTime(), 0.0);
  EXPECT_EQ(CTimerObject::sTimer.GetStartTime(), 0.0);
}

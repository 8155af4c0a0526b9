#pragma once
// The progress window's job, apart from its widgets: one time-budgeted slice
// of the bake per loop pass, partial results every 100 slices' worth of
// time, the computing time without pauses, and the end of the bake.
//
// The balance position (20..100) sets the slice: position x 0.001 s, and the
// interval between partial results: 100 x the slice (2 s .. 10 s).
//
// Threads: the UI thread.

#include <functional>
#include <string>

#include "foundation/core/Refobj.h"
#include "platform/WinTypes.h"

namespace TirvaneEngineAPI {
class IBakeEngine;
class IBakingProfile;
class ISceneViewer;
}  // namespace TirvaneEngineAPI

// What the window shows of the job.
struct BakeJobStatus {
  bool texts = false;           // the three progress values below are current
  std::string process;          // "n-th stage of m"
  std::string elapsed;          // time spent
  int progress = 0;             // 0..100 of the current stage
  bool pauseEnabled = false;
  std::string pauseText;        // "Pause" or "Continue"
};

// How a slice ended.
enum class BakeSliceResult {
  kIdle,       // no engine or not running: nothing computed
  kWorking,    // computed, the bake goes on
  kCompleted,  // the last stage finished
  kFailed,     // the engine ended the bake before its last stage finished
};

class CBakeJob {
 public:
  // Seconds of a monotonic clock (default: timeGetTime() x 0.001).
  using Clock = std::function<double()>;
  explicit CBakeJob(Clock clock = {});
  ~CBakeJob();

  static constexpr int kMinBalance = 20;
  static constexpr int kMaxBalance = 100;
  static float SliceSeconds(int balance) { return balance * 0.001f; }
  static double ApplyInterval(int balance) { return SliceSeconds(balance) * 100.0; }
  // Hours, minutes and seconds of a computing time.
  static void SplitTime(double seconds, int* hours, int* minutes, int* secs);

  // Binds the job (the profile is held); with startNow, Start follows.
  void Bind(TirvaneEngineAPI::IBakeEngine* engine, TirvaneEngineAPI::IBakingProfile* profile, bool autoClose,
            bool startNow);
  // Starts the engine on every stage of the profile unless it runs already;
  // the computing time begins at 0.
  void Start();
  // Flips running and paused; a resumed job counts time from now.
  void TogglePause();
  BakeJobStatus UpdateStatus();
  // One slice of balance x 0.001 s.
  BakeSliceResult Poll(int balance);
  // The stage overlay while running or paused and updates are on.
  void RefreshPreview(TirvaneEngineAPI::ISceneViewer* viewer);
  // Stops the engine and leaves the active state; what the bake computed
  // is composed by ApplyStopped, which the host calls once it has shown the
  // stop (a stop then takes effect at once).
  void Stop();
  void ApplyStopped();
  // Leaves the active state and drops the profile after a scene reset.
  void Drop();
  // Leaves the active state and forgets the engine and the profile without
  // a call to the engine: its owner is about to release it with its scene
  // (a stop would apply partial results to a scene that goes too).
  void Unbind();

  // Once per bake: what the ray tree's triangle budget left out of the
  // bake, as the user reads it, once the tree is built ("" before, after it
  // was taken, and when the tree holds every object).
  std::string TakeRayTreeNotice();

  // The completion message of the last Poll that completed, or the reason
  // of the last failed one.
  const std::string& Message() const { return m_strMessage; }
  const std::string& Caption() const { return m_strCaption; }

  TirvaneEngineAPI::IBakeEngine* Engine() const { return m_pEngine; }
  bool Active() const { return m_bActive; }
  bool AutoClose() const { return m_bAutoClose; }
  bool UpdateEnabled() const { return m_bUpdate; }
  void SetUpdateEnabled(bool on) { m_bUpdate = on; }
  double Elapsed() const { return m_fElapsed; }
  // Wall time spent inside the engine's Generate since the job was bound.
  double GenerateSeconds() const { return m_fGenerateSeconds; }
  // The partial and final results put into the scene so far.
  unsigned ResultsShown() const { return m_nResults; }

 private:
  double Now() const;
  void AccumulateElapsed();
  void Finish(bool completed);
  // Reads the ray tree's notice once the bake's tree exists.
  void CheckRayTree();

  Clock m_Clock;
  double m_fLastApply;
  double m_fLastTick;
  double m_fElapsed = 0.0;
  double m_fGenerateSeconds = 0.0;
  unsigned m_nResults = 0;
  bool m_bApplyStopped = false;  // a Stop's partial result waits for ApplyStopped
  bool m_bRayTreeChecked = false;  // this bake's ray tree was looked at
  std::string m_strRayTreeNotice;  // not yet taken
  bool m_bUpdate = true;
  bool m_bAutoClose = false;
  bool m_bActive = false;
  TirvaneEngineAPI::IBakeEngine* m_pEngine = nullptr;  // not owned: the document holds it
  ref_pointer<TirvaneEngineAPI::IBakingProfile> m_Profile;
  std::string m_strMessage;
  std::string m_strCaption;
};

// The reason the engine gave for ending a bake early ("" when it gave none).
std::string BakeFailureReason(TirvaneEngineAPI::IBakeEngine* engine);

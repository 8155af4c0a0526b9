#include "app/bake/BakeJob.h"

#include <chrono>
#include <utility>

#include "api/IBakeEngine.h"
#include "api/IScene.h"
#include "app/core/AppStrings.h"
#include "bake/BakingProfile.h"
#include "bake/Pipeline.h"
#include "document/SceneData.h"
#include "platform/Clock.h"

namespace {

constexpr unsigned kStrStageOf = 406;
constexpr unsigned kStrTimeSpent = 407;
constexpr unsigned kStrPause = 408;
constexpr unsigned kStrContinue = 409;
constexpr unsigned kStrCompletedTime = 57348;
constexpr unsigned kStrCompletedCaption = 57349;
constexpr unsigned kStrStoppedEarly = 5101;
constexpr unsigned kStrOutOfMemory = 5102;

}  // namespace

CBakeJob::CBakeJob(Clock clock) : m_Clock(std::move(clock)) {
  m_fLastApply = Now();
  m_fLastTick = m_fLastApply;
}

CBakeJob::~CBakeJob() = default;

double CBakeJob::Now() const { return m_Clock ? m_Clock() : timeGetTime() * 0.001; }

void CBakeJob::SplitTime(double seconds, int* hours, int* minutes, int* secs) {
  const int whole = static_cast<int>(seconds);
  *hours = whole / 3600;
  *minutes = (whole - *hours * 3600) / 60;
  *secs = static_cast<int>(seconds - *hours * 3600 - *minutes * 60);
}

void CBakeJob::Bind(TirvaneEngineAPI::IBakeEngine* engine, TirvaneEngineAPI::IBakingProfile* profile,
                    bool autoClose, bool startNow) {
  m_bAutoClose = autoClose;
  m_pEngine = engine;
  m_bActive = true;
  m_Profile = profile;
  m_fGenerateSeconds = 0.0;
  m_bRayTreeChecked = false;
  m_strRayTreeNotice.clear();
  if (startNow) Start();
  if (m_pEngine) CheckRayTree();
}

void CBakeJob::Start() {
  if (m_pEngine && !m_pEngine->Started()) {
    // A bake started here builds its own ray tree, and has its own notice.
    m_bRayTreeChecked = false;
    m_strRayTreeNotice.clear();
    m_pEngine->StartWithProfile(m_Profile.get());
  }
  if (m_pEngine && m_pEngine->GetScene()) m_pEngine->GetScene()->UpdateSkyCubeMap();
  m_fElapsed = 0.0;
  m_fLastApply = Now();
  m_fLastTick = m_fLastApply;
}

void CBakeJob::TogglePause() {
  if (!m_pEngine) return;
  bool& running = m_pEngine->Running();
  running = !running;
  if (running) m_fLastTick = Now();
}

void CBakeJob::AccumulateElapsed() {
  if (!m_pEngine || !m_pEngine->Running()) return;
  const double t = Now();
  m_fElapsed += t - m_fLastTick;
  m_fLastTick = t;
}

BakeJobStatus CBakeJob::UpdateStatus() {
  BakeJobStatus status;
  status.pauseText = AppString(kStrPause);
  if (!m_pEngine) return status;
  const bool running = m_pEngine->Running();
  const bool started = m_pEngine->Started();
  if (running) {
    AccumulateElapsed();
    status.texts = true;
    status.process = FormatAppString(kStrStageOf, m_pEngine->GetCurrentStageIndex() + 1,
                                     static_cast<int>(m_pEngine->GetStageCount()));
    status.elapsed = FormatAppString(kStrTimeSpent, m_fElapsed);
    status.progress = static_cast<int>(m_pEngine->GetStageProgress() * 100);
  }
  status.pauseEnabled = started;
  if (!running && started) status.pauseText = AppString(kStrContinue);
  return status;
}

BakeSliceResult CBakeJob::Poll(int balance) {
  if (!m_pEngine || !m_pEngine->Running()) return BakeSliceResult::kIdle;
  const auto begun = std::chrono::steady_clock::now();
  const HRESULT result = m_pEngine->Generate(SliceSeconds(balance));
  m_fGenerateSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  // Before a finished bake's Stop lets the tree go.
  CheckRayTree();
  if (result != TirvaneEngineAPI::kBakeFinished) {
    const double t = Now();
    if (t - m_fLastApply > ApplyInterval(balance)) {
      if (m_bUpdate) {
        m_pEngine->ApplyCurrentData();
        ++m_nResults;
      }
      m_fLastApply = t;
    }
    return BakeSliceResult::kWorking;
  }
  // The engine also ends a bake that a lightmap group abandoned; only a bake
  // that went past its last stage completed.
  const bool completed = m_pEngine->GetCurrentStageIndex() >= static_cast<int>(m_pEngine->GetStageCount());
  Finish(completed);
  return completed ? BakeSliceResult::kCompleted : BakeSliceResult::kFailed;
}

void CBakeJob::Finish(bool completed) {
  const std::string reason = completed ? std::string() : BakeFailureReason(m_pEngine);
  m_pEngine->Stop();
  m_pEngine->ApplyCurrentData();
  ++m_nResults;
  if (completed) {
    int h = 0, m = 0, s = 0;
    SplitTime(m_fElapsed, &h, &m, &s);
    m_strMessage = FormatAppString(kStrCompletedTime, h, m, s);
    m_strCaption = AppString(kStrCompletedCaption);
  } else {
    m_strMessage = FormatAppString(kStrStoppedEarly, reason.c_str());
    m_strCaption = NoticeCaption();
  }
}

void CBakeJob::CheckRayTree() {
  if (m_bRayTreeChecked) return;
  // The stages build the tree when the bake needs its first ray.
  auto* scene = dynamic_cast<SceneData*>(m_pEngine->GetScene());
  if (!scene || !scene->HasKDIntersecter() || scene->IsKDIntersecterDirty()) return;
  m_bRayTreeChecked = true;
  m_strRayTreeNotice = scene->RayTreeLeftOutNotice();
}

std::string CBakeJob::TakeRayTreeNotice() { return std::exchange(m_strRayTreeNotice, std::string()); }

void CBakeJob::RefreshPreview(TirvaneEngineAPI::ISceneViewer* viewer) {
  if (!m_pEngine || !m_bUpdate) return;
  if (m_pEngine->Running() || m_pEngine->IsPaused()) m_pEngine->DrawStageInfo(viewer);
}

void CBakeJob::Stop() {
  if (m_pEngine) m_pEngine->Stop();
  m_bActive = false;
  m_bApplyStopped = m_pEngine != nullptr;
}

void CBakeJob::ApplyStopped() {
  if (m_bApplyStopped && m_pEngine) {
    m_pEngine->ApplyCurrentData();
    ++m_nResults;
  }
  m_bApplyStopped = false;
}

void CBakeJob::Drop() {
  Stop();
  m_bApplyStopped = false;  // the scene was reset: nothing to show
  m_Profile = nullptr;
}

void CBakeJob::Unbind() {
  m_bApplyStopped = false;
  m_bActive = false;
  m_Profile = nullptr;
  m_pEngine = nullptr;
}

std::string BakeFailureReason(TirvaneEngineAPI::IBakeEngine* engine) {
  auto* pipeline = dynamic_cast<RavelPipeline::CPipeline*>(engine);
  if (pipeline && !pipeline->LastFailure().empty()) return pipeline->LastFailure();
  // The engine ends a bake without a message of its own when a lightmap
  // group cannot get the memory it needs.
  return AppString(kStrOutOfMemory);
}

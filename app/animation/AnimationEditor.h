#pragma once
// The key-frame editor of the animation pane: the scene's named animations
// in a list, a time line of ten-second windows with a mark at every key
// time, and the buttons that record what the view shows as a key at the
// chosen time, clear it, step between keys and play the animation in the
// view. Each change of an animation (a new or deleted one, a key set,
// replaced or cleared, a channel switched) is one undoable step of the
// operation engine's history (AnimationEdits.h); the editor follows the
// scene's notices, also those of undo and redo.
//
// The editor keeps the keys of the current animation as groups by time,
// its own clones: it never holds a key of an animation in the scene.
//
// Threads: the UI thread.

#include <wx/panel.h>
#include <wx/timer.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/animation/AnimationEdits.h"
#include "foundation/core/Refobj.h"
#include "scenegraph/animation/KeyFrame.h"

class CAnimationControl;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxScrollBar;
class wxSlider;
class wxStaticText;
class wxTextCtrl;
class wxScrollEvent;

// The editor's controls.
namespace AnimationEditIds {
enum : int {
  kNames = 1167,
  kNew = 1206,
  kDelete = 1207,
  kImport = 1211,
  kExport = 1212,
  kCamera = 1168,
  kEnvironment = 1169,
  kShowViewPort = 1170,
  kLength = 1304,
  kUpdateLength = 1184,
  kTime = 1181,
  kWindow = 1174,
  kWindowStart = 1208,
  kCurrentTime = 1210,
  kWindowEnd = 1209,
  kSetKey = 1178,
  kClearKey = 1179,
  kPrevious = 1183,
  kPlay = 1010,
  kNext = 1011,
  kExportAvi = 1180,
  kBulkAvi = 1182,
};
}  // namespace AnimationEditIds

// What the editor asks the user; tests answer themselves.
struct AnimationEditorDialogs {
  // A name for a new animation; none for Cancel.
  std::function<std::optional<std::string>(wxWindow* owner)> askName;
  // A ".ani" file to read, or to write with the given name; none for Cancel.
  std::function<std::optional<std::string>(wxWindow* owner)> chooseImport;
  std::function<std::optional<std::string>(wxWindow* owner, const std::string& name)> chooseExport;
};
AnimationEditorDialogs ProgramAnimationDialogs();

class CAnimationEditor : public wxPanel {
 public:
  // The keys of one time.
  class TimeGroup : public Refobj {
   public:
    std::vector<ref_pointer<KeyFrame>> m_Keys;
    unsigned m_Time = 0;  // milliseconds
  };

  static constexpr int kWindowMs = 10000;

  explicit CAnimationEditor(wxWindow* parent, AnimationContextSource context = RunningEditTargets,
                            AnimationEditorDialogs dialogs = ProgramAnimationDialogs());
  ~CAnimationEditor() override;

  // The scene's notice: a full reset (-1) empties the list and selects
  // nothing; a change of the animations (0x200) rebuilds the list and keeps
  // the current animation when it is still there (its keys reloaded, the
  // view shown at the current time), else selects nothing.
  void OnChange(unsigned long flags);

  // The animation whose name the list shows, in the scene's list; null for
  // none. The video export reads it, with AnimationLengthMs and
  // ShowAnimationAt.
  TirvaneEngineAPI::IAnimation* GetCurrentAnimation();
  std::string CurrentName() const;
  // Selects the animation by its name (false when the list has none such).
  bool SelectAnimation(const std::string& name);

  // The buttons and boxes (as a click on them does).
  void OnNewAnimation();
  void OnDeleteAnimation();
  void OnImportAnimation();
  void OnExportAnimation();
  void OnChannel(unsigned bit, bool on);
  void OnSetKeyFrame();
  void OnClearKeyFrame();
  void OnPrevious();
  void OnNext();
  void OnPlayStop();
  // quiet: leaving the box refills a bad number without a message.
  void OnUpdateLength(bool quiet = false);
  // The time slider moved to ms (released: shown in every case).
  void OnTimeSlider(int ms, bool released);
  // The time line's scroll bar at p seconds.
  void OnWindowScroll(int seconds);

  // The video export's buttons ("Export Avi", "Bulk Avi") and its output
  // frame guide ("Show view port"): they show disabled until the export
  // hands its commands in here. "Export Avi" then works with a current
  // animation; the other two always.
  struct VideoCommands {
    std::function<void()> exportAvi;
    std::function<void()> bulkAvi;
    std::function<void(bool shown)> showViewPort;
  };
  void SetVideoCommands(VideoCommands commands);

  void GoToTime(int ms);
  void StartPlay();
  void StopPlay();
  bool IsPlaying() const;
  // One tick of the play timer: the time line follows the controller.
  void FollowPlayTime();

  // What the controls show.
  const std::vector<ref_pointer<TimeGroup>>& TimeGroups() const { return m_Groups; }
  unsigned CurrentTimeMs() const { return m_nCurrentTime; }
  int SliderPosition() const;
  int WindowStart() const;
  int WindowEnd() const;
  int ScrollRange() const { return m_nScrollRange; }
  int ScrollPosition() const { return m_nScrollPos; }
  float TimeLineLength() const { return m_fLength; }
  const std::vector<unsigned>& KeyTicks() const { return m_Ticks; }
  int GetNextKeyTime() const;
  int GetPreviousKeyTime() const;
  wxWindow* Control(int id) { return FindWindow(id); }

 private:
  void BuildControls();
  void BindEvents();
  void RefreshAnimationList(bool keepCurrent);
  void OnSelectAnimation();
  void UpdateControls();
  void UpdateTimeLabels();
  void UpdateKeyTicks();
  void ApplyTime();
  void SetSliderWindow(int end, int start);
  static int ClampMs(long long ms);
  void SetTimeLineScroll(int seconds);
  void SetTimeLineLength(int ms);
  void ApplyScroll();
  void LoadTimeGroups(TirvaneEngineAPI::IAnimation* animation);
  TimeGroup* FindTimeGroup(unsigned time) const;
  TimeGroup* FindOrCreateTimeGroup(unsigned time);
  bool RemoveTimeGroup(unsigned time);
  void SortTimeGroups();
  // Null when the user keeps an existing key time.
  TimeGroup* BuildKeyFrameTimeGroupAt(unsigned time);
  ref_pointer<TirvaneEngineAPI::IAnimation> BuildAnimationFromTimeGroups();
  TirvaneEngineAPI::IAnimationManager* Manager();
  CAnimationControl* Controller();
  void ShowTips();

  AnimationContextSource m_Context;
  AnimationEditorDialogs m_Dialogs;
  VideoCommands m_Video;
  wxChoice* m_pNames = nullptr;
  wxSlider* m_pTime = nullptr;
  wxScrollBar* m_pWindow = nullptr;
  wxPanel* m_pTicks = nullptr;  // the key marks under the slider
  wxTextCtrl* m_pLength = nullptr;
  wxButton* m_pPlay = nullptr;
  wxStaticText* m_pStartLabel = nullptr;
  wxStaticText* m_pTimeLabel = nullptr;
  wxStaticText* m_pEndLabel = nullptr;
  float m_fLength = 20.0f;  // seconds
  std::vector<ref_pointer<TimeGroup>> m_Groups;
  std::vector<unsigned> m_Ticks;
  unsigned m_nCurrentTime = 0;  // milliseconds, as last shown in the view
  int m_nScrollRange = 0, m_nScrollPage = 0, m_nScrollPos = 0;  // seconds
  wxTimer m_PlayTimer;
};

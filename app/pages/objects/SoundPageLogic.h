#pragma once
// What the sound pages of the Objects tab read and write in the scene,
// without windows: the page fields of the selected sound, the undoable edit
// of them, the edit session of a trackbar drag (written live, recorded once
// when the thumb is let go), the play modes and the choice of a sound's file
// from the sound library.
//
// Every control looks the selected sound up again, so a page never writes
// into a sound that has left the scene (deleted, its creation undone, or
// its placement cancelled).
//
// Threads: the UI thread.

#include <functional>
#include <string>

#include "app/pages/objects/ObjectPageLogic.h"
#include "foundation/core/Refobj.h"
#include "objects/sound/Audio.h"

// Every field that a sound page edits.
struct SoundFields {
  float volume = 0.0f, attenuation = 0.0f;  // attenuation: the gain outside the outer cone
  float outer = 0.0f, inner = 0.0f;         // cone angles, degrees
  float range = 0.0f;                       // a fraction of the scene's radius
  int play = 0, inRange = 0, loop = 0;
  ref_pointer<CAudioBuf> buffer;
  bool operator==(const SoundFields& other) const;
};
SoundFields ReadSoundFields(const CAudio& sound);
void WriteSoundFields(CAudio& sound, const SoundFields& fields);

namespace ObjectPages {

// The selected sound: the operation engine's selection when it is a sound
// handle whose sound the scene's sound manager lists, or that is being
// placed; else null.
CAudio* SelectedSound(const ObjectPageContext& context);

// Changes the selected sound's page fields by edit and records the change
// as one undoable command (nothing is recorded when nothing changed).
// False without a selected sound.
bool EditSound(const ObjectPageContext& context, const std::function<void(SoundFields&)>& edit);

// The play modes of the play-mode page.
enum SoundPlayMode { kPlayAlways = 0, kPlayDisabled = 1, kPlayInRange = 2 };
// In range when the range test is on, else always when the play flag is
// set, else disabled.
int PlayModeOf(const SoundFields& fields);
void SetPlayMode(SoundFields& fields, int mode);

// The trackbars of the sound pages: volume, attenuation and range in
// hundredths (0 .. 100), the cone angles in whole degrees (0 .. 360).
constexpr SliderScale kSoundHundredths{0, 100, 0.01f};
constexpr SliderScale kSoundAngle{0, 360, 1.0f};

// A trackbar drag: the first change remembers the sound's fields and every
// change is written at once (the sound plays it while the thumb moves);
// Commit records one undoable command from the fields before the drag to
// the fields now. A change of another sound than the one being dragged
// commits the drag first.
class CSoundEditSession {
 public:
  bool Change(const ObjectPageContext& context, const std::function<void(SoundFields&)>& edit);
  void Commit(const ObjectPageContext& context);
  bool Active() const { return m_Sound; }

 private:
  ref_pointer<CAudio> m_Sound;
  SoundFields m_Before;
};

// The sound library's file at index becomes the selected sound's file and
// the sound manager's default file (the next sound added uses it). A file
// that cannot be played changes nothing: the host shows a message that
// names the file and the reason. False when nothing changed.
bool ChooseSoundFile(const ObjectPageContext& context, IObjectPageHost& host, size_t index);

// The title the "Source" button shows for the sound's file.
std::string SoundSourceTitle(const CAudio& sound);

// Where a popup of the size opens at the point on a desktop of the size:
// moved left by its width when it would stick out on the right, up by its
// height when it would stick out at the bottom.
void PopupOrigin(int x, int y, int width, int height, int desktopWidth, int desktopHeight, int& outX, int& outY);

}  // namespace ObjectPages

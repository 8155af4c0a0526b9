#include "app/pages/objects/SoundPageLogic.h"

#include <algorithm>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "app/core/AppStrings.h"
#include "foundation/core/ChangeFlags.h"
#include "objects/sound/AudioOpera.h"
#include "viewer/editing/Commands.h"

using TirvaneEngineAPI::IScene;
using TirvaneEngineAPI::OperateableObject;

namespace {

constexpr unsigned kStrNotice = 306;

// The page fields of a sound, swapped with the sound's on each undo or redo.
class CCommandSoundFields : public CCheckedCommand {
 public:
  CCommandSoundFields(CAudio* sound, SoundFields before, IScene* scene)
      : m_Sound(sound), m_Kept(std::move(before)), m_pScene(scene) {}
  void ReverseCommand() override {
    SoundFields now = ReadSoundFields(*m_Sound);
    WriteSoundFields(*m_Sound, m_Kept);
    m_Kept = std::move(now);
    // The pages show the sound's values again (and the range page comes or
    // goes with the play mode).
    if (m_pScene) m_pScene->Notify(SceneChange::kSelection);
  }

 private:
  ref_pointer<CAudio> m_Sound;
  SoundFields m_Kept;
  IScene* m_pScene;
};

CSoundManager* SoundsOf(const ObjectPageContext& context) {
  return context.scene ? dynamic_cast<CSoundManager*>(context.scene->GetSoundManager()) : nullptr;
}

bool Listed(CSoundManager& sounds, const CAudio* sound) {
  for (const auto& attachment : sounds.GetAttachments())
    if (attachment.get() == sound) return true;
  return false;
}

void Push(const ObjectPageContext& context, CAudio* sound, SoundFields before) {
  if (context.opera) context.opera->PushCommand(new CCommandSoundFields(sound, std::move(before), context.scene));
}

}  // namespace

bool SoundFields::operator==(const SoundFields& o) const {
  return volume == o.volume && attenuation == o.attenuation && outer == o.outer && inner == o.inner &&
         range == o.range && play == o.play && inRange == o.inRange && loop == o.loop && buffer == o.buffer;
}

SoundFields ReadSoundFields(const CAudio& sound) {
  SoundFields f;
  f.volume = sound.m_fGain;
  f.attenuation = sound.m_fConeOuterGain;
  f.outer = sound.m_fConeOuterAngle;
  f.inner = sound.m_fConeInnerAngle;
  f.range = sound.m_fRange;
  f.play = sound.m_bPlay;
  f.inRange = sound.m_bRangeTest;
  f.loop = sound.m_bLooping;
  f.buffer = sound.m_Buffer;
  return f;
}

void WriteSoundFields(CAudio& sound, const SoundFields& f) {
  sound.m_fGain = f.volume;
  sound.m_fConeOuterGain = f.attenuation;
  sound.m_fConeOuterAngle = f.outer;
  sound.m_fConeInnerAngle = f.inner;
  sound.m_fRange = f.range;
  sound.m_bPlay = f.play;
  sound.m_bRangeTest = f.inRange;
  sound.m_bLooping = f.loop;
  sound.m_Buffer = f.buffer;
}

namespace ObjectPages {

CAudio* SelectedSound(const ObjectPageContext& context) {
  CSoundManager* sounds = SoundsOf(context);
  if (!sounds || !context.opera) return nullptr;
  OperateableObject* selection = context.opera->GetSelection();
  if (!selection) return nullptr;
  // A multi-selection is a new object the caller frees: never one sound.
  ref_pointer<OperateableObject> hold;
  if (selection->GetRefCount() == 0) hold = selection;
  if (!dynamic_cast<CAudioObject*>(selection)) return nullptr;
  auto* sound = static_cast<CAudio*>(selection->GetOriObject());
  if (!sound) return nullptr;
  // A sound being placed is listed once it is put down.
  return Listed(*sounds, sound) || context.opera->IsAdding() ? sound : nullptr;
}

bool EditSound(const ObjectPageContext& context, const std::function<void(SoundFields&)>& edit) {
  CAudio* sound = SelectedSound(context);
  if (!sound) return false;
  SoundFields before = ReadSoundFields(*sound);
  SoundFields after = before;
  edit(after);
  if (after == before) return true;
  WriteSoundFields(*sound, after);
  Push(context, sound, std::move(before));
  return true;
}

int PlayModeOf(const SoundFields& fields) {
  if (fields.inRange) return kPlayInRange;
  return fields.play ? kPlayAlways : kPlayDisabled;
}

void SetPlayMode(SoundFields& fields, int mode) {
  switch (mode) {
    case kPlayAlways: fields.play = 1, fields.inRange = 0; break;
    case kPlayDisabled: fields.play = 0, fields.inRange = 0; break;
    case kPlayInRange: fields.play = 1, fields.inRange = 1; break;
    default: break;
  }
}

bool CSoundEditSession::Change(const ObjectPageContext& context, const std::function<void(SoundFields&)>& edit) {
  CAudio* sound = SelectedSound(context);
  if (!sound) return false;
  if (m_Sound && m_Sound.get() != sound) Commit(context);
  SoundFields now = ReadSoundFields(*sound);
  SoundFields after = now;
  edit(after);
  if (after == now) return true;
  if (!m_Sound) {
    m_Sound = sound;
    m_Before = std::move(now);
  }
  WriteSoundFields(*sound, after);
  return true;
}

void CSoundEditSession::Commit(const ObjectPageContext& context) {
  if (!m_Sound) return;
  ref_pointer<CAudio> sound = std::move(m_Sound);
  m_Sound = nullptr;
  SoundFields before = std::move(m_Before);
  m_Before = SoundFields();
  if (!(ReadSoundFields(*sound) == before)) Push(context, sound.get(), std::move(before));
}

bool ChooseSoundFile(const ObjectPageContext& context, IObjectPageHost& host, size_t index) {
  CSoundManager* sounds = SoundsOf(context);
  if (!sounds || !context.soundLibrary || index >= context.soundLibrary->size()) return false;
  if (!SelectedSound(context)) return false;
  const std::string path = (*context.soundLibrary)[index];
  const bool cached = sounds->GetBuffers().count(path) != 0;
  ref_pointer<CAudioBuf> buffer = sounds->GetOrCreateBuffer(path);
  if (!buffer || !buffer->m_Problem.empty()) {
    // Nothing changes: a buffer loaded only for this choice is not kept.
    const std::string reason = buffer ? buffer->m_Problem : std::string("it cannot be read");
    if (!cached) sounds->GetBuffers().erase(path);
    host.ShowMessage("The sound file \"" + path + "\" cannot be played (" + reason +
                         "); the sound keeps the file it had.",
                     AppString(kStrNotice));
    return false;
  }
  EditSound(context, [&buffer](SoundFields& fields) { fields.buffer = buffer; });
  sounds->m_CurrentFileName = path;
  return true;
}

std::string SoundSourceTitle(const CAudio& sound) {
  if (!sound.m_Buffer) return std::string();
  if (!sound.m_Buffer->m_Title.empty()) return sound.m_Buffer->m_Title;
  return SoundTitleOfPath(sound.m_Buffer->m_Path);
}

void PopupOrigin(int x, int y, int width, int height, int desktopWidth, int desktopHeight, int& outX, int& outY) {
  outX = x + width > desktopWidth ? x - width : x;
  outY = y + height > desktopHeight ? y - height : y;
}

}  // namespace ObjectPages

#pragma once
// Positional sounds.
//
//   CAudio         a sound source hung on scene-graph nodes (attachment type
//                  6), played once per node path
//   CAudioBuf      the PCM data of one sound file, shared by the sounds that
//                  use it; pageable through the memory manager
//   CAudioPlayObj  one playing placement: its OpenAL source
//   CSoundManager  the scene's sounds, their buffers by path and the playing
//                  placements, reconciled with the scene every frame
//
// OpenAL is used through the context that the engine's GL context makes
// current for the process; without one every call is a quiet no-op and the
// sounds stay silent. A sound file that cannot be read leaves its buffer
// empty: its sounds stay in the scene, drawn and saved, but silent.
//
// Threads: UI thread only.

#include <map>
#include <string>
#include <vector>

#include "api/IObjectManager.h"
#include "foundation/core/MemManager.h"
#include "scenegraph/nodes/Attatchment.h"

namespace TirvaneEngineAPI {
class iTirvaneEngine;
}

class CSoundManager;

class CAudioBuf : public CMemObject {
 public:
  // Empty, for loading: pageable, a new GUID, no data.
  explicit CAudioBuf(TirvaneEngineAPI::iTirvaneEngine* engine);
  // Loads the sound file (WAV and the other formats of the sound library;
  // the library reads files only while a sound device's context is
  // current). A file that cannot be read gives a buffer without data and
  // without an OpenAL name, and prints why (the reason stays in m_Problem).
  CAudioBuf(TirvaneEngineAPI::iTirvaneEngine* engine, const char* file, std::string title, std::string path);
  ~CAudioBuf() override;

  size_t GetSizeInByte() override { return m_nSize > 0 ? static_cast<size_t>(m_nSize) : 0; }
  std::string GenerateFileName() override { return PageFileNameForGuid(m_Guid); }
  void* GetMemData() override { return m_pData; }
  void FreeMemData() override;
  void AllocMemData() override;

  // Hands the data to OpenAL (making the buffer name when there is none),
  // then pages the data out. Data that OpenAL refuses stays (a save writes
  // it back as it was); the reason goes into m_Problem.
  void LoadMemory();
  // Takes data that a loader allocated with new[] of unsigned char, of
  // size bytes, as resident.
  void AdoptData(void* data, int32_t size);

  uint32_t GetALName() const { return m_nALName; }
  bool IsStereo() const { return m_bStereo; }

  TirvaneEngineAPI::iTirvaneEngine* m_pEngine;
  uint32_t m_nALName = 0;
  std::string m_Title;
  std::string m_Path;
  int32_t m_nFormat = 0;
  int32_t m_nSize = 0;
  void* m_pData = nullptr;  // new[] of unsigned char
  int32_t m_nFrequency = 0;
  uint8_t m_Loop = 0;
  bool m_bFromFile = false;
  bool m_bStereo = false;
  _GUID m_Guid;
  // Why the buffer has nothing to play (the file is missing, no sound, data
  // the sound device refused); empty while it plays, and when only the
  // sound device is missing.
  std::string m_Problem;

 private:
  // Makes the OpenAL buffer when there is none and fills it; false when
  // OpenAL refused either step.
  bool UploadToAL();
};

class CAudio : public Attatchment {
 public:
  CAudio();
  CAudio(const CAudio&) = default;
  CAudio& operator=(const CAudio&) = default;
  ~CAudio() override = default;

  bool bNeedInstantiation() override { return true; }
  // Every field but the file name, the same buffer, no parents.
  ref_pointer<Attatchment> Clone() override;
  VERTEX3D GetPos() override { return m_Position; }
  void SetPos(VERTEX3D pos) override { m_Position = pos; }
  // The position as a point (with the projective divide), the direction by
  // the rotation part, normalised.
  void Transform(MATH_LIB::Matrixd m) override;
  float GetRadius() override { return m_fSize; }
  ANITRACK::CAniTrack* GetTrack() override { return nullptr; }
  // The cube position +/- 0.1 x size.
  SGBoundingBox GetAttBoundingBox() override;
  ref_pointer<TirvaneEngineAPI::OperateableObject> CreateOpera(TirvaneEngineAPI::IScene& scene) override;

  // The marker: a sphere, the direction line and the inner and outer cones,
  // at M applied to the position.
  void DrawIcon(const MATH_LIB::Matrixd& m);
  // The range sphere (range x scene radius) at M applied to the position.
  void DrawRange(TirvaneEngineAPI::IScene* scene, const MATH_LIB::Matrixd& m);
  void DrawOnSel(VERTEX3D) { DrawIcon(MATH_LIB::Matrixd()); }

  int32_t m_bPlay = 1;
  float m_fSize = 5.0f;
  float m_fGain = 0.7f;
  float m_fRange = 0.0f;
  float m_fConeInnerAngle = 30.0f;  // degrees
  float m_fConeOuterAngle = 80.0f;  // degrees
  float m_fConeOuterGain = 0.2f;
  std::string m_FileName;
  VERTEX3D m_Position{0.0f, 0.0f, 0.0f};
  VERTEX3D m_SecondVector{0.0f, 0.0f, 0.0f};  // stored and copied only
  VERTEX3D m_Direction;
  int32_t m_bFollowListener = 0;
  int32_t m_bLooping = 1;
  int32_t m_bRangeTest = 0;
  ref_pointer<CAudioBuf> m_Buffer;
};

// One placement that plays: the source is made with the object and deleted
// (stopped first) with it.
class CAudioPlayObj : public Refobj {
 public:
  CAudioPlayObj(CAudio* sound, IAttatchInc* instance);
  ~CAudioPlayObj() override;
  CAudioPlayObj(const CAudioPlayObj&) = delete;
  CAudioPlayObj& operator=(const CAudioPlayObj&) = delete;

  ref_pointer<CAudio> m_Sound;
  ref_pointer<IAttatchInc> m_Instance;
  uint32_t m_nSource = 0;
};

class CSoundManager : public TirvaneEngineAPI::IObjectManager {
 public:
  CSoundManager(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::iTirvaneEngine* engine);
  CSoundManager(const CSoundManager&) = default;
  ~CSoundManager() override;

  void OnChange(DWORD) override {}
  // The base's collection, then ReCollectBuffers.
  void Collect() override;
  // Empties the buffer map and the list, then Collect.
  void ReCollect() override;
  // The red box of every sound instance (of the editing node's sounds when
  // there is an editing node) while the info switch (1050) is on.
  void DrawInfo(TirvaneEngineAPI::IOperaEngine* engine) override;
  // Reconciles the playing placements with the scene's sound instances and
  // updates the listener and every source; nothing for a null engine.
  void OnFrameMove(TirvaneEngineAPI::IOperaEngine* engine) override;
  void OnAdd(ref_pointer<Attatchment>) override {}
  void OnDel(ref_pointer<Attatchment>) override {}

  // The map anew from the buffers of the listed sounds.
  void ReCollectBuffers();
  // The buffer stored under the path, else one loaded from the file (kept
  // in the map even when the file cannot be read).
  ref_pointer<CAudioBuf> GetOrCreateBuffer(const std::string& path);
  // The per-frame work on the scene's current instances; OnFrameMove's body.
  void UpdatePlayList();
  // Starts placing a new sound of the file: a sound 5 percent of the editing
  // group's diagonal across (at least 1), following the listener when
  // followListener is 1, handed to the engine's AddObject; the helpers are
  // shown. Nothing without an engine or while it places another object. The
  // window is not used.
  void AddSound(HWND window, std::string path, TirvaneEngineAPI::IOperaEngine* engine, int followListener);

  std::map<std::string, ref_pointer<CAudioBuf>>& GetBuffers() { return m_Buffers; }
  std::vector<ref_pointer<CAudioPlayObj>>& GetPlayList() { return m_PlayList; }
  TirvaneEngineAPI::iTirvaneEngine* GetEngine() const { return m_pEngine; }

  // The sound file the main program chose for the next sound.
  std::string m_CurrentFileName = "NoFile";

 private:
  void UpdatePlayback(CAudioPlayObj& play);
  void UpdateListener();
  void UpdateSource(CAudioPlayObj& play, const MATH_LIB::Matrixd& m);

  std::map<std::string, ref_pointer<CAudioBuf>> m_Buffers;
  std::vector<ref_pointer<CAudioPlayObj>> m_PlayList;
  TirvaneEngineAPI::iTirvaneEngine* m_pEngine;  // not owned
};

// The title of a sound path: the text after the last backslash or slash and
// before the last '.'; empty when that part has no '.'.
std::string SoundTitleOfPath(const std::string& path);

// The message that tells the user which sounds stay silent and why: one
// line per buffer with a problem, "<path>: <reason>" (at most a screenful,
// then how many more), after a line naming the file being read when there
// is one. Empty when no buffer has a problem.
std::string SilentSoundsMessage(const std::vector<const CAudioBuf*>& buffers, const std::string& file = {});

#pragma once
// The scene's pages (saved views: camera and page parameters) with the
// animated switch between them, and the serializer that carries them in the
// scene file's plug-in data. UI thread only.

#include <functional>
#include <string>
#include <vector>

#include "api/ISerializer.h"
#include "document/stream/SerializeBlockGroup.h"
#include "foundation/core/Refobj.h"
#include "foundation/params/RenderingParam.h"

namespace TirvaneEngineAPI {
class ISceneViewer;
}

// One page: a rendering-parameter record and a name.
class CSceneParam : public Refobj {
 public:
  explicit CSceneParam(RenderingParam param) : m_Param(param) {}
  CSceneParam(const CSceneParam& other) : Refobj(), m_Param(other.m_Param), m_Name(other.m_Name) {}
  CSceneParam& operator=(const CSceneParam& other);
  ~CSceneParam() override = default;

  // Every page parameter equal within 0.01.
  virtual bool operator==(CSceneParam& other);

  RenderingParam m_Param;
  std::string m_Name;
};

class CSceneTabManager : public Refobj {
 public:
  // Seconds since some fixed start, in double (days of uptime keep their
  // precision).
  using Clock = std::function<double()>;

  CSceneTabManager();
  CSceneTabManager(const CSceneTabManager& other);
  CSceneTabManager& operator=(const CSceneTabManager& other);
  ~CSceneTabManager() override = default;

  void AddScene(std::string name, RenderingParam& param);
  // The record of the viewer's scene (with the viewer's camera), or a
  // default record when the viewer has no scene.
  void AddScene(std::string name, TirvaneEngineAPI::ISceneViewer& viewer);
  // An index at or above the page count does nothing.
  void DeleteScene(unsigned index);
  void CleanScene() { m_Scenes.clear(); }
  // The page parameters of param into the current page.
  void SetRenderParam(RenderingParam& param) { m_Current.m_Param.SetPageParam(param); }
  void SetTimerStep(unsigned ms) { m_TimerStep = ms; }
  void StartToggle();
  void StopToggle();
  // One step of the switch toward target: 1 when the switch has ended, else 0.
  int UpdateSceneToggle(CSceneParam target, TirvaneEngineAPI::ISceneViewer& viewer);
  // The same toward the page at index; for an index that no longer exists
  // the switch ends at once (1) where it stands, nothing more is blended.
  int UpdateSceneToggle(unsigned index, TirvaneEngineAPI::ISceneViewer& viewer);

  VERTEX3D Getlerp(VERTEX3D a, VERTEX3D b, float t);
  float Getlerp(float a, float b, float t);

  // Replaces the time source (tests drive the switch with a fake clock).
  void SetClock(Clock clock) { m_Clock = std::move(clock); }
  std::vector<ref_pointer<CSceneParam>>& Scenes() { return m_Scenes; }
  CSceneParam& Current() { return m_Current; }
  bool IsToggling() const { return m_bToggling != 0; }
  float Elapsed() const { return m_fElapsed; }

  int32_t m_bToggling = 0;
  float m_fElapsed = 0.0f;
  double m_dStartTime = 0.0;
  uint32_t m_TimerStep = 10;  // ms; the hosts arm their timer with it

 private:
  CSceneParam m_Current;
  CSceneParam m_Start;
  std::vector<ref_pointer<CSceneParam>> m_Scenes;
  Clock m_Clock;
};

namespace FileSerializer {

// 1910: the page list; loading appends the file's pages behind the listed
// ones, up to kMaxPages pages in the list.
class CSceneSerializeBlockGroup : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 1910;
  static constexpr size_t kMaxPages = 10000;
  explicit CSceneSerializeBlockGroup(CSceneTabManager& manager) : CSerializeBlockGroup(kGroupId), m_Manager(manager) {}
  void InitSubBlocks(bool saving) override;
  CSerializeBlock* CreateDynamicSubBlock(short id) override;

 private:
  CSceneTabManager& m_Manager;
  bool m_bToldLimit = false;
};

// 1911: one page (name 1915, record 1917; camera 1912-1914 and field of
// view 1916 are read but not written).
class CSceneObjGroup : public CSerializeBlockGroup {
 public:
  static constexpr short kGroupId = 1911;
  explicit CSceneObjGroup(CSceneParam& page) : CSerializeBlockGroup(kGroupId), m_Page(page) {}
  void InitSubBlocks(bool saving) override;

 private:
  CSceneParam& m_Page;
};

}  // namespace FileSerializer

// The pages' data in the scene file's plug-in data group.
class CSceneTabSerializer : public ISerializer {
 public:
  explicit CSceneTabSerializer(CSceneTabManager* manager);
  void Load(TirvaneEngineAPI::IFile* file) override;
  void Save(TirvaneEngineAPI::IFile* file) override;
  CSceneTabManager* GetManager() const { return m_Manager.get(); }

 private:
  ref_pointer<CSceneTabManager> m_Manager;
};

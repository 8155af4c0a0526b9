#include "objects/hotspots/HotSpots.h"

#include <tinyxml.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <system_error>

#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "document/stream/SceneDataSubGroups.h"
#include "foundation/system/LoadShowAutoScoper.h"
#include "foundation/system/UICallBack.h"
#include "foundation/text/GuidText.h"
#include "foundation/text/ResourceStrings.h"
#include "objects/IObjectScene.h"
#include "objects/cubemap/CubeMap.h"
#include "platform/Guid.h"
#include "platform/SafeFiles.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

constexpr unsigned kExportingPanoramas = 168;
constexpr double kPi = 3.14159265358979323846;

}  // namespace

// ---- the hot spot and its handle -------------------------------------------------------------

ref_pointer<TirvaneEngineAPI::OperateableObject> C360HotSpot::CreateOpera(TirvaneEngineAPI::IScene& scene) {
  ref_pointer<TirvaneEngineAPI::IObjectManager> manager = scene.GetObjectManager(ATT_HOT_SPOT);
  if (!manager) return nullptr;
  return new CHotSpotOpera(this, scene, *manager);
}

void CHotSpotOpera::SetPostion(VERTEX3D position) {
  if (m_Spot) m_Spot->m_Position = position;
}

SGBoundingBox CHotSpotOpera::GetBoundBox() {
  if (!m_Spot) return SGBoundingBox();
  const float r = m_Spot->m_fRadius;
  return SGBoundingBox(m_Spot->m_Position - VERTEX3D(r, r, r), m_Spot->m_Position + VERTEX3D(r, r, r));
}

ref_pointer<TirvaneEngineAPI::OperateableObject> CHotSpotOpera::NewType(Attatchment* attachment,
                                                                       TirvaneEngineAPI::IScene& scene,
                                                                       TirvaneEngineAPI::IObjectManager& manager) {
  auto* spot = dynamic_cast<C360HotSpot*>(attachment);
  return spot ? new CHotSpotOpera(spot, scene, manager) : nullptr;
}

// ---- names and the top view -------------------------------------------------------------------

std::string GetCubeFaceFileName(int index, int face, const std::string& extension) {
  static const char* const kWords[6] = {"front", "back", "left", "right", "top", "bottom"};
  const char* word = face >= 0 && face < 6 ? kWords[face] : "";
  return "_cube" + std::to_string(index) + word + extension;
}

TopViewCamera GetTopViewCamera(TirvaneEngineAPI::IScene& scene, int width, int height) {
  TopViewCamera camera;
  camera.direction = VERTEX3D(0.0f, 0.0f, -1.0f);
  const SGBoundingBox box = scene.GetBoundBox();
  const float dx = box.Max().x - box.Min().x, dy = box.Max().y - box.Min().y;
  const double half = 0.5 * std::sqrt(double{dx} * dx + double{dy} * dy);
  const double fov = scene.GetRenderingParam().FieldOfView * kPi / 180.0;
  const double distance = 1.5 * std::fabs(half / std::tan(fov / 2.0));
  camera.eye = box.Center() + VERTEX3D(0.0f, 0.0f, static_cast<float>(distance));
  const bool across = (dx > dy && width < height) || (dy > dx && width > height);
  camera.up = across ? VERTEX3D(1.0f, 0.0f, 0.0f) : VERTEX3D(0.0f, 1.0f, 0.0f);
  return camera;
}

// ---- the manager -----------------------------------------------------------------------------

C360HotSpotManager::C360HotSpotManager(TirvaneEngineAPI::IScene& scene) : IObjectManager(scene, ATT_HOT_SPOT) {
  SetColor(PixelFloat(1.0f, 1.0f, 0.0f, 1.0f));
}

void C360HotSpotManager::ClearAllHotSopt(TirvaneEngineAPI::ISceneViewer&) {
  TirvaneEngineAPI::IScene& scene = GetScene();
  for (auto& inc : scene.CollectAttachmentIncs(ATT_HOT_SPOT))
    if (Attatchment* spot = inc ? inc->GetAttatchment() : nullptr) spot->DetatchFromAllParents(&scene);
  for (auto& spot : GetAttachments())
    if (spot) spot->DetatchFromAllParents(&scene);
  GetAttachments().clear();
  scene.Notify(0x8000);
}

int64_t C360HotSpotManager::ExportTo(std::string folder, int size, TirvaneEngineAPI::ISceneViewer& viewer,
                                     std::vector<std::string>& names) {
  TirvaneEngineAPI::IScene& scene = GetScene();
  const TirvaneEngineAPI::AttIncList spots = scene.CollectAttachmentIncs(ATT_HOT_SPOT);
  const unsigned faceSize = static_cast<unsigned>(std::max(size, 4) / 4 * 4);
  ref_pointer<CCubeMap> cube = new CCubeMap();
  UICallBack* progress = viewer.GetUICallBack();
  CLoadShowAutoScoper caption(EngineString(kExportingPanoramas), progress);
  if (progress) progress->SetProgress(0.0f);
  const float step = spots.empty() ? 0.0f : 1.0f / (6.0f * static_cast<float>(spots.size()));
  auto* capture = dynamic_cast<IObjectScene*>(&scene);
  int64_t total = 0;
  for (size_t i = 0; i < spots.size(); ++i) {
    Attatchment* spot = spots[i]->GetAttatchment();
    const VERTEX3D centre = spot->GetPos() * spots[i]->GetMatrix();
    if (capture) capture->CaptureCubeFaces(*cube, centre, faceSize, viewer);
    for (int face = 0; face < 6; ++face) {
      const std::string name = GetCubeFaceFileName(static_cast<int>(i), face, ".jpg");
      const std::string path = folder + name;
      if (cube->SaveFace(path, face) == 0) {
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(path, ec);
        if (!ec) total += static_cast<int64_t>(bytes);
      }
      names.push_back(name);
      if (progress) progress->StepProgress(step);
    }
  }
  return total;
}

int64_t C360HotSpotManager::ExportTopView(std::string file, int width, int height,
                                          TirvaneEngineAPI::ISceneViewer& viewer) {
  auto* scene = dynamic_cast<IObjectScene*>(&GetScene());
  if (!scene) return E_FAIL;
  const TopViewCamera camera = GetTopViewCamera(GetScene(), width, height);
  return scene->ExportCameraImage(file, width, height, camera.eye, camera.eye + camera.direction, camera.up, viewer);
}

VERTEX2D C360HotSpotManager::TopViewPosition(IAttatchInc& instance, int width, int height) {
  const TopViewCamera camera = GetTopViewCamera(GetScene(), width, height);
  MATH_LIB::Matrixd look;
  look.makeLookAt(camera.eye, camera.eye + camera.direction, camera.up);
  const VERTEX3D e = (instance.GetAttatchment()->GetPos() * instance.GetMatrix()) * look;
  const double f = std::tan(GetScene().GetRenderingParam().FieldOfView * kPi / 180.0 / 2.0);
  const double aspect = static_cast<double>(width) / height;
  const double u = std::clamp(e.x / (aspect * f * -e.z) * 0.5 + 0.5, 0.0, 1.0);
  const double v = e.y / (f * -e.z) * 0.5 + 0.5;
  return VERTEX2D(static_cast<float>(u * width), static_cast<float>((1.0 - v) * height));
}

void C360HotSpotManager::ExportConfig(std::string file, TirvaneEngineAPI::ISceneViewer&, int width, int height) {
  WriteTourConfig(file, width, height);
}

bool C360HotSpotManager::WriteTourConfig(const std::string& file, int width, int height, std::string* error) {
  static const char* const kElements[6] = {"front", "back", "left", "right", "up", "down"};
  const TirvaneEngineAPI::AttIncList spots = GetScene().CollectAttachmentIncs(ATT_HOT_SPOT);
  TiXmlDocument doc;
  auto* root = new TiXmlElement("root");
  root->SetAttribute("hotUrl", "topview.jpg");
  root->SetAttribute("num", static_cast<int>(spots.size()));
  doc.LinkEndChild(root);
  for (size_t i = 0; i < spots.size(); ++i) {
    const VERTEX2D at = TopViewPosition(*spots[i], width, height);
    auto* hot = new TiXmlElement("hot");
    char number[64];
    std::snprintf(number, sizeof number, "%f", at.x);
    hot->SetAttribute("x", number);
    std::snprintf(number, sizeof number, "%f", at.y);
    hot->SetAttribute("y", number);
    for (int face = 0; face < 6; ++face) {
      auto* element = new TiXmlElement(kElements[face]);
      element->LinkEndChild(new TiXmlText(GetCubeFaceFileName(static_cast<int>(i), face, ".jpg").c_str()));
      hot->LinkEndChild(element);
    }
    root->LinkEndChild(hot);
  }
  // TinyXML's indented layout, written whole beside the file and renamed
  // over it: a failed write leaves no cut description behind.
  TiXmlPrinter printer;
  doc.Accept(&printer);
  if (ReplaceFileContents(file, printer.CStr(), printer.Size(), "tour", 0644)) return true;
  if (error) *error = file + ": cannot be written (" + std::strerror(errno) + ")";
  return false;
}

namespace {

// The files a tour export writes: its description, its top view and the
// cube faces.
bool IsTourFileName(const std::string& name) {
  static const std::regex kFace("_cube[0-9]+(front|back|left|right|top|bottom)\\.jpg");
  return name == "config.xml" || name == "topview.jpg" || std::regex_match(name, kFace);
}

// An existing folder that a new tour may take the place of: empty, or
// holding nothing but the plain files of an earlier tour. Anything else in
// it would be lost with it.
bool HoldsOnlyATour(const std::filesystem::path& folder, std::string& stranger) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsTourFileName(name) || !std::filesystem::is_regular_file(it->symlink_status())) {
      stranger = name;
      return false;
    }
  }
  if (ec) stranger = ec.message();
  return !ec;
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// A tour is built in a work folder beside its target, named "." + the
// target's name + "." + a new GUID (32 hexadecimal digits), that holds the
// locked marker file and the tour itself in the subfolder "tour"; the
// finished tour moves out of it into the target's place, so the target
// never holds a marker. A swap that cannot exchange the two folders at once
// parks the earlier tour in the subfolder "old" for the moment between its
// two renames.
constexpr const char* kWorkMarker = ".tour-export";
constexpr const char* kMarkerText = "tour export\n";

// The target whose work folder name is ("." + target + "." + 32 upper-case
// hexadecimal digits); empty for any other name.
std::string TargetOfWorkFolder(const std::string& name) {
  constexpr size_t kDigits = 32;
  if (name.size() < kDigits + 3 || name[0] != '.' || name[name.size() - kDigits - 1] != '.') return {};
  for (size_t i = name.size() - kDigits; i < name.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::islower(static_cast<unsigned char>(name[i])))
      return {};
  return name.substr(1, name.size() - kDigits - 2);
}

// The work folders in parent that exports to target (any target when
// target is empty) left when they were killed: by name and by a marker that
// no live process holds. Links and anything else are never touched. A swap
// that was cut between its two renames left the earlier tour in "old" and
// none in its target's place: it is put back there first.
void RemoveAbandonedTourWorkIn(const fs::path& parent, const std::string& target) {
  std::vector<std::pair<std::string, std::string>> candidates;  // name, its target
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string of = TargetOfWorkFolder(name);
    if (!of.empty() && (target.empty() || of == target)) candidates.emplace_back(name, of);
  }
  for (const auto& [name, of] : candidates) {
    const std::string path = (parent / name).string();
    const std::string place = (parent / of).string();
    int marker = -1;
    const int folder = OpenAbandonedWorkFolder(path, kWorkMarker, marker);
    if (folder < 0) continue;
    struct stat info {};
    if (lstat(place.c_str(), &info) != 0 && errno == ENOENT &&
        fstatat(folder, "old", &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
      renameat(folder, "old", AT_FDCWD, place.c_str());
    if (!RemoveWorkFolder(path, folder, kWorkMarker, marker))
      std::printf("%s: the work folder of an export that ended early cannot be removed whole\n", path.c_str());
  }
}

void RemoveAbandonedWorkOf(const fs::path& target) {
  RemoveAbandonedTourWorkIn(target.parent_path().empty() ? fs::path(".") : target.parent_path(),
                            target.filename().string());
}

// The finished tour in the target's place: exchanged with the earlier tour
// in one step where the file system can, else the earlier one is moved
// aside into the work folder first (and back when the second rename fails).
// The earlier tour ends in the work folder. Empty, or why it failed.
std::string MoveIntoPlace(const fs::path& work, const fs::path& built, const fs::path& target) {
  struct stat info {};
  if (lstat(target.c_str(), &info) != 0) {
    if (std::rename(built.c_str(), target.c_str()) == 0) return {};
    return std::string("the tour cannot take its place (") + std::strerror(errno) + ")";
  }
  if (renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
    return std::string("the earlier tour cannot be replaced (") + std::strerror(errno) + ")";
  const fs::path old = work / "old";
  if (std::rename(target.c_str(), old.c_str()) != 0)
    return std::string("the earlier tour cannot be replaced (") + std::strerror(errno) + ")";
  if (std::rename(built.c_str(), target.c_str()) == 0) return {};
  const std::string why = std::strerror(errno);
  std::rename(old.c_str(), target.c_str());
  return "the tour cannot take its place (" + why + ")";
}

}  // namespace

void C360HotSpotManager::RemoveAbandonedTourWork(const std::string& folder) {
  RemoveAbandonedTourWorkIn(folder.empty() ? fs::path(".") : fs::path(folder), {});
}

int64_t C360HotSpotManager::ExportTour(const std::string& folder, int faceSize, int topWidth, int topHeight,
                                       TirvaneEngineAPI::ISceneViewer& viewer, std::vector<std::string>& names,
                                       std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return int64_t{-1};
  };
  fs::path target = fs::path(folder).lexically_normal();
  if (target.filename().empty()) target = target.parent_path();
  if (target.empty() || target.filename() == "." || target.filename() == ".." || target == target.root_path())
    return fail("no tour folder named (\"" + folder + "\")");
  std::error_code ec;
  // A file of that name is not a tour to replace: it stays.
  if (fs::exists(target, ec) && !fs::is_directory(target, ec))
    return fail(target.string() + ": is a file, not a tour folder");
  // Nor is a folder that holds anything but an earlier tour.
  std::string stranger;
  if (fs::is_directory(target, ec) && !HoldsOnlyATour(target, stranger))
    return fail(target.string() + ": holds \"" + stranger + "\", which is no part of a tour; the folder is kept");
  RemoveAbandonedWorkOf(target);
  // A fresh work folder beside the target: the export never writes into a
  // folder that holds anything else.
  const fs::path work = target.parent_path() / ("." + target.filename().string() + "." + GuidToText(NewGuid()));
  const int marker = CreateLockedWorkFolder(work.string(), kWorkMarker, kMarkerText);
  if (marker < 0) return fail(work.string() + ": cannot be made (" + std::strerror(errno) + ")");
  const int workFd = open(work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  auto discard = [&](const std::string& why) {
    RemoveWorkFolder(work.string(), workFd, kWorkMarker, marker);
    return fail(why);
  };
  const fs::path built = work / "tour";
  if (workFd < 0 || !fs::create_directory(built, ec))
    return discard(built.string() + ": cannot be made (" + (ec ? ec.message() : std::strerror(errno)) + ")");
  const std::string inside = built.string() + "/";
  std::vector<std::string> faces;
  const int64_t bytes = ExportTo(inside, faceSize, viewer, faces);
  if (ExportTopView(inside + "topview.jpg", topWidth, topHeight, viewer) != 0)
    return discard(target.string() + ": the top view could not be rendered");
  std::string why;
  if (!WriteTourConfig(inside + "config.xml", topWidth, topHeight, &why)) return discard(why);
  for (const std::string& face : faces)
    if (!fs::is_regular_file(inside + face, ec)) return discard(target.string() + ": " + face + " was not written");
  if (!fs::is_regular_file(inside + "config.xml", ec)) return discard(target.string() + ": config.xml was not written");
  // The complete tour takes the earlier one's place; the earlier one goes
  // with the work folder.
  why = MoveIntoPlace(work, built, target);
  if (!why.empty()) return discard(target.string() + ": " + why);
  RemoveWorkFolder(work.string(), workFd, kWorkMarker, marker);
  names.insert(names.end(), faces.begin(), faces.end());
  return bytes;
}

// ---- scene-file blocks -----------------------------------------------------------------------

namespace FileSerializer {

void CSerializeBlockHotSpot::InitSubBlocks(bool saving) {
  CSerializeBlockAttatchment::InitSubBlocks(saving);
  AddBlock(m_pSpot->m_Position, kPositionId);
}

void C360HotSpotSerializeBlockGroup::InitSubBlocks(bool saving) {
  if (!saving) return;
  m_pManager->Collect();
  for (const auto& att : m_pManager->GetAttachments())
    if (auto* spot = dynamic_cast<C360HotSpot*>(att.get()))
      AddBlock(new CSerializeBlockHotSpot(*spot), CSerializeBlockHotSpot::kGroupId);
}

CSerializeBlock* C360HotSpotSerializeBlockGroup::CreateDynamicSubBlock(short id) {
  if (id != CSerializeBlockHotSpot::kGroupId) return nullptr;
  ref_pointer<C360HotSpot> spot = new C360HotSpot(VERTEX3D(0.0f, 0.0f, 0.0f), 1.0f);
  // A hot spot just made cannot be listed yet: appended without the search
  // of Add, which would make opening a file quadratic in its hot spots.
  m_pManager->GetAttachments().push_back(spot.get());
  m_pManager->OnAdd(spot.get());
  return new CSerializeBlockHotSpot(*spot);
}

namespace {

// Scene files carry the hot spots of every scene object from the start.
const bool g_bHotSpotGroupRegistered = [] {
  CSceneDataSubGroups::RegisterSubGroup(
      CSceneDataSubGroups::kHotSpotManId, [](const SceneDataBinding& binding) -> CSerializeBlock* {
        TirvaneEngineAPI::IScene* scene = binding.scene;
        auto* spots = scene ? dynamic_cast<C360HotSpotManager*>(scene->GetObjectManager(ATT_HOT_SPOT).get()) : nullptr;
        return spots ? new C360HotSpotSerializeBlockGroup(*spots) : nullptr;
      });
  return true;
}();

}  // namespace

}  // namespace FileSerializer

#include "app/materials/ResourceBrowser.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/ISceneViewer.h"
#include "api/iTirvaneEngine.h"
#include "app/core/AppAccess.h"
#include "app/core/AppStrings.h"
#include "app/materials/PaintTool.h"
#include "foundation/core/ChangeFlags.h"
#include "foundation/core/SGTypes.h"
#include "platform/MessageBox.h"
#include "scenegraph/materials/SGTextureImage.h"
#include "scenegraph/materials/TextureMap.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

constexpr int kPollMilliseconds = 100;
constexpr unsigned kStrImageLoadingFails = 164;
constexpr size_t kMaxSelectionMaterials = 20;

uint32_t PackColour(const float c[4]) {
  auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return byte(c[0]) | (byte(c[1]) << 8) | (byte(c[2]) << 16);
}

wxBitmap BitmapOf(const ThumbnailPicture& picture, int width, int height) {
  if (picture.width <= 0 || picture.height <= 0) return wxBitmap(width, height);
  wxImage image(picture.width, picture.height, false);
  image.InitAlpha();
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* p = &picture.rgba[(size_t(y) * picture.width + x) * 4];
      image.SetRGB(x, y, p[0], p[1], p[2]);
      image.SetAlpha(x, y, p[3]);
    }
  if (picture.width != width || picture.height != height) image.Rescale(width, height, wxIMAGE_QUALITY_BOX_AVERAGE);
  return wxBitmap(image);
}

wxBitmap ColourBitmap(uint32_t colour, int width, int height) {
  wxBitmap bitmap(width, height);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(wxBrush(wxColour(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF)));
  dc.Clear();
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

}  // namespace

CThumbnailCache& ProgramThumbnails() {
  static CThumbnailCache cache(48);
  return cache;
}

std::string ThumbnailKey(SGTextureImage* texture) {
  if (!texture) return std::string();
  const std::string& name = texture->GetName();
  std::error_code error;
  if (!name.empty() && std::filesystem::is_regular_file(name, error)) {
    const auto size = std::filesystem::file_size(name, error);
    const auto time = std::filesystem::last_write_time(name, error).time_since_epoch().count();
    return "file:" + name + ":" + std::to_string(size) + ":" + std::to_string(time);
  }
  // Textures of a scene file: the pointer and name, so that a texture whose
  // pixels were replaced under the same name (an import) gets a new entry
  // through its new preview.
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(texture));
  return std::string("texture:") + address + ":" + name;
}

CThumbnailCache::Source ThumbnailSource(SGTextureImage* texture) {
  if (!texture) return nullptr;
  const std::string& name = texture->GetName();
  std::error_code error;
  if (!name.empty() && std::filesystem::is_regular_file(name, error)) return CThumbnailCache::FileSource(name);
  TextureMap* pixels = texture->GetTextureMap();
  if (!pixels || !pixels->IsAllocated() || pixels->Width() <= 0 || pixels->Height() <= 0) {
    return [name](SourcePicture&, std::string& why) {
      why = name + ": the picture has no pixels";
      return false;
    };
  }
  // The preview is made on the UI thread (it may page the pixels in); the
  // worker scales it.
  const Pixel* preview = texture->GetPreview();
  const int side = SGTextureImage::kPreviewSize;
  std::vector<uint8_t> rgba(size_t(side) * side * 4);
  for (int i = 0; i < side * side; ++i) {
    rgba[size_t(i) * 4 + 0] = preview[i].r;
    rgba[size_t(i) * 4 + 1] = preview[i].g;
    rgba[size_t(i) * 4 + 2] = preview[i].b;
    rgba[size_t(i) * 4 + 3] = 255;
  }
  return CThumbnailCache::PixelSource(side, side, std::move(rgba), true);
}

std::vector<ref_pointer<SGTextureImage>> SceneTextures(TirvaneEngineAPI::IScene* scene) {
  std::vector<ref_pointer<SGTextureImage>> out;
  if (!scene) return out;
  std::map<std::string, ref_pointer<SGTextureImage>> byName;
  for (auto& entry : scene->GetMaterialLib()) {
    SGAdvanceMaterial* material = entry.second.get();
    if (!material) continue;
    for (SGTextureImage* texture : {material->m_DiffuseTex.get(), material->m_SelfIllumTex.get()}) {
      if (texture) byName.emplace(texture->GetName(), texture);
    }
  }
  for (auto& entry : byName) out.push_back(entry.second);
  return out;
}

// ---- the list ------------------------------------------------------------------------------

CDlgResources::CDlgResources(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxTAB_TRAVERSAL), m_Poll(this) {
  SetScrollRate(0, 10);
  m_pStatus = new wxStaticText(this, wxID_ANY, wxString());
  m_pStatus->SetName("Thumbnail status");
  m_pStatus->Hide();
  Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
    if (!HandleItemCommand(event.GetId())) event.Skip();
  });
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { PollThumbnails(); });
}

CDlgResources::~CDlgResources() { m_Poll.Stop(); }

wxWindow* CDlgResources::Item(int index) const {
  return index >= 0 && index < ItemCount() ? m_Items[size_t(index)].window : nullptr;
}

std::string CDlgResources::ToolTipOf(int index) const {
  return index >= 0 && index < ItemCount() ? m_Items[size_t(index)].tip : std::string();
}

bool CDlgResources::ItemDamaged(int index) const { return index >= 0 && index < ItemCount() && m_Items[size_t(index)].damaged; }

bool CDlgResources::ItemPending(int index) const {
  return index >= 0 && index < ItemCount() && !m_Items[size_t(index)].key.empty();
}

void CDlgResources::ClearItems() {
  for (ItemEntry& item : m_Items) {
    if (item.window) item.window->Destroy();
  }
  m_Items.clear();
  m_nSelected = -1;
}

void CDlgResources::Rebuild(int itemWidth, int itemHeight, int count) {
  ClearItems();
  m_LastDamage.clear();
  m_nItemWidth = std::max(1, itemWidth);
  m_nItemHeight = std::max(1, itemHeight);
  const int width = std::max(GetClientSize().x, 2 * m_nItemWidth);
  m_Grid = LayoutGrid(width, m_nItemWidth, m_nItemHeight, std::max(0, count));
  m_Items.resize(size_t(std::max(0, count)));
}

wxWindow* CDlgResources::AddPictureItem(int index, const ThumbnailPicture* picture, uint32_t fallbackColour) {
  int x = 0, y = 0;
  GridCell(m_Grid, index, m_nItemWidth, m_nItemHeight, m_nTopOffset, &x, &y);
  const wxBitmap bitmap = picture ? BitmapOf(*picture, m_nItemWidth - 3, m_nItemHeight - 3)
                                  : ColourBitmap(fallbackColour, m_nItemWidth - 3, m_nItemHeight - 3);
  auto* button = new wxBitmapButton(this, kFirstItemId + index, bitmap, wxPoint(x - 2, y - 2),
                                    wxSize(m_nItemWidth + 4, m_nItemHeight + 4), wxBU_EXACTFIT);
  return button;
}

wxWindow* CDlgResources::AddTextItem(int index, const std::string& label) {
  int x = 0, y = 0;
  GridCell(m_Grid, index, m_nItemWidth, m_nItemHeight, m_nTopOffset, &x, &y);
  return new wxButton(this, kFirstItemId + index, wxString::FromUTF8(label), wxPoint(x, y),
                      wxSize(m_nItemWidth, m_nItemHeight), wxBU_EXACTFIT);
}

void CDlgResources::SetItems(int itemWidth, int itemHeight, const std::vector<std::string>& paths) {
  Rebuild(itemWidth, itemHeight, static_cast<int>(paths.size()));
  for (size_t i = 0; i < paths.size(); ++i) {
    m_Items[i].tip = LabelOfPath(paths[i]);
    m_Items[i].window = AddTextItem(static_cast<int>(i), m_Items[i].tip);
    m_Items[i].window->SetToolTip(wxString::FromUTF8(m_Items[i].tip));
  }
  UpdateStatus();
}

void CDlgResources::SetMaterialItems(int itemWidth, int itemHeight,
                                     const std::map<std::string, ref_pointer<SGAdvanceMaterial>>& materials) {
  Rebuild(itemWidth, itemHeight, static_cast<int>(materials.size()));
  CThumbnailCache& cache = ProgramThumbnails();
  size_t i = 0;
  for (const auto& entry : materials) {
    ItemEntry& item = m_Items[i];
    SGAdvanceMaterial* material = entry.second.get();
    item.tip = ToolTipOfName(entry.first);
    const ThumbnailPicture* picture = nullptr;
    SGTextureImage* texture = material ? material->m_DiffuseTex.get() : nullptr;
    if (texture) {
      const std::string key = ThumbnailKey(texture);
      picture = cache.Find(key);
      if (!picture) picture = cache.Get(key, ThumbnailSource(texture));
      if (!picture) item.key = key;
    }
    item.window = AddPictureItem(static_cast<int>(i), picture, material ? PackColour(material->m_Color) : 0xFFFFFF);
    item.window->SetToolTip(wxString::FromUTF8(item.tip));
    if (picture && picture->damaged) {
      item.damaged = true;
      m_LastDamage = picture->message;
    }
    ++i;
  }
  UpdateStatus();
}

void CDlgResources::SetTemplateItems(int itemWidth, int itemHeight,
                                     const std::vector<std::pair<std::string, ThumbnailPicture>>& entries) {
  Rebuild(itemWidth, itemHeight, static_cast<int>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    m_Items[i].tip = entries[i].first;
    m_Items[i].window = AddPictureItem(static_cast<int>(i), &entries[i].second, 0);
    m_Items[i].window->SetToolTip(wxString::FromUTF8(m_Items[i].tip));
  }
  UpdateStatus();
}

void CDlgResources::SetTextureItems(int itemWidth, int itemHeight,
                                    const std::vector<ref_pointer<SGTextureImage>>& textures) {
  Rebuild(itemWidth, itemHeight, static_cast<int>(textures.size()));
  CThumbnailCache& cache = ProgramThumbnails();
  for (size_t i = 0; i < textures.size(); ++i) {
    ItemEntry& item = m_Items[i];
    SGTextureImage* texture = textures[i].get();
    item.tip = ToolTipOfName(texture ? texture->GetName() : std::string());
    const std::string key = ThumbnailKey(texture);
    const ThumbnailPicture* picture = cache.Find(key);
    if (!picture && texture) picture = cache.Get(key, ThumbnailSource(texture));
    if (!picture) item.key = key;
    item.window = AddPictureItem(static_cast<int>(i), picture, 0x808080);
    item.window->SetToolTip(wxString::FromUTF8(item.tip));
    if (picture && picture->damaged) {
      item.damaged = true;
      m_LastDamage = picture->message;
    }
  }
  UpdateStatus();
}

void CDlgResources::ApplyThumbnail(ItemEntry& item, const ThumbnailPicture& picture) {
  item.key.clear();
  item.damaged = picture.damaged;
  if (picture.damaged) m_LastDamage = picture.message;
  if (auto* button = dynamic_cast<wxBitmapButton*>(item.window)) {
    button->SetBitmapLabel(BitmapOf(picture, m_nItemWidth - 3, m_nItemHeight - 3));
    button->Refresh();
  }
}

void CDlgResources::PollThumbnails() {
  CThumbnailCache& cache = ProgramThumbnails();
  cache.Collect();
  for (ItemEntry& item : m_Items) {
    if (item.key.empty()) continue;
    if (const ThumbnailPicture* picture = cache.Find(item.key)) ApplyThumbnail(item, *picture);
  }
  UpdateStatus();
}

std::string CDlgResources::StatusText() const { return m_pStatus ? m_pStatus->GetLabel().ToStdString(wxConvUTF8) : ""; }

void CDlgResources::UpdateStatus() {
  int pending = 0;
  for (const ItemEntry& item : m_Items) pending += item.key.empty() ? 0 : 1;
  std::string text;
  if (pending > 0) {
    const CThumbnailCache& cache = ProgramThumbnails();
    text = "Making thumbnails: " + std::to_string(cache.Finished()) + " of " + std::to_string(cache.Queued());
  } else if (!m_LastDamage.empty()) {
    text = "Shown as a placeholder: " + m_LastDamage;
  }
  if (pending > 0 && !m_Poll.IsRunning()) m_Poll.Start(kPollMilliseconds);
  if (pending == 0) m_Poll.Stop();
  const int top = m_Grid.contentHeight + m_nTopOffset + 2;
  m_pStatus->SetLabel(wxString::FromUTF8(text));
  m_pStatus->Move(2, top);
  m_pStatus->Show(!text.empty());
  m_pStatus->SetToolTip(wxString::FromUTF8(text));
  SetVirtualSize(-1, top + (text.empty() ? 0 : 20));
}

void CDlgResources::SelectItem(int index) {
  if (index < 0 || index >= ItemCount()) return;
  m_nSelected = index;
  for (int i = 0; i < ItemCount(); ++i) {
    wxWindow* window = m_Items[size_t(i)].window;
    if (!window) continue;
    window->SetWindowStyleFlag((window->GetWindowStyleFlag() & ~wxBORDER_MASK) |
                               (i == index ? wxBORDER_SIMPLE : wxBORDER_DEFAULT));
    window->Refresh();
  }
}

bool CDlgResources::HandleItemCommand(int id) {
  if (id < kFirstItemId || id >= kFirstItemId + ItemCount()) return false;
  OnItemClicked(static_cast<unsigned>(id - kFirstItemId));
  return true;
}

// ---- the selection's materials ------------------------------------------------------------

CDlgMatCurrSel::CDlgMatCurrSel(wxWindow* parent, MaterialContextSource context, std::function<void(int)> layout)
    : CDlgResources(parent), m_Context(std::move(context)), m_Layout(std::move(layout)) {
  SetName("Material In Selection");
  new wxStaticText(this, wxID_ANY, "   Material In Selection", wxPoint(0, 2));
  m_pModify = new wxButton(this, wxID_ANY, "Modify This Alone", wxPoint(4, 18), wxSize(-1, 20));
  m_pModify->SetName("Modify This Alone");
  m_pBrush = new wxButton(this, wxID_ANY, "Brush To", wxPoint(140, 18), wxSize(-1, 20));
  m_pBrush->SetName("Brush To");
  m_pModify->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnModifyAlone(); });
  m_pBrush->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrushTo(); });
  SetTopOffset(40);
}

void CDlgMatCurrSel::RefreshList() {
  const MaterialContext context = m_Context();
  if (!context.scene || !context.scene->HasRoot()) return;
  SetTopOffset(40);
  while (m_Materials.size() > kMaxSelectionMaterials) m_Materials.erase(m_Materials.begin());
  SetMaterialItems(32, 32, m_Materials);
}

void CDlgMatCurrSel::OnChange(unsigned long flags) {
  const MaterialContext context = m_Context();
  if (!context.scene) return;
  if (flags == SceneChange::kAll) {
    m_Materials.clear();
    SetMaterialItems(32, 32, m_Materials);
    return;
  }
  if (flags & SceneChange::kSelection) {
    m_Materials = context.scene->CollectMaterials(context.opera);
    RefreshList();
    if (!m_Materials.empty()) {
      OnItemClicked(0);
      if (m_Layout) m_Layout(GetContentHeight() + 50 + (StatusText().empty() ? 0 : 20));
    } else {
      OnItemClicked(0xFFFFFFFFu);
    }
  }
  if (flags & SceneChange::kMaterialDetail) {
    int index = 0;
    for (const auto& entry : m_Materials) {
      if (entry.second.get() == CurrentMaterial().get()) {
        SelectItem(index);
        break;
      }
      ++index;
    }
  }
}

void CDlgMatCurrSel::OnItemClicked(unsigned index) {
  if (index < m_Materials.size()) {
    auto it = m_Materials.begin();
    std::advance(it, index);
    CurrentMaterial() = it->second;
  } else {
    CurrentMaterial() = nullptr;
  }
  if (TirvaneEngineAPI::IScene* scene = m_Context().scene) scene->Notify(SceneChange::kMaterialDetail);
}

void CDlgMatCurrSel::OnModifyAlone() {
  const MaterialContext context = m_Context();
  ref_pointer<SGAdvanceMaterial> current = CurrentMaterial();
  if (!context.scene || !context.scene->HasRoot() || !current) return;
  ref_pointer<SGAdvanceMaterial> copy = current->clone(4);
  IAppAccess* app = RunningApp();
  copy->m_Name = app && app->GetEngine() ? app->GetEngine()->GetDataName(current->m_Name) : current->m_Name + "#1";
  if (!context.opera) return;
  std::vector<SGNode*> nodes;
  for (auto& node : context.opera->GetSelectedNodeList()) nodes.push_back(node.get());
  TirvaneEngineAPI::RenIncList instances;
  for (auto& renderable : context.scene->CollectNodeListRenderables(nodes)) {
    if (!renderable || renderable->Material().get() != current.get()) continue;
    renderable->Material() = copy;
    context.scene->CollectNodeRenIncs(instances, renderable.get(), true);
  }
  CurrentMaterial() = copy;
  context.scene->Notify(SceneChange::kMaterialLibraryChanged);
  context.scene->Notify(SceneChange::kSelection);
  context.scene->AddRenIncs(instances);
}

void CDlgMatCurrSel::OnBrushTo() {
  const MaterialContext context = m_Context();
  if (!context.scene || !CurrentMaterial() || !context.viewer || !context.opera) return;
  context.scene->GetRenderingParam().EditMode = 1;
  context.opera->SetState(new OperaStateSetMaterial(*context.viewer, CurrentMaterial()));
}

// ---- the texture picker -------------------------------------------------------------------

CDlgBitmap::CDlgBitmap(wxWindow* parent, MaterialContextSource context, unsigned componentBit,
                       std::function<std::string()> chooseFile)
    : CDlgResources(parent), m_Context(std::move(context)), m_nBit(componentBit), m_ChooseFile(std::move(chooseFile)) {
  SetName("Texture picker");
  SetTopOffset(40);
  auto addButton = [this](const char* label, int x, void (CDlgBitmap::*action)()) {
    auto* button = new wxButton(this, wxID_ANY, label, wxPoint(x, 4), wxSize(-1, 24));
    button->SetName(label);
    button->Bind(wxEVT_BUTTON, [this, action](wxCommandEvent&) { (this->*action)(); });
  };
  addButton("Import", 2, &CDlgBitmap::OnImport);
  addButton("Set to null", 70, &CDlgBitmap::OnSetToNull);
  addButton("Clear Unused", 160, &CDlgBitmap::OnClearUnused);
}

void CDlgBitmap::Fill() {
  m_Textures = SceneTextures(m_Context().scene);
  SetTextureItems(32, 32, m_Textures);
}

void CDlgBitmap::SetSlot(SGTextureImage* texture) {
  const MaterialContext context = m_Context();
  ModifyMaterial(context, CurrentMaterial().get(),
                 [texture, bit = m_nBit](SGAdvanceMaterial& material) { material.SetComponentTex(texture, bit); });
}

void CDlgBitmap::OnItemClicked(unsigned index) {
  if (index >= m_Textures.size() || !CurrentMaterial()) return;
  SetSlot(m_Textures[index].get());
}

void CDlgBitmap::OnSetToNull() {
  if (!m_Context().scene || !CurrentMaterial()) return;
  SetSlot(nullptr);
}

void CDlgBitmap::OnClearUnused() {
  const MaterialContext context = m_Context();
  if (!context.scene) return;
  context.scene->RefreshTextures();
  Fill();
}

void CDlgBitmap::OnImport() {
  const MaterialContext context = m_Context();
  if (!context.scene || !CurrentMaterial() || !m_ChooseFile) return;
  const std::string path = m_ChooseFile();
  if (path.empty()) return;
  IAppAccess* app = RunningApp();
  TirvaneEngineAPI::iTirvaneEngine* engine = app ? app->GetEngine() : nullptr;
  ref_pointer<SGTextureImage> loaded = engine ? engine->LoadTextureImage(path, true) : nullptr;
  if (!loaded) {
    m_Message = path + ": " + AppString(kStrImageLoadingFails);
    MessageBoxA(nullptr, m_Message.c_str(), NoticeCaption().c_str(), MB_OK);
    return;
  }
  ref_pointer<SGTextureImage> texture = loaded;
  if (SGTextureImage* existing = context.scene->GetTexture(path)) {
    existing->ModifyTextureImg(loaded.get());
    texture = existing;
  } else {
    loaded->BuildGLTextureObj(false, false, true);
    context.scene->AddTexture(loaded.get());
  }
  SetSlot(texture.get());
  Fill();
}

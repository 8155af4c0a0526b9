#pragma once
// The thumbnail lists of the program: a scrolling grid of small buttons (a
// picture, a colour or a text each) with a tool tip per item and a click that
// the list interprets. Pictures of textures are made in the background by the
// shared thumbnail cache; until one is ready its item shows the material's
// colour, and a picture that can not be made shows a placeholder while the
// list's status line names the file and the reason.
//
// CDlgMatCurrSel lists the materials of the current selection (a click makes
// one the material being edited); CDlgBitmap is the texture picker that fills
// one texture slot of the edited material.
//
// Threads: the UI thread.

#include <wx/scrolwin.h>
#include <wx/timer.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/materials/MaterialState.h"
#include "app/materials/ThumbnailCache.h"

class wxButton;
class wxStaticText;
class SGTextureImage;

// The process's thumbnail cache of the lists (made at the first use).
CThumbnailCache& ProgramThumbnails();
// The cache key and source of a texture's thumbnail: the picture file when
// the texture is named after one, else its pixels.
std::string ThumbnailKey(SGTextureImage* texture);
CThumbnailCache::Source ThumbnailSource(SGTextureImage* texture);

class CDlgResources : public wxScrolledWindow {
 public:
  static constexpr int kFirstItemId = 3024;

  explicit CDlgResources(wxWindow* parent);
  ~CDlgResources() override;

  // Text items labelled with each path's base name (LabelOfPath).
  void SetItems(int itemWidth, int itemHeight, const std::vector<std::string>& paths);
  // One item per material in map order: its diffuse texture's thumbnail, or
  // its diffuse colour; the tool tip is ToolTipOfName of its name.
  void SetMaterialItems(int itemWidth, int itemHeight,
                        const std::map<std::string, ref_pointer<SGAdvanceMaterial>>& materials);
  // One picture item per entry; the tool tip is the entry's text.
  void SetTemplateItems(int itemWidth, int itemHeight,
                        const std::vector<std::pair<std::string, ThumbnailPicture>>& entries);
  // One picture item per texture; the tool tip is ToolTipOfName of its name.
  void SetTextureItems(int itemWidth, int itemHeight, const std::vector<ref_pointer<SGTextureImage>>& textures);
  // A border on that item and none on the others; out of range changes
  // nothing.
  void SelectItem(int index);
  int Selected() const { return m_nSelected; }

  int ItemCount() const { return static_cast<int>(m_Items.size()); }
  wxWindow* Item(int index) const;
  std::string ToolTipOf(int index) const;
  // True while the item shows a placeholder of a damaged picture.
  bool ItemDamaged(int index) const;
  // True while the item waits for its thumbnail.
  bool ItemPending(int index) const;
  int GetContentHeight() const { return m_Grid.contentHeight; }
  const GridLayout& Grid() const { return m_Grid; }
  void SetTopOffset(int pixels) { m_nTopOffset = pixels; }
  // The status line: thumbnail progress and the last damaged picture.
  std::string StatusText() const;

  // A command of identifier id: an item's click when it lies in
  // kFirstItemId .. kFirstItemId + count - 1 (true then).
  bool HandleItemCommand(int id);
  virtual void OnItemClicked(unsigned index) = 0;

  // Takes finished thumbnails into the items (the list's timer runs it).
  void PollThumbnails();

 protected:
  struct ItemEntry {
    wxWindow* window = nullptr;
    std::string tip;
    std::string key;        // the thumbnail awaited; empty when none
    bool damaged = false;
  };
  void Rebuild(int itemWidth, int itemHeight, int count);
  wxWindow* AddPictureItem(int index, const ThumbnailPicture* picture, uint32_t fallbackColour);
  wxWindow* AddTextItem(int index, const std::string& label);
  void ClearItems();
  void ApplyThumbnail(ItemEntry& item, const ThumbnailPicture& picture);
  void UpdateStatus();

  std::vector<ItemEntry> m_Items;
  int m_nItemWidth = 32, m_nItemHeight = 32, m_nTopOffset = 0, m_nSelected = -1;
  GridLayout m_Grid;
  wxStaticText* m_pStatus = nullptr;
  std::string m_LastDamage;
  wxTimer m_Poll;
};

class CDlgMatCurrSel : public CDlgResources {
 public:
  // layout: the owner lays itself out with the list's height.
  CDlgMatCurrSel(wxWindow* parent, MaterialContextSource context, std::function<void(int)> layout);

  // The list from the selection's materials, at most 20 (the smallest names
  // go first), as 32 × 32 items below the two buttons.
  void RefreshList();
  // Scene change: 0x100 takes the selection's materials anew and makes the
  // first current (or none); 0x800000 highlights the current material.
  void OnChange(unsigned long flags);
  void OnItemClicked(unsigned index) override;
  // "Modify This Alone": the selected objects that use the current material
  // get a copy of it, which becomes current.
  void OnModifyAlone();
  // "Brush To": the paint tool with the current material.
  void OnBrushTo();

  const std::map<std::string, ref_pointer<SGAdvanceMaterial>>& Materials() const { return m_Materials; }
  wxButton* ModifyAloneButton() const { return m_pModify; }
  wxButton* BrushToButton() const { return m_pBrush; }

 private:
  MaterialContextSource m_Context;
  std::function<void(int)> m_Layout;
  std::map<std::string, ref_pointer<SGAdvanceMaterial>> m_Materials;
  wxButton* m_pModify = nullptr;
  wxButton* m_pBrush = nullptr;
};

// The texture picker: the scene's textures as thumbnails; a click puts the
// texture into the slot (diffuse, bit 2, or self-illumination, bit 8) of
// the current material, as one undoable change. "Import" adds a picture
// file, "Set to null" empties the slot, "Clear Unused" drops the textures no
// material uses.
class CDlgBitmap : public CDlgResources {
 public:
  // chooseFile: the file dialog (an empty path for Cancel).
  CDlgBitmap(wxWindow* parent, MaterialContextSource context, unsigned componentBit,
             std::function<std::string()> chooseFile);

  // The scene's textures, in the engine's order.
  void Fill();
  void OnItemClicked(unsigned index) override;
  void OnImport();
  void OnSetToNull();
  void OnClearUnused();
  const std::vector<ref_pointer<SGTextureImage>>& Textures() const { return m_Textures; }
  // The last message shown (an import that failed).
  const std::string& LastMessage() const { return m_Message; }

 private:
  void SetSlot(SGTextureImage* texture);

  MaterialContextSource m_Context;
  unsigned m_nBit;
  std::function<std::string()> m_ChooseFile;
  std::vector<ref_pointer<SGTextureImage>> m_Textures;
  std::string m_Message;
};

// The scene's textures (those its materials use), in name order.
std::vector<ref_pointer<SGTextureImage>> SceneTextures(TirvaneEngineAPI::IScene* scene);

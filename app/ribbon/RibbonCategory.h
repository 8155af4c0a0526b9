#pragma once
// The base of the parameter categories of the ribbon: the list of linked
// sliders (AddLinkSlider, ApplyLinkSlider), the category's panels and
// elements, and what the category asks of the program (CategoryHost).
//
// A category is built in two steps: CreateCategory adds its panels and
// elements (as the controller's own objects), and, when it was given a
// ribbon page, BuildWidgets shows them there as widgets whose events run the
// element's command on the frame's command road. With no page (tests) the
// elements work alone. The widgets are made at once, or, when the host
// defers them, at the first BuildWidgets: an element keeps what it shows,
// and its widget, made later, shows the same.
//
// On this platform every command of the frame's table that nobody answers
// shows disabled; a category therefore answers the update pass of each of
// its elements: enabled, or disabled while what it sets is not built yet
// (SetBuilt), and the check state of its check boxes.
//
// Threads: the UI thread.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/core/CategoryCtrl.h"
#include "app/ribbon/CategoryLinkSlider.h"
#include "app/ribbon/RibbonElements.h"
#include "foundation/core/Refobj.h"
#include "platform/DisplayModes.h"

class wxMenu;
class wxRibbonPage;
class wxRibbonPanel;
namespace TirvaneEngineAPI {
class IScene;
class ISceneViewer;
class IOperaEngine;
}  // namespace TirvaneEngineAPI

struct CategoryHost {
  // The current scene, or null.
  std::function<TirvaneEngineAPI::IScene*()> scene;
  // The application's viewer and its operation engine, or null.
  std::function<TirvaneEngineAPI::ISceneViewer*()> viewer;
  std::function<TirvaneEngineAPI::IOperaEngine*()> opera;
  // The command road of the main frame (the id, as from the element).
  std::function<bool(UINT)> runCommand;
  // The toolkit id of a command (its widgets and menu items carry it), -1
  // for a command the frame's table does not hold.
  std::function<int(UINT)> wxIdOf;
  // The view draws the next frame soon.
  std::function<void()> redraw;
  // The stored full-screen resolution.
  std::function<void(int* width, int* height)> getFullScreen;
  std::function<void(int width, int height)> setFullScreen;
  // The screen's modes and the mode in force (false when it cannot be told).
  std::function<std::vector<DisplayModeInfo>()> displayModes;
  std::function<bool(DisplayModeInfo*)> currentMode;
  // The value dialog: minimum, maximum, value, prompt; none for Cancel.
  std::function<std::optional<float>(float, float, float, const std::string&)> inputValue;
  // A file-open dialog: default extension, filter, initial folder; "" for
  // Cancel.
  std::function<std::string(const std::string&, const std::string&, const std::string&)> chooseFile;
  // A message box: text, caption (OK only).
  std::function<void(const std::string&, const std::string&)> message;
  // The widgets of a category given a page wait for its BuildWidgets.
  bool deferWidgets = false;
  // Meanwhile the shapes of element that the stand-ins of the categories
  // built before show (shared by the categories of one bar, or none): the
  // bar is as tall as its tallest page, so each shape needs its stand-ins
  // on one page only.
  std::shared_ptr<std::set<std::pair<RibbonElementKind, bool>>> reservedShapes;
};

// The host of the running program (its scene, frame, dialogs and screen).
CategoryHost ProgramCategoryHost(std::function<bool(UINT)> runCommand, std::function<int(UINT)> wxIdOf);

class CRibbonCategoryCtrl : public CCategoryCtrl {
 public:
  explicit CRibbonCategoryCtrl(CategoryHost host);
  ~CRibbonCategoryCtrl() override;

  // Makes the slider (range 0..10000) and its label, and links them.
  void AddLinkSlider(UINT id, const std::string& text, int width, CRibbonSlider** slider, CRibbonLabel** label);
  // The first link whose slider has the id LOWORD(wParam) takes the
  // slider's position: true; false when no link has it.
  bool ApplyLinkSlider(WPARAM wParam);
  const std::vector<ref_pointer<CCategoryLinkSlider>>& Links() const { return m_Links; }
  CCategoryLinkSlider* FindLink(UINT id) const;

  // The update pass of the category's elements (see above).
  bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
  // The check state of a check box of the category (update pass); none for
  // an id that is not one of its check boxes or without a scene.
  virtual std::optional<bool> CheckState(UINT id) { (void)id; return std::nullopt; }

  const std::vector<std::unique_ptr<CRibbonPanel>>& Panels() const { return m_Panels; }
  // The element of the category with the id (the first in panel order).
  CRibbonElement* FindElement(UINT id) const;
  // Every command id of the category's elements and menus.
  std::vector<UINT> CommandIds() const;
  // The ids whose widgets show a check (check boxes and menu items).
  std::vector<UINT> CheckableIds() const;
  // False: the element stays disabled (what it sets is not built yet).
  bool IsBuilt(UINT id) const { return m_Unbuilt.count(id) == 0; }

  // Makes the widgets on the category's page, once (nothing without a page).
  void BuildWidgets();
  // Whether the category waits for its widgets.
  bool WidgetsPending() const { return m_pPage && !m_bWidgets; }
  wxRibbonPage* Page() const { return m_pPage; }

  CategoryHost& Host() { return m_Host; }
  const CategoryHost& Host() const { return m_Host; }
  TirvaneEngineAPI::IScene* Scene() const { return m_Host.scene ? m_Host.scene() : nullptr; }

 protected:
  CRibbonPanel* AddPanel(const std::string& title);
  template <typename T, typename... Args>
  T* Make(Args&&... args) {
    auto element = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = element.get();
    m_Elements.push_back(std::move(element));
    return raw;
  }
  void SetBuilt(UINT id, bool built);
  // The page the panels show on (none: they show nowhere); their widgets
  // are made now unless the host defers them.
  void Realize(wxRibbonPage* page);
  // Runs once the widgets exist: what only a widget reports is bound here.
  virtual void OnWidgetsBuilt() {}

 private:
  // A panel of the elements' widgets on the page.
  wxRibbonPanel* BuildPanel(const std::string& title, const std::vector<CRibbonElement*>& elements);
  // While the widgets wait: a panel of stand-ins that gives the page the
  // height the widgets will need.
  void ReserveRoom();
  // The element's command on the frame's road, then a new frame.
  void RunElementCommand(UINT id);

 private:
  CategoryHost m_Host;
  std::vector<ref_pointer<CCategoryLinkSlider>> m_Links;
  std::vector<std::unique_ptr<CRibbonPanel>> m_Panels;
  std::vector<std::unique_ptr<CRibbonElement>> m_Elements;
  std::vector<std::unique_ptr<wxMenu>> m_Menus;
  std::unordered_set<UINT> m_Unbuilt;
  wxRibbonPage* m_pPage = nullptr;  // owned by the ribbon
  wxRibbonPanel* m_pRoom = nullptr;  // the stand-ins (a child of the page)
  bool m_bWidgets = false;
};

// The text of the program's table by number.
std::string CategoryText(unsigned id);

#pragma once
// The material pane: the materials of the current selection at the top (a
// click chooses the material to edit), and below them the "Edit" and
// "Template" pages, shown only while a material is being edited. Scene
// changes reach the editor first, then the list, then the pane.
//
// Threads: the UI thread.

#include <wx/panel.h>

#include "app/materials/MaterialState.h"

class wxNotebook;
class CDlgMatCurrSel;
class CMaterialEdit;
class CMaterialTemplates;
class wxDialog;

class CMaterial : public wxPanel {
 public:
  explicit CMaterial(wxWindow* parent, MaterialContextSource context = RunningEditTargets);
  ~CMaterial() override;

  void OnChange(unsigned long flags);
  // The list gets the band above top (less 10 pixels); the pages the rest.
  void LayoutBands(int top);

  CDlgMatCurrSel& Selection() { return *m_pList; }
  CMaterialEdit& Editor() { return *m_pEditor; }
  CMaterialTemplates& Presets() { return *m_pPresets; }
  wxNotebook* Tabs() const { return m_pTabs; }
  // The open texture picker's window, or null.
  wxDialog* Picker() const { return m_pPicker; }
  void OpenPicker(wxWindow* button, unsigned bit);

 private:
  MaterialContextSource m_Context;
  CDlgMatCurrSel* m_pList = nullptr;
  wxNotebook* m_pTabs = nullptr;
  CMaterialEdit* m_pEditor = nullptr;
  CMaterialTemplates* m_pPresets = nullptr;
  wxDialog* m_pPicker = nullptr;
  int m_nTop = 70;
};

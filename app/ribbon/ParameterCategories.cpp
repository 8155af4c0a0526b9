#include "app/ribbon/ParameterCategories.h"

#include <wx/ribbon/bar.h>
#include <wx/ribbon/page.h>

#include "app/ribbon/AdvancedEnvironmentCategory.h"
#include "app/ribbon/EffectsCategories.h"
#include "app/ribbon/EnvironmentCategory.h"
#include "app/ribbon/StageSetCategory.h"
#include "app/ribbon/SunSystemCategory.h"

std::vector<ref_pointer<CRibbonCategoryCtrl>> BuildParameterCategories(wxRibbonBar* bar, const CategoryHost& host) {
  std::vector<ref_pointer<CRibbonCategoryCtrl>> controllers;
  const auto add = [&](unsigned title, CRibbonCategoryCtrl* controller) {
    wxRibbonPage* page = bar ? new wxRibbonPage(bar, wxID_ANY, wxString::FromUTF8(CategoryText(title))) : nullptr;
    ref_pointer<CRibbonCategoryCtrl> held(controller);
    held->CreateCategory(page);
    controllers.push_back(held);
  };
  add(392, new CEnvCategoryCtrl(host));
  add(393, new CEnvAdvCategoryCtrl(host));
  add(394, new CPaintCategoryCtrl(host));
  add(395, new CFXCategoryCtrl(host));
  add(395, new CFXCategoryCtrl2(host));
  add(396, new CEnv2CategoryCtrl(host));
  return controllers;
}

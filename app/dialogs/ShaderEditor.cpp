#include "app/dialogs/ShaderEditor.h"

#include <cxxabi.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "api/IScene.h"
#include "platform/MessageBox.h"
#include "render/effects/ShaderFx.h"

namespace {

// The class name as written in the source (the toolkit's run-time names are
// mangled).
std::string ClassNameOf(const IShaderFx& shader) {
  const char* mangled = typeid(shader).name();
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

}  // namespace

std::string ShaderLineText(IShaderFx& shader) {
  char mask[16];
  std::snprintf(mask, sizeof mask, "%x", shader.GetStateMask());
  return ClassNameOf(shader) + mask;
}

std::vector<ShaderListLine> ListShaderVariants(TirvaneEngineAPI::IScene& scene) {
  TirvaneEngineAPI::ShaderCache variants = scene.GetShaderStateCache();
  // A key of both caches keeps the state cache's shader.
  for (const auto& entry : scene.GetShaderCache()) variants.insert(entry);
  std::vector<ShaderListLine> lines;
  for (const auto& [key, shader] : variants) {
    if (shader) lines.push_back({ShaderLineText(*shader), shader});
  }
  return lines;
}

long CompileShaderText(IShaderFx& shader, const std::string& text) {
  const long result = shader.BuildShader(text);
  if (result < 0) {
    MessageBoxA(nullptr, "Compile Failed", "Fail", MB_OK);
    shader.CreateShader();
  }
  IShaderFx::SaveShaderToText(text.c_str(), "backupshader.fx");
  return result;
}

CShaderEditor::CShaderEditor(wxWindow* parent, TirvaneEngineAPI::IScene* scene)
    : wxDialog(parent, 315, "Shader", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_pScene(scene) {
  SetSize(ConvertDialogToPixels(wxSize(706, 526)));
  m_pList = new wxListBox(this, kList, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE | wxLB_SORT);
  m_pSource = new wxTextCtrl(this, kSource, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxTE_MULTILINE | wxTE_DONTWRAP | wxHSCROLL);
  auto* compile = new wxButton(this, kCompile, wxString::FromUTF8("编译"));
  auto* refresh = new wxButton(this, kRefresh, wxString::FromUTF8("更新"));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(compile, 0, wxALL, 4);
  buttons->Add(refresh, 0, wxALL, 4);
  auto* left = new wxBoxSizer(wxVERTICAL);
  left->Add(m_pList, 1, wxEXPAND | wxALL, 4);
  left->Add(buttons, 0);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(left, 1, wxEXPAND);
  sizer->Add(m_pSource, 3, wxEXPAND | wxALL, 4);
  SetSizer(sizer);
  m_pList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { ShowSelected(); });
  compile->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Compile(); });
  refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FillList(); });
  FillList();
}

void CShaderEditor::FillList() {
  m_pList->Clear();
  if (!m_pScene) return;
  // The sorted list puts each line where it belongs: its data goes with it.
  for (const ShaderListLine& line : ListShaderVariants(*m_pScene)) {
    m_pList->Append(wxString::FromUTF8(line.text), static_cast<void*>(line.shader));
  }
}

void CShaderEditor::ShowSelected() {
  const int selected = m_pList->GetSelection();
  if (selected == wxNOT_FOUND) return;
  auto* shader = static_cast<IShaderFx*>(m_pList->GetClientData(static_cast<unsigned>(selected)));
  if (!shader) return;
  std::string source;
  shader->GenerateSource(source);
  m_pSource->SetMaxLength(kTextLimit);
  m_pSource->SetValue(wxString::FromUTF8(source));
}

void CShaderEditor::Compile() {
  const int selected = m_pList->GetSelection();
  if (selected == wxNOT_FOUND) return;
  auto* shader = static_cast<IShaderFx*>(m_pList->GetClientData(static_cast<unsigned>(selected)));
  if (shader) CompileShaderText(*shader, m_pSource->GetValue().ToStdString(wxConvUTF8));
}

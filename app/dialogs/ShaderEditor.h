#pragma once
// The shader source dialog, a developer's window: it lists every shader
// variant the scene's shader manager has built, shows the effect source of
// the chosen one and compiles edited source into it while the program runs.
// No command of the program opens it.
//
// Threads: the UI thread.

#include <wx/dialog.h>

#include <string>
#include <vector>

class IShaderFx;
class wxListBox;
class wxTextCtrl;
namespace TirvaneEngineAPI {
class IScene;
}

// One line of the list: the shader's class name directly followed by its
// state mask in lower-case hexadecimal, and the shader (owned by the scene's
// shader manager, valid while the scene lives).
struct ShaderListLine {
  std::string text;
  IShaderFx* shader = nullptr;
};

// The state cache's variants, then those of the shader cache whose key the
// state cache does not hold, in key order.
std::vector<ShaderListLine> ListShaderVariants(TirvaneEngineAPI::IScene& scene);
std::string ShaderLineText(IShaderFx& shader);

// Compiles the text into the shader. A failure is told ("Compile Failed")
// and the shader is built again from its own generated source, so it stays
// usable. The build's result.
long CompileShaderText(IShaderFx& shader, const std::string& text);

class CShaderEditor : public wxDialog {
 public:
  enum { kList = 1377, kCompile = 1379, kSource = 1380, kRefresh = 1381 };
  static constexpr size_t kTextLimit = 655350;

  // scene: the program's current scene (null: an empty list).
  CShaderEditor(wxWindow* parent, TirvaneEngineAPI::IScene* scene);

  // Fills the list again from the scene's caches.
  void FillList();
  // The selected line's source into the edit box (nothing without one).
  void ShowSelected();
  // The edit box's text into the selected shader (nothing without one).
  void Compile();

  wxListBox* List() const { return m_pList; }
  wxTextCtrl* Source() const { return m_pSource; }

 private:
  TirvaneEngineAPI::IScene* m_pScene;
  wxListBox* m_pList = nullptr;
  wxTextCtrl* m_pSource = nullptr;
};

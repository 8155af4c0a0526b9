#pragma once
// The modal "Bake Prepare" dialog: what the bake will cost (faces, memory,
// video memory, lightmaps, free memory) and the lightmap output bands. It
// works on a copy of the scene's baking parameters; every change of a band
// is written to the scene so that the engine's estimates see it, and OK
// stores the copy.
//
// Threads: the UI thread.

#include <wx/dialog.h>

#include <array>
#include <optional>
#include <string>

#include "foundation/params/BakingParam.h"

class wxCheckBox;
class wxStaticText;

namespace TirvaneEngineAPI {
class IBakeEngine;
class IScene;
}  // namespace TirvaneEngineAPI

namespace BakingModeLogic {

struct OutputChecks {
  bool ao = false;        // 0x8
  bool lighten = false;   // 0x2
  bool colorize = false;  // 0x4
  bool highDetail = false;  // 0x1
};
OutputChecks MaskToChecks(uint32_t mask);
uint32_t ChecksToMask(const OutputChecks& checks);
// The five estimate lines: faces, memory, video memory, lightmaps, free
// memory. freeBytes is the system's available memory.
std::array<std::string, 5> EstimateTexts(TirvaneEngineAPI::IBakeEngine* engine, uint64_t freeBytes);
// The dialog's copy written into the scene's record, so that the engine's
// estimates see the chosen bands, and the estimate lines; nothing (and no
// write) without a scene or an engine. The record keeps what was written
// here when the dialog is cancelled.
std::optional<std::array<std::string, 5>> StoreAndEstimate(TirvaneEngineAPI::IScene* scene,
                                                           TirvaneEngineAPI::IBakeEngine* engine,
                                                           const BakingParam& copy, uint64_t freeBytes);
// OK: the copy goes into the scene's record. False without a scene: the
// dialog stays open.
bool Accept(TirvaneEngineAPI::IScene* scene, const BakingParam& copy);

}  // namespace BakingModeLogic

class CDlgBakingMode : public wxDialog {
 public:
  CDlgBakingMode(wxWindow* parent, TirvaneEngineAPI::IBakeEngine* engine, const BakingParam& param);

  void OnOutputCheckChanged();
  // Writes the copy to the scene and refreshes the five lines.
  void UpdateEstimates();
  void OnOK();

  const BakingParam& Param() const { return m_Param; }
  wxCheckBox* Check(int index) const { return m_pChecks[index]; }  // AO, Lighten, Colorize, High Detail
  wxStaticText* Line(int index) const { return m_pLines[index]; }

 private:
  // The engine's scene, else the current document's.
  TirvaneEngineAPI::IScene* Scene() const;

  TirvaneEngineAPI::IBakeEngine* m_pEngine;  // not owned
  BakingParam m_Param;
  std::array<wxCheckBox*, 4> m_pChecks{};
  std::array<wxStaticText*, 5> m_pLines{};
};

#pragma once
// The "Template" page of the material pane: 25 fixed presets as thumbnails.
// A click applies one of the engine's material templates to the current
// material (the template records the undoable command); the reflection
// presets then switch the material to box or plane reflection, and the water
// preset also offers new texture coordinates.
//
// Threads: the UI thread.

#include <string>
#include <vector>

#include "api/MaterialTemplate.h"
#include "app/materials/ResourceBrowser.h"

struct MaterialPreset {
  const char* name;
  bool highlight;  // MaterialTemplateHLBump; else MaterialTemplateDiffBump
  float shininess;
  float specular;  // r = g = b
  float bump;
  bool boxProbe, planeProbe, water;
};
// The presets in their order (25).
const std::vector<MaterialPreset>& MaterialPresets();
// A picture of a preset: a lit ball with its highlight, bump and reflection.
ThumbnailPicture PresetPicture(const MaterialPreset& preset, int size);

// The preset's template from the scene's factories (null without scene).
ref_pointer<TirvaneEngineAPI::MaterialTemplate> MakePresetTemplate(TirvaneEngineAPI::IScene* scene,
                                                                   const MaterialPreset& preset);
// The paint tool in preset mode with preset index: each clicked object's
// material takes the preset (the water preset then remaps the texture
// coordinates, the reflection presets switch the probe). False without a
// viewer or for an index out of range.
bool StartPresetPainter(const MaterialContext& context, unsigned index);

class CMaterialEdit;

class CMaterialTemplates : public CDlgResources {
 public:
  CMaterialTemplates(wxWindow* parent, MaterialContextSource context, CMaterialEdit* editor);
  void OnItemClicked(unsigned index) override;
  // Applies preset index to the current material; false when nothing
  // changed (no current material: the user is told so).
  bool ApplyPreset(unsigned index);
  const std::string& LastMessage() const { return m_Message; }

 private:
  MaterialContextSource m_Context;
  CMaterialEdit* m_pEditor;
  std::string m_Message;
};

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

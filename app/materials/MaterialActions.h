#pragma once
// The actions on the current material that the editor, the presets and the
// paint tool share: the reflection-probe switches (which offer to add a
// missing probe) and the texture-coordinate tools. Each records an undoable
// command before it changes anything.
//
// Threads: the UI thread.

#include <functional>
#include <string>

#include "app/materials/MaterialState.h"

namespace MaterialActions {

// Asks a Yes/No question (true for Yes); the program's message box unless a
// test set another.
using Ask = std::function<bool(const std::string& text)>;
void SetAsk(Ask ask);
bool AskUser(const std::string& text);
// Adds a box (true) or plane probe to the scene (the frame's add commands).
void SetProbeAdder(std::function<void(bool box)> adder);

// Clears the probe bits and the water bit.
bool NoProbe(const MaterialContext& context);
// Sets the box-probe bit (clears the plane one); without a box probe in the
// scene asks to add one. False when the user declined.
bool BoxProbe(const MaterialContext& context);
bool PlaneProbe(const MaterialContext& context);
// Scales the diffuse coordinates of every object of the current material
// (1/1.1: the texture looks larger; 1.1 smaller).
bool ScaleTextureCoords(const MaterialContext& context, float factor);
// New box-mapped coordinates × 4 for every object of the current material.
bool Remap(const MaterialContext& context);

}  // namespace MaterialActions

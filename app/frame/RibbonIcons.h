#pragma once
// The pictures of the ribbon and the quick-access buttons, drawn by the
// program itself: a small symbol for each image index of the ribbon's image
// lists (scissors for Cut, a bulb for a point light, a sun for Bake, ...).

#include <wx/bitmap.h>

// Image indexes of the quick-access buttons and the application button.
inline constexpr int kImageImport = 41, kImageOpen = 42, kImageSave = 43, kImageApplication = 34;
// The panels' pictures are a list of their own: panel picture i is image
// kPanelImages + i.
inline constexpr int kPanelImages = 100;

// The picture of an image index at size x size pixels; index -1 is an
// empty (transparent) picture, an index without a symbol of its own a plain
// rounded square.
wxBitmap RibbonImage(int index, int size);

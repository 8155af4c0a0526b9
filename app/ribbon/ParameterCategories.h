#pragma once
// The parameter categories of the ribbon, made in the frame's order: "Basic
// Environment", "Shadow Water Lightness", "Plant", "Special Effects" (two
// of them) and "Other Params". Each gets its page on the bar and builds itself there.
//
// Threads: the UI thread.

#include <vector>

#include "app/ribbon/RibbonCategory.h"

class wxRibbonBar;

// The controllers in the order of their pages (the frame's command road
// takes them in this order).
std::vector<ref_pointer<CRibbonCategoryCtrl>> BuildParameterCategories(wxRibbonBar* bar, const CategoryHost& host);

#pragma once
// Shows a progress caption for the lifetime of a scope and marks the engine
// busy. Scopers are not counted: an inner scoper's end clears the marker and
// closes the caption.

#include <string>

#include "foundation/system/UICallBack.h"

class CLoadShowAutoScoper {
 public:
  CLoadShowAutoScoper(std::string caption, UICallBack* callback);
  // Behaves as construction with the other's caption and callback.
  CLoadShowAutoScoper(const CLoadShowAutoScoper& other);
  // Copies caption and callback; shows nothing and leaves the marker alone.
  CLoadShowAutoScoper& operator=(const CLoadShowAutoScoper& other);
  ~CLoadShowAutoScoper();

  static bool s_bProcessing;

 private:
  void Begin();

  std::string m_caption;
  UICallBack* m_callback;
};

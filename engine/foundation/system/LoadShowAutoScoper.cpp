#include "foundation/system/LoadShowAutoScoper.h"

bool CLoadShowAutoScoper::s_bProcessing = false;

CLoadShowAutoScoper::CLoadShowAutoScoper(std::string caption, UICallBack* callback)
    : m_caption(std::move(caption)), m_callback(callback) {
  Begin();
}

CLoadShowAutoScoper::CLoadShowAutoScoper(const CLoadShowAutoScoper& other)
    : m_caption(other.m_caption), m_callback(other.m_callback) {
  Begin();
}

CLoadShowAutoScoper& CLoadShowAutoScoper::operator=(const CLoadShowAutoScoper& other) {
  m_caption = other.m_caption;
  m_callback = other.m_callback;
  return *this;
}

CLoadShowAutoScoper::~CLoadShowAutoScoper() {
  if (m_callback) m_callback->EndProgress();
  s_bProcessing = false;
}

void CLoadShowAutoScoper::Begin() {
  if (m_callback) {
    m_callback->EndProgress();
    m_callback->BeginProgress(m_caption.c_str());
  }
  s_bProcessing = true;
}

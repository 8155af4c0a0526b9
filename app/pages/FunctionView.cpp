#include "app/pages/FunctionView.h"

CFunctionView::CFunctionView(wxWindow* parent) : wxPanel(parent) {}

CFunctionView::~CFunctionView() = default;

void CFunctionView::NotifyBakeTab(DWORD) {}

void CFunctionView::TurnOffBakeRate() {}

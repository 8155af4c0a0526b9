#include "app/bake/ComputeProcessCtrl.h"

CComputeProcessCtrl::CComputeProcessCtrl(wxWindow* owner) : wxDialog(owner, wxID_ANY, wxString()) {}

CComputeProcessCtrl::~CComputeProcessCtrl() = default;

HRESULT CComputeProcessCtrl::StartJob(IBakeEngine*, IBakingProfile*, bool, bool) { return E_FAIL; }

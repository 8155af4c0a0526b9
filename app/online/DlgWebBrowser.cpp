#include "app/online/DlgWebBrowser.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>
#include <wx/webview.h>

#include "api/iTirvaneEngine.h"
#include "app/core/AppAccess.h"
#include "app/online/DroppedModelsHost.h"

namespace {

// The dialog's size in dialog units.
constexpr int kWidthDu = 243, kHeightDu = 244;

wxWeakRef<CDWebBrowser>& Shown() {
  static wxWeakRef<CDWebBrowser> shown;
  return shown;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

bool IsShownPageAddress(const std::string& url) {
  if (url == "about:blank") return true;
  if (!StartsWith(url, "http://") && !StartsWith(url, "https://")) return false;
  for (unsigned char c : url) {
    if (c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

CDWebBrowser::CDWebBrowser(wxWindow* parent, CDroppedModelsHost* downloads)
    : wxDialog(parent, wxID_ANY, "Online", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      m_pDownloads(downloads) {
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, kGoBack, "Pervious "), 0, wxRIGHT, 4);
  buttons->Add(new wxButton(this, kClearCache, "Clear Resource Cache"), 0, wxRIGHT, 4);
  buttons->Add(new wxButton(this, kGoForward, "Next"), 0);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(buttons, 0, wxALL, 2);
  if (wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) {
    m_pBrowser = wxWebView::New(this, kBrowser, "about:blank");
  }
  if (m_pBrowser) {
    // The page's own context menu stays closed, as a right press on the
    // dialog does nothing.
    m_pBrowser->EnableContextMenu(false);
    column->Add(m_pBrowser, 1, wxEXPAND);
    m_pBrowser->Bind(wxEVT_WEBVIEW_NAVIGATING, [this](wxWebViewEvent& event) {
      if (!TakeAddress(event.GetURL().ToStdString(wxConvUTF8))) event.Veto();
    });
    // A link meant for a new window opens here (or is queued).
    m_pBrowser->Bind(wxEVT_WEBVIEW_NEWWINDOW, [this](wxWebViewEvent& event) {
      const std::string url = event.GetURL().ToStdString(wxConvUTF8);
      if (TakeAddress(url)) m_pBrowser->LoadURL(event.GetURL());
    });
    // A load cut short by a newer one is no fault to report.
    m_pBrowser->Bind(wxEVT_WEBVIEW_ERROR, [this](wxWebViewEvent& event) {
      const std::string url = event.GetURL().ToStdString(wxConvUTF8);
      if (event.GetInt() == wxWEBVIEW_NAV_ERR_USER_CANCELLED || url != m_LoadingAddress) return;
      SetStatus(url + ": " + event.GetString().ToStdString(wxConvUTF8));
    });
    m_pBrowser->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent&) {
      FindWindow(kGoBack)->Enable(m_pBrowser->CanGoBack());
      FindWindow(kGoForward)->Enable(m_pBrowser->CanGoForward());
    });
  }
  m_pStatus = new wxStaticText(this, kStatusLine, "");
  column->Add(m_pStatus, 0, wxEXPAND | wxALL, 2);
  SetSizer(column);
  // Without a web engine the dialog can only say so.
  FindWindow(kGoBack)->Enable(false);
  FindWindow(kGoForward)->Enable(false);
  if (!m_pBrowser) SetStatus("The web view is not available on this system.");
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGoBack(); }, kGoBack);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGoForward(); }, kGoForward);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearResourceCache(); }, kClearCache);
  SetSize(ConvertDialogToPixels(wxSize(kWidthDu, kHeightDu)));
  CentreOnParent();
}

bool CDWebBrowser::TakeAddress(const std::string& url) {
  if (m_pDownloads && m_pDownloads->IsModelLink(url)) {
    m_LastModelLink = url;
    if (!m_pDownloads->QueueLink(url)) SetStatus(url + ": the model cannot be loaded into this scene");
    return false;
  }
  if (IsShownPageAddress(url)) {
    m_LoadingAddress = url;
    return true;
  }
  SetStatus(url + ": this address is not opened here");
  return false;
}

void CDWebBrowser::SetStatus(const std::string& text) {
  if (m_pStatus) m_pStatus->SetLabel(wxString::FromUTF8(text));
}

std::string CDWebBrowser::StatusText() const {
  return m_pStatus ? m_pStatus->GetLabel().ToStdString(wxConvUTF8) : std::string();
}

void CDWebBrowser::Navigate(const std::string& url) {
  if (!m_pBrowser) return;
  if (!IsShownPageAddress(url)) {
    SetStatus(url + ": this address is not opened here");
    return;
  }
  SetStatus("");
  m_LoadingAddress = url;
  m_pBrowser->LoadURL(wxString::FromUTF8(url));
}

void CDWebBrowser::OnGoBack() {
  if (m_pBrowser && m_pBrowser->CanGoBack()) m_pBrowser->GoBack();
}

void CDWebBrowser::OnGoForward() {
  if (m_pBrowser && m_pBrowser->CanGoForward()) m_pBrowser->GoForward();
}

void CDWebBrowser::OnClearResourceCache() {
  if (m_pDownloads) {
    m_pDownloads->ClearCache();
  } else {
    DeleteCachedModels(ModelCacheFolder());
  }
}

CDWebBrowser* ShowOnlinePage(wxWindow* parent, const std::string& url) {
  if (CDWebBrowser* before = Shown().get()) before->Destroy();
  auto* dialog = new CDWebBrowser(parent, CDroppedModelsHost::Running());
  Shown() = dialog;
  dialog->Show();
  dialog->Navigate(url);
  return dialog;
}

CDWebBrowser* CurrentOnlinePage() {
  CDWebBrowser* dialog = Shown().get();
  return dialog && !dialog->IsBeingDeleted() ? dialog : nullptr;
}

std::string OnlineStartPage(const std::string& fallback) {
  IAppAccess* app = RunningApp();
  TirvaneEngineAPI::iTirvaneEngine* engine = app ? app->GetEngine() : nullptr;
  if (!engine) return fallback;
  const std::string host = engine->GetRegString(kModelLibraryHostSetting);
  if (host.empty()) return fallback;
  DWORD port = 8787;
  if (!engine->GetRegDword(kModelLibraryPortSetting, &port) || port == 0 || port > 65535) port = 8787;
  return "http://" + host + ":" + std::to_string(port) + "/";
}

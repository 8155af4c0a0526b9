#pragma once
// The "Online" dialog: a resizable window with the toolkit's web view (the
// system's web engine), back and forward buttons and a button that deletes
// the downloaded models. The frame keeps at most one: each page it opens
// replaces the window before.
//
// A link that is a model of the model library is not opened: it goes to the
// dropped-model downloads (for the point under the view's centre) and the
// model is inserted once it arrived. Only http and https pages (and the
// empty page) are shown; any other address is refused with a line in the
// dialog, and nothing is ever handed to a shell or another program.
//
// Threads: the UI thread.

#include <wx/dialog.h>

#include <string>

class CDroppedModelsHost;
class wxButton;
class wxStaticText;
class wxWebView;
class wxWebViewEvent;

class CDWebBrowser : public wxDialog {
 public:
  enum { kGoBack = 1318, kGoForward = 1321, kClearCache = 1322, kStatusLine = 1324, kBrowser = 102 };

  // downloads: where model links go (none: they are refused like any link
  // that cannot be shown).
  CDWebBrowser(wxWindow* parent, CDroppedModelsHost* downloads);

  void Navigate(const std::string& url);
  void OnGoBack();
  void OnGoForward();
  // Stops the download worker, then deletes the cached models.
  void OnClearResourceCache();

  wxWebView* Browser() const { return m_pBrowser; }
  std::string StatusText() const;
  // The last model link handed to the downloads ("" before any).
  const std::string& LastModelLink() const { return m_LastModelLink; }

 private:
  // Whether the address may be shown; a model link is queued instead.
  bool TakeAddress(const std::string& url);
  void SetStatus(const std::string& text);

  CDroppedModelsHost* m_pDownloads;
  wxWebView* m_pBrowser = nullptr;  // null when the web engine is missing
  wxStaticText* m_pStatus = nullptr;
  std::string m_LastModelLink;
  // The page address last let through: an error for any other is an
  // earlier load that a newer one cut short.
  std::string m_LoadingAddress;
};

// Whether an address is one the dialog shows (http, https, about:blank).
bool IsShownPageAddress(const std::string& url);

// Destroys the dialog the frame shows, makes a new one owned by parent,
// shows it and opens the address in it. Returns the dialog.
CDWebBrowser* ShowOnlinePage(wxWindow* parent, const std::string& url);
// The dialog on the screen, or null.
CDWebBrowser* CurrentOnlinePage();
// The first page of the "Online" command: the model library's front page
// ("http://" + "ModelLibraryHost" + ":" + "ModelLibraryPort" + "/") when the
// settings name a library, else fallback.
std::string OnlineStartPage(const std::string& fallback);

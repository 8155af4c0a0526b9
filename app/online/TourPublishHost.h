#pragma once
// The program's side of the gallery commands: "Generate" publishes the tour
// of the scene's hot spots, "Manage" opens the gallery's login page.
//
// Threads: the UI thread.

class IAppAccess;
class wxWindow;

// The "Generate" command (50222).
void RunPublishTour(IAppAccess& app, wxWindow* owner);
// The "Manage" command (50224): the login page with today's code.
void RunGalleryPage(IAppAccess& app);

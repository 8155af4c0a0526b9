#pragma once
// The compressor choice of the video exports. A program installs a chooser
// that shows its own dialog (owned by the viewer's window) and fills in the
// options; without one the options are used as they are (motion JPEG by
// default). Safe to install from any thread; the viewer asks on the UI
// thread.

#include <functional>

#include "platform/WinTypes.h"
#include "scenegraph/images/AVIGenerator.h"

// False when the user cancels.
using AVICompressChooser = std::function<bool(HWND owner, AVICompressOptions& options)>;

// Installs the chooser (an empty function removes it); returns the one
// installed before.
AVICompressChooser SetAVICompressChooser(AVICompressChooser chooser);

// Asks the installed chooser; true without one.
bool ChooseAVICompressOptions(HWND owner, AVICompressOptions& options);

// The user's stop for the video exports: a program installs a query that
// says whether the user asked to stop (its progress window's Cancel); the
// exports ask it before each frame. A stopped export discards the video in
// the making (an earlier file at the target stays; in a batch the videos
// finished before stay) and returns kVideoExportStopped without a message.
// Without a query nothing stops. Same threading as the chooser.
using VideoExportStopQuery = std::function<bool()>;
VideoExportStopQuery SetVideoExportStopQuery(VideoExportStopQuery query);
bool VideoExportStopRequested();

// The result of a stopped video export (negative).
inline constexpr HRESULT kVideoExportStopped = static_cast<HRESULT>(0x80004004u);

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

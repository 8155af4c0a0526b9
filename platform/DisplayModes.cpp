#include "DisplayModes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace display_modes {

namespace {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// The display of $DISPLAY when it offers the extension, else null; one
// connection for each call, so no state outlives a server.
std::unique_ptr<Display, DisplayCloser> OpenWithRandr() {
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) return nullptr;
  int event = 0, error = 0;
  if (!XRRQueryExtension(display.get(), &event, &error)) return nullptr;
  return display;
}

struct ConfigFree {
  void operator()(XRRScreenConfiguration* c) const { XRRFreeScreenConfigInfo(c); }
};
using Config = std::unique_ptr<XRRScreenConfiguration, ConfigFree>;

// The mode before the first switch: size index and rate.
struct Original {
  bool saved = false;
  int size = 0;
  short rate = 0;
  Rotation rotation = RR_Rotate_0;
};
Original g_original;

int Depth(Display* d) { return DefaultDepth(d, DefaultScreen(d)); }

}  // namespace

std::vector<DisplayModeInfo> List() {
  std::vector<DisplayModeInfo> modes;
  auto display = OpenWithRandr();
  if (!display) return modes;
  Display* d = display.get();
  int sizes = 0;
  XRRScreenSize* size = XRRSizes(d, DefaultScreen(d), &sizes);
  for (int i = 0; i < sizes; ++i) {
    int rates = 0;
    short* rate = XRRRates(d, DefaultScreen(d), i, &rates);
    if (rates == 0) modes.push_back({size[i].width, size[i].height, Depth(d), 0});
    for (int r = 0; r < rates; ++r) modes.push_back({size[i].width, size[i].height, Depth(d), rate[r]});
  }
  return modes;
}

bool Current(DisplayModeInfo* mode) {
  auto display = OpenWithRandr();
  if (!display || !mode) return false;
  Display* d = display.get();
  Config config(XRRGetScreenInfo(d, RootWindow(d, DefaultScreen(d))));
  if (!config) return false;
  Rotation rotation = RR_Rotate_0;
  const SizeID index = XRRConfigCurrentConfiguration(config.get(), &rotation);
  int sizes = 0;
  XRRScreenSize* size = XRRConfigSizes(config.get(), &sizes);
  if (index >= sizes) return false;
  *mode = {size[index].width, size[index].height, Depth(d), XRRConfigCurrentRate(config.get())};
  return true;
}

namespace {

bool SetConfig(Display* d, int size, short rate, Rotation rotation) {
  const Window root = RootWindow(d, DefaultScreen(d));
  Config config(XRRGetScreenInfo(d, root));
  if (!config) return false;
  const Status status = rate > 0 ? XRRSetScreenConfigAndRate(d, config.get(), root, size, rotation, rate, CurrentTime)
                                 : XRRSetScreenConfig(d, config.get(), root, size, rotation, CurrentTime);
  XSync(d, False);
  return status == RRSetConfigSuccess;
}

}  // namespace

bool Change(int width, int height, int refresh) {
  auto display = OpenWithRandr();
  if (!display) return false;
  Display* d = display.get();
  Config config(XRRGetScreenInfo(d, RootWindow(d, DefaultScreen(d))));
  if (!config) return false;
  int sizes = 0;
  XRRScreenSize* size = XRRConfigSizes(config.get(), &sizes);
  int found = -1;
  for (int i = 0; i < sizes && found < 0; ++i)
    if (size[i].width == width && size[i].height == height) found = i;
  if (found < 0) return false;
  short rate = 0;
  int rates = 0;
  short* offered = XRRConfigRates(config.get(), found, &rates);
  for (int r = 0; r < rates; ++r)
    if (offered[r] == refresh) rate = offered[r];
  if (!g_original.saved) {
    Rotation rotation = RR_Rotate_0;
    g_original.size = XRRConfigCurrentConfiguration(config.get(), &rotation);
    g_original.rotation = rotation;
    g_original.rate = XRRConfigCurrentRate(config.get());
    g_original.saved = true;
  }
  Rotation rotation = RR_Rotate_0;
  XRRConfigCurrentConfiguration(config.get(), &rotation);
  return SetConfig(d, found, rate, rotation);
}

bool Restore() {
  if (!g_original.saved) return true;
  auto display = OpenWithRandr();
  if (!display) return false;
  const bool done = SetConfig(display.get(), g_original.size, g_original.rate, g_original.rotation);
  if (done) g_original.saved = false;
  return done;
}

}  // namespace display_modes

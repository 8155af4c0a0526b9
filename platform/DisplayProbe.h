#pragma once
// The first connection a program makes to its X display, before its toolkit
// starts. A program keeps it open until the toolkit has ended: an X server
// resets itself when its last client leaves, and a client connecting in the
// middle of that reset is turned away. The connection therefore also tries
// again for a short while, so that a program started right after another
// client left (a script's query, a launcher's window) still comes up.

struct _XDisplay;

// Opens the named display (the environment's DISPLAY when null), trying
// again until `patienceMs` have passed; null when the display cannot be
// opened (none named, no server, or a server that keeps refusing).
_XDisplay* OpenStartupDisplay(const char* name, int patienceMs = 3000);
// Closes what OpenStartupDisplay opened; null is allowed.
void CloseStartupDisplay(_XDisplay* display);

// From now on a lost connection to the X display (the server ended, or the
// connection broke) ends the program with status 1 and a line on standard
// error that says so, after what the program printed is written out. A
// program calls it once its toolkit has opened the display (the toolkit sets
// a silent handler of its own then).
void SayWhenTheDisplayIsLost();

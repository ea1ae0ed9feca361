// The window backend is a module of its own (polante_wx.so beside the
// executable), loaded only when a script runs with a display: the toolkit's
// many shared libraries then cost a console run nothing at start-up.
// This header is what the loader sees of it; it includes no toolkit header.
#pragma once

namespace pola {
class Backend;
}

// The module's file name and the name of its one entry point.
#define POLANTE_WX_MODULE "polante_wx.so"
#define POLANTE_WX_ENTRY "polante_wx_backend"

// Starts the window toolkit on the calling thread (the interpreter's) and
// returns the backend, or null when no display can be opened. The backend is
// deleted on the same thread; deleting it ends the toolkit.
extern "C" pola::Backend* polante_wx_backend();
using PolanteWxEntry = pola::Backend* (*)();

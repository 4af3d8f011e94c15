// Whether the configuration server library can be bound before the run touches anything.
//
// On Windows the tool binds the library when it first calls it (a delay-loaded import), so that
// it starts on a station without it. Before the first call the run loads the library itself: a
// library that is missing or cannot be loaded ends the run with one line that names the file and
// where Windows looked, instead of the loader's exception in the middle of the run. Elsewhere the
// loader binds the library when the tool starts.
#ifndef KESTRUM_LIBRARY_PRESENCE_H
#define KESTRUM_LIBRARY_PRESENCE_H

// True when the library is loaded; otherwise writes the error line to standard error.
bool configServerLibraryLoads();

#endif

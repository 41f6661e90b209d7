// The temporary files being written (output_file.h), so that no way out of
// the program leaves one behind.
//
// An OutputFile that is destroyed removes its temporary file itself.  The
// ways out that skip destructors do it here: exit() (from a failure or a stop
// signal) through a handler registered with the first name, and the signal
// handlers that end the process, which call
// `remove_temporary_files_from_signal` before they do.
//
// The registry is a fixed table of names that a signal handler may walk: no
// allocation, no lock.  Names are registered by the thread that writes the
// file; the program writes its files from the main thread only.
#pragma once

// Registers `path` (before the file is created, so that it is never there
// unregistered); false, with errno EMFILE, when every slot is taken or
// ENAMETOOLONG when the path does not fit.
bool temporary_file_register(const char *path);

// Forgets `path` once the file has been renamed or removed.
void temporary_file_unregister(const char *path);

// Removes every registered file.  Async-signal-safe: only unlink() is called.
void remove_temporary_files_from_signal();

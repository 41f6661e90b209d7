// The temporary files being written (output_file.h, scratch_file.h): their
// names, and the registry that keeps any way out of the program from leaving
// one behind.
//
// Every temporary name carries a mark of its own, so that no user's file can
// be taken for one: ".<name>.frachead-tmp-XXXXXX" beside <name>, XXXXXX six
// small letters or digits.  A run that was killed (SIGKILL, a power cut)
// leaves its temporaries under such names; the next run in the directory
// finds them by the mark and removes them.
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

#include <string>

// The temporary name for the file `name` ("dir/base" or a bare "base"), its
// six characters taken from `suffix`: "dir/.base.frachead-tmp-XXXXXX".
std::string temporary_name_for(const std::string &name, unsigned long long suffix);

// A suffix for these names, drawn by the calling thread from a sequence of
// its own, seeded from the system and the process: another thread or
// process is unlikely to draw the same at the same time.
unsigned long long fresh_suffix();

// True when `entry`, a name in a directory, is one that temporary_name_for
// gives: a user's ".poster.pdf.backup" or ".poster.pdf.frachead-tmp-" with
// another tail is not.
bool is_temporary_file_name(const std::string &entry);

// The name under which an earlier file is kept while a set of new files
// replaces it (output_set.h): "dir/.base.frachead-old-XXXXXX", the same mark
// of the program's own with another word; and whether `entry` is one.
std::string kept_name_for(const std::string &name, unsigned long long suffix);
bool is_kept_file_name(const std::string &entry);

// Registers `path` (before the file is created, so that it is never there
// unregistered); false, with errno EMFILE, when every slot is taken or
// ENAMETOOLONG when the path does not fit.
bool temporary_file_register(const char *path);

// Forgets `path` once the file has been renamed or removed.
void temporary_file_unregister(const char *path);

// Removes every registered file.  Async-signal-safe: only unlink() is called.
void remove_temporary_files_from_signal();

// The failures that several stages report alike: the job manager, the
// tiles, the pages and the printed poster end the run through these, each
// with one of the statuses of exit_status.h (`fail`, fatal.h).
#pragma once

// Ends the run with kExitWrite for a failed write, flush or close of `file`:
// "Écriture du fichier '<file>' impossible : <reason>", the reason being the
// system's text for `error` (an errno value).  Every writer of the program
// reports its failures through this one line.
[[noreturn]] void fail_write(const char *file, int error);

// The same for files that appear together (output_set.h), when the set
// could not take the place of the earlier files, which stand: the line goes
// on with " ; les fichiers précédents restent tels quels".
[[noreturn]] void fail_write_kept(const char *file, int error);

// Ends the run with kExitDataFile for a job data file that cannot be created,
// opened for appending or opened again for reading: "Ouverture du fichier de
// données 'IMAGE.***' impossible", then a second line naming the file and
// the reason: "Fichier '<file>' : <reason>" (`error`: an errno value or a
// refusal of file_open.h).
[[noreturn]] void fail_data_file(const char *file, int error);

// Ends the run with kExitNoMemory for an allocation the run cannot do
// without: "Mémoire insuffisante pour <what>."  The hook, when one is set,
// runs first.
[[noreturn]] void fail_no_memory(const char *what);

// What must be done before the run ends for want of memory: the job manager
// closes the job it holds open there, so that its files agree
// (inclus/gestfich.h).  The hook may itself end the run (a write that
// fails).  Null: nothing.
using NoMemoryHook = void (*)();
void set_no_memory_hook(NoMemoryHook hook);

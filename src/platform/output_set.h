// Files that appear together: either every one of them is the new file, or
// every name is as it was.
//
//   OutputSet set;
//   std::FILE *a = set.open("poster.pdf"), *b = set.open("poster.png");
//   ... write a and b ...
//   const OutputSet::Result r = set.commit();
//
// Each file is written under a temporary name (output_file.h).  `commit`
// closes them all, then, with the signals that stop a run held back
// (signals.h), so that none falls between two renames:
//   1. keeps each earlier file under a name of its own, a hard link
//      ".<name>.frachead-old-XXXXXX" beside it (temporary_files.h);
//   2. writes the journal ".frachead-journal" in the files' directory: for
//      each name, its kept file, or none when nothing stood there;
//   3. renames every new file over its name;
//   4. removes the journal: from here on the new files stand;
//   5. removes the kept files, on a thread of its own that the program's
//      end waits for (late_removal.h): the new files stand already.
// A rename that fails, or a stop signal that came meanwhile, undoes the
// renames already made from the kept files (and removes the new files that
// had no earlier one): every name is then as it was.
//
// A run killed during the renames (SIGKILL, a power cut) leaves the journal;
// `recover_output_set` at the next run's start puts the kept files back and
// removes the new ones that had nothing before them.  Killed later, when the
// journal is gone, it leaves only kept files, which are old copies: recovery
// removes them.
//
// Every file of a set lies in one directory.  One set is committed at a time
// in a directory (the run holds its lock).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/output_file.h"

class OutputSet {
public:
    OutputSet() = default;
    ~OutputSet();  // discards the files not committed
    OutputSet(const OutputSet &) = delete;
    OutputSet &operator=(const OutputSet &) = delete;

    // The temporary file of `name`; null with errno set when it cannot be
    // created (output_file.h).
    std::FILE *open(const std::string &name);

    struct Result {
        bool ok = false;       // every file is the new one
        bool stopped = false;  // a stop signal came: every name is as it was
        std::string name;      // otherwise: the file that failed, and why
        int error = 0;         // (an errno value); every name is as it was
    };
    Result commit();

    // Removes every temporary file; the names stay as they were.
    void discard();

    // Empties the file that `open` gave as `stream`, to write it again from
    // its start (output_file.h `restart`).
    int restart(std::FILE *stream);

private:
    // Holds the remover's thread (late_removal.h) from the first file to the
    // commit or the discard, or lets it go.
    void hold_remover();
    void let_remover_go();

    std::vector<std::unique_ptr<OutputFile>> files_;
    bool holds_remover_ = false;
};

// What a run found of a set whose commit was cut short.
struct RecoveredOutputs {
    std::vector<std::string> restored;  // earlier files put back under their names
    std::vector<std::string> removed;   // new files that had nothing before them, removed
    std::vector<std::string> dropped;   // kept copies of files that stand, removed
    int error = 0;                      // the errno of a step that failed, or 0
    std::string failed;                 // and the name it failed on
};

// Puts back what a cut-short commit in `directory` changed (see above).
RecoveredOutputs recover_output_set(const std::string &directory);

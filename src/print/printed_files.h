// The files of the printed poster: each written under its temporary name,
// on whatever thread takes it, and taking the place of the earlier ones all
// together once all are whole (platform/output_set.h), in one place
// (`commit_or_fail`).
//
// The files, in the order their failures are reported and their set is
// made: poster.pdf, poster.png, the single sheet; an empty name is a file
// not asked for.  Opening the files, taking one and marking it done are the
// caller's to guard; writing one file may go on beside the writing of
// another.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "platform/output_set.h"

class PrintedFiles {
public:
    enum Which { kPdf, kPng, kSingleSheet, kCount };

    PrintedFiles(const std::string &pdf, const std::string &png, const std::string &single_sheet);

    // Creates every file under its temporary name, in their order; a failure
    // is kept for `commit_or_fail`, and that file is not written.
    void open_all();

    // The next file that nobody writes yet, other than `besides` (-1: any),
    // or -1.
    int take(int besides = -1);
    void done(int which) { files_[which].done = true; }
    // Whether a file taken is still being written; besides `which`.
    bool in_hand() const { return in_hand_besides(-1); }
    bool in_hand_besides(int which) const;
    // Whether every file asked for is written.
    bool all_done() const;

    // Writes file `which` with `content` (which returns 0 or the errno of its
    // failure); a failure is kept for `commit_or_fail` and returned.
    int write(int which, const std::function<int(std::FILE *)> &content);

    // File `which`, whose writing failed for want of memory, is emptied to
    // be taken and written again; false when it cannot be (the failure of
    // its writing stays).
    bool again(int which);

    // A stop signal, or the first Ctrl-C, that came before (a write it cut
    // short may have failed for it) drops every file: a stop ends the run,
    // the first Ctrl-C returns false.  Otherwise the first failure ends the
    // run with fail_write (status 3, the file and the reason), with nothing
    // left under the temporary names and every earlier file standing;
    // otherwise the files take the place of the
    // earlier ones: true once they have, false when the first Ctrl-C came as
    // they were to (none did).  A stop signal during the renames ends the
    // run, every name as it was; a rename that fails ends it with
    // fail_write_kept.
    bool commit_or_fail();

    // Removes every temporary file; the earlier files stand.
    void discard() { set_.discard(); }

private:
    struct File {
        std::string name;
        std::FILE *stream = nullptr;
        int error = 0;  // errno of its creation or of a write
        bool taken = false, done = false;
    };
    [[noreturn]] void failed(const std::string &name, int error);

    OutputSet set_;
    File files_[kCount];
};

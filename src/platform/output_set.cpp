#include "platform/output_set.h"

#include <cerrno>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/directory.h"
#include "platform/file_open.h"
#include "platform/late_removal.h"
#include "platform/signals.h"
#include "platform/temporary_files.h"
#include "platform/test_pause.h"

namespace {

constexpr char kJournal[] = ".frachead-journal";

std::string directory_of(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool same_file(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    return lstat(a.c_str(), &sa) == 0 && lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// One file of the set: its name and, when a file stood there, its kept copy.
struct Entry {
    std::string name, kept;
};

// Puts every name of `done` back as it was before the commit.  The kept
// copy goes back over the new file; where nothing stood, the new file goes.
void undo(const std::vector<Entry> &done) {
    for (const Entry &e : done) {
        if (e.kept.empty())
            unlink(e.name.c_str());
        else
            std::rename(e.kept.c_str(), e.name.c_str());
    }
}

void remove_kept(const std::vector<Entry> &entries) {
    for (const Entry &e : entries)
        if (!e.kept.empty()) unlink(e.kept.c_str());
}

std::string base_of(const std::string &path) { return path.substr(directory_of(path).size()); }

// The journal: one line a file, "name\tkept\n", each a name in the
// journal's own directory, kept empty where nothing stood.  Names hold no tab
// or line end (the program's own names).
int write_journal(const std::string &path, const std::vector<Entry> &entries) {
    OutputFile journal;
    if (!journal.open(path)) return errno;
    for (const Entry &e : entries)
        if (std::fprintf(journal.stream(), "%s\t%s\n", base_of(e.name).c_str(), base_of(e.kept).c_str()) < 0) {
            const int error = errno ? errno : EIO;
            journal.discard();
            return error;
        }
    return journal.commit();
}

bool read_journal(const std::string &path, const std::string &prefix, std::vector<Entry> &entries) {
    std::FILE *in = open_regular_for_reading(path.c_str());
    if (!in) return false;
    char line[4096];
    while (std::fgets(line, sizeof line, in)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        const std::size_t tab = text.find('\t');
        if (tab == std::string::npos) continue;
        const std::string name = text.substr(0, tab), kept = text.substr(tab + 1);
        // Only names of the directory itself, as the journal was written.
        if (name.empty() || name.find('/') != std::string::npos || kept.find('/') != std::string::npos) continue;
        entries.push_back({prefix + name, kept.empty() ? "" : prefix + kept});
    }
    std::fclose(in);
    return true;
}

}  // namespace

OutputSet::~OutputSet() { discard(); }

void OutputSet::hold_remover() {
    if (holds_remover_) return;
    prepare_removals();
    holds_remover_ = true;
}

void OutputSet::let_remover_go() {
    if (!holds_remover_) return;
    release_removals();
    holds_remover_ = false;
}

std::FILE *OutputSet::open(const std::string &name) {
    // The thread that removes the earlier files once the new ones stand.
    hold_remover();
    auto file = std::make_unique<OutputFile>();
    if (!file->open(name)) return nullptr;
    files_.push_back(std::move(file));
    return files_.back()->stream();
}

int OutputSet::restart(std::FILE *stream) {
    for (auto &f : files_)
        if (f->stream() == stream) return f->restart();
    return EBADF;
}

void OutputSet::discard() {
    let_remover_go();
    for (auto &f : files_) f->discard();
    files_.clear();
}

OutputSet::Result OutputSet::commit() {
    Result result;
    // By value: the name may belong to a file that discard() destroys.
    const auto failed = [&](std::string name, int error) {
        discard();
        result.name = std::move(name);
        result.error = error ? error : EIO;
        return result;
    };
    for (auto &f : files_)
        if (const int error = f->close()) return failed(f->name(), error);
    if (files_.empty()) {
        let_remover_go();
        result.ok = true;
        return result;
    }

    const StopSignalsHeld held;
    std::vector<Entry> entries;
    for (auto &f : files_) {
        Entry e{f->name(), {}};
        if (exists(e.name)) {
            // A hard link keeps the earlier file whatever it is (a symbolic
            // link stays a link); one that cannot be made (an immutable
            // file) means the rename could not be made either.
            for (int attempt = 0; attempt < 100 && e.kept.empty(); ++attempt) {
                const std::string kept = kept_name_for(e.name, fresh_suffix());
                if (link(e.name.c_str(), kept.c_str()) == 0) {
                    e.kept = kept;
                } else if (errno != EEXIST) {
                    const int error = errno;
                    remove_kept(entries);
                    return failed(e.name, error);
                }
            }
            if (e.kept.empty()) {
                remove_kept(entries);
                return failed(e.name, EEXIST);
            }
        }
        entries.push_back(e);
    }
    const std::string journal = directory_of(files_.front()->name()) + kJournal;
    if (const int error = write_journal(journal, entries)) {
        remove_kept(entries);
        return failed(journal, error);
    }

    std::vector<Entry> done;
    for (std::size_t k = 0; k < files_.size(); ++k) {
        if (const int error = files_[k]->rename_over()) {
            undo(done);
            unlink(journal.c_str());
            remove_kept(entries);
            return failed(files_[k]->name(), error);
        }
        done.push_back(entries[k]);
        // Between two renames, the signals held: a test's signal waits.
        if (k == 0) test_pause("renames", [&held] { return held.stop_pending(); });
    }
    if (held.stop_pending()) {
        undo(done);
        unlink(journal.c_str());
        remove_kept(entries);
        files_.clear();
        let_remover_go();
        result.stopped = true;
        return result;
    }
    unlink(journal.c_str());
    // The new files stand: what the kept copies held need not be waited for.
    std::vector<std::string> kept;
    try {
        for (const Entry &e : entries)
            if (!e.kept.empty()) kept.push_back(e.kept);
        remove_later(std::move(kept));
    } catch (const std::bad_alloc &) {
        remove_kept(entries);
    }
    let_remover_go();
    files_.clear();
    result.ok = true;
    return result;
}

RecoveredOutputs recover_output_set(const std::string &directory) {
    RecoveredOutputs r;
    const std::string prefix = directory.empty() || directory == "." ? "" : directory + "/";
    const auto note = [&](int error, const std::string &name) {
        if (!r.error) {
            r.error = error;
            r.failed = name;
        }
    };
    std::vector<Entry> entries;
    const std::string journal = prefix + kJournal;
    if (exists(journal) && read_journal(journal, prefix, entries)) {
        for (const Entry &e : entries) {
            if (!e.kept.empty() && exists(e.kept)) {
                if (same_file(e.kept, e.name)) {
                    // The rename never came: the name holds the earlier file.
                    if (unlink(e.kept.c_str()) != 0) note(errno, e.kept);
                    continue;
                }
                if (std::rename(e.kept.c_str(), e.name.c_str()) != 0) note(errno, e.name);
                r.restored.push_back(e.name);
            } else if (e.kept.empty() && exists(e.name)) {
                if (unlink(e.name.c_str()) != 0) note(errno, e.name);
                r.removed.push_back(e.name);
            }
        }
        if (unlink(journal.c_str()) != 0) note(errno, journal);
    }
    int error = 0;
    for (const std::string &name : directory_files(directory.empty() ? "." : directory.c_str(), &error)) {
        if (!is_kept_file_name(name)) continue;
        if (const int failure = remove_file(prefix + name)) note(failure, prefix + name);
        r.dropped.push_back(name);
    }
    if (error) note(error, directory.empty() ? "." : directory);
    return r;
}

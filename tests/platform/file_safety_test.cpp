// The platform's file calls that keep a run to its own directory: opening
// for reading without blocking, appending and creating without following a
// link, the directory lock, and temporary files that no way out leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/directory_lock.h"
#include "platform/file_open.h"
#include "platform/output_file.h"
#include "platform/scratch_file.h"
#include "platform/temporary_files.h"
#include "support/fs_faults.h"
#include "support/test_support.h"

namespace {

// What a way of opening does with each kind of thing under the name: the
// stream it gives (its first bytes read back, or the bytes it wrote), or the
// error.  `outside` is a file in another directory; nothing written may
// reach it.
struct Planted {
    const char *what;
    std::function<void(const std::string &name, const std::string &outside)> plant;
};

const Planted kPlanted[] = {
    {"nothing", [](const std::string &, const std::string &) {}},
    {"a regular file", [](const std::string &n, const std::string &) { write_file(n, "mine"); }},
    {"a symbolic link", [](const std::string &n, const std::string &o) { symlink(o.c_str(), n.c_str()); }},
    {"a hard link", [](const std::string &n, const std::string &o) { link(o.c_str(), n.c_str()); }},
    {"a named pipe", [](const std::string &n, const std::string &) { mkfifo(n.c_str(), 0644); }},
    {"a directory", [](const std::string &n, const std::string &) { mkdir(n.c_str(), 0755); }},
    {"a device", [](const std::string &n, const std::string &) { symlink("/dev/zero", n.c_str()); }},
};

// Each way of opening, over each planted kind: the expected outcome is the
// text read or written, or the reason of the refusal.
TEST(file_safety_test, opening_over_whatever_stands_there) {
    const struct {
        const char *open;
        std::function<std::FILE *(const char *)> call;
        bool writes;
        const char *outcomes[7];  // in the order of kPlanted
    } ways[] = {
        {"reading", open_regular_for_reading, false,
         {"No such file or directory", "mine", "outside", "outside", "c'est un tube nommé, pas un fichier ordinaire",
          "c'est un répertoire, pas un fichier ordinaire", "c'est un périphérique, pas un fichier ordinaire"}},
        {"appending", open_for_appending, true,
         {"No such file or directory", "mine+", "c'est un lien symbolique", "il a d'autres noms (liens physiques)",
          "c'est un tube nommé, pas un fichier ordinaire", "Is a directory", "c'est un lien symbolique"}},
        {"creating afresh", create_afresh, true,
         {"+", "+", "+", "+", "+", "Is a directory", "+"}},
    };
    for (const auto &way : ways) {
        for (size_t k = 0; k < sizeof kPlanted / sizeof kPlanted[0]; ++k) {
            SCOPED_TRACE(std::string(way.open) + " over " + kPlanted[k].what);
            TempDir dir, elsewhere;
            const std::string name = dir.file("f"), outside = elsewhere.file("outside");
            write_file(outside, "outside");
            kPlanted[k].plant(name, outside);
            errno = 0;
            std::FILE *f = way.call(name.c_str());
            std::string outcome;
            if (!f) {
                outcome = file_error_text(errno);
            } else if (way.writes) {
                std::fputs("+", f);
                std::fclose(f);
                outcome = read_file(name);
                struct stat st;
                ASSERT_EQ(lstat(name.c_str(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(st.st_nlink, 1u);
            } else {
                char buf[16] = {};
                outcome.assign(buf, std::fread(buf, 1, sizeof buf - 1, f));
                std::fclose(f);
            }
            EXPECT_EQ(outcome, way.outcomes[k]);
            EXPECT_EQ(read_file(outside), "outside");
        }
    }
}

// A stream opened for reading blocks again once the file is known to be
// regular: the non-blocking flag is only for the open.
TEST(file_safety_test, streams_are_blocking_once_open) {
    TempDir dir;
    write_file(dir.file("f"), "x");
    for (auto open : {open_regular_for_reading, open_for_appending, create_afresh}) {
        std::FILE *f = open(dir.file("f").c_str());
        ASSERT_TRUE(f);
        EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);
        std::fclose(f);
    }
}

// The lock holds against another process, not against nothing: a child
// cannot take it while the parent has it, and takes it once the parent is
// gone.
TEST(file_safety_test, one_process_per_directory) {
    TempDir dir;
    const auto child_locks = [&dir] {
        const pid_t pid = fork();
        if (pid == 0) _exit(lock_directory(dir.path().c_str()) == EWOULDBLOCK ? 1 : 0);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_TRUE(child_locks());
    EXPECT_EXIT(
        {
            if (lock_directory(dir.path().c_str()) != 0) std::_Exit(10);
            std::_Exit(child_locks() ? 11 : 0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(child_locks());
    EXPECT_EQ(lock_directory(dir.file("missing").c_str()), ENOENT);
    // No file of its own appears in the directory.
    EXPECT_TRUE(directory_files(dir.path().c_str()).empty());
}

// A file being written when the process ends without destructors: by exit()
// (a failure) or by a signal whose handler removes the registered names.  No
// temporary file stays, and the final name keeps what it held.
void on_signal(int signo) {
    remove_temporary_files_from_signal();
    _exit(128 + signo);
}

TEST(file_safety_test, no_temporary_file_outlives_the_process) {
    const struct {
        const char *what;
        std::function<void()> end;
        int status;
    } cases[] = {
        {"exit", [] { std::exit(3); }, 3},
        {"a signal", [] {
             signal(SIGTERM, on_signal);
             raise(SIGTERM);
         },
         128 + SIGTERM},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir.file("out"), "old");
        EXPECT_EXIT(
            {
                // Another file written and committed before: its name is no
                // longer registered, and it stays.
                OutputFile done;
                if (!done.open(dir.file("done")) || std::fputs("done", done.stream()) < 0 || done.commit() != 0)
                    std::_Exit(10);
                OutputFile *half = new OutputFile;
                if (!half->open(dir.file("out"))) std::_Exit(11);
                std::fputs("half", half->stream());
                std::fflush(half->stream());
                c.end();
            },
            testing::ExitedWithCode(c.status), "");
        std::vector<std::string> names = directory_files(dir.path().c_str());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"done", "out"}));
        EXPECT_EQ(read_file(dir.file("out")), "old");
    }
}

// The table of names has room for the few files written at once; beyond it
// a file is refused rather than written unregistered.
TEST(file_safety_test, registry_refuses_rather_than_forgets) {
    TempDir dir;
    std::vector<std::unique_ptr<OutputFile>> open;
    for (int k = 0; k < 16; ++k) {
        open.emplace_back(new OutputFile);
        ASSERT_TRUE(open.back()->open(dir.file("f" + std::to_string(k)))) << k;
    }
    OutputFile one_more;
    EXPECT_FALSE(one_more.open(dir.file("g")));
    EXPECT_EQ(errno, EMFILE);
    open.pop_back();
    EXPECT_TRUE(one_more.open(dir.file("g")));
    one_more.discard();
    open.clear();
    EXPECT_TRUE(directory_files(dir.path().c_str()).empty());
}

// The program's temporaries carry a mark that no user's file has, so that a
// later run may remove what a killed one left: only names made by
// temporary_name_for are taken for one.
TEST(file_safety_test, temporary_names_carry_a_mark_of_their_own) {
    const struct {
        const char *name;
        bool temporary;
    } cases[] = {
        {".poster.pdf.frachead-tmp-k3x9q1", true},  {".HEADER.004.frachead-tmp-000000", true},
        {".poster.pdf.backup", false},              {".poster.pdf.k3x9q1", false},
        {".poster.pdf.frachead-tmp-K3X9Q1", false}, {".poster.pdf.frachead-tmp-k3x9q", false},
        {".poster.pdf.frachead-tmp-k3x9q12", false}, {".poster.pdf.frachead-tmp-k3x9q.", false},
        {"poster.pdf.frachead-tmp-k3x9q1", false},  {".frachead-tmp-k3x9q1", false},
        {".poster.pdf.frachead-tmp-k3x9q1.bak", false},
    };
    for (const auto &c : cases) EXPECT_EQ(is_temporary_file_name(c.name), c.temporary) << c.name;
    for (unsigned long long suffix : {0ull, 35ull, 36ull, 2176782335ull, ~0ull}) {
        const std::string name = temporary_name_for("dir/poster.pdf", suffix);
        EXPECT_EQ(name.rfind("dir/.poster.pdf.frachead-tmp-", 0), 0u) << name;
        EXPECT_TRUE(is_temporary_file_name(name.substr(4))) << name;
    }
    TempDir dir;
    OutputFile out;
    ASSERT_TRUE(out.open(dir.file("poster.png")));
    const std::string temporary = out.temporary_name();
    EXPECT_TRUE(is_temporary_file_name(temporary.substr(temporary.rfind('/') + 1))) << temporary;
}

// A scratch file has no name in its directory while it is used, and leaves
// nothing when it is closed.
TEST(file_safety_test, scratch_files_leave_nothing) {
    TempDir dir;
    std::FILE *scratch = open_scratch_file(dir.path(), "pages");
    ASSERT_TRUE(scratch) << std::strerror(errno);
    ASSERT_GE(std::fputs("spooled", scratch), 0);
    std::rewind(scratch);
    char back[16] = {};
    EXPECT_EQ(std::fread(back, 1, sizeof back - 1, scratch), 7u);
    EXPECT_STREQ(back, "spooled");
    EXPECT_TRUE(directory_files(dir.path().c_str()).empty());
    std::fclose(scratch);
    EXPECT_TRUE(directory_files(dir.path().c_str()).empty());
    errno = 0;
    EXPECT_EQ(open_scratch_file(dir.file("missing"), "pages"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

// Whether a file can be written under a name, asked before the work that
// makes it: what stands there is left as it was, and no probe stays.
TEST(file_safety_test, writable_names_are_told_before_the_work) {
    const struct {
        const char *what;
        std::function<bool(const std::string &name, std::unique_ptr<Immutable> &frozen)> plant;
        int error;
    } cases[] = {
        {"nothing", [](const std::string &, std::unique_ptr<Immutable> &) { return true; }, 0},
        {"an earlier file", [](const std::string &n, std::unique_ptr<Immutable> &) {
             write_file(n, "old");
             return true;
         },
         0},
        {"a directory", [](const std::string &n, std::unique_ptr<Immutable> &) { return mkdir(n.c_str(), 0755) == 0; },
         EISDIR},
        {"an immutable file", [](const std::string &n, std::unique_ptr<Immutable> &frozen) {
             write_file(n, "old");
             frozen.reset(new Immutable(n));
             return frozen->ok();
         },
         EPERM},
        {"an immutable directory", [](const std::string &n, std::unique_ptr<Immutable> &frozen) {
             frozen.reset(new Immutable(n.substr(0, n.rfind('/'))));
             return frozen->ok();
         },
         EPERM},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string name = dir.file("poster.pdf");
        std::unique_ptr<Immutable> frozen;
        if (!c.plant(name, frozen)) {
            std::printf("skipped: %s\n", frozen ? frozen->why().c_str() : "cannot plant");
            continue;
        }
        const std::vector<std::string> before = directory_files(dir.path().c_str());
        EXPECT_EQ(check_writable(name), c.error) << std::strerror(check_writable(name));
        EXPECT_EQ(directory_files(dir.path().c_str()), before);
        if (file_exists(name) && !c.error) {
            EXPECT_EQ(read_file(name), "old");
        }
    }
    TempDir dir;
    EXPECT_EQ(check_writable(dir.file("missing/poster.pdf")), ENOENT);
}

}  // namespace

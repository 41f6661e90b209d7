#include "platform/output_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/directory.h"
#include "platform/late_removal.h"
#include "platform/signals.h"
#include "platform/temporary_files.h"
#include "support/fs_faults.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> listing(const TempDir &dir) {
    std::vector<std::string> names = directory_files(dir.path().c_str());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes `content` into a new file of the set.
void put(OutputSet &set, const std::string &name, const std::string &content) {
    std::FILE *f = set.open(name);
    ASSERT_NE(f, nullptr) << name;
    std::fputs(content.c_str(), f);
}

// The temporary file that stands for `name` while it is written.
std::string temporary_of(const TempDir &dir, const std::string &name) {
    for (const std::string &entry : listing(dir))
        if (entry.rfind("." + name + ".frachead-tmp-", 0) == 0) return dir.file(entry);
    return {};
}

// Every file new, or every name as it was: an earlier file, a name with
// nothing under it, and a symbolic link, whatever happens on the way.
TEST(output_set_test, every_file_new_or_every_name_as_it_was) {
    enum Fault { none, first_rename_fails, last_rename_fails, stop_signal };
    const struct {
        const char *what;
        Fault fault;
    } cases[] = {{"all renamed", none},
                 {"the first rename fails", first_rename_fails},
                 {"the last rename fails", last_rename_fails},
                 {"a stop signal meanwhile", stop_signal}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, elsewhere;
        write_file(dir.file("a.pdf"), "old a");
        write_file(elsewhere.file("target"), "linked");
        ASSERT_EQ(symlink(elsewhere.file("target").c_str(), dir.file("c.pdf").c_str()), 0);
        const std::vector<std::string> before = listing(dir);

        OutputSet set;
        put(set, dir.file("a.pdf"), "new a");
        put(set, dir.file("b.png"), "new b");  // nothing stood there
        put(set, dir.file("c.pdf"), "new c");
        // A temporary gone from under the set makes its rename fail.
        if (c.fault == first_rename_fails) {
            ASSERT_EQ(unlink(temporary_of(dir, "a.pdf").c_str()), 0);
        }
        if (c.fault == last_rename_fails) {
            ASSERT_EQ(unlink(temporary_of(dir, "c.pdf").c_str()), 0);
        }
        if (c.fault == stop_signal) {
            signals_tile_phase(true);
            stop_as_if_signalled(SIGTERM);
        }
        const OutputSet::Result r = set.commit();

        if (c.fault == none) {
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(read_file(dir.file("a.pdf")), "new a");
            EXPECT_EQ(read_file(dir.file("b.png")), "new b");
            EXPECT_EQ(read_file(dir.file("c.pdf")), "new c");
            EXPECT_EQ(read_file(elsewhere.file("target")), "linked");
            // The kept copies go on a thread of their own.
            wait_for_removals();
            EXPECT_EQ(listing(dir), (std::vector<std::string>{"a.pdf", "b.png", "c.pdf"}));
            continue;
        }
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.stopped, c.fault == stop_signal);
        if (c.fault == first_rename_fails) {
            EXPECT_EQ(r.name, dir.file("a.pdf"));
        }
        if (c.fault == last_rename_fails) {
            EXPECT_EQ(r.name, dir.file("c.pdf"));
        }
        if (c.fault != stop_signal) {
            EXPECT_EQ(r.error, ENOENT);
        }
        EXPECT_EQ(read_file(dir.file("a.pdf")), "old a");
        EXPECT_FALSE(file_exists(dir.file("b.png")));
        char target[256] = {};
        ASSERT_GT(readlink(dir.file("c.pdf").c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), elsewhere.file("target"));
        EXPECT_EQ(listing(dir), before);  // no kept copy, journal or temporary left
    }
}

// Files handed over for removal are gone when the program ends, however
// many there are: the end waits for the thread that removes them.
TEST(output_set_test, files_removed_later_are_gone_at_the_end) {
    TempDir dir;
    std::vector<std::string> names;
    for (int k = 0; k < 2000; ++k) {
        names.push_back(dir.file("kept-" + std::to_string(k)));
        write_file(names.back(), "old");
    }
    EXPECT_EXIT(
        {
            remove_later(names);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(listing(dir), std::vector<std::string>{});
}

// Only a file that a rename over it would free is set aside: its only
// link, holding blocks.  The second link has a temporary name, which the
// clean-up of a run killed before removing it knows for its own.
TEST(output_set_test, only_a_file_a_rename_would_free_is_linked_aside) {
    const std::string data(65536, 'x');
    const struct {
        const char *what;
        int kind;  // 0 nothing, 1 empty file, 2 file, 3 hard link, 4 symlink, 5 directory
        bool aside;
    } cases[] = {{"nothing", 0, false},   {"empty file", 1, false}, {"file", 2, true},
                 {"hard link", 3, false}, {"symlink", 4, false},    {"directory", 5, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, elsewhere;
        const std::string name = dir.file("img000.bmp"), other = elsewhere.file("other");
        write_file(other, data);
        if (c.kind == 1) write_file(name, "");
        if (c.kind == 2) write_file(name, data);
        if (c.kind == 3) {
            ASSERT_EQ(link(other.c_str(), name.c_str()), 0);
        } else if (c.kind == 4) {
            ASSERT_EQ(symlink(other.c_str(), name.c_str()), 0);
        } else if (c.kind == 5) {
            ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
        }
        const std::vector<std::string> before = listing(dir);
        const std::string aside = link_aside(name);
        EXPECT_EQ(!aside.empty(), c.aside);
        if (aside.empty()) {
            EXPECT_EQ(listing(dir), before);
            continue;
        }
        EXPECT_TRUE(is_temporary_file_name(aside.substr(aside.rfind('/') + 1))) << aside;
        struct stat a, n;
        ASSERT_EQ(lstat(aside.c_str(), &a), 0);
        ASSERT_EQ(lstat(name.c_str(), &n), 0);
        EXPECT_EQ(a.st_ino, n.st_ino);
        remove_later({aside});
        wait_for_removals();
        EXPECT_EQ(listing(dir), before);
        EXPECT_EQ(read_file(name), data);
    }
}

// A file removed soon leaves its name at once: a new file made under the
// name before the remover gets to it is not the one removed.  A thread held
// for a run is waited for batch by batch.
TEST(output_set_test, a_file_removed_soon_leaves_its_name_at_once) {
    TempDir dir;
    const std::string name = dir.file("IMAGE.000");
    prepare_removals();
    for (int k = 0; k < 50; ++k) {
        write_file(name, std::string(65536, 'x'));
        ASSERT_EQ(remove_soon(name), 0);
        EXPECT_FALSE(file_exists(name));
        write_file(name, "the next job");
        wait_for_removals();
        EXPECT_EQ(read_file(name), "the next job");
        EXPECT_EQ(listing(dir), std::vector<std::string>{"IMAGE.000"});
    }
    EXPECT_EQ(remove_soon(dir.file("IMAGE.001")), ENOENT);
    release_removals();
}

// A child made by fork() while the remover waits for work, as it does all
// through a run, removes with a thread of its own (the parent's waiting
// thread is not in the child, and must not be waited on), and once nothing
// holds the remover and nothing is left to remove, the thread is gone.
TEST(output_set_test, a_child_forked_while_the_remover_waits_removes_on_its_own) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer starts no thread in a child forked from several, and has one of its own";
#endif
    TempDir dir;
    const std::string name = dir.file("IMAGE.000");
    prepare_removals();
    EXPECT_EXIT(
        {
            alarm(20);  // a child stuck on its parent's lock dies of it
            write_file(name, std::string(65536, 'x'));
            if (remove_soon(name) != 0) std::exit(2);
            wait_for_removals();
            std::exit(listing(dir).empty() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    release_removals();
    // Joined, the thread may still be counted for a moment while the system
    // reaps it.
    const auto alone = [] { return read_file("/proc/self/status").find("\nThreads:\t1\n") != std::string::npos; };
    for (int k = 0; k < 1000 && !alone(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(alone());
}

// A stage that lets the remover go while another takes it (the run's own
// hold let go while the printed poster opens its files on a worker) does
// not wait for the thread to end, which the other stage's hold keeps on.
TEST(output_set_test, letting_the_remover_go_while_another_takes_it_does_not_wait) {
    int stuck = 0;
    for (int round = 0; round < 300 && stuck == 0; ++round) {
        prepare_removals();
        std::atomic<bool> let_go{false};
        std::thread other([&] {
            prepare_removals();
            // Let go only once the first stage has: if that waited for the
            // thread this hold keeps, it would wait for ever.
            for (int k = 0; k < 2000 && !let_go.load(); ++k) std::this_thread::sleep_for(std::chrono::microseconds(500));
            if (!let_go.load()) ++stuck;
            release_removals();
        });
        release_removals();
        let_go = true;
        other.join();
    }
    EXPECT_EQ(stuck, 0);
}

// A name that cannot be replaced (an immutable file) is found before any
// rename: the others are not touched.
TEST(output_set_test, an_immutable_file_stops_the_set_before_any_rename) {
    TempDir dir;
    write_file(dir.file("poster.pdf"), "old pdf");
    write_file(dir.file("poster.png"), "old png");
    const Immutable frozen(dir.file("poster.png"));
    if (!frozen.ok()) GTEST_SKIP() << frozen.why();
    OutputSet set;
    put(set, dir.file("poster.pdf"), "new pdf");
    put(set, dir.file("poster.png"), "new png");
    const OutputSet::Result r = set.commit();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.name, dir.file("poster.png"));
    EXPECT_EQ(r.error, EPERM);
    EXPECT_EQ(read_file(dir.file("poster.pdf")), "old pdf");
    EXPECT_EQ(read_file(dir.file("poster.png")), "old png");
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"poster.pdf", "poster.png"}));
}

// What a commit killed between two renames leaves (its journal, the kept
// copies, some names already new), and what is left after the journal went.
TEST(output_set_test, recovery_puts_back_what_a_killed_commit_changed) {
    TempDir dir;
    // poster.pdf was renamed: the new file under the name, the old one kept.
    write_file(dir.file("poster.pdf"), "new pdf");
    write_file(dir.file(".poster.pdf.frachead-old-abc123"), "old pdf");
    // poster.png was not renamed yet: the kept copy is the name's own link.
    write_file(dir.file("poster.png"), "old png");
    ASSERT_EQ(link(dir.file("poster.png").c_str(), dir.file(".poster.png.frachead-old-def456").c_str()), 0);
    // The single sheet had nothing before it and was renamed.
    write_file(dir.file("poster-grand-format.pdf"), "new sheet");
    write_file(dir.file(".frachead-journal"), "poster.pdf\t.poster.pdf.frachead-old-abc123\n"
                                               "poster.png\t.poster.png.frachead-old-def456\n"
                                               "poster-grand-format.pdf\t\n");
    // A user's file of a like name stays.
    write_file(dir.file(".poster.pdf.backup"), "mine");

    const RecoveredOutputs r = recover_output_set(dir.path());
    EXPECT_EQ(r.error, 0) << r.failed;
    EXPECT_EQ(r.restored, std::vector<std::string>{dir.file("poster.pdf")});
    EXPECT_EQ(r.removed, std::vector<std::string>{dir.file("poster-grand-format.pdf")});
    EXPECT_TRUE(r.dropped.empty());
    EXPECT_EQ(read_file(dir.file("poster.pdf")), "old pdf");
    EXPECT_EQ(read_file(dir.file("poster.png")), "old png");
    EXPECT_EQ(listing(dir), (std::vector<std::string>{".poster.pdf.backup", "poster.pdf", "poster.png"}));

    // Killed after the journal went: the new files stand, the copies go.
    write_file(dir.file(".poster.png.frachead-old-ghi789"), "old png");
    const RecoveredOutputs later = recover_output_set(dir.path());
    EXPECT_TRUE(later.restored.empty());
    EXPECT_EQ(later.dropped, std::vector<std::string>{".poster.png.frachead-old-ghi789"});
    EXPECT_EQ(listing(dir), (std::vector<std::string>{".poster.pdf.backup", "poster.pdf", "poster.png"}));

    // Nothing to do: nothing said.
    const RecoveredOutputs nothing = recover_output_set(dir.path());
    EXPECT_TRUE(nothing.restored.empty() && nothing.removed.empty() && nothing.dropped.empty());
}

}  // namespace

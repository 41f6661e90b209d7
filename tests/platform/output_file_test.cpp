#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/directory.h"
#include "platform/late_removal.h"
#include "support/test_support.h"

namespace {

// What stands in the directory besides `outside`, the file a link points to.
size_t entries(const TempDir &dir) { return directory_files(dir.path().c_str()).size(); }

// Whatever stands under the name - nothing, a file, a symlink or a hard link
// to a file elsewhere - is replaced once the file is whole, and what a link
// pointed to is never written.
TEST(output_file_test, replaces_links_without_writing_through_them) {
    const struct {
        const char *what;
        int link;  // 0 none, 1 symlink, 2 hard link, 3 plain file
    } cases[] = {{"no file", 0}, {"symlink", 1}, {"hard link", 2}, {"earlier file", 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, elsewhere;
        const std::string outside = elsewhere.file("precious"), name = dir.file("out.bin");
        write_file(outside, "precious");
        if (c.link == 1) {
            ASSERT_EQ(symlink(outside.c_str(), name.c_str()), 0);
        } else if (c.link == 2) {
            ASSERT_EQ(link(outside.c_str(), name.c_str()), 0);
        } else if (c.link == 3) {
            write_file(name, "old");
        }
        const size_t before = entries(dir);

        OutputFile out;
        ASSERT_TRUE(out.open(name));
        std::fputs("new bytes", out.stream());
        std::fflush(out.stream());
        // Not under its name until it is whole.
        EXPECT_EQ(read_file(name), c.link == 3 ? "old" : c.link ? "precious" : "");
        EXPECT_EQ(out.commit(), 0);

        EXPECT_EQ(read_file(name), "new bytes");
        EXPECT_EQ(read_file(outside), "precious");
        struct stat st;
        ASSERT_EQ(lstat(name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        // No temporary file left, once the earlier file is freed.
        wait_for_removals();
        EXPECT_EQ(entries(dir), c.link ? before : before + 1);
    }
}

TEST(output_file_test, discarded_or_failed_files_leave_nothing) {
    TempDir dir;
    const std::string name = dir.file("out.bin");
    write_file(name, "old");
    {
        OutputFile out;
        ASSERT_TRUE(out.open(name));
        std::fputs("half", out.stream());
    }  // never committed
    EXPECT_EQ(read_file(name), "old");
    EXPECT_EQ(entries(dir), 1u);

    // A directory under the name: refused at once.
    const std::string taken = dir.file("taken");
    ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
    OutputFile out;
    EXPECT_FALSE(out.open(taken));
    EXPECT_EQ(errno, EISDIR);

    // A rename that cannot be done: the directory appears while the file is
    // written.
    const std::string late = dir.file("late");
    OutputFile racing;
    ASSERT_TRUE(racing.open(late));
    ASSERT_EQ(mkdir(late.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((late + "/x").c_str(), 0755), 0);
    EXPECT_NE(racing.commit(), 0);
    EXPECT_EQ(entries(dir), 1u);

    // A directory that does not exist: no file, errno says why.
    OutputFile nowhere;
    EXPECT_FALSE(nowhere.open(dir.file("missing/out.bin")));
    EXPECT_EQ(errno, ENOENT);
}

// Earlier files that a run replaces just before it ends are freed by the
// time it has ended: the end waits for the thread that removes them.
TEST(output_file_test, earlier_files_replaced_at_the_end_are_freed_by_then) {
    TempDir dir;
    std::vector<std::string> names;
    for (int k = 0; k < 300; ++k) {
        names.push_back(dir.file("img" + std::to_string(k) + ".bmp"));
        write_file(names.back(), std::string(8192, 'o'));
    }
    EXPECT_EXIT(
        {
            for (const std::string &name : names) {
                OutputFile out;
                if (!out.open(name)) std::exit(2);
                std::fputs("new", out.stream());
                if (out.commit() != 0) std::exit(3);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(entries(dir), names.size());
    for (const std::string &name : names) EXPECT_EQ(read_file(name), "new");
}

}  // namespace

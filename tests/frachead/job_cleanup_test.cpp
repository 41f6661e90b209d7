#include "frachead/job_cleanup.h"
#include "inclus/gestfich.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/tile_files.h"
#include "support/fs_faults.h"
#include "support/test_support.h"

namespace {

TEST(job_cleanup_test, names) {
    const struct {
        const char *name;
        bool job;
    } cases[] = {
        {"IMAGE.000", true},   {"image.042", true},  {"Header.999", true}, {"HEADER.123", true},
        {"image.jpg", false},  {"Header.txt", false}, {"IMAGE.12", false},  {"IMAGE.1234", false},
        {"IMAGE.", false},     {"img000.bmp", false}, {"defs.txt", false},  {"xIMAGE.000", false},
        {"HEADERS.000", false}, {"IMAGE_000", false},
    };
    for (const auto &c : cases) EXPECT_EQ(is_job_file_name(c.name), c.job) << c.name;
}

TEST(job_cleanup_test, removes_only_job_files) {
    TempDir dir;
    const char *doomed[] = {"IMAGE.000", "image.001", "HEADER.000", "header.017"};
    const char *kept[] = {"image.jpg", "Header.txt", "img000.bmp", "defs.txt", "refhead.bmp", "IMAGE.0000"};
    for (const char *n : doomed) write_file(dir.file(n), "x");
    for (const char *n : kept) write_file(dir.file(n), "x");
    remove_job_files(dir.path().c_str());
    for (const char *n : doomed) EXPECT_FALSE(file_exists(dir.file(n))) << n;
    for (const char *n : kept) EXPECT_TRUE(file_exists(dir.file(n))) << n;
}

// An old job file that stays (immutable binds root too) ends the run: one
// line naming it and the reason, status 3.
TEST(job_cleanup_test, a_file_that_cannot_be_removed_stops_the_run) {
    TempDir dir;
    write_file(dir.file("IMAGE.000"), "x");
    write_file(dir.file("HEADER.003"), "x");
    Immutable frozen(dir.file("HEADER.003"));
    if (!frozen.ok()) GTEST_SKIP() << frozen.why() << ": no file here can be made impossible to remove";
    EXPECT_EXIT(remove_job_files(dir.path().c_str()), ::testing::ExitedWithCode(3),
                "^Suppression de l'ancien fichier de travail 'HEADER.003' impossible : Operation not permitted\n$");
    EXPECT_EXIT(remove_job_files(dir.file("missing").c_str()), ::testing::ExitedWithCode(3),
                "^Lecture du répertoire '.*/missing' impossible : No such file or directory\n$");
}

// Pages beyond this poster's, named on one line by runs of numbers; other
// names, and pages of this poster, are not counted.
TEST(job_cleanup_test, pages_of_another_poster) {
    const struct {
        std::vector<int> present;
        int pages;
        const char *line;
    } cases[] = {
        {{0, 1, 2, 3}, 1, "img001.bmp à img003.bmp : pages d'un autre poster, laissées telles quelles\n"},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8}, 4, "img004.bmp à img008.bmp : pages d'un autre poster, laissées telles quelles\n"},
        {{2, 5}, 4, "img005.bmp : page d'un autre poster, laissée telle quelle\n"},
        {{9, 4, 6, 7, 99, 100}, 4,
         "img004.bmp, img006.bmp à img007.bmp, img009.bmp, img099.bmp à img100.bmp : pages d'un autre poster, "
         "laissées telles quelles\n"},
        {{0, 1, 2, 3}, 4, ""},
        {{}, 1, ""},
    };
    for (const auto &c : cases) {
        TempDir dir;
        for (int n : c.present) write_file(dir.file(tile_file_name(n)), "page");
        for (const char *other : {"IMG007.bmp", "img07.bmp", "img007.bmp.bak", "img007.png"}) write_file(dir.file(other), "x");
        EXPECT_EQ(capture_console([&] { report_other_pages(c.pages, dir.path().c_str()); }), c.line);
        for (int n : c.present) EXPECT_EQ(read_file(dir.file(tile_file_name(n))), "page");
    }
}

// The temporaries that a killed run left (a page's, a job header's, the
// description's, the printed poster's and its pages' spool) are removed and
// named in one line, sorted; a user's file that looks like one stays, and a
// second clean-up finds nothing.  One that cannot be removed stops the run.
TEST(job_cleanup_test, temporaries_of_a_killed_run) {
    TempDir dir;
    const char *left[] = {".poster.pdf.frachead-tmp-abcdef", ".HEADER.004.frachead-tmp-0a1b2c",
                          ".img004.bmp.frachead-tmp-k3x9q1", ".defs.txt.frachead-tmp-zzzzzz",
                          ".poster-pages.frachead-tmp-123456"};
    const char *kept[] = {".poster.pdf.backup", ".poster.pdf.abcdef", "poster.pdf.frachead-tmp-abcdef",
                          ".poster.png.frachead-tmp-ABCDEF", "img004.bmp", "HEADER.004"};
    for (const char *n : left) write_file(dir.file(n), "x");
    for (const char *n : kept) write_file(dir.file(n), "x");
    EXPECT_EQ(capture_console([&] { remove_leftover_temporaries(dir.path().c_str()); }),
              "Fichiers temporaires d'un calcul interrompu supprimés : .HEADER.004.frachead-tmp-0a1b2c, "
              ".defs.txt.frachead-tmp-zzzzzz, .img004.bmp.frachead-tmp-k3x9q1, .poster-pages.frachead-tmp-123456, "
              ".poster.pdf.frachead-tmp-abcdef\n");
    for (const char *n : left) EXPECT_FALSE(file_exists(dir.file(n))) << n;
    for (const char *n : kept) EXPECT_TRUE(file_exists(dir.file(n))) << n;
    EXPECT_EQ(capture_console([&] { remove_leftover_temporaries(dir.path().c_str()); }), "");

    write_file(dir.file(".poster.png.frachead-tmp-000000"), "x");
    Immutable frozen(dir.path());
    if (!frozen.ok()) GTEST_SKIP() << frozen.why();
    EXPECT_EXIT(remove_leftover_temporaries(dir.path().c_str()), ::testing::ExitedWithCode(3),
                "^Suppression du fichier temporaire '.poster.png.frachead-tmp-000000' impossible : "
                "Operation not permitted\n$");
}

// A printed poster whose files a killed run was replacing all together: the
// earlier files go back, the new one that had nothing before it goes, each
// named; the kept copy of a replacement that had gone through is one of the
// temporaries.
TEST(job_cleanup_test, a_poster_replacement_cut_short) {
    TempDir dir;
    write_file(dir.file("poster.pdf"), "new pdf");
    write_file(dir.file(".poster.pdf.frachead-old-abc123"), "old pdf");
    write_file(dir.file("poster.png"), "new png");
    write_file(dir.file(".poster.png.frachead-old-def456"), "old png");
    write_file(dir.file("poster-grand-format.pdf"), "new sheet");
    write_file(dir.file(".frachead-journal"), "poster.pdf\t.poster.pdf.frachead-old-abc123\n"
                                               "poster.png\t.poster.png.frachead-old-def456\n"
                                               "poster-grand-format.pdf\t\n");
    EXPECT_EQ(capture_console([&] { remove_leftover_temporaries(dir.path().c_str()); }),
              "Remplacement du poster interrompu par un calcul précédent : poster.pdf, poster.png remis tels "
              "qu'avant\n"
              "Remplacement du poster interrompu par un calcul précédent : poster-grand-format.pdf, qui n'existait "
              "pas avant, retiré\n");
    EXPECT_EQ(read_file(dir.file("poster.pdf")), "old pdf");
    EXPECT_EQ(read_file(dir.file("poster.png")), "old png");
    EXPECT_FALSE(file_exists(dir.file("poster-grand-format.pdf")));
    EXPECT_FALSE(file_exists(dir.file(".frachead-journal")));

    write_file(dir.file(".poster.png.frachead-old-ghi789"), "old png");
    EXPECT_EQ(capture_console([&] { remove_leftover_temporaries(dir.path().c_str()); }),
              "Fichiers temporaires d'un calcul interrompu supprimés : .poster.png.frachead-old-ghi789\n");
    EXPECT_EQ(read_file(dir.file("poster.png")), "old png");
}

}  // namespace

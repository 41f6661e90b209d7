// Job opening and the job files: the header's bytes, the four ways a job is
// opened, and the jobs and files that are refused.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "inclus/gestfich.h"
#include "platform/console.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

using Console = ConsoleCapture;

// Standard input read from `text` while alive.
struct StdinFrom {
    // Duplicated by the member initialiser, so before the constructor body puts the file over
    // descriptor 0; afterwards the original input could no longer be reached.
    int saved = dup(STDIN_FILENO);
    explicit StdinFrom(const std::string &text) {
        write_file("stdin.txt", text);
        const int fd = open("stdin.txt", O_RDONLY);
        // Drops what stdio has already buffered from the former input; without this the next read
        // would return those characters before reaching the new file.
        __fpurge(stdin);
        dup2(fd, STDIN_FILENO);
        close(fd);
        // An end of file met earlier stays flagged in the stream and could make reads fail
        // although the descriptor now has text.
        clearerr(stdin);
    }
    // Undoes the redirection: unread text is dropped first, so lines a case leaves untouched do
    // not become the next reader's input, then the saved descriptor returns to place 0 and its
    // duplicate is closed.
    ~StdinFrom() {
        __fpurge(stdin);
        dup2(saved, STDIN_FILENO);
        close(saved);
        clearerr(stdin);
    }
};

// Counts directory entries, among them "." and ".." and the descriptor opendir itself holds. The
// result is too high by a fixed amount and serves for comparing two calls, not as a true count.
int open_descriptors() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// Lists the current directory, with "." and ".." but without what lies inside subdirectories.
// readdir promises no order, so the names are sorted to let two listings be compared with ==.
std::vector<std::string> files_here() {
    std::vector<std::string> names;
    if (DIR *d = opendir(".")) {
        while (dirent *e = readdir(d)) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The saved job, written out byte by byte as a header file holds it.
struct Saved {
    int32_t maxx = 32, maxy = 8, firstline = 1, lastline = 6;
    float sizex = 3.25f, sizey = 2.5f;
    int32_t nextx = 0, nexty = 3;
    uint32_t size = 4;
    std::string comment = "saved", name = "IMAGE.042", header = "HEADER.042";
    int16_t packing = 0;
    uint16_t compteur = 0;
};

// Writes v lowest byte first, whatever the machine's own order: 64 becomes 40 00 00 00. The index
// is not checked, so b must already reach at + 4 bytes.
void put32(Bytes &b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> 8 * k);
}
// Copies the bit pattern instead of converting the value: 3.25f gives 0x40500000, where a cast
// would give 3.
uint32_t bits_of(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
// The text's bytes, as many as fit; a text as long as the field has no zero.
void put_text(Bytes &b, size_t at, const std::string &text, size_t size) {
    for (size_t k = 0; k < size && k < text.size(); ++k) b[at + k] = static_cast<uint8_t>(text[k]);
}

// Lays the record out without gaps: nine 4-byte values fill bytes 0 to 35, the comment 36 to 125,
// the two names 126 to 138 and 139 to 151, and two 16-bit values the last four. The buffer starts
// as zeros, so a text shorter than its field is followed by zeros up to the field's end.
Bytes header_bytes(const Saved &s) {
    Bytes b(156, 0);
    put32(b, 0, static_cast<uint32_t>(s.maxx));
    put32(b, 4, static_cast<uint32_t>(s.maxy));
    put32(b, 8, static_cast<uint32_t>(s.firstline));
    put32(b, 12, static_cast<uint32_t>(s.lastline));
    put32(b, 16, bits_of(s.sizex));
    put32(b, 20, bits_of(s.sizey));
    put32(b, 24, static_cast<uint32_t>(s.nextx));
    put32(b, 28, static_cast<uint32_t>(s.nexty));
    put32(b, 32, s.size);
    put_text(b, 36, s.comment, 90);
    put_text(b, 126, s.name, 13);
    put_text(b, 139, s.header, 13);
    b[152] = static_cast<uint8_t>(s.packing);
    // The cast to unsigned comes before the shift so that a negative packing gives its plain upper
    // byte: -2 is stored as fe ff.
    b[153] = static_cast<uint8_t>(static_cast<uint16_t>(s.packing) >> 8);
    b[154] = static_cast<uint8_t>(s.compteur);
    b[155] = static_cast<uint8_t>(s.compteur >> 8);
    return b;
}

void write_bytes(const std::string &path, const Bytes &b) { write_file(path, std::string(b.begin(), b.end())); }

TEST(gestfich_test, header_file_holds_the_record_field_by_field) {
    TempDir dir;
    ChangeDir in(dir.path());
    Console console;
    // A four-character extension counts by its first three.
    write_file("defs.txt", "1234\n64 16 0 15 2.5 1.5\nune image");
    Image image;
    prepare(image);
    EXPECT_STREQ(image.name, "IMAGE.123");
    EXPECT_STREQ(image.header, "HEADER.123");
    // Ten whole lines of 64 pixels.
    for (int k = 0; k < 640; ++k) {
        memo_bmp_nb(image, Couleur{static_cast<uint8_t>(k % 3 == 0), 0, 0});
        // Storing a pixel does not move the position; the caller steps nextx after the store and
        // goes to the next line at maxx. 640 pixels at 64 a line thus end at nextx 0, nexty 10.
        if (++image.nextx == image.maxx) {
            image.nextx = 0;
            ++image.nexty;
        }
    }
    finish(image);
    Saved expected;
    expected.maxx = 64;
    expected.maxy = 16;
    expected.firstline = 0;
    expected.lastline = 15;
    expected.sizex = 2.5f;
    expected.sizey = 1.5f;
    expected.nextx = 0;
    expected.nexty = 10;
    // One bit a pixel: 640 / 8 = 80 bytes.
    expected.size = 80;
    expected.comment = "une image";
    expected.name = "IMAGE.123";
    expected.header = "HEADER.123";
    EXPECT_EQ(read_bytes("HEADER.123"), header_bytes(expected));
    const Bytes data = read_bytes("IMAGE.123");
    ASSERT_EQ(data.size(), 80u);
    // Pixels 0, 3, 6 of the first byte, 9, 12, 15 of the second.
    EXPECT_EQ(data[0], 0x92);
    EXPECT_EQ(data[1], 0x49);
    // Pixels 18 and 21 are the third and sixth of this byte, counted from the top bit: 0x20 + 0x04
    // = 0x24.
    EXPECT_EQ(data[2], 0x24);
}

// Continuing: every job value comes from the header, the data file named at
// offset 126 grows, texts without their zero are cut, the store state is
// reset, and the description file is read for its first line only.
TEST(gestfich_test, continued_job_takes_the_saved_values) {
    TempDir dir;
    ChangeDir in(dir.path());
    Console console;
    Saved s;
    s.nexty = s.lastline;  // one line left: not finished
    // Fills the whole 90-byte field, leaving no room for the ending zero; the loaded text must
    // come back as 89 characters.
    s.comment = std::string(90, 'x');
    // Differs from the extension 042 in defs.txt, so the test can tell a name taken from the
    // header from one rebuilt out of the extension.
    s.name = "IMAGE.abc";
    s.packing = 1;
    s.compteur = 300;
    write_bytes("HEADER.042", header_bytes(s));
    write_file("IMAGE.abc", "xyzw");
    write_file("defs.txt", "042\n1 2 3 4 5 6\nnot this one\n");
    const int descriptors = open_descriptors();
    Image image;
    image.rgb = true;
    prepare(image);
    EXPECT_EQ(open_descriptors(), descriptors + 1) << "only the data file stays open";
    EXPECT_EQ(image.maxx, 32);
    EXPECT_EQ(image.maxy, 8);
    EXPECT_EQ(image.firstline, 1);
    EXPECT_EQ(image.lastline, 6);
    EXPECT_EQ(image.sizex, 3.25f);
    EXPECT_EQ(image.sizey, 2.5f);
    EXPECT_EQ(image.nextx, 0);
    EXPECT_EQ(image.nexty, 6);
    EXPECT_EQ(image.size, 4u);
    EXPECT_EQ(std::string(image.comment), std::string(89, 'x'));
    EXPECT_STREQ(image.name, "IMAGE.abc");
    EXPECT_STREQ(image.header, "HEADER.042");
    EXPECT_EQ(image.packing, 0);
    EXPECT_EQ(image.compteur, 0);
    EXPECT_EQ(image.pos, image.dta);
    for (int k = 0; k < 32; ++k) {
        memo_bmp_nb(image, Couleur{1, 0, 0});
        ++image.nextx;
    }
    image.nextx = 0;
    ++image.nexty;
    finish(image);
    EXPECT_EQ(read_file("IMAGE.abc"), "xyzw\xff\xff\xff\xff");
    // nexty now passes lastline, 6, which is the mark of a finished job; size counts the four old
    // and four new bytes.
    s.nexty = 7;
    s.size = 8;
    s.comment = std::string(89, 'x');
    s.packing = 0;
    s.compteur = 0;
    EXPECT_EQ(read_bytes("HEADER.042"), header_bytes(s));
}

// Which files exist decides where the extension, the job values and the
// comment come from, and what the console shows.
TEST(gestfich_test, four_ways_of_opening_a_job) {
    const std::string title = "             Gestionnaire d'images\n\nQuel est l'extension de cette image ?...\n";
    const std::string prompts =
        "Veuillez entrer consécutivement:\nLa définition graphique en x et en y\nLa première ligne à calculer\n"
        "La dernière ligne à calculer\nLa taille de l'image sur x en cm\nLa taille de l'image sur y en cm\n"
        "Veuillez entrer un commentaire représentatif de l'image (60 caractères maxi).\nCommentaire:";
    const std::string clear = "\x1b[H\x1b[2J";
    const struct {
        bool defs, header;
        std::string console;
        // A comment read from defs.txt keeps its line end, "described\n", while a typed one loses
        // it, "typed".
        std::string comment;
    } cases[] = {
        {true, true, "", "saved"},
        {true, false, "", "described\n"},
        {false, true, clear + title, "saved"},
        {false, false, clear + title + prompts, "typed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.defs ? "defs.txt" : "console") + (c.header ? ", header" : ", no header"));
        TempDir dir;
        ChangeDir in(dir.path());
        Console console(true);
        if (c.defs) write_file("defs.txt", "042\n64 16 0 15 2.5 1.5\ndescribed\n");
        if (c.header) write_bytes("HEADER.042", header_bytes(Saved()));
        // The same four bytes are there in each case, so the size afterwards tells an appended
        // file, 4, from an emptied one, 0.
        write_file("IMAGE.042", "abcd");
        // Input is offered in each case but needed only without defs.txt. The surplus "99" of the
        // extension must be dropped with its line, or it would spill into the answer for the
        // numbers.
        StdinFrom typed("04299\n64 16 0 15 2.5 1.5\ntyped\n");
        Image image;
        image.compteur = 5;
        image.packing = 1;
        image.current_color = {1, 2, 3};
        prepare(image);
        EXPECT_EQ(console.text(), c.console);
        EXPECT_STREQ(image.name, "IMAGE.042");
        EXPECT_EQ(image.comment, c.comment);
        if (c.header) {
            EXPECT_EQ(image.maxx, 32);
            EXPECT_EQ(image.nexty, 3);
            EXPECT_EQ(image.size, 4u);
            EXPECT_EQ(file_size("IMAGE.042"), 4) << "appended to";
        } else {
            EXPECT_EQ(image.maxx, 64);
            EXPECT_EQ(image.maxy, 16);
            EXPECT_EQ(image.firstline, 0);
            EXPECT_EQ(image.lastline, 15);
            EXPECT_EQ(image.sizex, 2.5f);
            EXPECT_EQ(image.sizey, 1.5f);
            EXPECT_EQ(image.nextx, 0);
            EXPECT_EQ(image.nexty, 0);
            EXPECT_EQ(image.size, 0u);
            EXPECT_EQ(file_size("IMAGE.042"), 0) << "emptied";
        }
        EXPECT_EQ(image.packing, 0);
        EXPECT_EQ(image.compteur, 0);
        EXPECT_EQ(image.current_color.r | image.current_color.v | image.current_color.b, 0);
        EXPECT_EQ(image.pos, image.dta);
        // Closed at once, the job's header repeats the opening values.
        const Saved opened = [&] {
            Saved o;
            // With nothing stored, a continued job must write back the very header it read, and
            // the defaults of Saved are what was put there.
            if (c.header) return o;
            o.maxx = 64, o.maxy = 16, o.firstline = 0, o.lastline = 15, o.sizex = 2.5f, o.sizey = 1.5f;
            o.nexty = 0, o.size = 0, o.comment = c.comment;
            return o;
        }();
        finish(image);
        EXPECT_EQ(read_bytes("HEADER.042"), header_bytes(opened));
        EXPECT_EQ(file_size("IMAGE.042"), c.header ? 4 : 0);
    }
}

// The extension's first three characters, up to its line end, name the files.
TEST(gestfich_test, extension_names_the_files) {
    const struct {
        bool from_console;
        std::string answer, name, header;
    } cases[] = {
        {false, "1234\n", "IMAGE.123", "HEADER.123"}, {false, "7\n", "IMAGE.7", "HEADER.7"},
        {false, "12\r\n", "IMAGE.12", "HEADER.12"},  {false, "12\n", "IMAGE.12", "HEADER.12"},
        {true, "12345\n", "IMAGE.123", "HEADER.123"}, {true, "7\n", "IMAGE.7", "HEADER.7"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        ChangeDir in(dir.path());
        Console console;
        const std::string rest = "8 2 0 1 1 1\nc\n";
        if (!c.from_console) write_file("defs.txt", c.answer + rest);
        StdinFrom typed(c.answer + rest);
        Image image;
        prepare(image);
        EXPECT_STREQ(image.name, c.name.c_str()) << c.answer;
        EXPECT_STREQ(image.header, c.header.c_str()) << c.answer;
        finish(image);
        EXPECT_TRUE(file_exists(c.name) && file_exists(c.header)) << c.answer;
    }
}

// A numbers line short of numbers leaves the other fields as they were; a
// comment line is taken up to 79 characters.
TEST(gestfich_test, description_lines_partly_used) {
    TempDir dir;
    ChangeDir in(dir.path());
    Console console;
    // Two of the six numbers, then a comment of 120 characters with no line end: a last line need
    // not be closed to count.
    write_file("defs.txt", "001\n64 16\n" + std::string(120, 'c'));
    Image image;
    image.firstline = 2;
    image.lastline = 9;
    image.sizex = 4.5f;
    image.sizey = 3.5f;
    prepare(image);
    EXPECT_EQ(image.maxx, 64);
    EXPECT_EQ(image.maxy, 16);
    EXPECT_EQ(image.firstline, 2);
    EXPECT_EQ(image.lastline, 9);
    // The start line follows firstline even when that was not read but was already in the record.
    EXPECT_EQ(image.nexty, 2);
    EXPECT_EQ(image.sizex, 4.5f);
    EXPECT_EQ(image.sizey, 3.5f);
    EXPECT_EQ(std::string(image.comment), std::string(79, 'c'));
    finish(image);
}

// Jobs and files that stop the run, with their message and status; none of
// them leaves a new file behind.
TEST(gestfich_test, refused_jobs_end_the_run) {
    // Returns a setup step without running it: the files must be written later, once the loop has
    // entered the case's own directory. The inner lambda holds change by value because the
    // parameter is gone by then.
    const auto header_with = [](std::function<void(Saved &)> change) {
        return [change] {
            Saved s;
            change(s);
            write_bytes("HEADER.042", header_bytes(s));
            write_file("defs.txt", "042\n");
        };
    };
    const auto raw_header = [](size_t length) {
        return [length] {
            Bytes b = header_bytes(Saved());
            // Cuts the 156 header bytes to the given length. The data file is present, so the
            // header's length is the one thing wrong.
            b.resize(length);
            write_bytes("HEADER.042", b);
            write_file("defs.txt", "042\n");
            write_file("IMAGE.042", "abcd");
        };
    };
    const auto description = [](const std::string &text) { return [text] { write_file("defs.txt", text); }; };
    // The messages are regular expressions matched against the child's standard error. The anchors
    // at both ends let no further output pass, and '[^']*' stands for the differing names of the
    // cases.
    const char *refused = "^En-tête de travail 'HEADER.042' refusé : '[^']*' n'est pas un nom de fichier du "
                          "répertoire courant.\n$";
    // The fixed text, then the file and the reason.
    const auto no_data = [](const char *reason) {
        // The asterisks stand in brackets to be matched literally. reason goes in unescaped, so a
        // text with parentheses has to escape them itself, as the hard link case does.
        return std::string("^Ouverture du fichier de données 'IMAGE[.][*][*][*]' impossible\nFichier 'IMAGE.042' : ") +
               reason + "\n$";
    };
    const struct {
        const char *what;
        std::function<void()> setup;
        // 1 for a job that is already finished, 2 for one that cannot be opened. The finished
        // state is recognised before the data file matters: the first case has no such file and
        // still ends with 1.
        int status;
        std::string message;
    } cases[] = {
        {"finished job, data file missing", header_with([](Saved &s) { s.nexty = s.lastline + 1; }), 1,
         "^Image déja terminée\n$"},
        {"finished job, huge values", header_with([](Saved &s) { s.lastline = -2147483647 - 1; }), 1,
         "^Image déja terminée\n$"},
        {"continued job, data file missing", header_with([](Saved &) {}), 2, no_data("No such file or directory")},
        {"continued job, data file a symbolic link",
         [&] {
             // The trailing () runs the returned step at once, so the link is added to a directory
             // already holding a valid header.
             header_with([](Saved &) {})();
             write_file("elsewhere", "abcd");
             symlink("elsewhere", "IMAGE.042");
         },
         2, no_data("c'est un lien symbolique")},
        {"continued job, data file with another name",
         [&] {
             header_with([](Saved &) {})();
             write_file("IMAGE.042", "abcd");
             link("IMAGE.042", "elsewhere");
         },
         2, no_data("il a d'autres noms \\(liens physiques\\)")},
        {"continued job, data file a named pipe",
         [&] {
             header_with([](Saved &) {})();
             // Opening a pipe normally waits for the other end. The job must be refused without
             // such a wait, or the test would hang instead of failing.
             mkfifo("IMAGE.042", 0644);
         },
         2, no_data("c'est un tube nommé, pas un fichier ordinaire")},
        {"new job, data file cannot be made", [] { write_file("defs.txt", "042\n8 1 0 0 1 1\nc"); mkdir("IMAGE.042", 0755); },
         2, no_data("Is a directory")},
        {"header a directory",
         [] {
             write_file("defs.txt", "042\n8 1 0 0 1 1\nc");
             mkdir("HEADER.042", 0755);
         },
         2, "^Lecture de l'en-tête de travail 'HEADER.042' impossible : c'est un répertoire, pas un fichier ordinaire\n$"},
        {"header a named pipe",
         [] {
             write_file("defs.txt", "042\n8 1 0 0 1 1\nc");
             mkfifo("HEADER.042", 0644);
         },
         2, "^Lecture de l'en-tête de travail 'HEADER.042' impossible : c'est un tube nommé, pas un fichier ordinaire\n$"},
        {"description a directory", [] { mkdir("defs.txt", 0755); }, 2,
         "^Ouverture du fichier 'defs.txt' impossible : c'est un répertoire, pas un fichier ordinaire\n$"},
        {"description a named pipe", [] { mkfifo("defs.txt", 0644); }, 2,
         "^Ouverture du fichier 'defs.txt' impossible : c'est un tube nommé, pas un fichier ordinaire\n$"},
        {"description a device", [] { symlink("/dev/null", "defs.txt"); }, 2,
         "^Ouverture du fichier 'defs.txt' impossible : c'est un périphérique, pas un fichier ordinaire\n$"},
        {"data file in a subdirectory",
         [&] {
             // The subdirectory exists, so the path could be opened; the refusal must rest on the
             // name.
             mkdir("sub", 0755);
             header_with([](Saved &s) { s.name = "sub/IMAGE.1"; })();
         },
         2, refused},
        {"data file above", header_with([](Saved &s) { s.name = "../IMAGE.1"; }), 2, refused},
        {"data file absolute", header_with([](Saved &s) { s.name = "/tmp/IMAGE.1"; }), 2, refused},
        {"data file '.'", header_with([](Saved &s) { s.name = "."; }), 2, refused},
        {"data file '..'", header_with([](Saved &s) { s.name = ".."; }), 2, refused},
        {"data file unnamed", header_with([](Saved &s) { s.name = ""; }), 2, refused},
        {"data file name without zero", header_with([](Saved &s) { s.name = "IMAGE.1234567"; }), 2, refused},
        {"header file elsewhere", header_with([](Saved &s) { s.header = "/tmp/HEADER.1"; }), 2, refused},
        {"header of 155 bytes", raw_header(155), 2,
         "^En-tête de travail 'HEADER.042' refusé : 155 octets au lieu de 156.\n$"},
        {"empty header", raw_header(0), 2, "^En-tête de travail 'HEADER.042' refusé : 0 octets au lieu de 156.\n$"},
        {"empty description", description(""), 2, "^Le fichier 'defs.txt' s'arrête avant sa ligne 1.\n$"},
        {"description without numbers", description("042\n"), 2,
         "^Le fichier 'defs.txt' s'arrête avant sa ligne 2.\n$"},
        {"description without comment", description("042\n8 1 0 0 1 1\n"), 2,
         "^Le fichier 'defs.txt' s'arrête avant sa ligne 3.\n$"},
        {"empty extension", description("\n8 1 0 0 1 1\nc"), 2, "^Aucune extension d'image n'a été donnée.\n$"},
        {"extension with a slash", description("a/b\n8 1 0 0 1 1\nc"), 2,
         "^Extension d'image 'a/b' refusée : elle contient '/'.\n$"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ChangeDir in(dir.path());
        Console console;
        c.setup();
        const std::vector<std::string> before = files_here();
        // prepare ends the process, so it runs in a child; files the child made would still be on
        // disk for the checks below. A prepare that returned would fail this check too.
        EXPECT_EXIT(
            {
                Image image;
                prepare(image);
            },
            testing::ExitedWithCode(c.status), c.message.c_str());
        EXPECT_EQ(files_here(), before);
        // The listing covers the current directory alone, so targets outside it are looked up one
        // by one.
        EXPECT_FALSE(file_exists("sub/IMAGE.1"));
        EXPECT_FALSE(file_exists("../IMAGE.1"));
    }
    // The console's extension: an ended input gives none.
    TempDir dir;
    ChangeDir in(dir.path());
    Console console;
    // Standard input is replaced inside the child, so this process keeps its own although exiting
    // skips the destructor of typed.
    EXPECT_EXIT(
        {
            StdinFrom typed("");
            Image image;
            prepare(image);
        },
        testing::ExitedWithCode(2), "^Aucune extension d'image n'a été donnée.\n$");
}

}  // namespace

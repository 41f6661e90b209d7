// The image job manager.
//
// A job computes the lines `firstline` to `lastline` of an image of `maxx` by
// `maxy` pixels, pixel after pixel, line after line, into a job data file.
// Closing a job saves its header file, so that an interrupted job can be
// opened again and continued, appending to the same data file.
//
// Calling order, on one caller-owned `Image`:
//
//   prepare(image);            // open a new or interrupted job
//   initialisation(image);     // clear the screen, show the status screen
//   for every pixel from (nextx, nexty) on:
//       memo_bmp_nb(image, c)  // or memo(image, c): one store per job
//       advance nextx / nexty  // the caller does this; after the last pixel
//                              // of a line nextx = 0 and nexty += 1, then
//       completed(image)       // rewrites the progress line
//   finish(image);             // also when the caller stops early
//
// After `finish` the record may be given to `prepare` again.  Failures end
// the program (platform/fatal.h, platform/failure_reports.h) with a message
// on stderr that names the file and the reason (one line; two for a data
// file, see `fail_data_file`) and one of the job manager's statuses below.
// A run that ends for want of memory (`fail_no_memory`) while a job is open
// closes that job with `finish` first, so that its files agree.
//
// Files, all in the current directory.  Every file read must be a regular
// file (a FIFO or a device under the name is refused at once, without
// waiting on it); a file that is there but cannot be read stops the run with
// its name and the reason: only a description or a header that does not
// exist counts as absent.
//
// "defs.txt", the job description, three text lines, each read up to its
// line end but never more than 79 characters (a longer line goes on in the
// next read); a CR before the line end is dropped:
//   1  the extension: its first three characters (fewer when the line is
//      shorter) name the job files IMAGE.<ext> and HEADER.<ext>; an empty
//      extension or one holding '/' is refused
//   2  "%ld %ld %ld %ld %f %f": maxx maxy firstline lastline sizex sizey; a
//      number that is missing leaves the field as it was
//   3  the comment, kept as read, line end included if it has one
// Lines 2 and 3 are read only for a new job (no header file); a file that
// ends before a line it must supply is refused.  Without "defs.txt" the same
// answers are asked on the console (extension and numbers cut at 79
// characters, the comment at 89).
//
// HEADER.<ext>, 156 bytes, every number little-endian:
//     0  4  maxx        int32      24  4  nextx       int32
//     4  4  maxy        int32      28  4  nexty       int32
//     8  4  firstline   int32      32  4  size        uint32
//    12  4  lastline    int32      36 90  comment     zero-terminated
//    16  4  sizex       float32   126 13  name        zero-terminated
//    20  4  sizey       float32   139 13  header      zero-terminated
//   152  2  packing     int16     154  2  compteur, low 16 bits
// The writer fills the bytes after a terminating zero with zeros; a reader
// ignores them.  A job header is refused when it is shorter than 156 bytes or
// when `name` or `header` is not a bare file name of the current directory
// (no '/', not "." or "..", zero-terminated within its field); a `comment`
// without its zero is cut at the end of its field.
//
// A job closed in the middle of a byte of the 1-bit store, before its last
// pixel, saves as its position (and leaves in `nextx`/`nexty`) the first pixel
// that is not in the data file: the position moves back by the bits of the
// incomplete byte, which offset 154 still counts.  A job closed after its
// last pixel keeps its position; the bits of an incomplete last byte are not
// written.
//
// Continuing a job appends from exactly the first pixel its data file lacks,
// so the bytes already there stay and the lines keep their places.  The
// bytes appended are the uninterrupted job's only if the caller computes the
// same pixels: the poster's walk does not.  It places a continued job's first
// samples by products, the line at stx * nextx + dr and its row at
// fi - sty * nexty, where the uninterrupted walk reaches that pixel by
// repeated float additions of stx and subtractions of sty, which round
// otherwise; from the resume point on the rows sample slightly other points,
// and their bits differ here and there (tile/tile_points.h).
//
// The data file is created afresh for a new job (what stood under its name,
// a link included, is removed first) and appended to for a continued job
// only when it is a regular file of one name, so that no write ever goes
// through a link; the header replaces the earlier one by a rename once it is
// whole (platform/output_file.h).  A write of either file that fails (a full
// disk, a file size limit) leaves neither file, rather than a header that
// names samples its data file lacks: the run ends with status 3, and the job
// is computed again from its start by the next run.
//
// IMAGE.<ext>, no header, the bytes of every opening of the job in order:
//   1-bit form (memo_bmp_nb): one bit per pixel, 8 to a byte, the first pixel
//     in bit 7; lines follow each other with no filler; whole bytes only.
//   RGB form (memo): 3-byte groups r, v, b.  A group other than 0,0,0 is one
//     pixel.  0,0,0 opens a run record: 0,0,0  r,v,b  n%256,n/256,0 for n
//     (4..65535) pixels of colour r,v,b.  A pixel 0,0,0 is stored as 0,0,1.
//
// Pixels wait in a 27100-byte buffer, written out whenever 27000 bytes or
// more are waiting.
//
// The status screen and the progress line show "-" for a resolution whose
// printed size is not a positive number, for a size that is not a number and
// for the share of a job whose `maxy` is not positive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/exit_status.h"

// The job manager's failures end with its statuses kExitNoMemory,
// kExitJobFinished, kExitDataFile and kExitWrite, offered here from the
// program's one table (platform/exit_status.h says what each means).

// The job buffer, as `fail_no_memory` names it (and tests refuse it,
// platform/allocation_seam.h).
constexpr const char kJobBufferWhat[] = "le tampon du travail (27100 octets)";

struct Couleur {
    uint8_t r;  // red; in the 1-bit store the pixel's bit, 0 or 1
    uint8_t v;  // green
    uint8_t b;  // blue
};

// A distance in the image plane; part of the interface, used by no operation.
typedef float Distance;

// The job description file, in the current directory.
constexpr const char kJobDescriptionFile[] = "defs.txt";

constexpr int kJobBufferSize = 27100;
constexpr int kJobFlushThreshold = 27000;
constexpr int kJobHeaderSize = 156;

struct Image {
    // Saved in the job header file.
    int32_t maxx = 0;       // pixels per line
    int32_t maxy = 0;       // lines of the whole image
    int32_t firstline = 0;  // first line of the job, from 0
    int32_t lastline = 0;   // last line of the job, inclusive
    float sizex = 0;        // printed width, cm
    float sizey = 0;        // printed height, cm
    int32_t nextx = 0;      // column of the next pixel to compute
    int32_t nexty = 0;      // line of the next pixel to compute
    uint32_t size = 0;      // bytes handed to the data file, over every opening
    char comment[90] = {};
    char name[13] = {};     // the job data file, "IMAGE.<ext>"
    char header[13] = {};   // the job header file, "HEADER.<ext>"
    int16_t packing = 0;    // RGB store: 1 while a run record is open
    int32_t compteur = 0;   // RGB store: literal or run count; 1-bit store: bits in the byte at pos
    // Memory only.
    bool rgb = false;                   // memo has stored a pixel since prepare
    Couleur current_color = {0, 0, 0};  // RGB store: colour of the last pixel
    uint8_t *pos = nullptr;             // where the store writes next, within dta
    std::FILE *FDAT = nullptr;          // the job data file, open from prepare to finish
    std::FILE *FHEAD = nullptr;         // the job header file, open only while read or written
    uint8_t *dta = nullptr;             // the data buffer, kJobBufferSize bytes
};

// The names of a job's files: "IMAGE." and "HEADER." followed by the job's
// extension, cut after its third character.
constexpr const char kJobDataPrefix[] = "IMAGE.";
constexpr const char kJobHeaderPrefix[] = "HEADER.";

// Sets `name` and `header` of `image` for the extension `ext`.
void name_job_files(Image &image, const char *ext);

// True for the names of the poster's jobs, whose extensions are tile
// numbers: IMAGE.ddd and HEADER.ddd with three digits, letters in any case
// (the names of an older run on a system that ignores case included).
bool is_job_file_name(const char *name);

// Opens a new or interrupted job on `image`.
void prepare(Image &image);

// The `comment` field of the job header file `file`, up to its zero (cut at
// the end of its field without one), for those who only look at a job: the
// file is opened as every file read is (never blocking, regular files only)
// and nothing ends the run.  False when it cannot be opened or read or is
// shorter than kJobHeaderSize bytes.
bool read_job_comment(const char *file, std::string &comment);

// Clears the screen and shows the job's status screen.
void initialisation(Image &image);

// Stores one pixel as one bit: `c.r`, 0 or 1.
inline void memo_bmp_nb(Image &image, const Couleur &c);

// Stores `count` pixels as `count` calls of memo_bmp_nb would, their bits
// packed in `bits` eight to a byte, the first pixel in bit 7 of bits[0]:
// the same bytes, the same flushes, whole bytes at a time where it can.
void memo_bmp_nb_bits(Image &image, const uint8_t *bits, int32_t count);

// Stores one pixel in RGB with run-length packing; a pixel 0,0,0 becomes
// 0,0,1 in `c` too.
void memo(Image &image, Couleur &c);

// Rewrites the progress line after a finished line (nexty already advanced).
void completed(Image &image);

// Writes what is left, saves the job header file, closes the data file,
// shows the status screen again and releases the buffer.
void finish(Image &image);

// Writes the waiting bytes out and resets the store state; the stores call
// it when kJobFlushThreshold bytes or more are waiting.
void gestfich_flush(Image &image);

// Between the module's own files.
namespace gestfich_detail {

// Closes the job's data file if open and removes its data and header files.
void drop_job_files(Image &image);

// A failed write of the job's `file` (its data or header): neither file
// stays, and the run ends as `fail_write` says.
[[noreturn]] void fail_job_write(Image &image, const char *file, int error);

// The job that a memory failure closes first: `prepare` names it once its
// data file is open, and it is forgotten when that file is closed.  One job
// at a time: the last one opened.
void job_opened(Image &image);
void job_closed(const Image &image);

// The description file's line `line` (1 to 3) read into
// `buf` (at least 80 bytes): up to and including the line end, 79
// characters at most, a CR before the line end dropped.  A file that ends
// before the line ends the run (status 2).
void read_description_line(std::FILE *defs, int line, char *buf);

// The job header file's bytes from the record, and back.  Decoding refuses
// (status 2) a `name` or `header` that is not a bare file name and cuts a
// `comment` without its terminating zero.
void encode_header(const Image &image, uint8_t (&bytes)[kJobHeaderSize]);
void decode_header(const uint8_t (&bytes)[kJobHeaderSize], Image &image);

// The comment field alone, as decode_header takes it.
void get_comment(char (&comment)[sizeof Image::comment], const uint8_t (&bytes)[kJobHeaderSize]);

// True when the `size`-byte field holds a zero-terminated name of a file in
// the current directory.
bool is_bare_file_name(const char *field, std::size_t size);

}  // namespace gestfich_detail

// The 1-bit store runs once per pixel of a poster: it is inline, and only
// the flush leaves it.
inline void memo_bmp_nb(Image &image, const Couleur &c) {
    *image.pos = static_cast<uint8_t>((*image.pos << 1) | c.r);
    if (++image.compteur == 8) {
        ++image.pos;
        *image.pos = 0;
        image.compteur = 0;
        if (image.pos - image.dta >= kJobFlushThreshold) gestfich_flush(image);
    }
}

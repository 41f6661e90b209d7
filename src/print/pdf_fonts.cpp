/*
 * Loads two TrueType faces, measures them by WinAnsi code in thousandths of the em, and cuts from
 * them the subsets that a PDF embeds. print_faces reads both files at its first call and later
 * hands out the same object. A PdfFonts measures text from the stored widths, gathers in use() the
 * codes printed in each font, and embedded() makes the tag, widths and font program from that set.
 * Measuring marks nothing as used, so a font's text has to go through use() before embedded() is
 * called for it.
 */
#include "print/pdf_fonts.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/exit_status.h"
#include "platform/fatal.h"
#include "platform/file_open.h"
#include "print/pdf_text.h"

namespace {

const char *const kFiles[2] = {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"};
const char *const kPostScriptNames[2] = {"LiberationSans", "LiberationSans-Bold"};
// A font file is read whole; Liberation Sans is about 400 KB.
constexpr long kLargestFontFile = 16L << 20;

// Regular is 0 and bold 1, the order of kFiles, kPostScriptNames and faces_.
int index_of(PdfFont font) { return font == PdfFont::bold; }

// Rounds to the nearest whole number: 1229 units of a 2048-unit em are 600.
int thousandths(double units, unsigned upem) { return static_cast<int>(std::lround(units * 1000.0 / upem)); }

// The bytes pass through unsigned char because a plain char may be negative, and its sign bits
// would overwrite the other half. FF 38 gives -200.
int16_t be16(const char *p) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(p[0]) << 8 |
                                                      static_cast<unsigned char>(p[1])));
}

// Success is judged by `reason` being empty at the end, so the caller must pass it in empty.
bool read_whole(const std::string &path, std::vector<char> &bytes, std::string &reason) {
    std::FILE *in = open_regular_for_reading(path.c_str());
    if (!in) {
        reason = file_error_text(errno);
        return false;
    }
    char buffer[65536];
    std::size_t got;
    // The size is tested after the read, so a file of exactly the limit passes, and a larger one
    // stops the loop with at least one byte too many, which the check below turns into a refusal.
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0 && static_cast<long>(bytes.size()) <= kLargestFontFile)
        bytes.insert(bytes.end(), buffer, buffer + got);
    const bool failed = std::ferror(in) != 0;
    // Kept before fclose, which may change errno.
    const int error = errno;
    std::fclose(in);
    if (failed) reason = file_error_text(error);
    else if (static_cast<long>(bytes.size()) > kLargestFontFile) reason = "fichier trop grand pour une police";
    return reason.empty();
}

}  // namespace

struct PdfFaces::Face {
    // The blob refers to this storage without copying it, so the vector must not change once the
    // blob exists.
    std::vector<char> bytes;
    hb_blob_t *blob = nullptr;
    hb_face_t *face = nullptr;
    unsigned upem = 1000;
    std::string postscript_name;
    int widths[256] = {};  // thousandths of the size, by WinAnsi code
    int bbox[4] = {0, 0, 0, 0};
    int ascent = 0, descent = 0, cap_height = 0;
    bool bold = false;

    // Both calls accept null, as when the file could not be read. The body runs before the members
    // are destroyed, so `bytes` outlives the face and blob that point into it.
    ~Face() {
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
};

// Defined here, where Face is complete, as unique_ptr needs for deleting it.
PdfFaces::~PdfFaces() = default;

std::unique_ptr<PdfFaces> PdfFaces::load(const std::string &directory, std::string &message) {
    auto faces = std::make_unique<PdfFaces>();
    for (int k = 0; k < 2; ++k) {
        const std::string path = directory + "/" + kFiles[k];
        auto f = std::make_unique<Face>();
        f->bold = k == 1;
        std::string reason;
        if (read_whole(path, f->bytes, reason)) {
            f->blob = hb_blob_create(f->bytes.data(), static_cast<unsigned>(f->bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
            f->face = hb_face_create(f->blob, 0);
            // A missing table comes back as an empty blob, so the lengths tested below also catch
            // data that is no font at all.
            hb_blob_t *head = hb_face_reference_table(f->face, HB_TAG('h', 'e', 'a', 'd'));
            unsigned head_length = 0;
            const char *h = hb_blob_get_data(head, &head_length);
            // TrueType outlines: a glyf table, which the PDF's FontFile2 holds.
            hb_blob_t *glyf = hb_face_reference_table(f->face, HB_TAG('g', 'l', 'y', 'f'));
            // A head table has 54 bytes; this test must come before the bounding box is read at
            // offsets 36 to 43.
            const bool truetype = hb_blob_get_length(glyf) > 0 && head_length >= 54;
            hb_blob_destroy(glyf);
            if (!truetype) {
                reason = "ce n'est pas une police TrueType";
            } else {
                f->upem = hb_face_get_upem(f->face);
                for (int b = 0; b < 4; ++b) f->bbox[b] = thousandths(be16(h + 36 + 2 * b), f->upem);
                // A new font's scale is the face's units per em, so positions and advances come
                // back in font units, as thousandths() expects.
                hb_font_t *font = hb_font_create(f->face);
                hb_position_t value = 0;
                if (hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &value))
                    f->ascent = thousandths(value, f->upem);
                if (hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &value))
                    f->descent = thousandths(value, f->upem);
                if (hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_CAP_HEIGHT, &value))
                    f->cap_height = thousandths(value, f->upem);
                int missing = 0;
                for (int code = 32; code < 256; ++code) {
                    const char32_t c = win_ansi_character(static_cast<unsigned char>(code));
                    hb_codepoint_t glyph = 0;
                    // A code without a character or glyph keeps width 0. Only a gap from 'A' to
                    // 'z', the signs between 'Z' and 'a' included, counts against the face.
                    if (c && hb_font_get_nominal_glyph(font, c, &glyph))
                        f->widths[code] = thousandths(hb_font_get_glyph_h_advance(font, glyph), f->upem);
                    else if (c >= 'A' && c <= 'z')
                        ++missing;
                }
                hb_font_destroy(font);
                char name[128];
                unsigned length = sizeof name;
                f->postscript_name = hb_ot_name_get_utf8(f->face, HB_OT_NAME_ID_POSTSCRIPT_NAME,
                                                         HB_LANGUAGE_INVALID, &length, name) > 0
                                         ? std::string(name)
                                         : kPostScriptNames[k];
                if (missing || f->ascent <= 0) reason = "la police n'a pas les lettres latines";
            }
            // Released only now, since `h` points into it.
            hb_blob_destroy(head);
        }
        if (!reason.empty()) {
            message = "Police '" + path + "' illisible : " + reason + " (paquet Debian fonts-liberation).";
            return nullptr;
        }
        faces->faces_[k] = std::move(f);
    }
    return faces;
}

const PdfFaces &print_faces() {
    static std::mutex mutex;
    // Kept until the process ends and never destroyed: nothing is gained by
    // tearing HarfBuzz's faces down at exit, where other threads may still
    // be ending, and after a shortage of memory during the run that
    // teardown has crashed a run whose files were all written.
    static const PdfFaces *faces = nullptr;
    // Held through the load, so threads that ask at the same moment read the files once; the
    // others wait and find the pointer set.
    std::lock_guard<std::mutex> lock(mutex);
    if (!faces) {
        std::string message;
        faces = PdfFaces::load(FRACHEAD_FONT_DIR, message).release();
        if (!faces) fail(kExitFont, "%s", message.c_str());
    }
    return *faces;
}

const char *PdfFonts::resource_name(PdfFont font) { return font == PdfFont::bold ? "F2" : "F1"; }

double PdfFonts::width(PdfFont font, const std::string &text, double size) const {
    const PdfFaces::Face &f = faces_.face(font);
    // Summed in whole thousandths, with no kerning: three characters of 556 at 9 points are 1668 *
    // 9 / 1000 = 15.012 points.
    long total = 0;
    for (char c : text) total += f.widths[static_cast<unsigned char>(c)];
    return static_cast<double>(total) * size / 1000.0;
}

double PdfFonts::ascent(PdfFont font) const { return faces_.face(font).ascent / 1000.0; }
// The stored descent is negative below the baseline: -212 gives 0.212.
double PdfFonts::descent(PdfFont font) const { return -faces_.face(font).descent / 1000.0; }

void PdfFonts::use(PdfFont font, const std::string &text) {
    for (char c : text) used_[index_of(font)].set(static_cast<unsigned char>(c));
}

// `out` is reset first, and may be partly filled when this returns false.
bool PdfFonts::embedded(PdfFont font, Embedded &out) const {
    const PdfFaces::Face &f = faces_.face(font);
    const std::bitset<256> &used = used_[index_of(font)];
    out = Embedded{};
    // The tag: six capitals from a digest of the characters (FNV-1a).
    uint32_t digest = 2166136261u;
    // Codes enter in rising order, once each, so neither the order nor the number of use() calls
    // changes the tag.
    for (int code = 0; code < 256; ++code)
        if (used[code]) digest = (digest ^ static_cast<uint32_t>(code)) * 16777619u;
    std::string tag;
    // Base-26 digits, lowest first: a digest of 27 would give BBAAAA.
    for (int k = 0; k < 6; ++k, digest /= 26) tag.push_back(static_cast<char>('A' + digest % 26));
    out.name = tag + "+" + f.postscript_name;

    hb_subset_input_t *input = hb_subset_input_create_or_fail();
    if (!input) return false;
    // The set belongs to the input and goes with it.
    hb_set_t *characters = hb_subset_input_unicode_set(input);
    // Above any code, so that with nothing used it stays greater than last_char; the range then
    // becomes the single code 32, with width 0.
    out.first_char = 256;
    for (int code = 0; code < 256; ++code) {
        if (!used[code]) continue;
        if (const char32_t c = win_ansi_character(static_cast<unsigned char>(code))) hb_set_add(characters, c);
        out.first_char = std::min(out.first_char, code);
        out.last_char = code;
    }
    if (out.first_char > out.last_char) out.first_char = out.last_char = 32;
    // One entry per code of the range, gaps included: with 65 and 67 used there are three widths,
    // the middle one 0.
    for (int code = out.first_char; code <= out.last_char; ++code) out.widths.push_back(used[code] ? f.widths[code] : 0);
    // The glyph names stay, for the readers that look a character up by name.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_GLYPH_NAMES);
    hb_face_t *subset = hb_subset_or_fail(f.face, input);
    hb_subset_input_destroy(input);
    if (!subset) return false;
    hb_blob_t *blob = hb_face_reference_blob(subset);
    unsigned length = 0;
    const char *data = hb_blob_get_data(blob, &length);
    // Copied out before the blob that holds the bytes is released.
    out.program.assign(data, data + length);
    hb_blob_destroy(blob);
    hb_face_destroy(subset);
    for (int b = 0; b < 4; ++b) out.bbox[b] = f.bbox[b];
    out.ascent = f.ascent;
    out.descent = f.descent;
    out.cap_height = f.cap_height;
    // The stems of Liberation Sans, as a reader that has to imitate the font
    // would draw them.
    out.stem_v = f.bold ? 140 : 80;
    return !out.program.empty();
}

#include "print/pdf_document.h"

#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoImpl.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "platform/signals.h"
#include "platform/test_pause.h"
#include "print/pdf_content.h"
#include "print/pdf_fonts.h"
#include "print/pdf_map.h"
#include "print/pdf_sheet.h"
#include "print/pdf_single_sheet.h"

namespace {

using Object = QPDFObjectHandle;

// The first failure of a write or of a read of the pages, or a stop
// (signals.h), which abandons the file as a failure would.  Nothing throws
// for it: qpdf flushes its pipelines from destructors too, where an
// exception would end the program, so the document is written to its end
// regardless, whatever follows a failure is dropped (no byte written, no
// page read: what is left takes qpdf no time), and the writer counts as
// failed when anything did.
struct Failure {
    int error = 0;
    void note(int e) {
        if (!error) error = e ? e : EIO;
    }
    // Whether to go on: no failure, and no stop asked.
    bool going_on() {
        if (!error && stop_or_interrupt_asked()) error = ECANCELED;
        return !error;
    }
};

// qpdf sets up its registry of crypto providers and its default logger the
// first time a thread asks for them, unguarded; the first digest or document
// of a run may come on any thread, beside another.  Both are set up here
// once, the other threads waiting, before anything of qpdf is used.
void set_up_qpdf() {
    static const bool ready = [] {
        QPDFCryptoProvider::getImpl();
        QPDFLogger::defaultLogger();
        return true;
    }();
    (void)ready;
}

// MD5 of `bytes`, 16 bytes; on any thread.  qpdf's registry of crypto
// providers is shared and unguarded, so an implementation is asked of it one
// thread at a time; each one is then the caller's own.
std::string md5(const unsigned char *bytes, std::size_t length) {
    set_up_qpdf();
    static std::mutex registry;
    std::shared_ptr<QPDFCryptoImpl> md5;
    {
        std::lock_guard<std::mutex> lock(registry);
        md5 = QPDFCryptoProvider::getImpl();
    }
    md5->MD5_init();
    md5->MD5_update(bytes, length);
    md5->MD5_finalize();
    QPDFCryptoImpl::MD5_Digest digest;
    md5->MD5_digest(digest);
    return std::string(reinterpret_cast<const char *>(digest), sizeof digest);
}

std::string hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

// The identifier of a file: a digest of its kind, its poster's size and of
// what it shows: each tile's digest, then `parts`, each said with its
// length.  Taken once the file's last tile is written, which may be long
// after its first.
std::string file_id(const char *kind, const PosterLayout &l, const EncodedTiles &tiles,
                    const std::vector<std::string> &parts) {
    std::string all = std::string(kind) + " " + std::to_string(l.n) + " " + std::to_string(l.tile_width) + " " +
                      std::to_string(l.tile_height) + " " + std::to_string(l.preview_long_side);
    const auto add = [&all](const std::string &part) { all += "\n" + std::to_string(part.size()) + " " + part; };
    for (int tile = 0; tile < l.n * l.n; ++tile) add(tiles.digest(tile));
    for (const std::string &part : parts) add(part);
    return hex(md5(reinterpret_cast<const unsigned char *>(all.data()), all.size()));
}

// The bytes go straight to the output stream, until a write fails; the
// file's last bytes wait for the end, where the trailer's /ID, which qpdf
// writes as its fixed placeholder, takes the file's own identifier (`id`,
// asked for then).
class StreamPipeline : public Pipeline {
public:
    StreamPipeline(std::FILE *out, Failure &failure, std::function<std::string()> id)
        : Pipeline("poster", nullptr), out_(out), failure_(failure), file_id_(std::move(id)) {}
    void write(unsigned char const *data, size_t length) override {
        const char *bytes = reinterpret_cast<const char *>(data);
        if (length >= kTail) {
            // A picture's bytes: out at once, but for the last few.
            put(tail_.data(), tail_.size());
            put(bytes, length - kTail);
            tail_.assign(bytes + length - kTail, kTail);
            return;
        }
        tail_.append(bytes, length);
        if (tail_.size() > 2 * kTail) {
            put(tail_.data(), tail_.size() - kTail);
            tail_.erase(0, tail_.size() - kTail);
        }
    }
    // qpdf finishes the pipeline after every stream too; only the end of
    // the file is the end.
    void finish() override {
        static const std::string kEnd = "%%EOF\n";
        if (tail_.size() < kEnd.size() || tail_.compare(tail_.size() - kEnd.size(), kEnd.size(), kEnd) != 0) return;
        id_ = file_id_();
        // "/ID [<...><...>]": both strings, as a file first written has them.
        const std::size_t at = tail_.rfind("/ID [<");
        const std::size_t end = at == std::string::npos ? at : tail_.find(">]", at);
        if (end == std::string::npos || end - at != 6 + 2 * id_.size() + 2) {
            failure_.note(EIO);  // not the trailer this writer makes
        } else {
            tail_.replace(at + 6, id_.size(), id_);
            tail_.replace(at + 6 + id_.size() + 2, id_.size(), id_);
        }
        put(tail_.data(), tail_.size());
        tail_.clear();
        if (failure_.going_on() && std::fflush(out_) != 0) failure_.note(errno);
    }

private:
    // The trailer, startxref and the end of file mark come to far less.
    static constexpr std::size_t kTail = 1024;

    void put(const char *bytes, std::size_t length) {
        if (length && failure_.going_on() && std::fwrite(bytes, 1, length, out_) != length) failure_.note(errno);
    }

    std::FILE *out_;
    Failure &failure_;
    std::function<std::string()> file_id_;
    std::string id_;
    std::string tail_;
};

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string integers(const int *values, std::size_t count) {
    std::string text = "[";
    for (std::size_t k = 0; k < count; ++k) text += (k ? " " : "") + std::to_string(values[k]);
    return text + "]";
}

// The fonts that the document's text used, embedded as subsets.
Object fonts(QPDF &pdf, const PdfFonts &used) {
    Object f = Object::newDictionary();
    for (PdfFont font : {PdfFont::regular, PdfFont::bold}) {
        if (!used.used(font)) continue;
        PdfFonts::Embedded e;
        if (!used.embedded(font, e)) throw std::bad_alloc();
        Object program = Object::newStream(&pdf, std::string(e.program.begin(), e.program.end()));
        program.getDict().replaceKey("/Length1", Object::newInteger(static_cast<long long>(e.program.size())));
        Object descriptor = pdf.makeIndirectObject(Object::parse(
            "<< /Type /FontDescriptor /FontName /" + e.name + " /Flags 32 /FontBBox " + integers(e.bbox, 4) +
            " /ItalicAngle " + std::to_string(e.italic_angle) + " /Ascent " + std::to_string(e.ascent) +
            " /Descent " + std::to_string(e.descent) + " /CapHeight " + std::to_string(e.cap_height) +
            " /StemV " + std::to_string(e.stem_v) + " >>"));
        descriptor.replaceKey("/FontFile2", program);
        Object dictionary = pdf.makeIndirectObject(Object::parse(
            "<< /Type /Font /Subtype /TrueType /BaseFont /" + e.name + " /FirstChar " +
            std::to_string(e.first_char) + " /LastChar " + std::to_string(e.last_char) + " /Widths " +
            integers(e.widths.data(), e.widths.size()) + " /Encoding /WinAnsiEncoding >>"));
        dictionary.replaceKey("/FontDescriptor", descriptor);
        f.replaceKey(std::string("/") + PdfFonts::resource_name(font), dictionary);
    }
    return f;
}

// A 1-bit image of tile `number`, its Group 4 bytes read when written;
// tests may pause at the last tile's as `step` (test_pause.h): the one
// that a file written as the tiles come writes once they are all done.
Object tile_image(QPDF &pdf, const PosterLayout &l, const EncodedTiles &tiles, int number, Failure &failure,
                  const char *step) {
    const std::string w = std::to_string(l.tile_width), h = std::to_string(l.tile_height);
    Object image = Object::newStream(&pdf);
    image.replaceDict(Object::parse("<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
                                    " /ColorSpace /DeviceGray /BitsPerComponent 1 >>"));
    image.replaceStreamData(
        [&tiles, number, last = l.n * l.n - 1, &failure, step](Pipeline *p) {
            std::vector<uint8_t> bytes;
            int error = 0;
            if (failure.going_on() && !tiles.read(number, bytes, error)) failure.note(error);
            if (number == last) test_pause(step);
            p->write(bytes.data(), bytes.size());
            p->finish();
        },
        Object::newName("/CCITTFaxDecode"), Object::parse("<< /K -1 /Columns " + w + " /Rows " + h + " >>"));
    return image;
}

// The preview, compressed as its PNG file has it, asked for only as it is
// written, and not at all once the file has failed.
Object preview_image(QPDF &pdf, const PosterLayout &l, const PreviewData &png_data, Failure &failure) {
    const PreviewSize size = preview_size(l);
    Object image = Object::newStream(&pdf);
    image.replaceDict(Object::parse("<< /Type /XObject /Subtype /Image /Width " + std::to_string(size.width) +
                                    " /Height " + std::to_string(size.height) +
                                    " /ColorSpace /DeviceGray /BitsPerComponent 8 >>"));
    image.replaceStreamData(
        [&png_data, &failure](Pipeline *p) {
            if (failure.going_on()) {
                const std::vector<uint8_t> &data = png_data();
                p->write(data.data(), data.size());
            }
            p->finish();
        },
        Object::newName("/FlateDecode"),
        Object::parse("<< /Predictor 15 /Colors 1 /BitsPerComponent 8 /Columns " + std::to_string(size.width) +
                      " >>"));
    return image;
}

void add_page(QPDF &pdf, double width, double height, Object resources, const std::string &content) {
    Object page = pdf.makeIndirectObject(Object::parse("<< /Type /Page /MediaBox [0 0 " + number(width) + " " +
                                                       number(height) + "] >>"));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", Object::newStream(&pdf, content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
}

Object resources(Object font, Object images) {
    Object r = Object::newDictionary();
    if (font.getKeys().size()) r.replaceKey("/Font", font);
    r.replaceKey("/XObject", images);
    return r;
}

void describe(QPDF &pdf, const PosterLayout &l, const std::string &what) {
    Object info = Object::newDictionary();
    info.replaceKey("/Title", Object::newUnicodeString(poster_title(l) + " " + what));
    info.replaceKey("/Subject", Object::newUnicodeString(
                                    "Bassins d'attraction de la méthode de Newton pour (z - 1)(z² + z + 1/2) = 0"));
    info.replaceKey("/Creator", Object::newUnicodeString("frachead"));
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
    pdf.getRoot().replaceKey("/ViewerPreferences", Object::parse("<< /PrintScaling /None >>"));
}

int write(QPDF &pdf, std::FILE *out, Failure &failure, std::function<std::string()> id) {
    StreamPipeline pipeline(out, failure, std::move(id));
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&pipeline);
    writer.setObjectStreamMode(qpdf_o_disable);  // a plain cross-reference table
    writer.setCompressStreams(true);
    writer.setMinimumPDFVersion("1.6");           // /PrintScaling
    // qpdf's fixed /ID, which the pipeline replaces by the file's own:
    // neither the time nor a file name, nor a pass over every byte written.
    writer.setStaticID(true);
    writer.write();
    return failure.error;
}

// Runs `build` and the write of a file of `kind`; `build` says in `shown`
// everything the file shows but the tiles' images (its pages' sizes and
// content, its description), from which, with the tiles' digests, the
// file's identifier follows.  Memory that runs out is ENOMEM, unless a
// failure came first; qpdf's own exceptions become EIO.
template <class Build>
int guarded(std::FILE *out, const char *kind, const PosterLayout &l, const EncodedTiles &tiles, Build build) {
    Failure failure;
    try {
        set_up_qpdf();
        QPDF pdf;
        // A failure is reported once, by the caller, from what `failure` noted.
        pdf.setSuppressWarnings(true);
        pdf.emptyPDF();
        std::vector<std::string> shown;
        build(pdf, failure, shown);
        return write(pdf, out, failure, [&] { return file_id(kind, l, tiles, shown); });
    } catch (const std::bad_alloc &) {
        failure.note(ENOMEM);
        return failure.error;
    } catch (const std::exception &) {
        failure.note(EIO);
        return failure.error;
    }
}

}  // namespace

std::string tile_digest(const std::vector<uint8_t> &bytes) { return md5(bytes.data(), bytes.size()); }

int write_poster_pdf(const PosterLayout &l, const EncodedTiles &tiles, const PreviewData &preview,
                     std::FILE *out) {
    return guarded(out, "poster", l, tiles, [&](QPDF &pdf, Failure &failure, std::vector<std::string> &shown) {
        // The pages' text first: the fonts' subsets hold the characters it
        // uses.
        PdfFonts used(print_faces());
        const double page_height = l.sheets.page_height;
        std::vector<std::string> sheets;
        for (int sheet = 1; sheet <= l.sheets.count(); ++sheet) {
            PdfContent content(used, page_height, l.dpi);
            sheet_page_content(l, sheet, content);
            sheets.push_back(content.stream());
        }
        PdfContent map(used, page_height, l.dpi);
        map_page_content(l, map);
        const Object font = fonts(pdf, used);

        // Each tile's image once, drawn on every sheet that shows part of it.
        std::vector<Object> images;
        for (int tile = 0; tile < l.n * l.n; ++tile) images.push_back(tile_image(pdf, l, tiles, tile, failure, "pdf"));
        for (int sheet = 1; sheet <= l.sheets.count(); ++sheet) {
            Object shown_here = Object::newDictionary();
            for (int tile : tiles_on_sheet(l, place_of_sheet(l, sheet)))
                shown_here.replaceKey(tile_image_name(tile), images[static_cast<std::size_t>(tile)]);
            add_page(pdf, l.sheets.page_width, page_height, resources(font, shown_here), sheets[sheet - 1]);
        }
        // The preview follows from the tiles and its size.
        Object map_images = Object::newDictionary();
        map_images.replaceKey("/Preview", preview_image(pdf, l, preview, failure));
        add_page(pdf, l.sheets.page_width, page_height, resources(font, map_images), map.stream());

        // The pages' labels as the labels and the map number them, the map
        // last.
        pdf.getRoot().replaceKey("/PageLabels", Object::parse("<< /Nums [0 << /S /D >> " +
                                                              std::to_string(l.sheets.count()) +
                                                              " << /P (Plan) >>] >>"));
        const std::string what =
            pdf_format("sur %d page%s ", l.sheets.count(), l.sheets.count() > 1 ? "s" : "") + paper_in_use(l);
        describe(pdf, l, what);
        shown.push_back(number(l.sheets.page_width) + " " + number(page_height) + " " + what);
        for (const std::string &content : sheets) shown.push_back(content);
        shown.push_back(map.stream());
    });
}

int write_single_sheet_pdf(const PosterLayout &l, const EncodedTiles &tiles, std::FILE *out) {
    return guarded(out, "single sheet", l, tiles, [&](QPDF &pdf, Failure &failure, std::vector<std::string> &shown) {
        PdfFonts used(print_faces());
        PdfContent content(used, single_sheet_height(l), l.dpi);
        single_sheet_content(l, content);
        Object images = Object::newDictionary();
        for (int tile = 0; tile < l.n * l.n; ++tile)
            images.replaceKey(tile_image_name(tile), tile_image(pdf, l, tiles, tile, failure, "single-sheet"));
        add_page(pdf, single_sheet_width(l), single_sheet_height(l), resources(fonts(pdf, used), images),
                 content.stream());
        describe(pdf, l, "sur une feuille");
        shown.push_back(number(single_sheet_width(l)) + " " + number(single_sheet_height(l)));
        shown.push_back(content.stream());
    });
}

#include "print/pdf_document.h"

#include <cerrno>
#include <memory>
#include <string>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoImpl.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "print/pdf_pages.h"
#include "print/pdf_text.h"
#include "print/preview.h"

namespace {

using Object = QPDFObjectHandle;

// The first failure of a write or of a read of the pages.  Nothing throws
// for it: qpdf flushes its pipelines from destructors too, where an
// exception would end the program, so the document is written to its end
// regardless, whatever follows a failure is dropped, and the writer counts
// as failed when anything did.
struct Failure {
    int error = 0;
    void note(int e) {
        if (!error) error = e ? e : EIO;
    }
};

// MD5 of `bytes`, 16 bytes.
std::string md5(const unsigned char *bytes, std::size_t length) {
    const std::shared_ptr<QPDFCryptoImpl> md5 = QPDFCryptoProvider::getImpl();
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

// The identifier of a file: a digest of its kind, its layout and the
// digests of what it shows, in the order it shows them.
std::string file_id(const char *kind, const PosterLayout &l, const std::vector<std::string> &parts) {
    std::string all = std::string(kind) + " " + std::to_string(l.n) + " " + std::to_string(l.tile_width) + " " +
                      std::to_string(l.tile_height) + " " + std::to_string(l.preview_long_side);
    for (const std::string &part : parts) all += part;
    return hex(md5(reinterpret_cast<const unsigned char *>(all.data()), all.size()));
}

// The bytes go straight to the output stream, until a write fails; the
// file's last bytes wait for the end, where the trailer's /ID, which qpdf
// writes as its fixed placeholder, takes the file's own identifier.
class StreamPipeline : public Pipeline {
public:
    StreamPipeline(std::FILE *out, Failure &failure, const std::string &id)
        : Pipeline("poster", nullptr), out_(out), failure_(failure), id_(id) {}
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
        if (!failure_.error && std::fflush(out_) != 0) failure_.note(errno);
    }

private:
    // The trailer, startxref and the end of file mark come to far less.
    static constexpr std::size_t kTail = 1024;

    void put(const char *bytes, std::size_t length) {
        if (!failure_.error && length && std::fwrite(bytes, 1, length, out_) != length) failure_.note(errno);
    }

    std::FILE *out_;
    Failure &failure_;
    std::string id_;
    std::string tail_;
};

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

Object fonts(QPDF &pdf) {
    Object f = Object::newDictionary();
    for (PdfFont font : {PdfFont::regular, PdfFont::bold})
        f.replaceKey(std::string("/") + pdf_font_name(font),
                     pdf.makeIndirectObject(Object::parse(pdf_font_dictionary(font))));
    return f;
}

// A 1-bit image of tile `number`, its Group 4 bytes read when written.
Object tile_image(QPDF &pdf, const PosterLayout &l, const EncodedTiles &tiles, int number, Failure &failure) {
    const std::string w = std::to_string(l.tile_width), h = std::to_string(l.tile_height);
    Object image = Object::newStream(&pdf);
    image.replaceDict(Object::parse("<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
                                    " /ColorSpace /DeviceGray /BitsPerComponent 1 >>"));
    image.replaceStreamData(
        [&tiles, number, &failure](Pipeline *p) {
            std::vector<uint8_t> bytes;
            int error = 0;
            if (!tiles.read(number, bytes, error)) failure.note(error);
            p->write(bytes.data(), bytes.size());
            p->finish();
        },
        Object::newName("/CCITTFaxDecode"), Object::parse("<< /K -1 /Columns " + w + " /Rows " + h + " >>"));
    return image;
}

// The preview, compressed as its PNG file has it.
Object preview_image(QPDF &pdf, const PosterLayout &l, const std::vector<uint8_t> &png_data) {
    const PreviewSize size = preview_size(l);
    Object image = Object::newStream(&pdf);
    image.replaceDict(Object::parse("<< /Type /XObject /Subtype /Image /Width " + std::to_string(size.width) +
                                    " /Height " + std::to_string(size.height) +
                                    " /ColorSpace /DeviceGray /BitsPerComponent 8 /Interpolate true >>"));
    image.replaceStreamData(
        [&png_data](Pipeline *p) {
            p->write(png_data.data(), png_data.size());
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

void describe(QPDF &pdf, const PosterLayout &l, const std::string &what) {
    Object info = Object::newDictionary();
    info.replaceKey("/Title", Object::newUnicodeString(poster_title(l) + " " + what));
    info.replaceKey("/Subject", Object::newUnicodeString(
                                    "Bassins d'attraction de la méthode de Newton pour (z - 1)(z² + z + 1/2) = 0"));
    info.replaceKey("/Creator", Object::newUnicodeString("frachead"));
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
    pdf.getRoot().replaceKey("/ViewerPreferences", Object::parse("<< /PrintScaling /None >>"));
}

int write(QPDF &pdf, std::FILE *out, Failure &failure, const std::string &id) {
    StreamPipeline pipeline(out, failure, id);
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

// Runs `build` and the write of a file identified by `id`; qpdf's own
// exceptions (it runs out of memory, say) become EIO.
template <class Build>
int guarded(std::FILE *out, const std::string &id, Build build) {
    Failure failure;
    try {
        QPDF pdf;
        // A failure is reported once, by the caller, from what `failure` noted.
        pdf.setSuppressWarnings(true);
        pdf.emptyPDF();
        build(pdf, failure);
        return write(pdf, out, failure, id);
    } catch (const std::exception &) {
        failure.note(EIO);
        return failure.error;
    }
}

}  // namespace

std::string tile_digest(const std::vector<uint8_t> &bytes) { return md5(bytes.data(), bytes.size()); }

int write_poster_pdf(const PosterLayout &l, const EncodedTiles &tiles, const std::vector<uint8_t> &preview,
                     std::FILE *out) {
    // The preview follows from the tiles.
    std::vector<std::string> parts;
    for (int page = 1; page <= l.n * l.n; ++page) parts.push_back(tiles.digest(place_of_page(l, page).number));
    return guarded(out, file_id("poster", l, parts), [&](QPDF &pdf, Failure &failure) {
        const Object font = fonts(pdf);
        Object map_resources = Object::newDictionary();
        map_resources.replaceKey("/Font", font);
        Object map_images = Object::newDictionary();
        map_images.replaceKey("/Preview", preview_image(pdf, l, preview));
        map_resources.replaceKey("/XObject", map_images);
        add_page(pdf, l.page_width, l.page_height, map_resources, map_page_content(l));

        for (int page = 1; page <= l.n * l.n; ++page) {
            const int tile = place_of_page(l, page).number;
            Object resources = Object::newDictionary();
            resources.replaceKey("/Font", font);
            Object images = Object::newDictionary();
            images.replaceKey("/Tile", tile_image(pdf, l, tiles, tile, failure));
            resources.replaceKey("/XObject", images);
            add_page(pdf, l.page_width, l.page_height, resources, tile_page_content(l, tile));
        }
        pdf.getRoot().replaceKey("/PageLabels", Object::parse("<< /Nums [0 << /P (Plan) >> 1 << /S /D >>] >>"));
        describe(pdf, l, l.n == 1 ? "page A4 paysage" : "pages A4 paysage");
    });
}

int write_single_sheet_pdf(const PosterLayout &l, const EncodedTiles &tiles, std::FILE *out) {
    std::vector<std::string> parts;
    for (int tile = 0; tile < l.n * l.n; ++tile) parts.push_back(tiles.digest(tile));
    return guarded(out, file_id("single sheet", l, parts), [&](QPDF &pdf, Failure &failure) {
        Object images = Object::newDictionary();
        for (int tile = 0; tile < l.n * l.n; ++tile)
            images.replaceKey(single_sheet_image_name(tile), tile_image(pdf, l, tiles, tile, failure));
        Object resources = Object::newDictionary();
        resources.replaceKey("/XObject", images);
        add_page(pdf, single_sheet_width(l), single_sheet_height(l), resources, single_sheet_content(l));
        describe(pdf, l, "sur une feuille");
    });
}

#include "print/pdf_document.h"

#include <cerrno>
#include <string>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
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

// The bytes go straight to the output stream, until a write fails.
class StreamPipeline : public Pipeline {
public:
    StreamPipeline(std::FILE *out, Failure &failure) : Pipeline("poster", nullptr), out_(out), failure_(failure) {}
    void write(unsigned char const *data, size_t length) override {
        if (!failure_.error && length && std::fwrite(data, 1, length, out_) != length) failure_.note(errno);
    }
    void finish() override {
        if (!failure_.error && std::fflush(out_) != 0) failure_.note(errno);
    }

private:
    std::FILE *out_;
    Failure &failure_;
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

int write(QPDF &pdf, std::FILE *out, Failure &failure) {
    StreamPipeline pipeline(out, failure);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&pipeline);
    writer.setObjectStreamMode(qpdf_o_disable);  // a plain cross-reference table
    writer.setCompressStreams(true);
    writer.setMinimumPDFVersion("1.6");           // /PrintScaling
    // The /ID from a digest of the document instead of the time and a file
    // name: the same tiles give the same file, byte for byte, and other
    // tiles another /ID.
    writer.setDeterministicID(true);
    writer.write();
    return failure.error;
}

// Runs `build` and the write; qpdf's own exceptions (it runs out of memory,
// say) become EIO.
template <class Build>
int guarded(std::FILE *out, Build build) {
    Failure failure;
    try {
        QPDF pdf;
        // A failure is reported once, by the caller, from what `failure` noted.
        pdf.setSuppressWarnings(true);
        pdf.emptyPDF();
        build(pdf, failure);
        return write(pdf, out, failure);
    } catch (const std::exception &) {
        failure.note(EIO);
        return failure.error;
    }
}

}  // namespace

int write_poster_pdf(const PosterLayout &l, const EncodedTiles &tiles, const std::vector<uint8_t> &preview,
                     std::FILE *out) {
    return guarded(out, [&](QPDF &pdf, Failure &failure) {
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
    return guarded(out, [&](QPDF &pdf, Failure &failure) {
        Object images = Object::newDictionary();
        for (int tile = 0; tile < l.n * l.n; ++tile)
            images.replaceKey(single_sheet_image_name(tile), tile_image(pdf, l, tiles, tile, failure));
        Object resources = Object::newDictionary();
        resources.replaceKey("/XObject", images);
        add_page(pdf, single_sheet_width(l), single_sheet_height(l), resources, single_sheet_content(l));
        describe(pdf, l, "sur une feuille");
    });
}

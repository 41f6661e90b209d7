// One page's content stream, built from what the printed poster draws:
// rectangles and images on the pictures' pixel grid, counted from the page's
// top-left corner at the layout's resolution, and text and lines in PDF
// points, from the bottom-left.  Everything is in DeviceGray.
//
// A renderer at the pictures' resolution paints exactly the pixels of a
// rectangle or an image placed on the grid: each is drawn in by a hundredth
// of a pixel on every side, since the renderers that round far edges
// outwards (poppler) would otherwise add a row and a column.
#pragma once

#include <string>

#include "print/pdf_fonts.h"

class PdfContent {
public:
    // A page `page_height` points high whose pixel grid is `dpi`.
    PdfContent(PdfFonts &fonts, double page_height, double dpi);

    // Ink on the pixels [x, x + width) x [y, y + height).
    void fill_pixels(int x, int y, int width, int height);

    // The image `name` (a resource of the page) with its top-left pixel at
    // (x, y), `width` x `height` pixels, showing only what falls in the
    // clip [clip_x, clip_x + clip_width) x [clip_y, clip_y + clip_height).
    void image_pixels(const std::string &name, long x, long y, int width, int height, int clip_x, int clip_y,
                      int clip_width, int clip_height);

    // One line of text at (x, y), its baseline's start, UTF-8 in.
    void text(double x, double y, PdfFont font, double size, const std::string &utf8);
    double text_width(PdfFont font, double size, const std::string &utf8) const;
    const PdfFonts &fonts() const { return fonts_; }

    // An image scaled to the rectangle at (x, y), points from the bottom-left.
    void image_points(const std::string &name, double x, double y, double width, double height);

    // Operators as they stand ("0 g", "0.5 w", "x0 y0 m x1 y1 l S"...).
    void raw(const std::string &operators);
    // "x0 y0 m x1 y1 l S" with the numbers formatted.
    void line(double x0, double y0, double x1, double y1);

    const std::string &stream() const { return stream_; }

private:
    double x_points(double pixels) const;
    double y_points(double pixels) const;

    PdfFonts &fonts_;
    double page_height_, dpi_;
    std::string stream_;
};

// printf into a string, for the numbers of content streams and texts.
std::string pdf_format(const char *format, ...) __attribute__((format(printf, 1, 2)));

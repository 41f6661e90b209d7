/*
 * Builds a page's drawing operators as text, each drawing call appending to one stream. Pixel
 * calls go through x_points and y_points, which scale by the resolution and turn y upwards; the
 * other calls take points as given. Drawing text also records its characters in the shared
 * PdfFonts, so the pages must be drawn before the font subsets are made.
 */
#include "print/pdf_content.h"

#include <cstdarg>
#include <cstdio>

#include "print/pdf_text.h"

namespace {

constexpr double kPointsPerInch = 72.0;
// How far each edge on the pixel grid is drawn in, in pixels.
constexpr double kInset = 0.01;

}  // namespace

// Output beyond 1023 characters is cut, so text of free length, such as the literal in text(), is
// appended outside it.
std::string pdf_format(const char *f, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, f);
    std::vsnprintf(buffer, sizeof buffer, f, args);
    va_end(args);
    return buffer;
}

PdfContent::PdfContent(PdfFonts &fonts, double page_height, double dpi)
    : fonts_(fonts), page_height_(page_height), dpi_(dpi) {}

// Also scales widths and heights, having no origin to add: 300 pixels at 600 dpi are 36 points.
double PdfContent::x_points(double pixels) const { return pixels * kPointsPerInch / dpi_; }
double PdfContent::y_points(double pixels) const { return page_height_ - pixels * kPointsPerInch / dpi_; }

void PdfContent::fill_pixels(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return;
    // The rectangle starts at its bottom edge, y + height. Four decimals matter: at 600 dpi the
    // inset is 0.0012 points, which two would round away.
    stream_ += pdf_format("%.4f %.4f %.4f %.4f re f\n", x_points(x + kInset), y_points(y + height - kInset),
                          x_points(width - 2 * kInset), x_points(height - 2 * kInset));
}

void PdfContent::image_pixels(const std::string &name, long x, long y, int width, int height, int clip_x,
                              int clip_y, int clip_width, int clip_height) {
    stream_ += pdf_format("q %.4f %.4f %.4f %.4f re W n ", x_points(clip_x + kInset),
                          y_points(clip_y + clip_height - kInset), x_points(clip_width - 2 * kInset),
                          x_points(clip_height - 2 * kInset));
    // cm stretches the unit square that an image fills to the full picture; the clip set above
    // hides the rest, and Q lifts both.
    stream_ += pdf_format("%.4f 0 0 %.4f %.4f %.4f cm /%s Do Q\n", x_points(width - 2 * kInset),
                          x_points(height - 2 * kInset), x_points(static_cast<double>(x) + kInset),
                          y_points(static_cast<double>(y) + height - kInset), name.c_str());
}

void PdfContent::text(double x, double y, PdfFont font, double size, const std::string &utf8) {
    const std::string bytes = win_ansi(utf8);
    fonts_.use(font, bytes);
    stream_ += pdf_format("BT /%s %.2f Tf %.2f %.2f Td ", PdfFonts::resource_name(font), size, x, y) +
               pdf_literal(bytes) + " Tj ET\n";
}

double PdfContent::text_width(PdfFont font, double size, const std::string &utf8) const {
    // Converted as in text(), so the width is that of the bytes drawn, but no use of the font is
    // recorded.
    return fonts_.width(font, win_ansi(utf8), size);
}

void PdfContent::image_points(const std::string &name, double x, double y, double width, double height) {
    stream_ += pdf_format("q %.2f 0 0 %.2f %.2f %.2f cm /%s Do Q\n", width, height, x, y, name.c_str());
}

void PdfContent::raw(const std::string &operators) { stream_ += operators + "\n"; }

void PdfContent::line(double x0, double y0, double x1, double y1) {
    stream_ += pdf_format("%.2f %.2f m %.2f %.2f l S\n", x0, y0, x1, y1);
}

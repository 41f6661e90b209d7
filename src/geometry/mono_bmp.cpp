/*
 * Reads the fields of a BMP header from its raw bytes and decides from them whether a page can be
 * used and which pixel value is ink. Both decisions compare the same palette brightness. Nothing
 * here knows a length, so the caller must supply all 62 bytes.
 */
#include "geometry/mono_bmp.h"

uint32_t bmp_get16(const uint8_t *at) { return static_cast<uint32_t>(at[0] | at[1] << 8); }

uint32_t bmp_get32(const uint8_t *at) { return bmp_get16(at) | bmp_get16(at + 2) << 16; }

uint32_t palette_brightness(const uint8_t *header, int entry) {
    const uint8_t *colour = header + kBmpPaletteAt + 4 * entry;
    // The weights add up to 1000: white gives 255000, black 0.
    return 114u * colour[0] + 587u * colour[1] + 299u * colour[2];
}

// Equal brightness gives false, which means nothing unless mono_bmp_fault has ruled that case out.
bool clear_pixels_are_ink(const uint8_t *header) { return palette_brightness(header, 0) < palette_brightness(header, 1); }

std::string mono_bmp_fault(const uint8_t *p) {
    if (p[0] != 'B' || p[1] != 'M') return "il ne commence pas par \"BM\"";
    if (const uint32_t bits = bmp_get16(p + kBmpBitsPerPixelAt); bits != 1)
        return "ses pixels ont " + std::to_string(bits) + " bits, il en faut 1";
    if (const uint32_t offset = bmp_get32(p + kBmpDataOffsetAt); offset != kBmpHeaderSize)
        return "ses rangées commencent à l'octet " + std::to_string(offset) + ", il faut " + std::to_string(kBmpHeaderSize);
    if (const uint32_t info = bmp_get32(p + kBmpInfoSizeAt); info != kBmpInfoSize)
        return "son en-tête d'information a " + std::to_string(info) + " octets, il en faut " + std::to_string(kBmpInfoSize);
    if (const uint32_t planes = bmp_get16(p + kBmpPlanesAt); planes != 1)
        return "il a " + std::to_string(planes) + " plans, il en faut 1";
    if (const uint32_t compression = bmp_get32(p + kBmpCompressionAt); compression != 0)
        return "il est compressé (méthode " + std::to_string(compression) + "), il ne doit pas l'être";
    // In a BMP, 0 means the full palette of the pixel depth: 2 colours at 1 bit.
    if (const uint32_t colours = bmp_get32(p + kBmpColoursAt); colours != 0 && colours != 2)
        return "son nombre de couleurs est " + std::to_string(colours) + ", il en faut 0 ou 2";
    if (palette_brightness(p, 0) == palette_brightness(p, 1))
        return "les deux couleurs de sa palette sont aussi claires l'une que l'autre : aucune n'est l'encre";
    return "";
}

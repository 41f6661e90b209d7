/*
 * Turns a poster size into pixel counts and plane coordinates, then cuts single tiles out of that
 * plane. make_plan comes first: tile_window and the print functions only read the floats it
 * stored, already rounded, so moving one rounding there shifts tile edges. The print functions
 * widen floats to double and 32-bit integers to long to match their formats.
 */
#include "tile/plan.h"

#include "geometry/tile_numbers.h"
#include "solver/newton.h"
#include "platform/console.h"

namespace {

constexpr double kMmPerInch = 25.4;

float to_float(extended value) { return static_cast<float>(value); }

}  // namespace

Plan make_plan(uint16_t n) {
    Plan p;
    p.nr = n;
    p.ni = n;
    const extended pr = p.pr, pi = p.pi, dpi = p.dpi;

    p.Di = to_float(static_cast<extended>(p.ci) - static_cast<extended>(p.ti) / 2.0);
    p.Fi = to_float(static_cast<extended>(p.ci) + static_cast<extended>(p.ti) / 2.0);

    p.npr = static_cast<uint32_t>((pr - static_cast<extended>(p.marger) * 2.0) * dpi / kMmPerInch);
    // With the defaults, 281 mm at 600 dpi truncates to 6637 pixels; 6637 % 32 is 13, so the count
    // becomes 6624 + 30 = 6654. A remainder of 31 loses one pixel, smaller ones gain up to 30.
    if (p.npr % 32 != 30) {
        // A tile row of npr + 2 pixels then fills whole 32-bit words.
        p.npr = p.npr - p.npr % 32 + 30;
        // The paper left over is split between both sides: 6654 pixels cover 281.686 mm, so the
        // margin drops from 8 to about 7.657 mm.
        p.marger = to_float((pr - static_cast<extended>(p.npr) * kMmPerInch / dpi) * 0.5);
    }
    p.npi = static_cast<uint32_t>((pi - static_cast<extended>(p.margei) * 2.0) * dpi / kMmPerInch);

    const uint32_t across = static_cast<uint32_t>(p.nr) * p.npr;
    const uint32_t up = static_cast<uint32_t>(p.ni) * p.npi;
    // Needs the aligned npr, so it comes after that step: 6654 by 4582 pixels give about 0.2904. n
    // must be at least 1, since up is the divisor.
    p.tr = to_float(static_cast<extended>(across) * p.ti / up);
    p.Dr = to_float(static_cast<extended>(p.cr) - static_cast<extended>(p.tr) / 2.0);
    p.Fr = to_float(static_cast<extended>(p.cr) + static_cast<extended>(p.tr) / 2.0);
    p.dtpr = to_float(static_cast<extended>(p.tr) / across);
    p.dtpi = to_float(static_cast<extended>(p.ti) / up);
    return p;
}

void print_plan_line(const Plan &p) {
    con_printf("%d %d %f %f %f %f %ld %ld %f \n", p.nr, p.ni, static_cast<double>(p.Dr), static_cast<double>(p.Fr),
               static_cast<double>(p.Di), static_cast<double>(p.Fi), static_cast<long>(p.npr),
               static_cast<long>(p.npi), static_cast<double>(p.dtpr));
}

void print_closing_messages(const Plan &p) {
    con_printf("A l'impression des .bmp, prévoyez une marge de %.3f mm en horizontal et %.3f mm en vertical\n",
               static_cast<double>(p.marger), static_cast<double>(p.margei));
    con_puts("Ca donnera du 600dpi\n");
    con_puts("Imprimez en mode Paysage.\nAvec paint shop pro par example\nC'est fini !\n");
}

TileWindow tile_window(const Plan &p, uint16_t i, uint16_t j) {
    TileWindow t;
    t.i = i;
    t.j = j;
    t.number = static_cast<int16_t>(tile_number(p.nr, i, j));
    const uint32_t left = static_cast<uint32_t>(i) * p.npr;
    const uint32_t right = static_cast<uint32_t>(static_cast<uint16_t>(i + 1)) * p.npr;
    const uint32_t bottom = static_cast<uint32_t>(j) * p.npi;
    const uint32_t top = static_cast<uint32_t>(static_cast<uint16_t>(j + 1)) * p.npi;
    t.dr = to_float(static_cast<extended>(left) * p.dtpr + p.Dr - p.dtpr);
    // Built from the same product as the left edge of tile i + 1, so before rounding it lies one
    // pitch beyond that edge.
    t.fr = to_float(static_cast<extended>(right) * p.dtpr + p.Dr);
    t.di = to_float(static_cast<extended>(bottom) * p.dtpi + p.Di - p.dtpi);
    t.fi = to_float(static_cast<extended>(top) * p.dtpi + p.Di);
    t.LX = static_cast<int32_t>(p.npr + 2);
    t.LY = static_cast<int32_t>(p.npi + 2);
    return t;
}

void print_tile_line(const TileWindow &t) {
    con_printf("%u %u / %f %f %f %f / %ld %ld\n", t.i, t.j, static_cast<double>(t.dr), static_cast<double>(t.fr),
               static_cast<double>(t.di), static_cast<double>(t.fi), static_cast<long>(t.LX),
               static_cast<long>(t.LY));
}

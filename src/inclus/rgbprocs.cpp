#include "inclus/rgbprocs.h"

#include <cfloat>
#include <cmath>

static_assert(LDBL_MANT_DIG == 64, "the colour routines need long double to be the x87 80-bit extended format");

namespace {

using extended = long double;

// Plain doubles as written.  The weights are 1/sqrt(2) and 1/sqrt(6) cut to
// six decimals, chosen so that the weights of x cancel and those of y add up
// to 0 exactly: r + v + b = 1 for every point, up to the final roundings.
constexpr double kWeightX = 0.707106;      // also the abscissa of the centre
constexpr double kWeightY = 0.408248;
constexpr double kWeightYBlue = 0.816496;  // twice kWeightY
constexpr double kInRadius = 0.4082482;    // also the ordinate of the centre
constexpr double kPi = 3.141592653589793;
constexpr double kStepsPerPass = 256.0;
constexpr double kBase = 1.4142135;
constexpr double kApexX = 0.707;
constexpr double kApexY = 1.225;
constexpr double kZigzagAngle = 94.2477796076938;  // 30 pi: 15 swings per pass

// The low 16 bits of v in two's complement, without relying on how the
// compiler narrows an out-of-range value.
int16_t wrap16(int32_t v) {
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFFFFu);
    return static_cast<int16_t>(low >= 0x8000 ? low - 0x10000 : low);
}

// The stored quotient part / norme of one component.
float divided(float part, float norme) { return static_cast<float>(static_cast<extended>(part) / norme); }

}  // namespace

void matricage(float &x, float &y, float &r, float &v, float &b) {
    r = static_cast<float>((static_cast<extended>(x) * -kWeightX - static_cast<extended>(y) * kWeightY) + 1.0);
    v = static_cast<float>(static_cast<extended>(x) * kWeightX - static_cast<extended>(y) * kWeightY);
    b = static_cast<float>(static_cast<extended>(y) * kWeightYBlue);
}

void norme_sur_sphere(float &r, float &v, float &b) {
    const float norme = static_cast<float>(std::sqrt(static_cast<double>(
        (static_cast<extended>(r) * r + static_cast<extended>(v) * v) + static_cast<extended>(b) * b)));
    // The rounded length is never below the largest magnitude, so it is 0
    // only for the black colour, which has no direction to keep.
    if (norme == 0.0f) return;
    r = divided(r, norme);
    v = divided(v, norme);
    b = divided(b, norme);
}

void norme_sur_cube(float &r, float &v, float &b) {
    float norme;
    if (r > v && r > b) {
        norme = r;
        if (norme == 0.0f) return;
        r = 1.0f;
        v = divided(v, norme);
        b = divided(b, norme);
    } else if (v > r && v > b) {
        norme = v;
        if (norme == 0.0f) return;
        v = 1.0f;
        r = divided(r, norme);
        b = divided(b, norme);
    } else if (b > r && b > v) {
        norme = b;
        if (norme == 0.0f) return;
        b = 1.0f;
        v = divided(v, norme);
        r = divided(r, norme);
    }
}

void rvbcircle(int16_t t, float &x, float &y) {
    const double theta = static_cast<double>((static_cast<extended>(wrap16(2 * t)) * kPi) / kStepsPerPass);
    x = static_cast<float>(static_cast<extended>(std::cos(theta)) * kInRadius + kWeightX);
    y = static_cast<float>((static_cast<extended>(std::sin(theta)) + 1.0) * kInRadius);
}

void rvbshell(int16_t t, float &x, float &y) {
    x = static_cast<float>((static_cast<extended>(t) * kBase) / kStepsPerPass);
    const double angle = static_cast<double>((static_cast<extended>(t) * kZigzagAngle) / kStepsPerPass);
    const double h =
        std::fabs(static_cast<double>(((static_cast<extended>(std::sin(angle)) + 1.0) * kApexY) / 2.0));
    // The envelope is read from the stored x: at t = 256 it lies just past
    // the green corner and y dips below the base.
    const float stored_x = x;
    if (static_cast<extended>(stored_x) < kApexX)
        y = static_cast<float>((static_cast<extended>(h) * stored_x) / kApexX);
    else
        y = static_cast<float>((static_cast<extended>(h) * (static_cast<extended>(kBase) - stored_x)) / kApexX);
}

void rvbspiral(int16_t t, float &x, float &y) {
    const double theta = static_cast<double>((static_cast<extended>(wrap16(15 * t)) * kPi) / kStepsPerPass);
    const int16_t s = wrap16(t - 128);
    x = static_cast<float>((((static_cast<extended>(std::cos(theta)) * kInRadius) * s) / kStepsPerPass) + kWeightX);
    y = static_cast<float>((((static_cast<extended>(std::sin(theta)) * kInRadius) * s) / kStepsPerPass) + kInRadius);
}

#include "solver/newton_lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "solver/newton.h"
#include "solver/pixel_kernel.h"
#include "tile/plan.h"
#include "tile/tile_points.h"

namespace {

struct Points {
    std::vector<float> xs, ys;
    void add(float x, float y) {
        xs.push_back(x);
        ys.push_back(y);
    }
    int size() const { return static_cast<int>(xs.size()); }
};

struct Outcomes {
    std::vector<int16_t> rac, n;
};

Outcomes by_converge(const Points &p) {
    Outcomes o;
    for (int k = 0; k < p.size(); ++k) {
        float x = p.xs[k], y = p.ys[k];
        int16_t rac = -1, n = -1;
        converge(x, y, rac, n);
        o.rac.push_back(rac);
        o.n.push_back(n);
    }
    return o;
}

// Runs converge_points on `lanes` lanes and compares every point with the
// reference outcome; reports the first few points that differ.
void expect_same_outcomes(const Points &p, const Outcomes &want, int lanes) {
    Outcomes got;
    got.rac.assign(p.xs.size(), -1);
    got.n.assign(p.xs.size(), -1);
    converge_points(p.xs.data(), p.ys.data(), p.size(), got.rac.data(), got.n.data(), lanes);
    int wrong = 0;
    for (int k = 0; k < p.size(); ++k) {
        if (got.rac[k] == want.rac[k] && got.n[k] == want.n[k]) continue;
        if (++wrong <= 5)
            ADD_FAILURE() << lanes << " lanes, point " << k << " (" << std::hexfloat << p.xs[k] << ", " << p.ys[k]
                          << std::defaultfloat << "): rac " << got.rac[k] << " n " << got.n[k]
                          << ", converge gives rac " << want.rac[k] << " n " << want.n[k];
    }
    EXPECT_EQ(wrong, 0) << lanes << " lanes";
}

float uniform(std::mt19937 &gen, double lo, double hi) {
    return static_cast<float>(std::uniform_real_distribution<double>(lo, hi)(gen));
}

const double kPi = 3.14159265358979323846;

// Start points at a distance in [r0, r1] from (cx, cy), in every direction.
void ring(Points &p, std::mt19937 &gen, int count, double cx, double cy, double r0, double r1) {
    for (int k = 0; k < count; ++k) {
        const double r = std::uniform_real_distribution<double>(r0, r1)(gen);
        const double t = std::uniform_real_distribution<double>(0, 2 * kPi)(gen);
        p.add(static_cast<float>(cx + r * std::cos(t)), static_cast<float>(cy + r * std::sin(t)));
    }
}

// Every float from `centre` - `span` to `centre` + `span`, on the line y.
void every_float(Points &p, float centre, float span, float y) {
    const float hi = centre + span;
    for (float x = centre - span; x <= hi; x = std::nextafter(x, hi + 1)) p.add(x, y);
}

const double kRoots[3][2] = {{1.0, 0.0}, {-0.5, 0.5}, {-0.5, -0.5}};
const double kEscapeRadius = std::sqrt(1e9);
const double kCritical = 1 / std::sqrt(6.0);  // f' vanishes at +-1/sqrt(6)

int16_t root_of(float x, float y) {
    int16_t rac, n;
    converge(x, y, rac, n);
    return rac;
}

// Points on the boundaries between basins, where the iteration is chaotic
// and takes many steps, so that a difference of one unit in the last place
// anywhere in a step grows into another step count: a segment between two
// start points of different roots is halved down to adjacent floats, and
// the floats around its end are kept.
void basin_boundaries(Points &p, std::mt19937 &gen, int segments) {
    while (segments > 0) {
        float ax = uniform(gen, -2, 2), ay = uniform(gen, -2, 2), bx = uniform(gen, -2, 2), by = uniform(gen, -2, 2);
        const int16_t ra = root_of(ax, ay);
        if (root_of(bx, by) == ra) continue;
        --segments;
        for (;;) {
            const float mx = 0.5f * (ax + bx), my = 0.5f * (ay + by);
            if ((mx == ax && my == ay) || (mx == bx && my == by)) break;
            if (root_of(mx, my) == ra) {
                ax = mx;
                ay = my;
            } else {
                bx = mx;
                by = my;
            }
        }
        float x = ax;
        for (int k = 0; k < 2; ++k) x = std::nextafter(x, -4.0f);
        for (int dx = 0; dx < 5; ++dx, x = std::nextafter(x, 4.0f)) {
            float y = ay;
            for (int k = 0; k < 2; ++k) y = std::nextafter(y, -4.0f);
            for (int dy = 0; dy < 5; ++dy, y = std::nextafter(y, 4.0f)) p.add(x, y);
        }
    }
}

struct Region {
    const char *name;
    void (*make)(Points &, std::mt19937 &);
};

const Region kRegions[] = {
    {"poster window",
     [](Points &p, std::mt19937 &g) {
         for (int k = 0; k < 900000; ++k) p.add(uniform(g, -0.6703, -0.3797), uniform(g, -0.1001, 0.1001));
     }},
    {"plane, |x|, |y| < 3",
     [](Points &p, std::mt19937 &g) {
         for (int k = 0; k < 400000; ++k) p.add(uniform(g, -3, 3), uniform(g, -3, 3));
     }},
    {"far plane, beyond the escape circle and back",
     [](Points &p, std::mt19937 &g) {
         for (int k = 0; k < 100000; ++k) p.add(uniform(g, -1e6, 1e6), uniform(g, -1e6, 1e6));
     }},
    {"basin boundaries", [](Points &p, std::mt19937 &g) { basin_boundaries(p, g, 20000); }},
    // A start point about 0.09 from a root lands about 0.01 from it after one
    // step, so these put first iterates on both sides of each disc's edge.
    {"first iterate on a root disc's edge",
     [](Points &p, std::mt19937 &g) {
         for (const auto &r : kRoots) ring(p, g, 100000, r[0], r[1], 0.07, 0.11);
     }},
    {"start on a root disc's edge",
     [](Points &p, std::mt19937 &g) {
         for (const auto &r : kRoots) ring(p, g, 10000, r[0], r[1], 0.0099, 0.0101);
     }},
    {"start on the escape circle",
     [](Points &p, std::mt19937 &g) { ring(p, g, 100000, 0, 0, kEscapeRadius - 0.5, kEscapeRadius + 0.5); }},
    // Far out a step takes the iterate to about 2/3 of its distance from 0.
    {"first iterate on the escape circle",
     [](Points &p, std::mt19937 &g) { ring(p, g, 200000, 0, 0, 1.5 * kEscapeRadius - 1, 1.5 * kEscapeRadius + 1); }},
    {"real axis",
     [](Points &p, std::mt19937 &g) {
         for (int k = 0; k < 200000; ++k) p.add(uniform(g, -3, 3), k % 8 ? 0.0f : -0.0f);
     }},
    {"every float near the critical points, on the real axis",
     [](Points &p, std::mt19937 &) {
         every_float(p, static_cast<float>(kCritical), 3e-5f, 0.0f);
         every_float(p, static_cast<float>(-kCritical), 3e-5f, 0.0f);
     }},
    {"near the critical points, off the axis",
     [](Points &p, std::mt19937 &g) {
         for (int k = 0; k < 50000; ++k) {
             const double centre = k % 2 ? kCritical : -kCritical;
             p.add(static_cast<float>(centre + uniform(g, -2e-5, 2e-5)), uniform(g, -1e-5, 1e-5));
         }
     }},
    // -0.55028099 + 0i is carried onto a critical point by its first step.
    {"every float near a point a step carries to a critical point",
     [](Points &p, std::mt19937 &) { every_float(p, -0.55028099f, 1e-5f, 0.0f); }},
    {"tiny and subnormal imaginary parts",
     [](Points &p, std::mt19937 &g) {
         for (int k = 0; k < 50000; ++k) {
             const float y = static_cast<float>(std::pow(10.0, uniform(g, -45, -30)));
             p.add(uniform(g, -3, 3), k % 2 ? y : -y);
         }
     }},
};

// Each region once through `converge`, then through every lane count.
TEST(lanes_test, regions_match_converge) {
    for (const Region &region : kRegions) {
        SCOPED_TRACE(region.name);
        std::mt19937 gen(20240611);
        Points p;
        region.make(p, gen);
        const Outcomes want = by_converge(p);
        expect_same_outcomes(p, want, kNewtonLanes);
        // The other lane counts on a share of the points: the same code with
        // another width, so a smaller sample catches a lane that goes astray.
        Points share;
        for (int k = 0; k < p.size(); k += 7) share.add(p.xs[k], p.ys[k]);
        const Outcomes share_want = by_converge(share);
        for (int lanes = 1; lanes <= kMaxNewtonLanes; ++lanes)
            if (lanes != kNewtonLanes) expect_same_outcomes(share, share_want, lanes);
    }
}

// Start points with no outcome run to the step bound, where they count as
// escaped; points that escape at once sit in the other lanes.
TEST(lanes_test, non_finite_and_huge_start_points_match_converge) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    Points p;
    const float cases[][2] = {{nan, 0},   {0, nan},    {inf, 0},   {-inf, 0.5f}, {0, -inf},  {inf, inf},
                              {big, 0},   {-big, big}, {0, -big},  {1e30f, 1},   {0.5f, 0.5f}, {0.4082283f, 0},
                              {nan, nan}, {1, 0}};
    for (const auto &c : cases) p.add(c[0], c[1]);
    const Outcomes want = by_converge(p);
    EXPECT_EQ(want.rac[0], 4);  // the bound is reached, counted as escaped
    EXPECT_EQ(want.n[0], static_cast<int16_t>(kMaxNewtonSteps % 65536));
    for (int lanes : {1, 3, kNewtonLanes, kMaxNewtonLanes}) expect_same_outcomes(p, want, lanes);
}

// Runs of every length up to two full rounds of lanes and one more, so that
// the first fill, the refills and the line's tail with fewer live lanes than
// lanes all occur; long and short points in turn change which lane finishes
// last.  The line kernel writes exactly `count` bytes and counts them.
TEST(lanes_test, every_run_length_and_offset) {
    const float mix[] = {0.4082283f, 1.0f,      -0.6f,      0.40822829f, 2.0f, 0.408248f, -0.55028099f,
                         0.0f,       -0.525f,   40000.0f,   -1.0f,       0.5f, 100000.0f, -0.4f,
                         -0.67f,     0.7f,      -0.3798f,   1.5f,        3.0f};
    const int kinds = static_cast<int>(sizeof mix / sizeof mix[0]);
    const float ys[] = {0.0f, 0.05f, -0.0999f};
    for (float y : ys) {
        for (int lanes = 1; lanes <= kMaxNewtonLanes; ++lanes) {
            for (int count = 0; count <= 2 * lanes + 1; ++count) {
                for (int offset = 0; offset < kinds; offset += 5) {
                    Points p;
                    for (int k = 0; k < count; ++k) p.add(mix[(offset + 3 * k) % kinds], y);
                    SCOPED_TRACE(testing::Message() << "y " << y << ", " << count << " points from " << offset);
                    const Outcomes want = by_converge(p);
                    expect_same_outcomes(p, want, lanes);

                    // The line kernel on this lane count, and the poster's
                    // own entry where the count is its own.
                    for (bool own : {false, true}) {
                        if (own && lanes != kNewtonLanes) continue;
                        std::vector<uint8_t> bits(static_cast<size_t>(count) + 1, 0xAA);
                        KernelStats stats;
                        stats.points = 5;
                        if (own)
                            line_bits_interleaved(p.xs.data(), y, count, bits.data(), &stats);
                        else
                            line_bits_lanes(lanes, p.xs.data(), y, count, bits.data(), &stats);
                        for (int k = 0; k < count; ++k) EXPECT_EQ(bits[k], pixel_bit(want.rac[k], want.n[k])) << k;
                        EXPECT_EQ(bits[count], 0xAA) << "written past the run";
                        EXPECT_EQ(stats.points, 5u + static_cast<unsigned>(count));
                        EXPECT_EQ(stats.fallbacks, 0u);
                    }
                }
            }
        }
    }
}

// Whole lines of tile 000 of the one-page poster, at the window's top, its
// middle and its bottom, as the pixel walk reaches them.
TEST(lanes_test, poster_lines_match_reference) {
    const TileWindow tile = tile_window(make_plan(1), 0, 0);
    const TilePoints points = tile_points(tile);
    const std::vector<float> &xs = points.xs;
    for (int32_t line : {0, 1, 1146, tile.LY / 2, tile.LY - 1}) {
        const float y = points.ys[static_cast<size_t>(line)];
        SCOPED_TRACE(testing::Message() << "line " << line);
        std::vector<uint8_t> want(xs.size()), got(xs.size(), 0xAA);
        line_bits_reference(xs.data(), y, tile.LX, want.data(), nullptr);
        KernelStats stats;
        line_bits_interleaved(xs.data(), y, tile.LX, got.data(), &stats);
        EXPECT_EQ(stats.points, static_cast<uint64_t>(tile.LX));
        int wrong = 0;
        for (int32_t k = 0; k < tile.LX; ++k) wrong += got[k] != want[k];
        EXPECT_EQ(wrong, 0);
        // Not a degenerate line: both bits occur.
        int ones = 0;
        for (uint8_t b : want) ones += b;
        EXPECT_GT(ones, 0);
        EXPECT_LT(ones, tile.LX);
    }
}

}  // namespace

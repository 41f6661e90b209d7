#include "solver/guarded_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/cpu_features.h"
#include "solver/guarded_step.h"
#include "solver/newton.h"
#include "solver/newton_step.h"
#include "tile/plan.h"
#include "tile/tile_points.h"

namespace {

struct NamedKernel {
    const char *name;
    LineKernel kernel;
};

// The dispatching entry and every path this processor runs.
std::vector<NamedKernel> guarded_kernels() {
    std::vector<NamedKernel> k = {{"dispatch", line_bits_guarded}};
    for (const GuardedPath &path : guarded_paths())
        if (path.runs()) k.push_back({path.name, path.entry});
    return k;
}

int exact_bit(float x, float y) {
    int16_t rac, n;
    converge(x, y, rac, n);
    return pixel_bit(rac, n);
}

int exact_steps(float x, float y) {
    int16_t rac, n;
    converge(x, y, rac, n);
    return n;
}

// The same iteration in plain double arithmetic, only to show that a set of
// start points has teeth: where this differs from converge, a kernel that
// trusted double would be wrong.
int plain_double_bit(float xs, float ys) {
    double x = xs, y = ys;
    for (int n = 1; n <= 100000; ++n) {
        const double e = x * x - y * y;
        const double a = ((e * x - ((2 * x) * y) * y) - x / 2) - 0.5;
        const double b = 3 * e - 0.5;
        const double c = (6 * x) * y;
        const double d = (e * y + ((2 * x) * x) * y) - y / 2;
        const double q = b * b + c * c;
        if (!(q > 0) || !std::isfinite(q)) return 1;
        x = x - (a * b + c * d) / q;
        y = y - (d * b - c * a) / q;
        if (x * x + y * y > 1e9 || !std::isfinite(x) || !std::isfinite(y)) return 1;
        if ((x - 1) * (x - 1) + y * y < 0.0001 || (x + 0.5) * (x + 0.5) + (y - 0.5) * (y - 0.5) < 0.0001 ||
            (x + 0.5) * (x + 0.5) + (y + 0.5) * (y + 0.5) < 0.0001)
            return n & 1;
    }
    return 1;
}

struct Point {
    float x, y;
};

// What a set of points cost one path: points handed to the careful bound
// and to the exact solver.
struct Shares {
    uint64_t careful = 0, fallbacks = 0;
};

// Runs every guarded kernel over `points` (grouped into lines of equal y, in
// their order) and expects converge's bit for each; returns the smallest
// shares over the paths (the paths round differently, so they may hand
// different points on).
Shares expect_exact(const std::vector<Point> &points, const char *what) {
    std::vector<std::vector<Point>> lines;
    for (const Point &p : points) {
        const bool same_y =
            !lines.empty() && (lines.back()[0].y == p.y || (std::isnan(lines.back()[0].y) && std::isnan(p.y)));
        if (!same_y) lines.emplace_back();
        lines.back().push_back(p);
    }
    std::vector<int> exact(points.size());
    for (size_t k = 0; k < points.size(); ++k) exact[k] = exact_bit(points[k].x, points[k].y);

    Shares least;
    bool first = true;
    for (const NamedKernel &kernel : guarded_kernels()) {
        KernelStats stats;
        size_t base = 0;
        int wrong = 0;
        for (const auto &line : lines) {
            std::vector<float> xs;
            for (const Point &p : line) xs.push_back(p.x);
            std::vector<uint8_t> bits(xs.size() + 8, 0xAA);
            kernel.kernel(xs.data(), line[0].y, static_cast<int>(xs.size()), bits.data(), &stats);
            for (size_t k = 0; k < xs.size(); ++k) {
                if (bits[k] == exact[base + k]) continue;
                if (++wrong <= 5)
                    ADD_FAILURE() << what << ", " << kernel.name << ": " << std::hexfloat << xs[k] << " + " << line[0].y
                                  << "i gives " << int(bits[k]) << ", converge " << exact[base + k];
            }
            for (size_t k = xs.size(); k < bits.size(); ++k) EXPECT_EQ(bits[k], 0xAA) << "wrote past the line";
            base += xs.size();
        }
        EXPECT_EQ(wrong, 0) << what << ", " << kernel.name;
        EXPECT_EQ(stats.points, points.size()) << what << ", " << kernel.name;
        least.careful = first ? stats.careful : std::min(least.careful, stats.careful);
        least.fallbacks = first ? stats.fallbacks : std::min(least.fallbacks, stats.fallbacks);
        first = false;
    }
    return least;
}

int plain_double_misses(const std::vector<Point> &points) {
    int misses = 0;
    for (const Point &p : points) misses += plain_double_bit(p.x, p.y) != exact_bit(p.x, p.y);
    return misses;
}

// n consecutive floats on each side of `centre`.
std::vector<float> floats_around(float centre, int n) {
    std::vector<float> out;
    float x = centre;
    for (int k = 0; k < n; ++k) x = std::nextafter(x, -INFINITY);
    for (; out.size() < static_cast<size_t>(2 * n + 1); x = std::nextafter(x, INFINITY)) out.push_back(x);
    return out;
}

// --- The paths ------------------------------------------------------------

// The table that the program, the verifier and the benchmarks read: each
// name finds its row, the program takes the widest path that it may take
// here, and each path it may take can be taken (a second path needing the
// same feature never would), the last running everywhere.
TEST(guarded_test, the_paths) {
    std::set<std::string> names;
    std::set<CpuFeature> taken_for;
    for (const GuardedPath &path : guarded_paths()) {
        SCOPED_TRACE(path.name);
        EXPECT_TRUE(names.insert(path.name).second);
        EXPECT_EQ(find_guarded_path(path.name), &path);
        EXPECT_GT(path.lanes, 0);
        if (!path.dispatched) continue;
        EXPECT_TRUE(taken_for.insert(path.needs).second) << "never taken";
        if (path.runs()) {
            EXPECT_GE(guarded_path().lanes, path.lanes);
        }
    }
    EXPECT_EQ(find_guarded_path("no such path"), nullptr);
    EXPECT_TRUE(guarded_path().dispatched);
    EXPECT_TRUE(guarded_path().runs());
    const GuardedPath &last = *(guarded_paths().end() - 1);
    EXPECT_TRUE(last.dispatched);
    EXPECT_TRUE(last.runs());
}

// --- One step: the bound and the decisions ------------------------------

// One step and the four tests exactly as converge takes them, from a double
// iterate: the oracle that the bound must cover.  outcome 0 to 4 is what
// converge's `rac` would become on that step.
struct ExtendedStep {
    double x, y;
    int outcome;
};

ExtendedStep extended_step(double x, double y) {
    ExtendedStep r{x, y, 0};
    newton_update(r.x, r.y, newton_terms(x, y));
    r.outcome = newton_outcome(r.x, r.y);
    return r;
}

extended squared_distance(double x1, double y1, double x2, double y2) {
    const extended dx = static_cast<extended>(x1) - x2, dy = static_cast<extended>(y1) - y2;
    return dx * dx + dy * dy;
}

// |N'(z)| = |f(z) f''(z) / f'(z)^2|.
double newton_derivative(double x, double y) {
    const std::complex<extended> z(x, y);
    const std::complex<extended> f = z * z * z - z / extended(2) - extended(0.5);
    const std::complex<extended> df = extended(3) * z * z - extended(0.5);
    return static_cast<double>(std::abs(f * (extended(6) * z) / (df * df)));
}

// Inside (or on) one of the discs around the roots: no iterate the kernels
// step from, except a start point.
bool in_a_disc(double x, double y) {
    const double r2 = 0.0101 * 0.0101;
    return squared_distance(x, y, 1, 0) < r2 || squared_distance(x, y, -0.5, 0.5) < r2 ||
           squared_distance(x, y, -0.5, -0.5) < r2;
}

// The oracle takes converge's steps: iterated from float start points it
// needs converge's step count.
TEST(guarded_test, extended_step_is_converges_step) {
    const float starts[][2] = {{0.0f, 0.0f}, {0.4082283f, 0.0f}, {-0.525f, 0.05f}, {100.0f, 100.0f}, {0.408248f, 0}};
    for (const auto &start : starts) {
        ExtendedStep r = {start[0], start[1], 0};
        int n = 0;
        while (r.outcome == 0 && n < 1000) {
            r = extended_step(r.x, r.y);
            ++n;
        }
        EXPECT_EQ(n, exact_steps(start[0], start[1])) << start[0] << " + " << start[1] << "i";
    }
}

// The one-step functions whose bounds are tested: each bound in the
// arithmetic of the SSE2 path and, where the processor has it, in that of
// the FMA paths, with the iterates and bounds it may start from.
struct StepKind {
    const char *name;
    GuardedStep (*step)(double, double, double, bool);
    bool fused;
    double max_d2;  // the largest bound it starts from
    double max_w;   // the largest squared modulus it steps from
    bool escapes;   // whether it decides escapes
    GuardedStep operator()(double x, double y, double d2) const { return step(x, y, d2, fused); }
    bool takes(double x, double y, double d2) const { return d2 <= max_d2 && x * x + y * y <= max_w; }
};

std::vector<StepKind> step_kinds() {
    const double any = std::numeric_limits<double>::infinity();
    std::vector<StepKind> k = {{"careful", guarded_step, false, any, any, true},
                               {"fast", guarded_fast_step, false, kGuardedFastCap, kGuardedFastReach, false}};
    if (cpu_has(CpuFeature::kAvx2Fma)) {
        k.push_back({"careful, fused", guarded_step, true, any, any, true});
        k.push_back({"fast, fused", guarded_fast_step, true, kGuardedFastCap, kGuardedFastReach, false});
    }
    return k;
}

// Checks one decided step against the extended step from an iterate at most
// sqrt(d2) away: the new distance within the new bound, the same tests
// holding.  Returns false (after reporting) on a violation.
bool covered(const StepKind &kind, double x, double y, double d2, double rx, double ry) {
    const GuardedStep s = kind(x, y, d2);
    if (!s.decided) return true;
    const ExtendedStep r = extended_step(rx, ry);
    const bool ok =
        squared_distance(s.x, s.y, r.x, r.y) <= s.d2 && (r.outcome != 0) == s.done && (r.outcome == 4) == s.escaped;
    if (!ok)
        ADD_FAILURE() << kind.name << std::hexfloat << ": from " << x << " + " << y << "i, d2 " << d2
                      << ", extended at " << rx << " + " << ry << "i: new distance^2 "
                      << static_cast<double>(squared_distance(s.x, s.y, r.x, r.y)) << " against " << s.d2
                      << ", outcome " << r.outcome << " against done " << s.done << " escaped " << s.escaped;
    return ok;
}

// An extended iterate on the edge of the disc of radius sqrt(d2) around
// (x, y), in the direction `angle` (exactly 0 or pi keeps it on the real
// axis), pulled in until the doubles lie inside.
void offset_in_disc(double x, double y, double d2, double angle, double &rx, double &ry) {
    double r = std::sqrt(d2);
    for (int k = 0; k < 60; ++k, r *= 0.999) {
        rx = x + r * std::cos(angle);
        ry = y + (angle == 0.0 || angle == M_PI ? 0.0 : r * std::sin(angle));
        if (squared_distance(x, y, rx, ry) <= d2) return;
    }
    rx = x;
    ry = y;
}

// Random iterates over the plane, with extended iterates anywhere on the
// edge of their disc: wherever the step is decided, the bound covers the
// extended step and its tests agree.  Most steps are decided (the check is
// not met by deciding nothing).
TEST(guarded_test, bound_covers_the_extended_step) {
    std::mt19937_64 gen(99);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto between = [&](double lo, double hi) { return lo + (hi - lo) * unit(gen); };
    auto log_between = [&](double lo, double hi) { return std::exp(between(std::log(lo), std::log(hi))); };
    const double critical = 1 / std::sqrt(6.0);
    struct Region {
        const char *name;
        std::function<void(double &, double &)> draw;
    };
    const std::vector<Region> regions = {
        {"poster window", [&](double &x, double &y) { x = between(-0.671, -0.379), y = between(-0.1, 0.1); }},
        {"wide", [&](double &x, double &y) { x = between(-3, 3), y = between(-3, 3); }},
        {"real axis", [&](double &x, double &y) { x = between(-3, 3), y = 0; }},
        {"critical points",
         [&](double &x, double &y) {
             x = (unit(gen) < 0.5 ? critical : -critical) + (unit(gen) < 0.5 ? -1 : 1) * log_between(1e-12, 1e-2);
             y = unit(gen) < 0.5 ? 0.0 : log_between(1e-12, 1e-2);
         }},
        {"far", [&](double &x, double &y) {
             const double r = log_between(1e3, 1e30), t = between(0, 2 * M_PI);
             x = r * std::cos(t), y = r * std::sin(t);
         }}};
    const double d2s[] = {0, 1e-30, 1e-24, 1e-18, 1e-14, 0x1p-40, 1e-8, 1e-5, 1e-2};
    for (const StepKind &kind : step_kinds())
        for (const Region &region : regions)
            for (double d2 : d2s) {
                if (d2 > kind.max_d2) continue;
                int decided = 0, tried = 0, wrong = 0;
                for (int k = 0; k < 1500 && wrong < 5; ++k) {
                    double x, y;
                    do region.draw(x, y);
                    while ((d2 > 0 && in_a_disc(x, y)) || !kind.takes(x, y, d2));
                    const double angle =
                        y == 0 && unit(gen) < 0.5 ? (unit(gen) < 0.5 ? 0.0 : M_PI) : between(0, 2 * M_PI);
                    double rx, ry;
                    offset_in_disc(x, y, d2, angle, rx, ry);
                    ++tried;
                    decided += kind(x, y, d2).decided;
                    wrong += !covered(kind, x, y, d2, rx, ry);
                }
                SCOPED_TRACE(testing::Message() << kind.name << ", " << region.name << ", d2 " << d2);
                EXPECT_EQ(wrong, 0);
                if (d2 <= 1e-18 && std::string(region.name) != "critical points") {
                    EXPECT_GT(decided, tried * 9 / 10);
                }
            }
}

// Iterates whose step lands right next to a disc boundary or the escape
// circle.  Within the reach of the bound of the threshold the kernel must
// not decide; well outside that reach it decides; and whatever it decides
// holds for every extended iterate in the disc.
TEST(guarded_test, tests_near_their_thresholds) {
    struct Threshold {
        const char *name;
        double cx, cy, angle;   // the iterates c + p (cos angle, sin angle)
        double p_lo, p_hi;      // the step's test holds at one end only
        double tx, ty, radius;  // the circle the new iterate is tested against
    };
    const double escape = std::sqrt(1e9);
    const Threshold thresholds[] = {
        {"root 1, real axis", 1.0, 0.0, 0.0, 0.05, 0.15, 1.0, 0.0, 0.01},
        {"root 1", 1.0, 0.0, 1.0, 0.05, 0.15, 1.0, 0.0, 0.01},
        {"root 2", -0.5, 0.5, 2.0, 0.04, 0.15, -0.5, 0.5, 0.01},
        {"root 3", -0.5, -0.5, -2.0, 0.04, 0.15, -0.5, -0.5, 0.01},
        {"escape, real axis", 0.0, 0.0, 0.0, 40000.0, 60000.0, 0.0, 0.0, escape},
        {"escape", 0.0, 0.0, 0.7, 40000.0, 60000.0, 0.0, 0.0, escape},
    };
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> turn(0.0, 2 * M_PI);
    for (const StepKind &kind : step_kinds())
        for (const Threshold &t : thresholds) {
            if (t.radius > 1 && !kind.escapes) continue;
            SCOPED_TRACE(testing::Message() << kind.name << ", " << t.name);
            const double ux = std::cos(t.angle), uy = t.angle == 0.0 ? 0.0 : std::sin(t.angle);
            // Where the extended solver's test changes its answer.
            auto done_at = [&](double p) { return extended_step(t.cx + p * ux, t.cy + p * uy).outcome != 0; };
            double lo = t.p_lo, hi = t.p_hi;
            ASSERT_NE(done_at(lo), done_at(hi));
            while (std::nextafter(lo, hi) != hi) {
                const double mid = lo + (hi - lo) / 2;
                if (mid <= lo || mid >= hi) break;
                (done_at(mid) == done_at(lo) ? lo : hi) = mid;
            }
            // Across the threshold by a rounding: undecided even with an
            // exact start.
            for (double p : {lo, hi}) EXPECT_FALSE(kind(t.cx + p * ux, t.cy + p * uy, 0).decided) << p;

            // The fast bound's margin is fixed by its cap: 2^-24 on g, about
            // 3e-4 of the disc's radius.
            const double floor = kind.escapes ? 1e-8 : 4e-4;
            for (int side : {-1, 1})
                for (int j = 2; j <= 14; ++j) {
                    const double p = (side < 0 ? lo : hi) + side * std::pow(10.0, -j) * t.p_hi;
                    const double x = t.cx + p * ux, y = t.cy + p * uy;
                    const GuardedStep exact_start = kind(x, y, 0);
                    const double gap = std::fabs(
                        std::sqrt(static_cast<double>(squared_distance(exact_start.x, exact_start.y, t.tx, t.ty))) -
                        t.radius);
                    // The step stretches distances by about |N'| here.
                    const double stretch = newton_derivative(x, y);
                    const double reach_over = 9 * gap * gap / (stretch * stretch);
                    const double well_inside = 1e-4 * gap * gap / (stretch * stretch);
                    SCOPED_TRACE(testing::Message() << "gap " << gap << ", |N'| " << stretch);
                    // A disc whose image reaches over the threshold leaves the
                    // test undecided...
                    if (kind.takes(x, y, reach_over)) {
                        EXPECT_FALSE(kind(x, y, reach_over).decided);
                    }
                    // ...one whose image lies well inside the gap does not,
                    // once the gap is clear of the bound's own floor.
                    if (gap > floor * t.radius && kind.takes(x, y, well_inside)) {
                        EXPECT_TRUE(kind(x, y, well_inside).decided);
                    }
                    for (double d2 : {well_inside, 0.1 * reach_over, reach_over / 9, reach_over}) {
                        if (!kind.takes(x, y, d2)) continue;
                        for (int k = 0; k < 16; ++k) {
                            double rx, ry;
                            offset_in_disc(x, y, d2, uy == 0.0 && k < 2 ? k * M_PI : turn(gen), rx, ry);
                            ASSERT_TRUE(covered(kind, x, y, d2, rx, ry));
                        }
                    }
                }
        }
}

// Where f' nearly vanishes within the bound's disc, the step is not decided
// (the derivative bound would not hold there); a smaller disc is fine.  The
// fast bound gives up where its cap cannot hold the disc.
TEST(guarded_test, critical_points_within_the_bound) {
    const double critical = 1 / std::sqrt(6.0);
    struct Case {
        double x, y, d2;
        bool careful, fast;  // decided by each bound
    };
    const Case cases[] = {
        {critical, 0.0, 0.0, false, false},
        {-critical, 0.0, 0.0, false, false},
        {critical + 4e-3, 0.0, 1e-9, false, false},
        {critical + 4e-3, 0.0, kGuardedFastCap, true, false},
        {critical + 4e-3, 0.0, 1e-24, true, true},
        {-critical - 4e-3, 1e-3, 1e-9, false, false},
        {-critical - 4e-3, 1e-3, kGuardedFastCap, true, false},
        {-critical - 4e-3, 1e-3, 1e-24, true, true},
    };
    for (const StepKind &kind : step_kinds())
        for (const Case &c : cases) {
            if (!kind.takes(c.x, c.y, c.d2)) continue;
            SCOPED_TRACE(testing::Message() << kind.name << ", " << c.x << " + " << c.y << "i, d2 " << c.d2);
            EXPECT_EQ(kind(c.x, c.y, c.d2).decided, kind.escapes ? c.careful : c.fast);
        }
}

// --- Start points that a kernel trusting double would get wrong ---------

// Around the critical points +-1/sqrt(6), where f' nearly vanishes, start
// points on and next to the real axis escape at once, or after a long
// excursion, or take a hundred steps and more.
TEST(guarded_test, critical_points_of_f) {
    std::vector<Point> points;
    for (float c : {0.40824829f, -0.40824829f})
        for (float y : {0.0f, 1e-7f, -1e-7f, 3e-4f})
            for (float x : floats_around(c, 1200)) points.push_back({x, y});
    for (float x : {0.408248f, -0.55028099f, 0.40822829f, 0.4082283f}) points.push_back({x, 0.0f});
    EXPECT_GT(plain_double_misses(points), 0) << "the set should hold points where plain double fails";
    const Shares shares = expect_exact(points, "critical points");
    EXPECT_GT(shares.fallbacks, 0u) << "f' near zero must reach the exact solver";
    // More than a careful block of the same line: the gathering is reused.
    EXPECT_GT(shares.careful, 64u) << "the fast bound must give up near the critical points";
}

// Random start points on the real axis: the real dynamics of Newton's map
// is where plain double most often changes the step count.
TEST(guarded_test, random_real_axis) {
    std::mt19937 gen(2024);
    std::uniform_real_distribution<float> re(-3.0f, 3.0f);
    std::vector<Point> points;
    for (int k = 0; k < 20000; ++k) points.push_back({re(gen), 0.0f});
    EXPECT_GT(plain_double_misses(points), 0) << "the set should hold points where plain double fails";
    expect_exact(points, "random real axis");
}

// Start points around each root on circles of radius 0.01 (the discs
// themselves) and of the radius whose first Newton image lies on the disc
// boundary (|N(z) - root| ~ |f''/2f'| |z - root|^2 = 0.01), in consecutive
// floats across each circle, so that root tests land on both sides of
// their threshold at the first and the second step.
TEST(guarded_test, disc_boundaries) {
    struct Root {
        float x, y, image_radius;
    };
    const Root roots[] = {{1.0f, 0.0f, 0.0913f}, {-0.5f, 0.5f, 0.0863f}, {-0.5f, -0.5f, 0.0863f}};
    std::vector<Point> points;
    for (const Root &root : roots)
        for (float radius : {0.01f, root.image_radius})
            for (int row = -20; row <= 20; ++row) {
                const float y = root.y + radius * static_cast<float>(row) / 21.0f;
                const float dy = y - root.y;
                const float dx = std::sqrt(radius * radius - dy * dy);
                for (float side : {-1.0f, 1.0f})
                    for (float x : floats_around(root.x + side * dx, 40)) points.push_back({x, y});
            }
    expect_exact(points, "disc boundaries");
}

// Far beyond the escape circle, up to the largest float, and across the
// radius (about 1.5 times the escape radius) where a start point stops
// escaping at the first step and is carried back inside.
TEST(guarded_test, beyond_the_escape_circle) {
    std::vector<Point> points;
    for (float y : {0.0f, 1e4f, -3e4f, 1e20f, FLT_MAX, -FLT_MAX})
        for (float x : {0.0f, 1e4f, -4e4f, 47434.0f, 1e20f, -3e38f, FLT_MAX, -FLT_MAX}) points.push_back({x, y});
    for (float x = 47380.0f; x < 47480.0f; x += 0.125f) points.push_back({x, 0.0f});
    for (float x = -47480.0f; x < -47380.0f; x += 0.125f) points.push_back({x, 0.0f});
    for (float x = 33500.0f; x < 33560.0f; x += 0.125f) points.push_back({x, 33500.0f});
    expect_exact(points, "beyond the escape circle");
}

// Not finite, signed zeros, the smallest floats.  Non-finite start points
// cannot be iterated in double: they go to the exact solver (which takes
// its step bound on them) and count as fallbacks.
TEST(guarded_test, non_finite_and_tiny_start_points) {
    const float tiny = std::numeric_limits<float>::denorm_min();
    std::vector<Point> points;
    for (float y : {0.0f, -0.0f, tiny, FLT_MIN})
        for (float x : {0.0f, -0.0f, tiny, -tiny, FLT_MIN, 1.0f}) points.push_back({x, y});
    const std::vector<Point> non_finite = {{NAN, 0.0f}, {INFINITY, 0.0f}, {-INFINITY, 0.5f},
                                           {0.0f, NAN}, {1.0f, NAN},      {0.5f, INFINITY}};
    points.insert(points.end(), non_finite.begin(), non_finite.end());
    EXPECT_GE(expect_exact(points, "non-finite and tiny").fallbacks, non_finite.size());
}

// Points that run long are handed to the exact solver rather than followed
// past kGuardedStepLimit, and still get converge's bit.
TEST(guarded_test, long_runs_go_to_the_exact_solver) {
    const float starts[] = {0.406586081f, -0.406613588f, 0.40822829f, 0.4082283f};
    int long_ones = 0;
    for (float x : starts) {
        const int steps = exact_steps(x, 0.0f);
        for (const NamedKernel &kernel : guarded_kernels()) {
            KernelStats stats;
            uint8_t bit = 0xAA;
            kernel.kernel(&x, 0.0f, 1, &bit, &stats);
            EXPECT_EQ(bit, exact_bit(x, 0.0f)) << kernel.name << " " << x;
            if (steps > kGuardedStepLimit) {
                EXPECT_EQ(stats.fallbacks, 1u) << kernel.name << " " << x;
            }
        }
        long_ones += steps > kGuardedStepLimit;
    }
    EXPECT_GE(long_ones, 2) << "the table should hold points beyond the step limit";
}

// The sample start points of the solver, one at a time and as one line.
TEST(guarded_test, sample_points) {
    const std::vector<Point> points = {
        {0.0f, 0.0f},       {1.0f, 0.0f},      {2.0f, 0.0f},      {-1.0f, 0.0f},        {-0.6f, 0.0f},
        {40000.0f, 0.0f},   {100000.0f, 0.0f}, {0.408248f, 0.0f}, {-0.55028099f, 0.0f}, {0.40822829f, 0.0f},
        {0.4082283f, 0.0f}, {-0.5f, 0.5f},     {-0.5f, -0.5f},    {0.0f, 1.0f},         {0.0f, -1.0f},
        {0.5f, 0.5f},       {-0.525f, 0.05f},  {-2.0f, 2.0f},     {100.0f, 100.0f},
    };
    expect_exact(points, "sample points");
    for (const Point &p : points) expect_exact({p}, "sample point alone");
}

// Every count from 0 to a few blocks: each bit written, nothing past the
// end, the points counted; a null stats pointer is allowed.
TEST(guarded_test, line_lengths) {
    std::vector<float> xs;
    for (int k = 0; k < 40; ++k) xs.push_back(-0.67f + 0.0073f * static_cast<float>(k));
    for (const NamedKernel &kernel : guarded_kernels())
        for (int count = 0; count <= 40; ++count) {
            std::vector<uint8_t> bits(static_cast<size_t>(count) + 4, 0xAA);
            KernelStats stats;
            kernel.kernel(xs.data(), 0.031f, count, bits.data(), &stats);
            EXPECT_EQ(stats.points, static_cast<uint64_t>(count)) << kernel.name;
            for (int k = 0; k < count; ++k) ASSERT_EQ(bits[k], exact_bit(xs[k], 0.031f)) << kernel.name << count;
            for (size_t k = static_cast<size_t>(count); k < bits.size(); ++k) ASSERT_EQ(bits[k], 0xAA);
            kernel.kernel(xs.data(), 0.031f, count, bits.data(), nullptr);
        }
}

// The widest path by direct calls on the hard cases: near the critical
// points, across the discs, far out, not finite.  (Every test above takes it
// too, through guarded_kernels(), where the processor has it.)
TEST(guarded_test, widest_path_on_the_hard_cases) {
    const GuardedPath &widest = *guarded_paths().begin();
    if (!widest.runs())
        GTEST_SKIP() << "this processor has no " << cpu_feature_name(widest.needs) << ": the " << widest.name
                     << " path is built but cannot run here (the tests above take the paths it runs)";
    struct Line {
        float y;
        std::vector<float> xs;
    };
    std::vector<Line> lines;
    for (float y : {0.0f, 1e-7f, 3e-4f}) {
        lines.push_back({y, {}});
        for (float c : {0.40824829f, -0.40824829f})
            for (float x : floats_around(c, 300)) lines.back().xs.push_back(x);
    }
    lines.push_back({0.0f, {1.0101f, 0.9899f, 47434.0f, -47434.0f, 1e20f, FLT_MAX, NAN, INFINITY, -INFINITY}});
    lines.push_back({0.5f, floats_around(-0.5101f, 40)});
    for (const Line &line : lines) {
        std::vector<uint8_t> bits(line.xs.size() + 8, 0xAA);
        KernelStats stats;
        widest.entry(line.xs.data(), line.y, static_cast<int>(line.xs.size()), bits.data(), &stats);
        for (size_t k = 0; k < line.xs.size(); ++k)
            EXPECT_EQ(bits[k], exact_bit(line.xs[k], line.y)) << std::hexfloat << line.xs[k] << " + " << line.y << "i";
        for (size_t k = line.xs.size(); k < bits.size(); ++k) EXPECT_EQ(bits[k], 0xAA) << "wrote past the line";
        EXPECT_EQ(stats.points, line.xs.size());
    }
}

// --- The poster's own start points ---------------------------------------

struct TileLines {
    std::vector<float> xs;
    std::vector<float> ys;  // the chosen lines only
};

TileLines tile_lines(uint16_t size, uint16_t i, uint16_t j, int every, int offset) {
    TilePoints points = tile_points(tile_window(make_plan(size), i, j));
    TileLines t;
    t.xs = std::move(points.xs);
    const int height = static_cast<int>(points.ys.size());
    for (int line = 0; line < height; ++line)
        if (line % every == offset % every || line == height - 1) t.ys.push_back(points.ys[static_cast<size_t>(line)]);
    return t;
}

// Lines spread over the corner and centre tiles of several poster sizes,
// each path against the reference kernel, on all processors.  The share
// handed to the exact solver stays small: the point of the kernel.
TEST(guarded_test, poster_lines_match_the_exact_kernel) {
    struct Job {
        const TileLines *tile;
        size_t line;
    };
    std::vector<TileLines> tiles;
    for (uint16_t n : {1, 2, 3, 10}) {
        const uint16_t last = static_cast<uint16_t>(n - 1), mid = static_cast<uint16_t>(n / 2);
        const uint16_t picks[][2] = {{0, 0}, {0, last}, {last, 0}, {last, last}, {mid, mid}};
        for (int k = 0; k < (n == 1 ? 1 : 5); ++k)
            tiles.push_back(tile_lines(n, picks[k][0], picks[k][1], 40, n * 7 + picks[k][0] * 3 + picks[k][1]));
    }
    std::vector<Job> jobs;
    for (const TileLines &t : tiles)
        for (size_t line = 0; line < t.ys.size(); ++line) jobs.push_back({&t, line});

    const std::vector<NamedKernel> kernels = guarded_kernels();
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::vector<KernelStats> totals(kernels.size());
    std::vector<std::string> failures;
    auto worker = [&] {
        std::vector<KernelStats> mine(kernels.size());
        std::vector<uint8_t> exact, fast;
        for (size_t job = next++; job < jobs.size(); job = next++) {
            const TileLines &t = *jobs[job].tile;
            const float y = t.ys[jobs[job].line];
            const int count = static_cast<int>(t.xs.size());
            exact.assign(t.xs.size(), 9);
            line_bits_reference(t.xs.data(), y, count, exact.data(), nullptr);
            for (size_t k = 0; k < kernels.size(); ++k) {
                fast.assign(t.xs.size(), 7);
                kernels[k].kernel(t.xs.data(), y, count, fast.data(), &mine[k]);
                const auto diff = std::mismatch(exact.begin(), exact.end(), fast.begin());
                if (diff.first != exact.end()) {
                    const size_t column = static_cast<size_t>(diff.first - exact.begin());
                    char text[160];
                    std::snprintf(text, sizeof text, "%s: %a + %ai gives %d, exact %d", kernels[k].name,
                                  static_cast<double>(t.xs[column]), static_cast<double>(y), *diff.second, *diff.first);
                    std::lock_guard<std::mutex> hold(lock);
                    failures.push_back(text);
                }
            }
        }
        std::lock_guard<std::mutex> hold(lock);
        for (size_t k = 0; k < kernels.size(); ++k) {
            totals[k].points += mine[k].points;
            totals[k].fallbacks += mine[k].fallbacks;
            totals[k].careful += mine[k].careful;
        }
    };
    std::vector<std::thread> pool;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned k = 0; k < threads; ++k) pool.emplace_back(worker);
    for (std::thread &t : pool) t.join();

    for (const std::string &f : failures) ADD_FAILURE() << f;
    for (size_t k = 0; k < kernels.size(); ++k) {
        SCOPED_TRACE(kernels[k].name);
        EXPECT_GT(totals[k].points, 10000000u);
        EXPECT_LT(static_cast<double>(totals[k].fallbacks), 0.001 * static_cast<double>(totals[k].points));
        EXPECT_LT(static_cast<double>(totals[k].careful), 0.01 * static_cast<double>(totals[k].points));
    }
}

// A line exactly on the real axis across the poster's window: y stays 0 in
// both arithmetics, the real dynamics decide.
TEST(guarded_test, poster_line_on_the_real_axis) {
    const TileLines t = tile_lines(2, 0, 0, 1000, 0);
    std::vector<Point> points;
    for (float x : t.xs) points.push_back({x, 0.0f});
    expect_exact(points, "real axis line");
}

}  // namespace

// Whole runs of the plug-in, loaded with dlopen into the recording host: call
// sequences, the numbers and texts handed to the host, dialogs and failure reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "tests/checked_calls.h"
#include "tests/comma_locale.h"
#include "tests/recording_host.h"
#include "tests/reference_gears.h"

namespace {

const double SIX_DECIMALS = 5.1e-7;

HostScript gear(int tooth_system, double pitch_diameter = 12.0, double teeth = 48.0, double length = 2.0)
{
    HostScript script;
    script.menu_result = tooth_system + 4;
    script.dialog_result = 3;
    script.dialog_writes_values = true;
    script.dialog_values[0] = pitch_diameter;
    script.dialog_values[1] = teeth;
    script.dialog_values[2] = length;
    return script;
}

// ---- the host calls of whole runs ----
// One line per call, in order; "name *n" stands for n calls in a row and
// "name *teeth" for one per tooth.

const char ROOT_ABOVE_BASE_RUN[] = R"(
UF_initialize
uc1603
uc1609
UF_MODL_create_cyl1
UF_MODL_create_spline *2
UF_CURVE_create_arc_thru_3pts
UF_CURVE_create_arc_thru_3pts
UF_CURVE_create_fillet *2
UF_MODL_create_list
UF_MODL_put_list_item *6
UF_MODL_create_extruded1
UF_MODL_ask_list_item
UF_MODL_delete_list *2
UF_MODL_create_list
UF_MODL_put_list_item
UF_OBJ_set_blank_status *6
UF_MODL_create_circular_iset
UF_MODL_ask_instance
UF_MODL_ask_list_count
UF_MODL_ask_list_item *teeth
UF_MODL_create_set_of_feature
UF_MODL_delete_list *2
UF_VIEW_fit_view
UF_terminate
)";

const char KEEP_RADIAL_LINES_RUN[] = R"(
UF_initialize
uc1603
uc1609
UF_MODL_create_cyl1
UF_MODL_create_spline *2
UF_CURVE_create_arc_thru_3pts
UF_MODL_ask_curve_props
UF_VEC3_angle_between
UF_CURVE_create_line
UF_MODL_ask_curve_props
UF_VEC3_angle_between
UF_CURVE_create_line
UF_VEC3_distance
UF_CURVE_create_arc_thru_3pts
UF_CURVE_create_fillet *2
UF_MODL_create_list
UF_MODL_put_list_item *8
UF_MODL_create_extruded1
UF_MODL_ask_list_item
UF_MODL_delete_list *2
UF_MODL_create_list
UF_MODL_put_list_item
UF_OBJ_set_blank_status *8
UF_MODL_create_circular_iset
UF_MODL_ask_instance
UF_MODL_ask_list_count
UF_MODL_ask_list_item *teeth
UF_MODL_create_set_of_feature
UF_MODL_delete_list *2
UF_VIEW_fit_view
UF_terminate
)";

const char DROP_RADIAL_LINES_RUN[] = R"(
UF_initialize
uc1603
uc1609
UF_MODL_create_cyl1
UF_MODL_create_spline *2
UF_CURVE_create_arc_thru_3pts
UF_MODL_ask_curve_props
UF_VEC3_angle_between
UF_CURVE_create_line
UF_MODL_ask_curve_props
UF_VEC3_angle_between
UF_CURVE_create_line
UF_VEC3_distance
UF_CURVE_create_arc_thru_3pts
UF_CURVE_create_fillet *2
UF_OBJ_delete_object *2
UF_MODL_create_list
UF_MODL_put_list_item *6
UF_MODL_create_extruded1
UF_MODL_ask_list_item
UF_MODL_delete_list *2
UF_MODL_create_list
UF_MODL_put_list_item
UF_OBJ_set_blank_status *6
UF_MODL_create_circular_iset
UF_MODL_ask_instance
UF_MODL_ask_list_count
UF_MODL_ask_list_item *teeth
UF_MODL_create_set_of_feature
UF_MODL_delete_list *2
UF_VIEW_fit_view
UF_terminate
)";

std::vector<std::string> calls_of(const char *table, int teeth)
{
    std::vector<std::string> calls;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        const size_t star = line.find(" *");
        if (star == std::string::npos) {
            calls.push_back(line);
            continue;
        }
        const std::string count = line.substr(star + 2);
        calls.insert(calls.end(), count == "teeth" ? teeth : std::stoi(count), line.substr(0, star));
    }
    return calls;
}

// The calls of a complete run that builds this outline.
std::vector<std::string> run_of(const std::string &outline, int teeth)
{
    if (outline == "KEEP_RADIAL_LINES") return calls_of(KEEP_RADIAL_LINES_RUN, teeth);
    if (outline == "DROP_RADIAL_LINES") return calls_of(DROP_RADIAL_LINES_RUN, teeth);
    return calls_of(ROOT_ABOVE_BASE_RUN, teeth);
}

// Names each curve tag of a run by the curve it is.
std::map<Tag, std::string> curve_names(const PluginRun &run)
{
    std::map<Tag, std::string> names;
    auto name_outputs = [&](const char *call, std::vector<std::string> labels) {
        const std::vector<RecordedCall> made = run.named(call);
        for (size_t i = 0; i < made.size() && i < labels.size(); ++i)
            if (!made[i].out_tags.empty()) names[made[i].out_tags[0]] = labels[i];
    };
    name_outputs("UF_MODL_create_spline", {"lh_spline", "rh_spline"});
    name_outputs("UF_CURVE_create_arc_thru_3pts", {"od_arc_tag", "root_arc_tag"});
    name_outputs("UF_CURVE_create_line", {"lh_base_spline", "rh_base_spline"});
    name_outputs("UF_CURVE_create_fillet", {"lh_fillet", "rh_fillet"});
    name_outputs("UF_MODL_create_cyl1", {"cylinder"});
    return names;
}

std::vector<std::string> named_tags(const PluginRun &run, const std::vector<Tag> &tags)
{
    const std::map<Tag, std::string> names = curve_names(run);
    std::vector<std::string> labels;
    for (Tag tag : tags) labels.push_back(names.count(tag) ? names.at(tag) : "tag " + std::to_string(tag));
    return labels;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The same point to the bit.
bool same_point(const Point3 &a, const Point3 &b) { return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z); }

std::string text_of(const Point3 &p)
{
    char text[120];
    std::snprintf(text, sizeof text, "(%a, %a, %a)", p.x, p.y, p.z);
    return text;
}

// A reference point of the lh side, and its mirror image for the rh side.
Point3 lh_point(const double xy[2]) { return Point3{xy[0], xy[1], 0.0}; }
Point3 rh_point(const double xy[2]) { return Point3{-xy[0], xy[1], 0.0}; }

TEST(PluginLibrary, ExportsOnlyTheEntryPointsAndLinksNoHost)
{
    auto lines_of = [](const std::string &command) {
        std::vector<std::string> lines;
        FILE *pipe = popen(command.c_str(), "r");
        char buffer[512];
        while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) lines.push_back(buffer);
        if (pipe != nullptr) pclose(pipe);
        return lines;
    };
    const std::string library = SPURWORK_PLUGIN_PATH;
    const std::vector<std::string> defined =
        lines_of("nm -D --defined-only " + library + " | awk '{print $3}' | sort");
    EXPECT_EQ(defined, (std::vector<std::string>{"ufusr\n", "ufusr_ask_unload\n"}));
    std::vector<std::string> host_calls;
    for (const std::string &symbol : lines_of("nm -D --undefined-only " + library + " | awk '{print $2}' | sort"))
        if (symbol.rfind("UF_", 0) == 0 || symbol.rfind("uc16", 0) == 0) host_calls.push_back(symbol);
    EXPECT_EQ(host_calls.size(), 25u);  // every call of the host interface, left for the host to supply
    EXPECT_EQ(host_calls.front(), "UF_CURVE_create_arc_thru_3pts\n");
    EXPECT_EQ(host_calls.back(), "uc1609\n");
    for (const std::string &needed : lines_of("readelf -d " + library + " | grep NEEDED"))
        EXPECT_TRUE(needed.find("libc.so") != std::string::npos || needed.find("libm.so") != std::string::npos ||
                    needed.find("libstdc++") != std::string::npos || needed.find("libgcc_s") != std::string::npos ||
                    needed.find("libasan") != std::string::npos || needed.find("libubsan") != std::string::npos)
            << needed;
}

TEST(PluginRun, CompleteRunIsSilentAndUnloads)
{
    const PluginRun run = run_plugin(HostScript{});
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.unload_answer, 1);
    EXPECT_EQ(run.lists_left, 0);
    EXPECT_EQ(run.names(), calls_of(ROOT_ABOVE_BASE_RUN, 48));
}

struct OutlineCase {
    int tooth_system;
    double pitch_diameter, teeth;
    double radial_length, fillet_radius;  // d against rf, ROOT_BELOW_BASE only
    Point3 lh_hint, lh_root;              // lh_root: lh end of the root arc
};

// The gears the outline's published figures are given for.
const OutlineCase OUTLINE_CASES[] = {
    {1, 12.0, 48.0, 0.098136, 0.058875, {0.098992, 5.747865, 0}, {0.155200, 5.708641, 0}},
    {1, 12.0, 60.0, 0.040286, 0.047100, {0.072758, 5.854749, 0}, {NAN, NAN, 0}},
    {2, 12.0, 20.0, 0.332356, 0.141300, {NAN, NAN, 0}, {NAN, NAN, 0}},
    {2, 12.0, 35.0, 0.034841, 0.080743, {NAN, NAN, 0}, {NAN, NAN, 0}},
    {2, 12.0, 48.0, NAN, 0.058875, {0.109583, 5.739136, 0}, {0.109583, 5.709699, 0}},
};

void expect_point(const Point3 &actual, const Point3 &expected, double tolerance)
{
    if (std::isnan(expected.x)) return;  // not a figure of this case
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_EQ(actual.z, expected.z);
}

TEST(ToothGapOutline, EachVariantBuildsItsCurvesInOrder)
{
    for (const OutlineCase &c : OUTLINE_CASES) {
        const ReferenceGear &ref = *reference_gear(c.tooth_system, c.pitch_diameter, c.teeth);
        const std::string outline = ref.outline;
        SCOPED_TRACE(testing::Message() << outline << ", system " << c.tooth_system << ", " << c.teeth << " teeth");
        const PluginRun run = run_plugin(gear(c.tooth_system, c.pitch_diameter, c.teeth));
        EXPECT_EQ(run.standard_output, "");
        EXPECT_EQ(run.lists_left, 0);
        EXPECT_EQ(run.names(), run_of(outline, static_cast<int>(c.teeth)));

        if (!std::isnan(c.radial_length)) {
            const RecordedCall distance = run.named("UF_VEC3_distance").at(0);
            EXPECT_NEAR(distance.out_reals.at(0), c.radial_length, SIX_DECIMALS);
            // The host measured from the rh root point to the rh spline's start, rh0 on the base circle.
            EXPECT_NEAR(distance.out_reals.at(0), ref.base_radius - ref.root_radius, 1e-12);
        }
        EXPECT_NEAR(ref.fillet_radius, c.fillet_radius, SIX_DECIMALS);

        // The outline's order in loop_list, and the same order when hiding.
        const std::vector<std::string> loop =
            outline == "KEEP_RADIAL_LINES"
                ? std::vector<std::string>{"od_arc_tag", "lh_spline", "lh_base_spline", "lh_fillet",
                                           "root_arc_tag", "rh_fillet", "rh_base_spline", "rh_spline"}
                : std::vector<std::string>{"od_arc_tag", "lh_spline", "lh_fillet", "root_arc_tag", "rh_fillet",
                                           "rh_spline"};
        const RecordedCall extrusion = run.named("UF_MODL_create_extruded1").at(0);
        std::vector<Tag> looped(extrusion.tags.begin(), extrusion.tags.end() - 1);
        EXPECT_EQ(named_tags(run, looped), loop);
        EXPECT_EQ(named_tags(run, {extrusion.tags.back()}), (std::vector<std::string>{"cylinder"}));
        std::vector<Tag> hidden;
        for (const RecordedCall &call : run.named("UF_OBJ_set_blank_status")) {
            hidden.push_back(call.tags[0]);
            EXPECT_EQ(call.ints[0], 1);
        }
        EXPECT_EQ(named_tags(run, hidden), loop);
        std::vector<Tag> deleted;
        for (const RecordedCall &call : run.named("UF_OBJ_delete_object")) deleted.push_back(call.tags[0]);
        EXPECT_EQ(named_tags(run, deleted), (outline == "DROP_RADIAL_LINES"
                                                 ? std::vector<std::string>{"lh_base_spline", "rh_base_spline"}
                                                 : std::vector<std::string>{}));

        // The splines: order 6 over six 0 and six 1, the poles in rows of
        // x, y, z 0, weight 1; lh first, then rh, its mirror image.
        const std::vector<RecordedCall> splines = run.named("UF_MODL_create_spline");
        ASSERT_EQ(splines.size(), 2u);
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(side == 0 ? "lh spline" : "rh spline");
            EXPECT_EQ(splines[side].ints, (std::vector<int>{6, 6}));
            std::vector<double> expected = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
            for (int i = 0; i < 6; ++i) {
                const Point3 pole = side == 0 ? lh_point(ref.lh[i]) : rh_point(ref.lh[i]);
                expected.insert(expected.end(), {pole.x, pole.y, 0.0, 1.0});
            }
            ASSERT_EQ(splines[side].reals.size(), expected.size());
            for (size_t k = 0; k < expected.size(); ++k)
                EXPECT_PRED2(same_bits, splines[side].reals[k], expected[k]) << k;
        }

        // The fillets: curve order, hint, radius, options; rh is lh mirrored.
        const std::vector<RecordedCall> fillets = run.named("UF_CURVE_create_fillet");
        ASSERT_EQ(fillets.size(), 2u);
        const std::string lh_joins = outline == "KEEP_RADIAL_LINES" ? "lh_base_spline" : "lh_spline";
        const std::string rh_joins = outline == "KEEP_RADIAL_LINES" ? "rh_base_spline" : "rh_spline";
        EXPECT_EQ(named_tags(run, {fillets[0].tags[0], fillets[0].tags[1]}),
                  (std::vector<std::string>{"root_arc_tag", lh_joins}));
        EXPECT_EQ(named_tags(run, {fillets[1].tags[0], fillets[1].tags[1]}),
                  (std::vector<std::string>{rh_joins, "root_arc_tag"}));
        for (const RecordedCall &fillet : fillets) {
            EXPECT_EQ(fillet.tags[2], NULL_TAG);
            EXPECT_EQ(fillet.ints, (std::vector<int>{0, 1, 1, 0, 0, 0, 0}));
            EXPECT_PRED2(same_bits, fillet.reals[3], ref.fillet_radius);
        }
        expect_point(fillets[0].point(0), c.lh_hint, SIX_DECIMALS);
        EXPECT_PRED2(same_point, fillets[0].point(0), lh_point(ref.lh_fillet_hint)) << text_of(fillets[0].point(0));
        EXPECT_PRED2(same_point, fillets[1].point(0), rh_point(ref.lh_fillet_hint)) << text_of(fillets[1].point(0));

        // The outside arc over (0, R + a) between the flanks' outer poles; the
        // root arc over (0, Rr) between the flanks' first poles, or between
        // the radial lines' root ends.
        const std::vector<RecordedCall> arcs = run.named("UF_CURVE_create_arc_thru_3pts");
        ASSERT_EQ(arcs.size(), 2u);
        for (const RecordedCall &arc : arcs) EXPECT_EQ(arc.ints[0], 1);
        EXPECT_PRED2(same_point, arcs[0].point(0), lh_point(ref.lh[5]));
        EXPECT_PRED2(same_point, arcs[0].point(1), (Point3{0.0, ref.outside_diameter / 2.0, 0.0}));
        EXPECT_PRED2(same_point, arcs[0].point(2), rh_point(ref.lh[5]));
        EXPECT_PRED2(same_point, arcs[1].point(1), (Point3{0.0, ref.root_radius, 0.0}));
        expect_point(arcs[1].point(0), c.lh_root, SIX_DECIMALS);
        const bool above_base = outline == "ROOT_ABOVE_BASE";
        EXPECT_PRED2(same_point, arcs[1].point(0), above_base ? lh_point(ref.lh[0]) : lh_point(ref.lh_root));
        EXPECT_PRED2(same_point, arcs[1].point(2), above_base ? rh_point(ref.lh[0]) : lh_point(ref.rh_root));
    }
}

TEST(ToothGapOutline, RadialLinesComeFromEachSidesOwnAngleUpToTheHostsStart)
{
    // A host whose curve evaluation lands a little off the spline's first
    // pole: the lines and the radial length follow its answers.
    HostScript script = gear(1);
    script.spline_start_offset = Point3{0x1p-30, 0x1p-29, 0x1p-28};
    const PluginRun run = run_plugin(script);
    const ReferenceGear &ref = *reference_gear(1, 12.0, 48.0);
    const std::vector<RecordedCall> angles = run.named("UF_VEC3_angle_between");
    const std::vector<RecordedCall> lines = run.named("UF_CURVE_create_line");
    const std::vector<RecordedCall> queries = run.named("UF_MODL_ask_curve_props");
    const std::vector<RecordedCall> splines = run.named("UF_MODL_create_spline");
    ASSERT_EQ(angles.size(), 2u);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(queries.size(), 2u);
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "lh" : "rh");
        // From the X axis to pole 0, about the Z axis.
        const Point3 pole0 = side == 0 ? lh_point(ref.lh[0]) : rh_point(ref.lh[0]);
        EXPECT_PRED2(same_point, angles[side].point(0), (Point3{1, 0, 0}));
        EXPECT_PRED2(same_point, angles[side].point(1), pole0);
        EXPECT_PRED2(same_point, angles[side].point(2), (Point3{0, 0, 1}));
        // The line starts on the root circle at that angle: each side's own,
        // so the rh start is not the lh start mirrored (the two differ in
        // their last bits).
        EXPECT_PRED2(same_point, lines[side].point(0), side == 0 ? lh_point(ref.lh_root) : lh_point(ref.rh_root));
        // ... and ends at the start the host gave for that spline at parameter 0, in the plane.
        EXPECT_EQ(queries[side].tags.at(0), splines[side].out_tags.at(0));
        EXPECT_EQ(queries[side].reals.at(0), 0.0);
        const Point3 answered = {queries[side].out_reals[0], queries[side].out_reals[1], queries[side].out_reals[2]};
        EXPECT_FALSE(same_point(answered, pole0));
        EXPECT_PRED2(same_point, lines[side].point(1), (Point3{answered.x, answered.y, 0.0}));
    }
    EXPECT_FALSE(same_bits(ref.rh_root[0], -ref.lh_root[0]));
    EXPECT_NEAR(lines[1].point(0).x, -0.155200, SIX_DECIMALS);
    EXPECT_NEAR(lines[1].point(0).y, 5.708641, SIX_DECIMALS);
    // The radial length: from the rh root point to the rh start as the host answered it, z and all.
    const RecordedCall distance = run.named("UF_VEC3_distance").at(0);
    EXPECT_PRED2(same_point, distance.point(0), lines[1].point(0));
    EXPECT_PRED2(same_point, distance.point(1),
                 (Point3{queries[1].out_reals[0], queries[1].out_reals[1], queries[1].out_reals[2]}));
}

// ---- where the fillets go ----
// A fillet of radius rf between the root circle and a curve has its centre
// rf from both: on the circle of radius Rr + rf or Rr - rf, and rf to one
// side of the curve. Of these up to four circles the one that rounds the
// gap's corner lies outside the root circle and on the gap's side of the
// curve (towards the Y axis); the host takes the one nearest the hint.

struct Bezier {
    std::vector<Point3> poles;  // two for a straight line
};

Point3 bezier_at(const Bezier &curve, double u)
{
    // de Casteljau, which also extends the curve beyond 0 and 1.
    std::vector<Point3> p = curve.poles;
    for (size_t level = 1; level < p.size(); ++level)
        for (size_t i = 0; i + level < p.size(); ++i) {
            p[i].x = (1 - u) * p[i].x + u * p[i + 1].x;
            p[i].y = (1 - u) * p[i].y + u * p[i + 1].y;
        }
    return p[0];
}

Point3 bezier_tangent(const Bezier &curve, double u)
{
    Bezier hodograph;
    for (size_t i = 0; i + 1 < curve.poles.size(); ++i)
        hodograph.poles.push_back(
            Point3{curve.poles[i + 1].x - curve.poles[i].x, curve.poles[i + 1].y - curve.poles[i].y, 0.0});
    return bezier_at(hodograph, u);
}

struct TangentCircle {
    bool found = false;
    double u = 0;  // where it touches the curve
    Point3 centre = {0, 0, 0};
};

// The centre rf off the curve at u, on the gap's side (towards the Y axis) or the other.
Point3 offset_point(const Bezier &curve, double u, double rf, bool gap_side)
{
    const Point3 p = bezier_at(curve, u), t = bezier_tangent(curve, u);
    const double length = std::hypot(t.x, t.y);
    Point3 normal = {-t.y / length, t.x / length, 0.0};
    const bool towards_axis = normal.x * p.x < 0;
    if (towards_axis != gap_side) normal = Point3{-normal.x, -normal.y, 0.0};
    return Point3{p.x + rf * normal.x, p.y + rf * normal.y, 0.0};
}

// The circle of radius rf touching the curve on that side and the root circle
// from outside (outside true) or inside; of several, the one touching nearest
// the middle of the curve.
TangentCircle tangent_circle(const Bezier &curve, double root_radius, double rf, bool gap_side, bool outside)
{
    const double centre_radius = outside ? root_radius + rf : root_radius - rf;
    auto miss = [&](double u) {
        const Point3 c = offset_point(curve, u, rf, gap_side);
        return std::hypot(c.x, c.y) - centre_radius;
    };
    TangentCircle best;
    const int steps = 3000;
    for (int k = 0; k < steps; ++k) {
        double lo = -1.0 + 3.0 * k / steps, hi = -1.0 + 3.0 * (k + 1) / steps;
        if (miss(lo) * miss(hi) > 0) continue;
        for (int i = 0; i < 100; ++i) {
            const double mid = (lo + hi) / 2;
            if (miss(lo) * miss(mid) <= 0)
                hi = mid;
            else
                lo = mid;
        }
        if (!best.found || std::abs(lo - 0.5) < std::abs(best.u - 0.5)) {
            best.found = true;
            best.u = lo;
            best.centre = offset_point(curve, lo, rf, gap_side);
        }
    }
    return best;
}

double distance(const Point3 &a, const Point3 &b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The curves a run made, as Bezier curves by tag.
std::map<Tag, Bezier> curves_of(const PluginRun &run)
{
    std::map<Tag, Bezier> curves;
    for (const RecordedCall &spline : run.named("UF_MODL_create_spline")) {
        Bezier curve;
        for (int i = 0; i < 6; ++i) curve.poles.push_back(Point3{spline.reals[12 + 4 * i], spline.reals[13 + 4 * i], 0});
        curves[spline.out_tags.at(0)] = curve;
    }
    for (const RecordedCall &line : run.named("UF_CURVE_create_line"))
        curves[line.out_tags.at(0)] = Bezier{{line.point(0), line.point(1)}};
    return curves;
}

TEST(ToothGapOutline, FilletHintLiesNearestTheFilletInTheGap)
{
    for (const ReferenceGear &ref : REFERENCE_GEARS) {
        SCOPED_TRACE(testing::Message() << ref.outline << ", system " << ref.tooth_system << ", "
                                        << ref.number_of_teeth << " teeth on " << ref.pitch_diameter);
        const PluginRun run = run_plugin(gear(ref.tooth_system, ref.pitch_diameter, ref.number_of_teeth));
        const std::map<Tag, Bezier> curves = curves_of(run);
        const double root_radius = run.named("UF_CURVE_create_arc_thru_3pts").at(1).point(1).y;
        const std::vector<RecordedCall> fillets = run.named("UF_CURVE_create_fillet");
        ASSERT_EQ(fillets.size(), 2u);
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(side == 0 ? "lh" : "rh");
            const RecordedCall &fillet = fillets[side];
            const Tag joined = side == 0 ? fillet.tags[1] : fillet.tags[0];  // the other is the root arc
            ASSERT_EQ(curves.count(joined), 1u);
            const double rf = fillet.reals[3];
            const Point3 hint = fillet.point(0);
            const TangentCircle in_gap = tangent_circle(curves.at(joined), root_radius, rf, true, true);
            ASSERT_TRUE(in_gap.found);
            // It rounds the corner: it touches the curve between its ends.
            EXPECT_GT(in_gap.u, 0.0);
            EXPECT_LT(in_gap.u, 1.0);
            for (bool gap_side : {true, false})
                for (bool outside : {true, false}) {
                    if (gap_side && outside) continue;
                    const TangentCircle other = tangent_circle(curves.at(joined), root_radius, rf, gap_side, outside);
                    if (other.found)
                        EXPECT_LT(distance(hint, in_gap.centre), distance(hint, other.centre))
                            << (gap_side ? "gap side" : "tooth side") << (outside ? ", outside" : ", inside");
                }
        }
    }
}

TEST(ToothGapOutline, TheHostsDistanceDecidesTheVariant)
{
    const double rf = reference_gear(1, 12.0, 48.0)->fillet_radius;
    struct Case {
        double distance;
        const char *outline;
    } cases[] = {
        {0.01, "DROP_RADIAL_LINES"},                     // not Rb - Rr, which would keep them
        {rf, "KEEP_RADIAL_LINES"},                       // equal: a gap is still cut
        {std::nextafter(rf, 0.0), "DROP_RADIAL_LINES"},  // just below
        {1.0, "KEEP_RADIAL_LINES"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.distance);
        HostScript script = gear(1);
        script.distance_given = true;
        script.distance = c.distance;
        const PluginRun run = run_plugin(script);
        EXPECT_EQ(run.names(), run_of(c.outline, 48));
    }
}

struct TextCase {
    int tooth_system;
    double teeth, length;
    const char *diameter, *height, *count, *angle;
};

TEST(BlankAndPattern, TextsHandedToTheHost)
{
    const TextCase cases[] = {
        {1, 48.0, 2.0, "12.500000", "TOOTH_LENGTH1=2.000000", "48", "7.500000"},
        {3, 48.0, 2.0, "12.400000", "TOOTH_LENGTH1=2.000000", "48", "7.500000"},
        {2, 35.0, 2.0, "12.685714", "TOOTH_LENGTH1=2.000000", "35", "10.285714"},
        {2, 20.5, 0.75, "13.170732", "TOOTH_LENGTH1=0.750000", "20", "17.560976"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "system " << c.tooth_system << ", " << c.teeth << " teeth");
        const PluginRun run = run_plugin(gear(c.tooth_system, 12.0, c.teeth, c.length));
        const RecordedCall cylinder = run.named("UF_MODL_create_cyl1").at(0);
        EXPECT_EQ(cylinder.ints[0], 0);
        EXPECT_EQ(cylinder.texts, (std::vector<std::string>{c.height, c.diameter}));
        EXPECT_EQ(cylinder.reals, (std::vector<double>{0, 0, 0, 0, 0, 1}));
        const RecordedCall extrusion = run.named("UF_MODL_create_extruded1").at(0);
        EXPECT_EQ(extrusion.texts, (std::vector<std::string>{"0.0", "0.0", "TOOTH_LENGTH1"}));
        EXPECT_EQ(extrusion.ints[0], 2);
        EXPECT_EQ(extrusion.reals, (std::vector<double>{0, 0, 0, 0, 0, 1}));
        const RecordedCall pattern = run.named("UF_MODL_create_circular_iset").at(0);
        EXPECT_EQ(pattern.ints[0], 0);
        EXPECT_EQ(pattern.texts, (std::vector<std::string>{c.count, c.angle}));
        // The pattern repeats the gap feature, the extrusion's output.
        EXPECT_EQ(pattern.tags, extrusion.out_tags);
        const RecordedCall set = run.named("UF_MODL_create_set_of_feature").at(0);
        EXPECT_EQ(set.texts[0], "Teeth_set");
        EXPECT_EQ(set.ints, (std::vector<int>{std::atoi(c.count), 1}));
        EXPECT_EQ(set.tags, run.named("UF_MODL_ask_instance").at(0).out_tags);
    }
}

TEST(BlankAndPattern, HugeValuesAreWrittenWhole)
{
    // "%f" of 1e300 has 301 integer digits; the texts must hold them all.
    const PluginRun run = run_plugin(gear(2, 1e300, 48.0, 1e300));
    char expected[512];
    std::snprintf(expected, sizeof expected, "TOOTH_LENGTH1=%f", 1e300);
    const RecordedCall cylinder = run.named("UF_MODL_create_cyl1").at(0);
    EXPECT_EQ(cylinder.texts[0], expected);
    EXPECT_GT(cylinder.texts[0].size(), 314u);
    EXPECT_GT(cylinder.texts[1].size(), 300u);
}

TEST(BlankAndPattern, SizesJustAboveTheSixthDecimalAreBuiltRounded)
{
    struct Case {
        double pitch_diameter, length;
        const char *diameter, *height;
    } cases[] = {
        {12.0, 6e-7, "12.500000", "TOOTH_LENGTH1=0.000001"},
        {12.0, std::nextafter(5e-7, 1.0), "12.500000", "TOOTH_LENGTH1=0.000001"},
        {5.76e-7, 2.0, "0.000001", "TOOTH_LENGTH1=2.000000"},  // an outside diameter of 6e-7
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height);
        const PluginRun run = run_plugin(gear(1, c.pitch_diameter, 48.0, c.length));
        EXPECT_EQ(run.standard_output, "");
        EXPECT_EQ(run.named("UF_MODL_create_cyl1").at(0).texts, (std::vector<std::string>{c.height, c.diameter}));
    }
}

TEST(BlankAndPattern, EveryInstanceJoinsTheFeatureSetBeyond240)
{
    for (int instances : {240, 241, 300, 1000}) {
        SCOPED_TRACE(instances);
        HostScript script = gear(2, 12.0, 48.0);
        script.instance_count = instances;
        const PluginRun run = run_plugin(script);
        const RecordedCall set = run.named("UF_MODL_create_set_of_feature").at(0);
        EXPECT_EQ(set.ints[0], instances);
        EXPECT_EQ(set.tags, run.named("UF_MODL_ask_instance").at(0).out_tags);
        EXPECT_EQ(run.standard_output, "");
    }
    const PluginRun many_teeth = run_plugin(gear(2, 120.0, 300.0));
    EXPECT_EQ(many_teeth.named("UF_MODL_create_set_of_feature").at(0).tags.size(), 300u);
}

TEST(Dialogs, MenuAndDataDialogAsTheHostSeesThem)
{
    const PluginRun run = run_plugin(HostScript{});
    const RecordedCall menu = run.named("uc1603").at(0);
    EXPECT_EQ(menu.texts.at(0), "Standard Imperial Involute Gear Systems to ANSI & AGMA");
    const char *items[] = {"Full-depth, 14.5 deg pressure angle", "Full-depth, 20 deg pressure angle",
                           "Stub, 20 deg pressure angle",         "Coarse-pitch 20 deg pressure angle",
                           "Coarse-pitch 25 deg pressure angle",  "Fine-pitch 20 deg pressure angle"};
    for (int i = 0; i < 6; ++i) {
        std::string field(items[i]);
        field.resize(38, '\0');
        EXPECT_EQ(menu.texts.at(i + 1), field);
    }
    EXPECT_EQ(menu.ints, (std::vector<int>{0, 6}));
    const RecordedCall dialog = run.named("uc1609").at(0);
    EXPECT_EQ(dialog.texts.at(0), "Gear Data");
    const char *labels[] = {"Pitch Diameter", "No of Teeth", "Tooth length"};
    for (int i = 0; i < 3; ++i) {
        std::string field(labels[i]);
        field.resize(16, '\0');
        EXPECT_EQ(dialog.texts.at(i + 1), field);
    }
    EXPECT_EQ(dialog.ints, (std::vector<int>{3, 0}));  // count 3, the response int starts at 0
    EXPECT_EQ(dialog.reals, (std::vector<double>{12.0, 48.0, 2.0}));
}

TEST(Dialogs, CancelledMenuOnlyFitsTheView)
{
    HostScript script;
    script.menu_result = 2;
    const PluginRun run = run_plugin(script);
    EXPECT_EQ(run.names(), (std::vector<std::string>{"UF_initialize", "uc1603", "UF_VIEW_fit_view", "UF_terminate"}));
    EXPECT_EQ(run.standard_output, "");
    const RecordedCall fit = run.named("UF_VIEW_fit_view").at(0);
    EXPECT_EQ(fit.tags[0], NULL_TAG);
    EXPECT_EQ(fit.reals[0], 1.0);
}

TEST(Dialogs, OnlyAnAcceptedDialogChangesTheValues)
{
    struct Case {
        int dialog_result;
        const char *count, *height;
    } cases[] = {
        {3, "30", "TOOTH_LENGTH1=1.500000"},  {4, "30", "TOOTH_LENGTH1=1.500000"},
        {1, "48", "TOOTH_LENGTH1=2.000000"},  {2, "48", "TOOTH_LENGTH1=2.000000"},
        {5, "48", "TOOTH_LENGTH1=2.000000"},  {-1, "48", "TOOTH_LENGTH1=2.000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialog_result);
        HostScript script = gear(2, 10.0, 30.0, 1.5);
        script.dialog_result = c.dialog_result;
        const PluginRun run = run_plugin(script);
        EXPECT_EQ(run.named("UF_MODL_create_circular_iset").at(0).texts[0], c.count);
        EXPECT_EQ(run.named("UF_MODL_create_cyl1").at(0).texts[0], c.height);
    }
}

TEST(Dialogs, MenuResultSelectsTheToothSystem)
{
    // Outside diameter and root radius tell the systems apart at 12 / 48.
    struct Case {
        int menu_result;
        const char *diameter;
        double root_radius;
    } cases[] = {{5, "12.500000", 5.71075}, {7, "12.400000", 5.75}, {8, "12.500000", 5.6875}, {10, "12.500000", 5.698}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.menu_result);
        HostScript script;
        script.menu_result = c.menu_result;
        const PluginRun run = run_plugin(script);
        EXPECT_EQ(run.named("UF_MODL_create_cyl1").at(0).texts[1], c.diameter);
        EXPECT_NEAR(run.named("UF_CURVE_create_arc_thru_3pts").at(1).point(1).y, c.root_radius, 1e-12);
    }
}

TEST(Dialogs, UnknownMenuResultBuildsNothing)
{
    for (int menu_result : {0, 1, 3, 4, 11, -7}) {
        SCOPED_TRACE(menu_result);
        HostScript script;
        script.menu_result = menu_result;
        const PluginRun run = run_plugin(script);
        EXPECT_EQ(run.names(), (std::vector<std::string>{"UF_initialize", "uc1603", "uc1609", "UF_VIEW_fit_view",
                                                         "UF_terminate"}));
        EXPECT_EQ(run.standard_output, "spurwork: no gear built: menu result " + std::to_string(menu_result) +
                                           " names no tooth system (5 to 10 expected)\n");
    }
}

TEST(Dialogs, ValuesThatCannotMakeAGearAreRefusedWithOneLine)
{
    struct Case {
        double pitch_diameter, teeth, length;
        const char *line;
    } cases[] = {
        {0.0, 48, 2, "pitch diameter 0 is not a positive finite length"},
        {-3.0, 48, 2, "pitch diameter -3 is not a positive finite length"},
        {NAN, 48, 2, "pitch diameter nan is not a positive finite length"},
        {12.0, 0.5, 2, "number of teeth 0.5 must be at least 1 and below 2147483648"},
        {12.0, 3e9, 2, "number of teeth 3e+09 must be at least 1 and below 2147483648"},
        {12.0, INFINITY, 2, "number of teeth inf must be at least 1 and below 2147483648"},
        {12.0, 48, 0.0, "tooth length 0 is not a positive finite length"},
        {12.0, 48, -INFINITY, "tooth length -inf is not a positive finite length"},
        {12.0, 2.0, 2, "root radius -0.942 is not positive (too few teeth for pitch diameter 12)"},
        // Sizes that their six-decimal texts would write as 0.000000 (the double 5e-7 lies a hair below 5e-7).
        {12.0, 48, 4e-7, "tooth length 4e-07 is written 0.000000 with six decimals; it must be more than 5e-07"},
        {12.0, 48, 5e-7, "tooth length 5e-07 is written 0.000000 with six decimals; it must be more than 5e-07"},
        {1e-7, 48, 2,
         "outside diameter 1.04167e-07 is written 0.000000 with six decimals; it must be more than 5e-07 "
         "(pitch diameter 1e-07)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const PluginRun run = run_plugin(gear(1, c.pitch_diameter, c.teeth, c.length));
        EXPECT_EQ(run.names(), (std::vector<std::string>{"UF_initialize", "uc1603", "uc1609", "UF_VIEW_fit_view",
                                                         "UF_terminate"}));
        EXPECT_EQ(run.standard_output, std::string("spurwork: no gear built: ") + c.line + "\n");
    }
    // Few and fractional teeth are built.
    EXPECT_EQ(run_plugin(gear(1, 12.0, 3.0)).standard_output, "");
    EXPECT_EQ(run_plugin(gear(1, 12.0, 2.5)).standard_output, "");
}

// ---- in a host that has set a comma locale ----

// The first call in which two runs hand the host anything different, or ""
// when they are the same call for call, text for text and bit for bit.
std::string first_different_call(const PluginRun &a, const PluginRun &b)
{
    if (a.calls.size() != b.calls.size())
        return std::to_string(a.calls.size()) + " calls against " + std::to_string(b.calls.size());
    for (size_t i = 0; i < a.calls.size(); ++i) {
        const RecordedCall &x = a.calls[i], &y = b.calls[i];
        const bool same_reals = x.reals.size() == y.reals.size() &&
                                std::equal(x.reals.begin(), x.reals.end(), y.reals.begin(), same_bits);
        if (x.name != y.name || x.texts != y.texts || x.ints != y.ints || x.tags != y.tags || !same_reals) {
            std::string texts;
            for (size_t t = 0; t < x.texts.size() && t < y.texts.size(); ++t)
                if (x.texts[t] != y.texts[t]) texts += " \"" + x.texts[t] + "\" against \"" + y.texts[t] + "\"";
            return "call " + std::to_string(i) + ", " + x.name + texts;
        }
    }
    return "";
}

TEST(CommaLocale, TextsAndReportsAreTheSameBytes)
{
    HostScript failing_list = gear(1);
    failing_list.failures.push_back({"UF_MODL_create_list", 1, 1234});
    failing_list.fail_messages[1234] = "Invalid object type";
    const struct Case {
        const char *name;
        HostScript script;
    } cases[] = {
        {"default gear", gear(1)},
        {"35 teeth", gear(2, 12.0, 35.0)},
        {"20.5 teeth, 0.75 long", gear(2, 12.0, 20.5, 0.75)},
        {"huge values", gear(2, 1e300, 48.0, 1e300)},
        {"a refused fractional tooth count", gear(1, 12.0, 0.5)},
        {"a refused root radius", gear(1, 12.0, 2.0)},
        {"a refused tooth length", gear(1, 12.0, 48.0, 4e-7)},
        {"a failure report", failing_list},
    };
    std::vector<PluginRun> in_c;
    for (const Case &c : cases) in_c.push_back(run_plugin(c.script));

    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << COMMA_LOCALE_MISSING;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const PluginRun run = run_plugin(cases[i].script);
        EXPECT_EQ(first_different_call(run, in_c[i]), "");
        EXPECT_EQ(run.standard_output, in_c[i].standard_output);
    }
    // What the C locale gives, here in the comma locale.
    const PluginRun default_gear = run_plugin(gear(1));
    EXPECT_EQ(default_gear.named("UF_MODL_create_cyl1").at(0).texts,
              (std::vector<std::string>{"TOOTH_LENGTH1=2.000000", "12.500000"}));
    EXPECT_EQ(default_gear.named("UF_MODL_create_circular_iset").at(0).texts,
              (std::vector<std::string>{"48", "7.500000"}));
    EXPECT_EQ(run_plugin(gear(1, 12.0, 0.5)).standard_output,
              "spurwork: no gear built: number of teeth 0.5 must be at least 1 and below 2147483648\n");
}

// ---- failure reports ----

// The second line of a report when the host has a text for the code, and when it has none.
const char HOST_TEXT[] = "Invalid object type";
const int CODE = 1234;
const char WITH_TEXT[] = "    returned error 1234:  Invalid object type";
const char BARE_CODE[] = "    returned a 1234";

// A failed call that leaves its output for later steps to use unchanged
// (a curve, an append, one instance read, the view fit, the shutdown)
// changes nothing of the run's calls.
bool leaves_the_run_as_it_was(const CheckedCallCase &c)
{
    const std::string call = c.call;
    return call == "UF_MODL_create_spline" || call == "UF_CURVE_create_line" ||
           (call == "UF_MODL_put_list_item" && c.nth <= 8) || (call == "UF_MODL_ask_list_item" && c.nth > 1) ||
           call == "UF_VIEW_fit_view" || call == "UF_terminate";
}

TEST(FailureReport, EachCheckedCallIsReportedAndTheRunGoesOn)
{
    for (bool host_has_text : {true, false}) {
        for (const CheckedCallCase &c : CHECKED_CALLS) {
            SCOPED_TRACE(testing::Message() << c.text << (host_has_text ? " (with text)" : " (bare code)"));
            HostScript script = gear(c.tooth_system);
            script.failures.push_back({c.call, c.nth, CODE});
            if (host_has_text) script.fail_messages[CODE] = HOST_TEXT;
            const PluginRun run = run_plugin(script);

            // "<file>, line <n>:  <text>" with the line that holds the call and its text.
            const int line = reported_line(run.standard_output, c);
            ASSERT_GT(line, 0) << run.standard_output;
            EXPECT_TRUE(holds_the_checked_call(source_line(c.file, line), c)) << source_line(c.file, line);
            const std::string report = report_of(c, line, host_has_text ? WITH_TEXT : BARE_CODE);
            // The recording host fails later calls only on a list it never made.
            if (std::string(c.call) == "UF_MODL_create_list")
                EXPECT_EQ(run.standard_output.compare(0, report.size(), report), 0) << run.standard_output;
            else
                EXPECT_EQ(run.standard_output, report);

            if (std::string(c.call) == "UF_initialize") {
                EXPECT_EQ(run.names(), std::vector<std::string>{"UF_initialize"});
                continue;
            }
            // Every later step still runs to the view fit and the shutdown.
            const std::vector<std::string> names = run.names();
            ASSERT_GE(names.size(), 2u);
            EXPECT_EQ(names[names.size() - 2], "UF_VIEW_fit_view");
            EXPECT_EQ(names.back(), "UF_terminate");
            if (leaves_the_run_as_it_was(c))
                EXPECT_EQ(names, run_of(c.tooth_system == 1 ? "KEEP_RADIAL_LINES" : "ROOT_ABOVE_BASE", 48));
        }
    }
}

TEST(FailureReport, ReachesAHostThatEndsAbruptlyAfterIt)
{
    // The host dies (no exit handlers, no flushing) right after the report:
    // only what the plug-in flushed itself is on standard output.
    const CheckedCallCase &od_arc = CHECKED_CALLS[7];
    const CheckedCallCase &initialize = CHECKED_CALLS[0];
    ASSERT_EQ(std::string(od_arc.text), "UF_MODL_put_list_item(loop_list, od_arc_tag)");
    ASSERT_EQ(std::string(initialize.text), "UF_initialize()");
    struct Case {
        const char *what;
        const CheckedCallCase *failing;  // nullptr: no host call fails
        bool host_has_text;
        int menu_result;
        HostScript::AbruptEnd end;  // empty: the host ends once ufusr returns
        int exit_status;
        std::string output;  // after the report, if any
    } cases[] = {
        {"a report, then the next call", &od_arc, true, 5, {"UF_MODL_put_list_item", 2}, HOST_ENDED_IN_A_CALL, ""},
        {"a bare-code report, then the next call", &od_arc, false, 5, {"UF_MODL_put_list_item", 2},
         HOST_ENDED_IN_A_CALL, ""},
        {"the initialisation's report, then the end of the run", &initialize, true, 6, {}, HOST_ENDED_AFTER_THE_RUN,
         ""},
        {"a refusal, then the view fit", nullptr, false, 11, {"UF_VIEW_fit_view", 1}, HOST_ENDED_IN_A_CALL,
         "spurwork: no gear built: menu result 11 names no tooth system (5 to 10 expected)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HostScript script = gear(1);
        script.menu_result = c.menu_result;
        script.end_abruptly_at = c.end;
        if (c.failing != nullptr) script.failures.push_back({c.failing->call, c.failing->nth, CODE});
        if (c.host_has_text) script.fail_messages[CODE] = HOST_TEXT;
        const ChildRun run = run_plugin_in_child(script);
        EXPECT_EQ(run.exit_status, c.exit_status);
        std::string expected = c.output;
        if (c.failing != nullptr) {
            const int line = reported_line(run.standard_output, *c.failing);
            ASSERT_GT(line, 0) << run.standard_output;
            expected = report_of(*c.failing, line, c.host_has_text ? WITH_TEXT : BARE_CODE);
        }
        EXPECT_EQ(run.standard_output, expected);
    }
}

TEST(FailureReport, WithoutAGapThePatternIsSkipped)
{
    // The extrusion fails silently: no gap feature, so nothing to pattern,
    // yet the run ends with the view fit and the shutdown.
    HostScript script;
    script.failures.push_back({"UF_MODL_create_extruded1", 1, 55});
    const PluginRun run = run_plugin(script);
    EXPECT_EQ(run.index_of("UF_MODL_create_circular_iset"), -1);
    EXPECT_EQ(run.index_of("UF_MODL_create_set_of_feature"), -1);
    EXPECT_EQ(run.names().back(), "UF_terminate");
    EXPECT_EQ(run.lists_left, 0);
    // Only the checked read of the missing features list is reported.
    EXPECT_NE(run.standard_output.find("UF_MODL_ask_list_item(features, 0 , &tooth_gap_tag)"), std::string::npos);
    EXPECT_EQ(std::count(run.standard_output.begin(), run.standard_output.end(), '\n'), 2);
}

TEST(FailureReport, UncheckedFailuresAreSilent)
{
    for (const char *call : UNCHECKED_CALLS) {
        SCOPED_TRACE(call);
        HostScript script = gear(UNCHECKED_CALLS_TOOTH_SYSTEM, 12.0, UNCHECKED_CALLS_TEETH);
        script.failures.push_back({call, 1, 66});
        const PluginRun run = run_plugin(script);
        EXPECT_EQ(run.names().back(), "UF_terminate");
        const std::string name = call;
        // What a failure leaves unmade, a later checked call may miss: a
        // failed cut leaves no features list to read the gap from, a failed
        // pattern no instance list to count. Nothing else is reported.
        std::string follows = "";
        if (name == "UF_MODL_create_extruded1") follows = "UF_MODL_ask_list_item(features, 0 , &tooth_gap_tag)";
        if (name == "UF_MODL_create_circular_iset" || name == "UF_MODL_ask_instance")
            follows = "UF_MODL_ask_list_count(instances_feature_list,&num_instances)";
        EXPECT_EQ(run.standard_output.find(name), std::string::npos) << run.standard_output;
        if (follows.empty()) {
            EXPECT_EQ(run.standard_output, "");
        } else {
            EXPECT_NE(run.standard_output.find(":  " + follows + "\n"), std::string::npos) << run.standard_output;
            EXPECT_EQ(std::count(run.standard_output.begin(), run.standard_output.end(), '\n'), 2);
        }
    }
}

}  // namespace

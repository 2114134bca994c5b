// Whole runs of the plug-in, loaded with dlopen into the recording host: call
// sequences, the numbers and texts handed to the host, dialogs and failure reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "geometry/gear_dimensions.h"
#include "tests/recording_host.h"

namespace {

const double SIX_DECIMALS = 5.1e-7;
const int MENU_SYSTEM_1 = 5;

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

std::vector<std::string> repeat(const std::string &name, int count) { return std::vector<std::string>(count, name); }

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The call sequence of a complete run of n teeth, for each outline.
std::vector<std::string> expected_calls(const std::string &outline, int teeth)
{
    const int outline_curves = outline == "KEEP_RADIAL_LINES" ? 8 : 6;
    std::vector<std::string> below_base = {"UF_MODL_ask_curve_props", "UF_VEC3_angle_between",
                                           "UF_CURVE_create_line",    "UF_MODL_ask_curve_props",
                                           "UF_VEC3_angle_between",   "UF_CURVE_create_line",
                                           "UF_VEC3_distance",        "UF_CURVE_create_arc_thru_3pts"};
    std::vector<std::string> curves_before_list =
        outline == "ROOT_ABOVE_BASE" ? std::vector<std::string>{"UF_CURVE_create_arc_thru_3pts"} : below_base;
    std::vector<std::string> fillets = repeat("UF_CURVE_create_fillet", 2);
    if (outline == "DROP_RADIAL_LINES") fillets.insert(fillets.end(), 2, "UF_OBJ_delete_object");
    return join({{"UF_initialize", "uc1603", "uc1609", "UF_MODL_create_cyl1", "UF_MODL_create_spline",
                  "UF_MODL_create_spline", "UF_CURVE_create_arc_thru_3pts"},
                 curves_before_list,
                 fillets,
                 {"UF_MODL_create_list"},
                 repeat("UF_MODL_put_list_item", outline_curves),
                 {"UF_MODL_create_extruded1", "UF_MODL_ask_list_item", "UF_MODL_delete_list", "UF_MODL_delete_list",
                  "UF_MODL_create_list", "UF_MODL_put_list_item"},
                 repeat("UF_OBJ_set_blank_status", outline_curves),
                 {"UF_MODL_create_circular_iset", "UF_MODL_ask_instance", "UF_MODL_ask_list_count"},
                 repeat("UF_MODL_ask_list_item", teeth),
                 {"UF_MODL_create_set_of_feature", "UF_MODL_delete_list", "UF_MODL_delete_list", "UF_VIEW_fit_view",
                  "UF_terminate"}});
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

GearDimensions dimensions_of(int tooth_system, double pitch_diameter, double teeth)
{
    GearDimensions d;
    compute_gear_dimensions(tooth_system, GearInput{pitch_diameter, teeth, 2.0}, &d);
    return d;
}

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
    EXPECT_EQ(run.names(), expected_calls("ROOT_ABOVE_BASE", 48));
}

struct OutlineCase {
    const char *outline;
    int tooth_system;
    double pitch_diameter, teeth;
    double radial_length, fillet_radius;  // d against rf, ROOT_BELOW_BASE only
    Point3 lh_hint, lh_root;              // lh_root: lh end of the root arc
};

const OutlineCase OUTLINE_CASES[] = {
    {"KEEP_RADIAL_LINES", 1, 12.0, 48.0, 0.098136, 0.058875, {0.098992, 5.747865, 0}, {0.155200, 5.708641, 0}},
    {"DROP_RADIAL_LINES", 1, 12.0, 60.0, 0.040286, 0.047100, {0.072758, 5.854749, 0}, {NAN, NAN, 0}},
    {"KEEP_RADIAL_LINES", 2, 12.0, 20.0, 0.332356, 0.141300, {NAN, NAN, 0}, {NAN, NAN, 0}},
    {"DROP_RADIAL_LINES", 2, 12.0, 35.0, 0.034841, 0.080743, {NAN, NAN, 0}, {NAN, NAN, 0}},
    {"ROOT_ABOVE_BASE", 2, 12.0, 48.0, NAN, 0.058875, {0.109583, 5.739136, 0}, {0.109583, 5.709699, 0}},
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
        SCOPED_TRACE(testing::Message() << c.outline << ", system " << c.tooth_system << ", " << c.teeth << " teeth");
        const PluginRun run = run_plugin(gear(c.tooth_system, c.pitch_diameter, c.teeth));
        const std::string outline = c.outline;
        EXPECT_EQ(run.standard_output, "");
        EXPECT_EQ(run.lists_left, 0);
        EXPECT_EQ(run.names(), expected_calls(outline, static_cast<int>(c.teeth)));

        const GearDimensions d = dimensions_of(c.tooth_system, c.pitch_diameter, c.teeth);
        if (!std::isnan(c.radial_length)) {
            const RecordedCall distance = run.named("UF_VEC3_distance").at(0);
            EXPECT_NEAR(distance.out_reals.at(0), c.radial_length, SIX_DECIMALS);
            // The host measured from the rh root point to the rh spline's start, rh0 on the base circle.
            EXPECT_NEAR(distance.out_reals.at(0), d.base_radius - d.root_radius, 1e-12);
        }
        EXPECT_NEAR(d.fillet_radius, c.fillet_radius, SIX_DECIMALS);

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
            EXPECT_TRUE(same_bits(fillet.reals[3], d.fillet_radius));
        }
        expect_point(fillets[0].point(0), c.lh_hint, SIX_DECIMALS);
        EXPECT_TRUE(same_bits(fillets[1].point(0).x, -fillets[0].point(0).x));
        EXPECT_TRUE(same_bits(fillets[1].point(0).y, fillets[0].point(0).y));

        // The arcs: outside arc over (0, R + a), root arc over (0, Rr).
        const std::vector<RecordedCall> arcs = run.named("UF_CURVE_create_arc_thru_3pts");
        ASSERT_EQ(arcs.size(), 2u);
        for (const RecordedCall &arc : arcs) EXPECT_EQ(arc.ints[0], 1);
        EXPECT_TRUE(same_bits(arcs[0].point(1).y, d.pitch_radius + d.addendum));
        EXPECT_TRUE(same_bits(arcs[1].point(1).y, d.root_radius));
        expect_point(arcs[1].point(0), c.lh_root, SIX_DECIMALS);
        EXPECT_TRUE(same_bits(arcs[1].point(2).x, -arcs[1].point(0).x) || outline != "ROOT_ABOVE_BASE");
    }
}

TEST(ToothGapOutline, FilletHintsFollowTheVariantsRule)
{
    for (const OutlineCase &c : OUTLINE_CASES) {
        SCOPED_TRACE(c.outline);
        const PluginRun run = run_plugin(gear(c.tooth_system, c.pitch_diameter, c.teeth));
        const GearDimensions d = dimensions_of(c.tooth_system, c.pitch_diameter, c.teeth);
        const RecordedCall lh_spline = run.named("UF_MODL_create_spline").at(0);
        const RecordedCall rh_spline = run.named("UF_MODL_create_spline").at(1);
        const double lh0x = lh_spline.reals[12], lh0y = lh_spline.reals[13];
        const double rh0x = rh_spline.reals[12], rh0y = rh_spline.reals[13];
        const double rf = d.fillet_radius;
        const std::string outline = c.outline;
        const Point3 lh_hint = run.named("UF_CURVE_create_fillet")[0].point(0);
        const Point3 rh_hint = run.named("UF_CURVE_create_fillet")[1].point(0);
        const double lh_dy = outline == "KEEP_RADIAL_LINES" ? -rf : outline == "DROP_RADIAL_LINES" ? rf : rf / 2.0;
        const double lh_dx = outline == "ROOT_ABOVE_BASE" ? 0.0 : -rf;
        EXPECT_TRUE(same_bits(lh_hint.x, outline == "ROOT_ABOVE_BASE" ? lh0x : lh0x + lh_dx));
        EXPECT_TRUE(same_bits(lh_hint.y, lh0y + lh_dy));
        EXPECT_TRUE(same_bits(rh_hint.x, outline == "ROOT_ABOVE_BASE" ? rh0x : rh0x + rf));
        EXPECT_TRUE(same_bits(rh_hint.y, rh0y + lh_dy));
    }
}

TEST(ToothGapOutline, RadialLinesComeFromEachSidesOwnAngle)
{
    const PluginRun run = run_plugin(gear(1));
    const GearDimensions d = dimensions_of(1, 12.0, 48.0);
    const std::vector<RecordedCall> angles = run.named("UF_VEC3_angle_between");
    const std::vector<RecordedCall> lines = run.named("UF_CURVE_create_line");
    const std::vector<RecordedCall> queries = run.named("UF_MODL_ask_curve_props");
    ASSERT_EQ(angles.size(), 2u);
    ASSERT_EQ(lines.size(), 2u);
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "lh" : "rh");
        // From the X axis to pole 0, about the Z axis.
        const RecordedCall spline = run.named("UF_MODL_create_spline")[side];
        EXPECT_EQ(angles[side].point(0).x, 1.0);
        EXPECT_TRUE(same_bits(angles[side].point(1).x, spline.reals[12]));
        EXPECT_EQ(angles[side].point(2).z, 1.0);
        const double alpha = angles[side].out_reals[0];
        EXPECT_TRUE(same_bits(lines[side].point(0).x, d.root_radius * std::cos(alpha)));
        EXPECT_TRUE(same_bits(lines[side].point(0).y, d.root_radius * std::sin(alpha)));
        // Up to the start point the host gave for that spline, at parameter 0.
        EXPECT_EQ(queries[side].reals[0], 0.0);
        EXPECT_TRUE(same_bits(lines[side].point(1).y, queries[side].out_reals[1]));
    }
    EXPECT_NEAR(lines[1].point(0).x, -0.155200, SIX_DECIMALS);
    EXPECT_NEAR(lines[1].point(0).y, 5.708641, SIX_DECIMALS);
    // The rh distance runs from the rh root point to the rh start.
    const RecordedCall distance = run.named("UF_VEC3_distance")[0];
    EXPECT_TRUE(same_bits(distance.point(0).x, lines[1].point(0).x));
    EXPECT_TRUE(same_bits(distance.point(1).y, queries[1].out_reals[1]));
}

TEST(ToothGapOutline, TheHostsDistanceDecidesTheVariant)
{
    const GearDimensions d = dimensions_of(1, 12.0, 48.0);
    struct Case {
        double distance;
        const char *outline;
    } cases[] = {
        {0.01, "DROP_RADIAL_LINES"},                                  // not Rb - Rr, which would keep them
        {d.fillet_radius, "KEEP_RADIAL_LINES"},                       // equal: a gap is still cut
        {std::nextafter(d.fillet_radius, 0.0), "DROP_RADIAL_LINES"},  // just below
        {1.0, "KEEP_RADIAL_LINES"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.distance);
        HostScript script = gear(1);
        script.distance_given = true;
        script.distance = c.distance;
        const PluginRun run = run_plugin(script);
        EXPECT_EQ(run.names(), expected_calls(c.outline, 48));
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

// ---- failure reports ----

struct ReportCase {
    int menu_result;  // chooses the outline that makes the call
    const char *call;
    int nth;
    const char *file;
    const char *call_text;
    bool only_report;  // false where later checked calls fail in turn
};

const ReportCase REPORT_CASES[] = {
    {6, "UF_initialize", 1, "host/entry.cpp", "UF_initialize()", true},
    {6, "UF_terminate", 1, "host/entry.cpp", "UF_terminate()", true},
    {6, "UF_MODL_create_spline", 1, "solid/tooth_gap_outline.cpp",
     "UF_MODL_create_spline(POLES,ORDER,knotseq,pole_array, &lh_spline, &k_fixup,&p_fixup)", true},
    {6, "UF_MODL_create_spline", 2, "solid/tooth_gap_outline.cpp",
     "UF_MODL_create_spline(POLES,ORDER,knotseq,pole_array, &rh_spline, &k_fixup,&p_fixup)", true},
    {5, "UF_CURVE_create_line", 1, "solid/tooth_gap_outline.cpp", "UF_CURVE_create_line(&ln1,&lh_base_spline)", true},
    {5, "UF_CURVE_create_line", 2, "solid/tooth_gap_outline.cpp", "UF_CURVE_create_line(&ln1,&rh_base_spline)", true},
    {5, "UF_MODL_create_list", 1, "solid/tooth_gap_outline.cpp", "UF_MODL_create_list(&loop_list)", false},
    {5, "UF_MODL_put_list_item", 1, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, od_arc_tag)", true},
    {5, "UF_MODL_put_list_item", 2, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, lh_spline)", true},
    {5, "UF_MODL_put_list_item", 3, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, lh_base_spline)",
     true},
    {5, "UF_MODL_put_list_item", 4, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, lh_fillet)", true},
    {5, "UF_MODL_put_list_item", 5, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, root_arc_tag)",
     true},
    {5, "UF_MODL_put_list_item", 6, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, rh_fillet)", true},
    {5, "UF_MODL_put_list_item", 7, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, rh_base_spline)",
     true},
    {5, "UF_MODL_put_list_item", 8, "solid/tooth_gap_outline.cpp", "UF_MODL_put_list_item(loop_list, rh_spline)", true},
    {5, "UF_MODL_ask_list_item", 1, "solid/blank_and_pattern.cpp", "UF_MODL_ask_list_item(features, 0 , &tooth_gap_tag)",
     true},
    {5, "UF_MODL_create_list", 2, "solid/blank_and_pattern.cpp", "UF_MODL_create_list(&loop_list)", false},
    {5, "UF_MODL_put_list_item", 9, "solid/blank_and_pattern.cpp", "UF_MODL_put_list_item(loop_list, tooth_gap_tag)",
     true},
    {6, "UF_MODL_ask_list_count", 1, "solid/blank_and_pattern.cpp",
     "UF_MODL_ask_list_count(instances_feature_list,&num_instances)", true},
    {6, "UF_MODL_ask_list_item", 5, "solid/blank_and_pattern.cpp",
     "UF_MODL_ask_list_item(instances_feature_list,i,&temp_tag)", true},
    {6, "UF_VIEW_fit_view", 1, "solid/blank_and_pattern.cpp", "UF_VIEW_fit_view(NULL_TAG, 1.0)", true},
};

std::string source_line(const std::string &file, int line)
{
    std::ifstream source(std::string(SPURWORK_SOURCE_DIR) + "/" + file);
    std::string text;
    for (int i = 0; i < line && std::getline(source, text); ++i) {
    }
    return text;
}

TEST(FailureReport, EachCheckedCallIsReportedAndTheRunGoesOn)
{
    for (bool host_has_text : {true, false}) {
        for (const ReportCase &c : REPORT_CASES) {
            SCOPED_TRACE(testing::Message() << c.call_text << (host_has_text ? " (with text)" : " (bare code)"));
            HostScript script;
            script.menu_result = c.menu_result;
            script.failures.push_back({c.call, c.nth, 1234});
            if (host_has_text) script.fail_messages[1234] = "Invalid object type";
            const PluginRun run = run_plugin(script);

            // "<file>, line <n>:  <text>" with the line of the call in that file.
            const std::string prefix = std::string(c.file) + ", line ";
            ASSERT_EQ(run.standard_output.compare(0, prefix.size(), prefix), 0) << run.standard_output;
            const int line = std::atoi(run.standard_output.c_str() + prefix.size());
            EXPECT_NE(source_line(c.file, line).find(c.call_text), std::string::npos) << source_line(c.file, line);
            const std::string report = prefix + std::to_string(line) + ":  " + c.call_text + "\n" +
                                       (host_has_text ? "    returned error 1234:  Invalid object type\n"
                                                      : "    returned a 1234\n");
            if (c.only_report)
                EXPECT_EQ(run.standard_output, report);
            else
                EXPECT_EQ(run.standard_output.compare(0, report.size(), report), 0) << run.standard_output;

            if (std::string(c.call) == "UF_initialize") {
                EXPECT_EQ(run.names(), std::vector<std::string>{"UF_initialize"});
                continue;
            }
            // Every later step still runs to the view fit and the shutdown.
            const std::vector<std::string> names = run.names();
            ASSERT_GE(names.size(), 2u);
            EXPECT_EQ(names[names.size() - 2], "UF_VIEW_fit_view");
            EXPECT_EQ(names.back(), "UF_terminate");
            const std::string call = c.call;
            if (call == "UF_MODL_put_list_item" || call == "UF_VIEW_fit_view" || call == "UF_MODL_create_spline" ||
                call == "UF_CURVE_create_line") {
                EXPECT_EQ(names, expected_calls(c.menu_result == MENU_SYSTEM_1 ? "KEEP_RADIAL_LINES" : "ROOT_ABOVE_BASE",
                                                48));
            }
        }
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
    const char *unchecked[] = {"UF_MODL_create_cyl1",          "UF_CURVE_create_arc_thru_3pts",
                               "UF_MODL_ask_curve_props",      "UF_VEC3_angle_between",
                               "UF_VEC3_distance",             "UF_CURVE_create_fillet",
                               "UF_MODL_delete_list",          "UF_OBJ_set_blank_status",
                               "UF_OBJ_delete_object",         "UF_MODL_create_circular_iset",
                               "UF_MODL_ask_instance",         "UF_MODL_create_set_of_feature"};
    for (const char *call : unchecked) {
        SCOPED_TRACE(call);
        HostScript script = gear(1, 12.0, 60.0);  // DROP_RADIAL_LINES makes every kind of call
        script.failures.push_back({call, 1, 66});
        const PluginRun run = run_plugin(script);
        EXPECT_EQ(run.names().back(), "UF_terminate");
        // A failed pattern leaves no instance list: its checked count is the one report.
        if (std::string(call) == "UF_MODL_create_circular_iset" || std::string(call) == "UF_MODL_ask_instance") {
            EXPECT_NE(run.standard_output.find("UF_MODL_ask_list_count"), std::string::npos);
        } else {
            EXPECT_EQ(run.standard_output, "");
        }
    }
}

}  // namespace

// Tooth-gap profile: flank splines, outside and root arcs, radial lines and root fillets.
#include "solid/tooth_gap_outline.h"

#include <cmath>

#include "geometry/flank_placement.h"
#include "host/call_check.h"
#include "host/host_modelling.h"

namespace {

const int FILLET_TYPE = 0;
const int HIDDEN = 1;

// The fillet call's option arrays. One arc-option array serves both fillets:
// the lh fillet clears element 0, the rh fillet then also element 1.
struct FilletOptions {
    int trim[3];
    int arc[3];
};

Tag create_fillet(Tag first, Tag second, Point3 centre_hint, double fillet_radius, FilletOptions *options)
{
    const Tag curves[3] = {first, second, NULL_TAG};
    options->trim[0] = 1;
    options->trim[1] = 1;
    Tag fillet = NULL_TAG;
    UF_CURVE_create_fillet(FILLET_TYPE, curves, &centre_hint, fillet_radius, options->trim, options->arc, &fillet);
    return fillet;
}

Tag create_arc(int arc_flag, Point3 start, Point3 mid, Point3 end)
{
    Tag arc = NULL_TAG;
    UF_CURVE_create_arc_thru_3pts(arc_flag, &start, &mid, &end, &arc);
    return arc;
}

// The point of a root circle of radius Rr on the ray at angle alpha from +X.
Point3 root_point(double root_radius, double alpha)
{
    return Point3{root_radius * std::cos(alpha), root_radius * std::sin(alpha), 0.0};
}

void hide_curves(const Tag *curves, int count)
{
    for (int i = 0; i < count; ++i) UF_OBJ_set_blank_status(curves[i], HIDDEN);
}

}  // namespace

void build_tooth_gap(const OutlineConstants &constants, const GearDimensions &dimensions,
                     ProfileCase profile_case, double roll_start, double number_of_teeth, const Blank &blank,
                     ToothGap *gap)
{
    gap->loop_list = NULL;
    gap->tooth_gap_tag = NULL_TAG;
    const GearFrame &frame = *constants.frame;
    const double R = dimensions.pitch_radius;
    const double a = dimensions.addendum;
    const double Rr = dimensions.root_radius;
    const double rf = dimensions.fillet_radius;

    PlanePoint samples[6], fitted[6];
    fit_flank_poles(*constants.factors, dimensions.base_radius, roll_start, dimensions.roll_max, profile_case,
                    samples, fitted);
    FlankPoles lh, rh;
    place_flanks(fitted, R, dimensions.base_radius, number_of_teeth, &lh, &rh);
    const Point3 lh0 = lh.pole[0], lh5 = lh.pole[5];
    const Point3 rh0 = rh.pole[0], rh5 = rh.pole[5];

    const double *knotseq = constants.knotseq;
    double pole_array[POLES * 4];
    int k_fixup = 0, p_fixup = 0;  // host repairs, not read
    Tag lh_spline = NULL_TAG, rh_spline = NULL_TAG;
    pack_pole_array(lh, pole_array);
    CHECKED_CALL(UF_MODL_create_spline(POLES,ORDER,knotseq,pole_array, &lh_spline, &k_fixup,&p_fixup));
    pack_pole_array(rh, pole_array);
    CHECKED_CALL(UF_MODL_create_spline(POLES,ORDER,knotseq,pole_array, &rh_spline, &k_fixup,&p_fixup));

    const Tag od_arc_tag = create_arc(constants.arc_flag, lh5, Point3{0.0, R + a, 0.0}, rh5);
    Tag root_arc_tag = NULL_TAG;
    Tag lh_base_spline = NULL_TAG, rh_base_spline = NULL_TAG;
    Tag lh_fillet = NULL_TAG, rh_fillet = NULL_TAG;
    FilletOptions fillet_options = {{0, 0, 0}, {0, 0, 0}};
    ObjectList loop_list = NULL;

    if (profile_case == ROOT_BELOW_BASE) {
        Point3 unread_tangent, unread_normal, unread_binormal;
        double unread_torsion = 0.0, unread_curvature_radius = 0.0;
        Line ln1;
        double alpha_lh = 0.0, alpha_rh = 0.0;

        Point3 lh_start = {0.0, 0.0, 0.0};
        UF_MODL_ask_curve_props(lh_spline, 0.0, &lh_start, &unread_tangent, &unread_normal, &unread_binormal,
                                &unread_torsion, &unread_curvature_radius);
        UF_VEC3_angle_between(&frame.x_axis, &lh0, &frame.gear_axis, &alpha_lh);
        const Point3 lh_root = root_point(Rr, alpha_lh);
        ln1.start = lh_root;
        ln1.end = Point3{lh_start.x, lh_start.y, 0.0};
        CHECKED_CALL(UF_CURVE_create_line(&ln1,&lh_base_spline));

        // The rh root point comes from its own angle, not from mirroring lh.
        Point3 rh_start = {0.0, 0.0, 0.0};
        UF_MODL_ask_curve_props(rh_spline, 0.0, &rh_start, &unread_tangent, &unread_normal, &unread_binormal,
                                &unread_torsion, &unread_curvature_radius);
        UF_VEC3_angle_between(&frame.x_axis, &rh0, &frame.gear_axis, &alpha_rh);
        const Point3 rh_root = root_point(Rr, alpha_rh);
        ln1.start = rh_root;
        ln1.end = Point3{rh_start.x, rh_start.y, 0.0};
        CHECKED_CALL(UF_CURVE_create_line(&ln1,&rh_base_spline));

        // The radial length as the host measures it on the rh side.
        double d = 0.0;
        UF_VEC3_distance(&rh_root, &rh_start, &d);
        root_arc_tag = create_arc(constants.arc_flag, lh_root, Point3{0.0, Rr, 0.0}, rh_root);

        // A radial line exactly as long as the fillet radius keeps its lines,
        // so that a gap is always cut.
        const RadialLineVariant variant = d < rf ? DROP_RADIAL_LINES : KEEP_RADIAL_LINES;
        if (variant == KEEP_RADIAL_LINES) {
            fillet_options.arc[0] = 0;
            lh_fillet = create_fillet(root_arc_tag, lh_base_spline, Point3{lh0.x - rf, lh0.y - rf, 0.0}, rf,
                                      &fillet_options);
            fillet_options.arc[1] = 0;
            rh_fillet = create_fillet(rh_base_spline, root_arc_tag, Point3{rh0.x + rf, rh0.y - rf, 0.0}, rf,
                                      &fillet_options);
            CHECKED_CALL(UF_MODL_create_list(&loop_list));
            CHECKED_CALL(UF_MODL_put_list_item(loop_list, od_arc_tag));
            CHECKED_CALL(UF_MODL_put_list_item(loop_list, lh_spline));
            CHECKED_CALL(UF_MODL_put_list_item(loop_list, lh_base_spline));
            CHECKED_CALL(UF_MODL_put_list_item(loop_list, lh_fillet));
            CHECKED_CALL(UF_MODL_put_list_item(loop_list, root_arc_tag));
            CHECKED_CALL(UF_MODL_put_list_item(loop_list, rh_fillet));
            CHECKED_CALL(UF_MODL_put_list_item(loop_list, rh_base_spline));
            CHECKED_CALL(UF_MODL_put_list_item(loop_list, rh_spline));
            cut_tooth_gap(loop_list, blank, frame, gap);
            const Tag outline[8] = {od_arc_tag,   lh_spline, lh_base_spline, lh_fillet,
                                    root_arc_tag, rh_fillet, rh_base_spline, rh_spline};
            hide_curves(outline, 8);
            return;
        }
        fillet_options.arc[0] = 0;
        lh_fillet = create_fillet(root_arc_tag, lh_spline, Point3{lh0.x - rf, lh0.y + rf, 0.0}, rf, &fillet_options);
        fillet_options.arc[1] = 0;
        rh_fillet = create_fillet(rh_spline, root_arc_tag, Point3{rh0.x + rf, rh0.y + rf, 0.0}, rf, &fillet_options);
        UF_OBJ_delete_object(lh_base_spline);
        UF_OBJ_delete_object(rh_base_spline);
    } else {
        root_arc_tag = create_arc(constants.arc_flag, lh0, Point3{0.0, Rr, 0.0}, rh0);
        fillet_options.arc[0] = 0;
        lh_fillet = create_fillet(root_arc_tag, lh_spline, Point3{lh0.x, lh0.y + rf / 2.0, 0.0}, rf, &fillet_options);
        fillet_options.arc[1] = 0;
        rh_fillet = create_fillet(rh_spline, root_arc_tag, Point3{rh0.x, rh0.y + rf / 2.0, 0.0}, rf, &fillet_options);
    }

    // DROP_RADIAL_LINES and ROOT_ABOVE_BASE share the six-curve outline.
    CHECKED_CALL(UF_MODL_create_list(&loop_list));
    CHECKED_CALL(UF_MODL_put_list_item(loop_list, od_arc_tag));
    CHECKED_CALL(UF_MODL_put_list_item(loop_list, lh_spline));
    CHECKED_CALL(UF_MODL_put_list_item(loop_list, lh_fillet));
    CHECKED_CALL(UF_MODL_put_list_item(loop_list, root_arc_tag));
    CHECKED_CALL(UF_MODL_put_list_item(loop_list, rh_fillet));
    CHECKED_CALL(UF_MODL_put_list_item(loop_list, rh_spline));
    cut_tooth_gap(loop_list, blank, frame, gap);
    const Tag outline[6] = {od_arc_tag, lh_spline, lh_fillet, root_arc_tag, rh_fillet, rh_spline};
    hide_curves(outline, 6);
}

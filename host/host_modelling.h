// HostModelling: the modelling calls the plug-in imports from the CAD host.
//
// The plug-in links no implementation of these: the process that loads
// libspurwork.so supplies every symbol. Each call returns 0 on success or a
// host failure code (whose text UF_get_fail_message gives); outputs are
// written through the pointers that follow the inputs.
#ifndef SPURWORK_HOST_MODELLING_H
#define SPURWORK_HOST_MODELLING_H

#include "host/host_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the host API ready; 0 when it is. Every other call needs it first. */
int UF_initialize(void);
/* Shuts the host API down at the end of a run. */
int UF_terminate(void);
/* Writes the NUL-terminated text of a failure code (at most 135 characters)
   into message; 0 when a text was found, non-zero when there is none. */
int UF_get_fail_message(int code, char message[136]);

/* A cylinder feature: sign 0 a new body; height and diameter are length
   texts (a number, "NAME=number" or "NAME"). */
int UF_MODL_create_cyl1(int sign, const Point3 *origin, const char *height, const char *diameter,
                        const Point3 *axis, Tag *cylinder);
/* A B-spline curve: knots has num_poles + order values, poles is num_poles
   rows of x, y, z, weight. The fixup flags report host repairs. */
int UF_MODL_create_spline(int num_poles, int order, const double *knots, const double *poles,
                          Tag *spline, int *k_fixup, int *p_fixup);
/* A circular arc from start through mid to end. */
int UF_CURVE_create_arc_thru_3pts(int flag, const Point3 *start, const Point3 *mid, const Point3 *end,
                                  Tag *arc);
/* Evaluates a curve at a normalised parameter (0 start, 1 end). */
int UF_MODL_ask_curve_props(Tag curve, double parm, Point3 *point, Point3 *tangent, Point3 *p_norm,
                            Point3 *b_norm, double *torsion, double *rad_of_cur);
/* The angle from one vector to another, counter-clockwise about ref, in [0, 2 pi). */
int UF_VEC3_angle_between(const Point3 *from, const Point3 *to, const Point3 *ref, double *angle);
/* The distance between two points. */
int UF_VEC3_distance(const Point3 *a, const Point3 *b, double *distance);
/* A straight line curve. */
int UF_CURVE_create_line(const Line *line, Tag *line_tag);
/* A fillet arc of the given radius between curves[0] and curves[1], its
   centre nearest the hint; trim_opts[i] 1 trims curve i to the fillet. */
int UF_CURVE_create_fillet(int type, const Tag curves[3], const Point3 *center, double radius,
                           const int trim_opts[3], const int arc_opts[3], Tag *fillet);

/* Host lists: created empty, appended to, read by index from 0, released. */
int UF_MODL_create_list(ObjectList *list);
int UF_MODL_put_list_item(ObjectList list, Tag item);
int UF_MODL_ask_list_item(ObjectList list, int index, Tag *item);
int UF_MODL_ask_list_count(ObjectList list, int *count);
int UF_MODL_delete_list(ObjectList *list);

/* Extrudes the closed loop of curves between the two limit texts along
   direction; sign 2 subtracts from target. The new features come back in
   a list the caller releases; item 0 is the extrusion. */
int UF_MODL_create_extruded1(ObjectList curves, const char *taper, const char *limits[2],
                             const Point3 *point, const Point3 *direction, int sign, Tag target,
                             ObjectList *features);
/* status 1 hides an object. */
int UF_OBJ_set_blank_status(Tag object, int status);
int UF_OBJ_delete_object(Tag object);
/* A circular pattern of features: count copies in all, angle degrees apart. */
int UF_MODL_create_circular_iset(int method, const Point3 *origin, const Point3 *axis, const char *count,
                                 const char *angle, ObjectList features, Tag *iset);
/* The instance features of a pattern, in a list the caller releases. */
int UF_MODL_ask_instance(Tag iset, ObjectList *instances);
/* A named feature set of count features. */
int UF_MODL_create_set_of_feature(const char *name, const Tag *features, int count, int flag, Tag *set);

#ifdef __cplusplus
}
#endif

#endif

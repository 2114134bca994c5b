// The host's model of the part: curves, features, expressions and lists, named by tags, and the solid they make.
// May use: text/ (the expressions), common/, the host interface's types, OpenCASCADE.
#ifndef SPURGEAR_PART_H
#define SPURGEAR_PART_H

#include <Geom_Curve.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Dir.hxx>

#include <set>
#include <string>
#include <vector>

#include "host/host_types.h"
#include "text/expressions.h"

struct ObjectListRec {
    std::vector<Tag> items;
};

namespace spurgear {

enum class CurveKind { SPLINE, ARC, LINE, FILLET };
enum class FeatureKind { CYLINDER, EXTRUSION, INSTANCE_SET, INSTANCE, FEATURE_SET };

const char *curve_kind_name(CurveKind kind);
const char *feature_kind_name(FeatureKind kind);

// A bounded curve: its untrimmed carrier and the parameter range in use.
// Splines are carried as given (B-spline, exact knots and weights); a
// spline a fillet continues past an end is carried as one B-spline of the
// straight piece and the spline, the spline keeping its own parameter.
struct CurveObject {
    CurveKind kind = CurveKind::LINE;
    Handle(Geom_Curve) carrier;
    double first = 0.0, last = 0.0;
};

struct FeatureObject {
    FeatureKind kind = FeatureKind::CYLINDER;
    // Cylinder: a body of its own.
    gp_Ax2 placement;
    double radius = 0.0, height = 0.0;
    // Extrusion: the profile face swept along direction from start to end.
    TopoDS_Face profile;
    gp_Dir direction;
    double start = 0.0, end = 0.0;
    int sign = 0;
    Tag target = NULL_TAG;
    std::vector<Tag> profile_curves;
    // Instance set: copies of sources rotated about axis by angle (radians) steps.
    gp_Ax1 axis;
    int count = 0;
    double angle = 0.0;
    std::vector<Tag> sources;
    std::vector<Tag> instances;
    // Instance: copy index of its set.
    Tag instance_set = NULL_TAG;
    int index = 0;
    // Feature set.
    std::string name;
    std::vector<Tag> members;
};

struct PartObject {
    Tag tag = NULL_TAG;
    bool is_curve = true;
    bool hidden = false;
    bool deleted = false;
    CurveObject curve;
    // Splines: the pole rows (x, y, z, weight) exactly as the call handed
    // them, kept when a fillet trims or extends the curve.
    std::vector<double> received_poles;
    FeatureObject feature;
};

// Everything a run makes. Tags count from 1 in creation order.
struct Part {
    std::vector<PartObject> objects;
    Expressions expressions;
    std::set<ObjectList> live_lists;
    int revision = 0;  // grows with every change of the body's features

    PartObject *find(Tag tag);  // nullptr for unknown or deleted tags
    const PartObject *find(Tag tag) const;
    PartObject &add_curve(const CurveObject &curve);
    PartObject &add_feature(const FeatureObject &feature);
    ObjectList new_list();
    bool is_live(ObjectList list) const { return list != nullptr && live_lists.count(list) != 0; }
    void release_list(ObjectList list);
    void clear();
    ~Part() { clear(); }
};

}  // namespace spurgear

#endif

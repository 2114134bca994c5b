// Solid modelling of the host: closed profile loops, and the part's body from its features.
// May use: model/'s part and curves, common/, OpenCASCADE.
#ifndef SPURGEAR_SOLID_MODEL_H
#define SPURGEAR_SOLID_MODEL_H

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>

#include <string>
#include <vector>

#include "model/part.h"

namespace spurgear {

enum class LoopProblem { NONE, OPEN, NOT_PLANAR, SELF_INTERSECTING };

// Chains the curves (any order, either direction) into one closed loop and
// makes the planar face it bounds. On failure returns what is wrong and says why.
LoopProblem make_profile_face(const std::vector<const CurveObject *> &curves, TopoDS_Face *face, std::string *why);

enum class BodyMethod {
    AUTOMATIC,         // one prism of the section where the features allow it, else booleans
    GENERAL_BOOLEANS,  // always a boolean cut of every copy from the blank
};

// The two ways a body is built, as BodyBuild::method names them.
constexpr const char *SECTION_PRISM = "section prism";
constexpr const char *BOOLEAN_CUT = "boolean cut";

struct BodyBuild {
    TopoDS_Shape solid;        // null when the part has no body
    Tag body_feature = NULL_TAG;
    std::string method;        // SECTION_PRISM or BOOLEAN_CUT
    std::string fallback_why;  // why the section prism did not apply
    int gap_count = 0;         // through-cuts applied, copies included
    double blank_volume = 0.0;
    double cut_profile_area = 0.0;  // sum of the cut profiles' areas, copies included
    std::string message;            // why there is no solid
};

// The body of the part's first cylinder with every cut that targets it,
// pattern instances included.
BodyBuild build_body(const Part &part, BodyMethod method);

// The same solid with its side faces before its end faces: the STEP writer
// searches the faces linearly, and many-edged end faces first make it slow.
TopoDS_Shape with_end_faces_last(const TopoDS_Shape &solid, const gp_Dir &axis);

}  // namespace spurgear

#endif

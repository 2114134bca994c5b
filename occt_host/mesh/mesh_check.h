// Whether two gears mesh: their exact section outlines turned against each other through
// a pitch, with the play, contact ratio, transmission error and any interference found
// on the exact curves (never on a mesh or a polygon).
// May use: common/, inspect/ (the section of a solid, the tooth systems), OpenCASCADE.
#ifndef SPURGEAR_MESH_CHECK_H
#define SPURGEAR_MESH_CHECK_H

#include <Geom2d_Curve.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt2d.hxx>

#include <string>
#include <vector>

#include "common/error.h"
#include "inspect/tooth_systems.h"

namespace spurgear {

// One curve of a gear's section outline, in the gear's own plane, its axis at the origin.
struct OutlineCurve {
    Handle(Geom2d_Curve) curve;
    double first = 0.0, last = 0.0;
};

// A gear as the check sees it: its ideal figures and its exact outline as built.
struct GearOutline {
    IdealGear ideal;
    std::vector<OutlineCurve> curves;  // one closed chain, counter-clockwise
};

// The outline of a gear solid built along Z (its lower end face), with the ideal gear of
// its tooth system and values. UNREADABLE when the solid is not such a prism.
Error gear_outline(const TopoDS_Shape &solid, int tooth_system, const GearValues &values,
                   GearOutline *outline);

struct MeshRequest {
    const GearOutline *gear = nullptr;  // on the Z axis, turned by the gear angle
    const GearOutline *mate = nullptr;  // axis through (centre_distance, 0), turned by the mate angle
    double centre_distance = 0.0;
    int steps = 0;  // steps over one angular pitch of the gear; 0: the check's own choice
};

// Where the outlines meet or cross at one step. Points are in the gear's frame.
struct MeshContact {
    gp_Pnt2d point;
    double gear_radius = 0.0, mate_radius = 0.0;
};

// One step of the cycle: the gear held at gear_angle, the mate's angles at which it
// touches the gear on either side of its free play (radians, counter-clockwise).
struct MeshStep {
    double gear_angle = 0.0;
    double mate_angle_drive = 0.0, mate_angle_coast = 0.0;  // drive <= coast when there is play
    int pairs_in_contact = 0;  // tooth pairs touching at the drive angle
    std::vector<MeshContact> contacts;  // at the drive angle
};

struct Interference {
    double gear_angle = 0.0;
    double gear_radius = 0.0, mate_radius = 0.0;
    std::string where;  // "mate tip in gear flank below base circle", ...
};

struct MeshReport {
    Error problem;  // USAGE: outlines of different diametral pitch or pressure angle, no centre distance
    double centre_distance = 0.0, standard_centre_distance = 0.0;
    double operating_pressure_angle = 0.0;  // radians
    // The mate angle that saves the pair: at gear angle 0, the middle of the mate's free
    // play (equal clearance on both flanks), the one of least magnitude.
    double mate_phase = 0.0;
    double backlash_angle = 0.0;  // the mate's least free angle over the cycle, radians
    double backlash_arc = 0.0;    // the same on the mate's operating pitch circle, inches
    double backlash_arc_ideal = 0.0;  // 2 C (inv phi' - inv phi)
    double least_clearance = 0.0;     // at the mate phase, the nearer flank gap, inches
    double contact_ratio_measured = 0.0, contact_ratio_ideal = 0.0;
    double transmission_error_angle = 0.0, transmission_error_arc = 0.0;  // peak to peak
    bool interference = false;
    std::vector<Interference> interference_at;
    std::vector<MeshStep> steps;
    bool pass = false;  // no interference and no negative play
};

// Turns the gear through one angular pitch and checks the mesh at every step.
MeshReport check_mesh(const MeshRequest &request);

}  // namespace spurgear

#endif

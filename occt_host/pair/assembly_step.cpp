// The pair as one STEP assembly: the gear and the mate as named products, the mate placed in mesh.
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <STEPCAFControl_Controller.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Writer.hxx>
#include <STEPEdit.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <TDF_Label.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopLoc_Location.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax1.hxx>

#include <sstream>

#include "model/solid_model.h"
#include "pair/gear_pair.h"

namespace spurgear {

namespace {

// The document's length unit in metres: the pair is modelled in inches.
const double INCH_IN_METRES = 0.0254;

// The product of a solid, named, in the document's shapes.
TDF_Label named_product(const Handle(XCAFDoc_ShapeTool) & shapes, const TopoDS_Shape &solid, const char *name)
{
    // The end faces last: the STEP writer's time grows with the square of the
    // tooth count when the faces bounded by every outline edge come first.
    const TDF_Label product = shapes->AddShape(with_end_faces_last(solid, gp::DZ()), Standard_False);
    TDataStd_Name::Set(product, name);
    return product;
}

// The instance of a product in the assembly, named like it.
void place_instance(const Handle(XCAFDoc_ShapeTool) & shapes, const TDF_Label &assembly, const TDF_Label &product,
                    const gp_Trsf &placement, const char *name)
{
    const TDF_Label instance = shapes->AddComponent(assembly, product, TopLoc_Location(placement));
    TDataStd_Name::Set(instance, name);
}

// A document that is closed when the object goes.
class PairDocument {
public:
    PairDocument()
    {
        application_ = XCAFApp_Application::GetApplication();
        application_->NewDocument("MDTV-XCAF", document_);
    }
    ~PairDocument()
    {
        if (!document_.IsNull() && application_->CanClose(document_) == CDM_CCS_OK) application_->Close(document_);
    }
    PairDocument(const PairDocument &) = delete;
    PairDocument &operator=(const PairDocument &) = delete;
    const Handle(TDocStd_Document) & document() const { return document_; }

private:
    Handle(XCAFApp_Application) application_;
    Handle(TDocStd_Document) document_;
};

}  // namespace

gp_Trsf mate_placement(double centre_distance, double mate_angle)
{
    gp_Trsf turn;
    turn.SetRotation(gp_Ax1(gp::Origin(), gp::DZ()), mate_angle);
    gp_Trsf move;
    move.SetTranslation(gp_Vec(centre_distance, 0.0, 0.0));
    return move * turn;
}

double operating_pitch_radius(double centre_distance, double teeth, double mate_teeth)
{
    return centre_distance * teeth / (teeth + mate_teeth);
}

Error assembly_step_text(const GearPair &pair, const MeshReport &report, std::string *text)
{
    // The controllers define the writers' settings; set them only after they have.
    STEPControl_Controller::Init();
    STEPCAFControl_Controller::Init();
    Interface_Static::SetCVal("xstep.cascade.unit", "INCH");
    Interface_Static::SetCVal("write.step.unit", "INCH");
    // No curves-on-surface, as in the single gear's STEP: readers rebuild them
    // from the exact 3D edges, and they are most of the file and the time.
    Interface_Static::SetIVal("write.surfacecurve.mode", 0);

    const PairDocument document;
    if (document.document().IsNull()) return error(ErrorKind::WRITE, "cannot make the assembly document for the STEP");
    XCAFDoc_DocumentTool::SetLengthUnit(document.document(), INCH_IN_METRES);
    const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document.document()->Main());
    const TDF_Label assembly = shapes->NewShape();
    TDataStd_Name::Set(assembly, "gear_pair");
    const TDF_Label gear = named_product(shapes, pair.gear.solid, "gear");
    const TDF_Label mate = named_product(shapes, pair.mate.solid, "mate");
    place_instance(shapes, assembly, gear, gp_Trsf(), "gear");
    place_instance(shapes, assembly, mate, mate_placement(pair.centre_distance, report.mate_phase), "mate");
    shapes->UpdateAssemblies();

    STEPCAFControl_Writer writer;
    writer.SetNameMode(Standard_True);
    writer.SetColorMode(Standard_False);
    writer.SetLayerMode(Standard_False);
    writer.SetPropsMode(Standard_False);
    if (!writer.Transfer(document.document(), STEPControl_AsIs))
        return error(ErrorKind::WRITE, "the STEP writer could not take the assembly of the pair");
    // Printed by a StepData writer, as the single gear is: the work session's
    // send would first build the entity graph and check every edge against it.
    StepData_StepWriter step_writer(writer.ChangeWriter().Model());
    step_writer.SendModel(Handle(StepData_Protocol)::DownCast(STEPEdit::Protocol()));
    std::ostringstream out;
    if (!step_writer.Print(out)) return error(ErrorKind::WRITE, "the STEP writer could not print the assembly");
    *text = out.str();
    return {};
}

}  // namespace spurgear

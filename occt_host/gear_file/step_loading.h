// Loading a STEP text into a model as OpenCASCADE's StepFile_Read does, its scanning shared out over the cores.
#ifndef SPURGEAR_STEP_LOADING_H
#define SPURGEAR_STEP_LOADING_H

#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>

#include <string>

namespace spurgear {

// Loads text (the file at path, already read) into model and returns
// StepFile_Read's status (0 when loaded), with the same messages and the
// same model: the data section is cut between entities into parts, each
// scanned and parsed by OpenCASCADE's own scanner on a core of its own,
// their records handed to one reader in the file's order, and the entities
// made (empty) beside the reader's resolution of their references, then
// read from them, on all the cores, before OpenCASCADE's loader adds them to
// the model (it reads them all itself when any had a fail or a warning,
// so that its words for them are its own). A text the cut
// does not suit (a short one, scopes, no data section found) and any part
// the scanner finds a fault in or fails on is loaded by StepFile_Read whole,
// so that what it reports of a damaged file is what it always reported.
// The caller must have OpenCASCADE's signal handlers set (OSD::SetSignal).
int load_step_text(const std::string &path, const std::string &text, const Handle(StepData_StepModel) &model,
                   const Handle(StepData_Protocol) &protocol);

}  // namespace spurgear

#endif

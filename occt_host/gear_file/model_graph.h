// A STEP model's graph (which entity refers to which), as OpenCASCADE's own evaluates it, built on all cores.
#ifndef SPURGEAR_MODEL_GRAPH_H
#define SPURGEAR_MODEL_GRAPH_H

#include <Interface_Graph.hxx>
#include <Interface_InterfaceModel.hxx>

namespace spurgear {

// The graph Interface_Graph(model, false) makes (no statuses): the same
// table of the entities referring to each entity, each entity's references
// read on a core of our own (faults caught, and raised again on the caller,
// whose signal handlers must be set: OSD::SetSignal).
Interface_Graph graph_of_model(const Handle(Interface_InterfaceModel) &model);

}  // namespace spurgear

#endif

// A STEP model's graph (which entity refers to which), as OpenCASCADE's own evaluates it, built on all cores.
#ifndef SPURGEAR_MODEL_GRAPH_H
#define SPURGEAR_MODEL_GRAPH_H

#include <Interface_Graph.hxx>
#include <Interface_InterfaceModel.hxx>
#include <TColStd_HArray1OfListOfInteger.hxx>

#include <vector>

namespace spurgear {

// Each entity's references, read once on all cores for both the search
// for reference cycles and the model's graph: the entities that entity i
// refers to are referred[first[i]] .. referred[first[i + 1] - 1], in the order
// its module reads them, its reference to itself included and one to no
// entity of the model left out; sharings is the graph's table (below).
struct ModelReferences {
    std::vector<int> first, referred;
    Handle(TColStd_HArray1OfListOfInteger) sharings;
};

// The references of the model's entities, each read on a core of our own
// (faults caught, and raised again on the caller, whose signal handlers must
// be set: OSD::SetSignal); false, and references left as they were, where
// the loader redefined an entity's content (the graph reads that content,
// where a search of the references made by the entities themselves reads the entity).
bool model_references(const Handle(Interface_InterfaceModel) &model, ModelReferences *references);

// The graph Interface_Graph(model, false) makes (no statuses): the same
// table of the entities referring to each entity, over the table
// model_references made of the model when given, else each entity's
// references read on a core of our own, as model_references reads them.
Interface_Graph graph_of_model(const Handle(Interface_InterfaceModel) &model,
                               const Handle(TColStd_HArray1OfListOfInteger) &sharings = nullptr);

}  // namespace spurgear

#endif

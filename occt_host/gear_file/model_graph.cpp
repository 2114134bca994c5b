// A STEP model's graph built on all cores: each entity's references read side by side, then listed as OpenCASCADE lists them.
// OpenCASCADE was built to turn signals into exceptions at OCC_CATCH_SIGNALS.
#ifndef OCC_CONVERT_SIGNALS
#define OCC_CONVERT_SIGNALS
#endif

#include "gear_file/model_graph.h"

#include "model/workers.h"

#include <Interface_EntityIterator.hxx>
#include <Interface_GTool.hxx>
#include <Interface_GeneralModule.hxx>
#include <Interface_ReportEntity.hxx>
#include <StepData_StepModel.hxx>
#include <TColStd_HArray1OfListOfInteger.hxx>

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace spurgear {

namespace {

// The entities a graph of a model is built over in one share of the cores'
// work: a 1000-tooth gear's model has some 200,000 of them.
const int GRAPH_ENTITIES_PER_SHARE = 2048;

// What Interface_Graph's evaluation makes of a model, each entity's
// references gathered on all cores: for every entity, the entities that refer
// to it, in the order of their numbers (a reference given twice listed twice,
// an entity's reference to itself left out). The entities' references are
// read by the module the model's own tool selects for their type, as the
// graph reads them, from a report entity's content where the loader
// redefined an entity. The tool keeps what it selected in a map that a
// selection of a new type writes to: every type is selected on one thread
// first, in the order the graph's own evaluation meets them. That
// evaluation, one entity after the other, took 0.14 s of a 1000-tooth
// gear's transfer (0.29 s before its pieces of the shape are made).
Handle(TColStd_HArray1OfListOfInteger) sharing_table(const Handle(Interface_InterfaceModel) &model)
{
    const int count = model->NbEntities();
    Handle(TColStd_HArray1OfListOfInteger) sharings = new TColStd_HArray1OfListOfInteger(1, count);
    const Handle(Interface_GTool) tool = model->GTool();
    if (tool.IsNull()) return sharings;
    const auto content_of = [&model](int number) {
        return model->IsRedefinedContent(number) ? model->ReportEntity(number)->Content() : model->Value(number);
    };
    const int shares = (count + GRAPH_ENTITIES_PER_SHARE - 1) / GRAPH_ENTITIES_PER_SHARE;
    const auto for_each_share = [shares, count](const std::function<void(int share, int first, int last)> &work) {
        for_each_index(shares, Workers::CAUGHT, [&](int share) {
            work(share, share * GRAPH_ENTITIES_PER_SHARE + 1, std::min(count, (share + 1) * GRAPH_ENTITIES_PER_SHARE));
        });
    };
    // The types of each share's entities (their contents), each with the first entity of it.
    std::vector<std::vector<std::pair<const Standard_Type *, int>>> types(static_cast<size_t>(shares));
    for_each_share([&](int share, int first, int last) {
        std::unordered_set<const Standard_Type *> seen;
        for (int i = first; i <= last; ++i) {
            const Handle(Standard_Transient) content = content_of(i);
            if (!content.IsNull() && seen.insert(content->DynamicType().get()).second)
                types[static_cast<size_t>(share)].emplace_back(content->DynamicType().get(), i);
        }
    });
    // The module and case number of each type, as the tool selects them,
    // asked in the order the graph's own evaluation first meets each type.
    // The workers below only read them: copying a module's handle on every
    // core at once made them all wait on its count.
    struct Reading {
        Handle(Interface_GeneralModule) module;
        Standard_Integer case_number = 0;
    };
    std::unordered_map<const Standard_Type *, Reading> readings;
    for (const auto &share_types : types)
        for (const auto &[type, first] : share_types) {
            if (readings.count(type) != 0) continue;
            Reading &reading = readings[type];
            if (!tool->Select(content_of(first), reading.module, reading.case_number)) reading.module.Nullify();
        }
    // Each share's references as (entity referred to, entity referring), in the entities' order.
    std::vector<std::vector<std::pair<int, int>>> references(static_cast<size_t>(shares));
    for_each_share([&](int share, int first, int last) {
        std::vector<std::pair<int, int>> &found = references[static_cast<size_t>(share)];
        for (int i = first; i <= last; ++i) {
            const Handle(Standard_Transient) &entity = model->Value(i);
            const Handle(Standard_Transient) content = content_of(i);
            if (content.IsNull()) continue;
            const Reading &reading = readings.at(content->DynamicType().get());
            if (reading.module.IsNull()) continue;
            Interface_EntityIterator shared;
            reading.module->FillShared(model, reading.case_number, content, shared);
            for (; shared.More(); shared.Next()) {
                if (shared.Value() == entity) continue;
                if (const int referred = model->Number(shared.Value())) found.emplace_back(referred, i);
            }
        }
    });
    for (const std::vector<std::pair<int, int>> &found : references)
        for (const auto &[referred, referring] : found) sharings->ChangeValue(referred).Append(referring);
    return sharings;
}

// A model of one entity and no tool: a graph made over it evaluates nothing.
Handle(Interface_InterfaceModel) placeholder_model()
{
    Handle(StepData_StepModel) placeholder = new StepData_StepModel;
    placeholder->SetGTool(nullptr);
    placeholder->AddEntity(new Standard_Transient);
    return placeholder;
}

// A model's graph as Interface_Graph builds it (without statuses), from the
// table sharing_table makes: made over a placeholder model, so that its own
// evaluation has nothing to do, then given the model and the table.
class GraphOfModel : public Interface_Graph {
public:
    explicit GraphOfModel(const Handle(Interface_InterfaceModel) &model)
        : Interface_Graph(placeholder_model(), /*theModeStat=*/Standard_False)
    {
        themodel = model;
        thesharings = sharing_table(model);
    }
};

}  // namespace

Interface_Graph graph_of_model(const Handle(Interface_InterfaceModel) &model) { return GraphOfModel(model); }

}  // namespace spurgear

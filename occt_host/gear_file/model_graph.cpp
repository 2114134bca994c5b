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
#include <atomic>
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

// Each entity's references, gathered on all cores, as Interface_Graph's
// evaluation reads them: the entities' references are read by the module the
// model's own tool selects for their type, as the graph reads them, from a
// report entity's content where the loader redefined an entity (redefined
// is then set). The tool keeps what it selected in a map that a selection of
// a new type writes to: every type is selected on one thread first, in the
// order the graph's own evaluation meets them. That evaluation, one entity
// after the other, took 0.14 s of a 1000-tooth gear's transfer (0.29 s
// before its pieces of the shape are made). The references are listed by
// entity, in the order its module reads them, an entity's reference to
// itself included and one to no entity of the model left out.
ModelReferences gathered_references(const Handle(Interface_InterfaceModel) &model, bool *redefined)
{
    const int count = model->NbEntities();
    ModelReferences gathered;
    gathered.first.assign(static_cast<size_t>(count) + 2, 0);
    gathered.sharings = new TColStd_HArray1OfListOfInteger(1, count);
    const Handle(Interface_GTool) tool = model->GTool();
    if (tool.IsNull()) return gathered;
    std::atomic<bool> any_redefined(false);
    const auto content_of = [&model, &any_redefined](int number) {
        if (!model->IsRedefinedContent(number)) return model->Value(number);
        any_redefined = true;
        return model->ReportEntity(number)->Content();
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
    // Each share's references as (entity referring, entity referred to), in the entities' order.
    std::vector<std::vector<std::pair<int, int>>> references(static_cast<size_t>(shares));
    for_each_share([&](int share, int first, int last) {
        std::vector<std::pair<int, int>> &found = references[static_cast<size_t>(share)];
        for (int i = first; i <= last; ++i) {
            const Handle(Standard_Transient) content = content_of(i);
            if (content.IsNull()) continue;
            const Reading &reading = readings.at(content->DynamicType().get());
            if (reading.module.IsNull()) continue;
            Interface_EntityIterator shared;
            reading.module->FillShared(model, reading.case_number, content, shared);
            for (; shared.More(); shared.Next())
                if (const int referred = model->Number(shared.Value())) found.emplace_back(i, referred);
        }
    });
    *redefined = any_redefined;
    size_t total = 0;
    for (const std::vector<std::pair<int, int>> &found : references) total += found.size();
    gathered.referred.reserve(total);
    for (const std::vector<std::pair<int, int>> &found : references)
        for (const auto &[referring, referred] : found) {
            ++gathered.first[static_cast<size_t>(referring) + 1];
            gathered.referred.push_back(referred);
            // The graph leaves out an entity's reference to itself.
            if (referred != referring) gathered.sharings->ChangeValue(referred).Append(referring);
        }
    for (size_t i = 1; i < gathered.first.size(); ++i) gathered.first[i] += gathered.first[i - 1];
    return gathered;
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
    GraphOfModel(const Handle(Interface_InterfaceModel) &model, const Handle(TColStd_HArray1OfListOfInteger) &sharings)
        : Interface_Graph(placeholder_model(), /*theModeStat=*/Standard_False)
    {
        themodel = model;
        thesharings = sharings;
    }
};

}  // namespace

bool model_references(const Handle(Interface_InterfaceModel) &model, ModelReferences *references)
{
    bool redefined = false;
    ModelReferences gathered = gathered_references(model, &redefined);
    if (redefined) return false;
    *references = std::move(gathered);
    return true;
}

Interface_Graph graph_of_model(const Handle(Interface_InterfaceModel) &model,
                               const Handle(TColStd_HArray1OfListOfInteger) &sharings)
{
    if (!sharings.IsNull()) return GraphOfModel(model, sharings);
    bool redefined = false;
    return GraphOfModel(model, gathered_references(model, &redefined).sharings);
}

}  // namespace spurgear

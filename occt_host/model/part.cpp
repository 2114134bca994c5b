// The part the host keeps for the plug-in.
#include "model/part.h"

namespace spurgear {

const char *curve_kind_name(CurveKind kind)
{
    switch (kind) {
    case CurveKind::SPLINE: return "spline";
    case CurveKind::ARC: return "arc";
    case CurveKind::LINE: return "line";
    case CurveKind::FILLET: return "fillet";
    }
    return "curve";
}

const char *feature_kind_name(FeatureKind kind)
{
    switch (kind) {
    case FeatureKind::CYLINDER: return "cylinder";
    case FeatureKind::EXTRUSION: return "extrusion";
    case FeatureKind::INSTANCE_SET: return "circular_instance_set";
    case FeatureKind::INSTANCE: return "instance";
    case FeatureKind::FEATURE_SET: return "feature_set";
    }
    return "feature";
}

PartObject *Part::find(Tag tag)
{
    if (tag == NULL_TAG || tag > objects.size()) return nullptr;
    PartObject &object = objects[tag - 1];
    return object.deleted ? nullptr : &object;
}

const PartObject *Part::find(Tag tag) const { return const_cast<Part *>(this)->find(tag); }

PartObject &Part::add_curve(const CurveObject &curve)
{
    PartObject object;
    object.tag = static_cast<Tag>(objects.size() + 1);
    object.is_curve = true;
    object.curve = curve;
    objects.push_back(object);
    return objects.back();
}

PartObject &Part::add_feature(const FeatureObject &feature)
{
    PartObject object;
    object.tag = static_cast<Tag>(objects.size() + 1);
    object.is_curve = false;
    object.feature = feature;
    objects.push_back(object);
    ++revision;
    return objects.back();
}

ObjectList Part::new_list()
{
    ObjectList list = new ObjectListRec;
    live_lists.insert(list);
    return list;
}

void Part::release_list(ObjectList list)
{
    live_lists.erase(list);
    delete list;
}

void Part::clear()
{
    for (ObjectList list : live_lists) delete list;
    live_lists.clear();
    objects.clear();
    expressions = Expressions{};
    ++revision;
}

}  // namespace spurgear

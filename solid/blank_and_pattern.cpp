// Blank, gap cut and tooth pattern: cylinder, extrusion, circular pattern and "Teeth_set".
#include "solid/blank_and_pattern.h"

#include <cstdio>
#include <cstdlib>

#include "host/call_check.h"
#include "host/host_dialogs.h"
#include "host/host_modelling.h"

const char EXTRUSION_TAPER[] = "0.0";

namespace {
// The usual gear's instance tags fit here; more teeth take a heap array.
const int INSTANCE_TAGS_IN_PLACE = 240;
const int PATTERN_METHOD = 0;
}  // namespace

void set_up_gear_frame(GearFrame *frame)
{
    frame->origin = Point3{0.0, 0.0, 0.0};
    frame->x_axis = Point3{1.0, 0.0, 0.0};
    frame->gear_axis = Point3{0.0, 0.0, 1.0};
}

void create_blank(const GearDimensions &dimensions, const GearInput &input, const GearFrame &frame, Blank *blank)
{
    std::snprintf(blank->diameter_text, sizeof blank->diameter_text, "%f", dimensions.outside_diameter);
    std::snprintf(blank->height_text, sizeof blank->height_text, "TOOTH_LENGTH1=%f", input.tooth_length);
    blank->cylinder = NULL_TAG;
    UF_MODL_create_cyl1(/*sign=*/0, &frame.origin, blank->height_text, blank->diameter_text, &frame.gear_axis,
                        &blank->cylinder);
    std::snprintf(blank->limit_start, sizeof blank->limit_start, "0.0");
    std::snprintf(blank->limit_end, sizeof blank->limit_end, "TOOTH_LENGTH1");
}

void cut_tooth_gap(ObjectList loop_list, const Blank &blank, const GearFrame &frame, ToothGap *gap)
{
    const char *limits[2] = {blank.limit_start, blank.limit_end};
    ObjectList features = NULL;
    UF_MODL_create_extruded1(loop_list, EXTRUSION_TAPER, limits, &frame.origin, &frame.gear_axis, /*sign=*/2,
                             blank.cylinder, &features);
    Tag tooth_gap_tag = NULL_TAG;
    CHECKED_CALL(UF_MODL_ask_list_item(features, 0 , &tooth_gap_tag));
    UF_MODL_delete_list(&loop_list);
    UF_MODL_delete_list(&features);

    loop_list = NULL;
    CHECKED_CALL(UF_MODL_create_list(&loop_list));
    CHECKED_CALL(UF_MODL_put_list_item(loop_list, tooth_gap_tag));
    gap->loop_list = loop_list;
    gap->tooth_gap_tag = tooth_gap_tag;
}

void pattern_tooth_gap(const ToothGap &gap, double number_of_teeth, const GearFrame &frame)
{
    // With no gap feature (no outline, or a failed cut) there is nothing to
    // repeat, and the gap list may never have been made.
    if (gap.loop_list == NULL || gap.tooth_gap_tag == NULL_TAG) return;
    ObjectList loop_list = gap.loop_list;

    char count_text[16];
    char angle_text[LENGTH_TEXT_SIZE];
    std::snprintf(count_text, sizeof count_text, "%d", static_cast<int>(number_of_teeth));
    std::snprintf(angle_text, sizeof angle_text, "%f", 360.0 / number_of_teeth);
    Tag iset = NULL_TAG;
    UF_MODL_create_circular_iset(PATTERN_METHOD, &frame.origin, &frame.gear_axis, count_text, angle_text,
                                 loop_list, &iset);
    ObjectList instances_feature_list = NULL;
    UF_MODL_ask_instance(iset, &instances_feature_list);

    int num_instances = 0;
    CHECKED_CALL(UF_MODL_ask_list_count(instances_feature_list,&num_instances));
    Tag tags_in_place[INSTANCE_TAGS_IN_PLACE];
    Tag *instance_tags = tags_in_place;
    if (num_instances > INSTANCE_TAGS_IN_PLACE) {
        instance_tags = static_cast<Tag *>(std::malloc(sizeof(Tag) * static_cast<size_t>(num_instances)));
        if (instance_tags == NULL) {
            char text[112];
            std::snprintf(text, sizeof text, "feature set \"Teeth_set\" not made: no memory for %d instance tags",
                          num_instances);
            report_problem(text);
            UF_MODL_delete_list(&instances_feature_list);
            return;
        }
    }
    for (int i = 0; i < num_instances; i++) {
        Tag temp_tag = NULL_TAG;
        CHECKED_CALL(UF_MODL_ask_list_item(instances_feature_list,i,&temp_tag));
        instance_tags[i] = temp_tag;
    }
    Tag feature_set = NULL_TAG;
    UF_MODL_create_set_of_feature("Teeth_set", instance_tags, num_instances, 1, &feature_set);
    if (instance_tags != tags_in_place) std::free(instance_tags);
    UF_MODL_delete_list(&instances_feature_list);
}

void fit_view() { CHECKED_CALL(UF_VIEW_fit_view(NULL_TAG, 1.0)); }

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

GearFrame gear_frame() { return GearFrame{Point3{0.0, 0.0, 0.0}, Point3{1.0, 0.0, 0.0}, Point3{0.0, 0.0, 1.0}}; }

BlankTextsStatus check_blank_texts(const GearDimensions &dimensions, const GearInput &input)
{
    if (text_reads_zero(six_decimal_text(input.tooth_length))) return BLANK_TOOTH_LENGTH_WRITES_ZERO;
    if (text_reads_zero(six_decimal_text(dimensions.outside_diameter))) return BLANK_DIAMETER_WRITES_ZERO;
    return BLANK_TEXTS_OK;
}

Blank create_blank(const GearDimensions &dimensions, const GearInput &input, const GearFrame &frame)
{
    Blank blank;
    // "%s" of a finished text: the numbers themselves never pass through printf's locale.
    std::snprintf(blank.diameter_text, sizeof blank.diameter_text, "%s",
                  six_decimal_text(dimensions.outside_diameter).text);
    std::snprintf(blank.height_text, sizeof blank.height_text, "TOOTH_LENGTH1=%s",
                  six_decimal_text(input.tooth_length).text);
    blank.cylinder = NULL_TAG;
    UF_MODL_create_cyl1(/*sign=*/0, &frame.origin, blank.height_text, blank.diameter_text, &frame.gear_axis,
                        &blank.cylinder);
    std::snprintf(blank.limit_start, sizeof blank.limit_start, "0.0");
    std::snprintf(blank.limit_end, sizeof blank.limit_end, "TOOTH_LENGTH1");
    return blank;
}

ToothGap cut_tooth_gap(ObjectList loop_list, const Blank &blank, const GearFrame &frame)
{
    const char *limits[2] = {blank.limit_start, blank.limit_end};
    ObjectList features = NULL;
    UF_MODL_create_extruded1(loop_list, EXTRUSION_TAPER, limits, &frame.origin, &frame.gear_axis, /*sign=*/2,
                             blank.cylinder, &features);
    Tag tooth_gap_tag = NULL_TAG;
    CHECKED_CALL("UF_MODL_ask_list_item(features, 0 , &tooth_gap_tag)", UF_MODL_ask_list_item(features, 0, &tooth_gap_tag));
    UF_MODL_delete_list(&loop_list);
    UF_MODL_delete_list(&features);

    // A new list for the pattern, holding only the gap feature.
    loop_list = NULL;
    CHECKED_CALL("UF_MODL_create_list(&loop_list)", UF_MODL_create_list(&loop_list));
    CHECKED_CALL("UF_MODL_put_list_item(loop_list, tooth_gap_tag)", UF_MODL_put_list_item(loop_list, tooth_gap_tag));
    return ToothGap{loop_list, tooth_gap_tag};
}

namespace {

// The pattern's count (the tooth count truncated) and angle (360 / N degrees).
struct PatternTexts {
    char count[16];
    char angle[LENGTH_TEXT_SIZE];
};

PatternTexts pattern_texts(double number_of_teeth)
{
    PatternTexts texts;
    // "%d" has no locale form without the ' flag; the angle is written as the lengths are.
    std::snprintf(texts.count, sizeof texts.count, "%d", static_cast<int>(number_of_teeth));
    std::snprintf(texts.angle, sizeof texts.angle, "%s", six_decimal_text(360.0 / number_of_teeth).text);
    return texts;
}

Tag create_tooth_pattern(ObjectList loop_list, const PatternTexts &texts, const GearFrame &frame)
{
    Tag iset = NULL_TAG;
    UF_MODL_create_circular_iset(PATTERN_METHOD, &frame.origin, &frame.gear_axis, texts.count, texts.angle,
                                 loop_list, &iset);
    return iset;
}

ObjectList pattern_instances(Tag iset)
{
    ObjectList instances_feature_list = NULL;
    UF_MODL_ask_instance(iset, &instances_feature_list);
    return instances_feature_list;
}

int instance_count(ObjectList instances_feature_list)
{
    int num_instances = 0;
    CHECKED_CALL("UF_MODL_ask_list_count(instances_feature_list,&num_instances)", UF_MODL_ask_list_count(instances_feature_list, &num_instances));
    return num_instances;
}

void read_instance_tags(ObjectList instances_feature_list, int num_instances, Tag *instance_tags)
{
    for (int i = 0; i < num_instances; i++) {
        Tag temp_tag = NULL_TAG;
        CHECKED_CALL("UF_MODL_ask_list_item(instances_feature_list,i,&temp_tag)", UF_MODL_ask_list_item(instances_feature_list, i, &temp_tag));
        instance_tags[i] = temp_tag;
    }
}

// The instances, read in order, gathered into the feature set "Teeth_set".
void create_teeth_set(ObjectList instances_feature_list, int num_instances)
{
    Tag tags_in_place[INSTANCE_TAGS_IN_PLACE];
    Tag *instance_tags = tags_in_place;
    if (num_instances > INSTANCE_TAGS_IN_PLACE) {
        instance_tags = static_cast<Tag *>(std::malloc(sizeof(Tag) * static_cast<size_t>(num_instances)));
        if (instance_tags == NULL) {
            char text[112];
            std::snprintf(text, sizeof text, "feature set \"Teeth_set\" not made: no memory for %d instance tags",
                          num_instances);
            report_problem(text);
            return;
        }
    }
    read_instance_tags(instances_feature_list, num_instances, instance_tags);
    Tag unread_feature_set = NULL_TAG;
    UF_MODL_create_set_of_feature("Teeth_set", instance_tags, num_instances, 1, &unread_feature_set);
    if (instance_tags != tags_in_place) std::free(instance_tags);
}

}  // namespace

void pattern_tooth_gap(const ToothGap &gap, double number_of_teeth, const GearFrame &frame)
{
    // With no gap feature (a failed cut) there is nothing to repeat, and the
    // gap list may never have been made.
    if (gap.loop_list == NULL || gap.tooth_gap_tag == NULL_TAG) return;
    const Tag iset = create_tooth_pattern(gap.loop_list, pattern_texts(number_of_teeth), frame);
    ObjectList instances_feature_list = pattern_instances(iset);
    create_teeth_set(instances_feature_list, instance_count(instances_feature_list));
    UF_MODL_delete_list(&instances_feature_list);
}

void fit_view() { CHECKED_CALL("UF_VIEW_fit_view(NULL_TAG, 1.0)", UF_VIEW_fit_view(NULL_TAG, 1.0)); }

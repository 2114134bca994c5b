// The plain records shared across the host boundary: tags, points, lines, lists.
#ifndef SPURWORK_HOST_TYPES_H
#define SPURWORK_HOST_TYPES_H

#include <stdint.h>

/* A point or direction in the gear's space (x, y, z). The tooth arithmetic
   spells out the same record in geometry/point3.h, so that neither side
   includes the other; the shared guard makes the two one type, and they must
   stay token for token the same. */
#ifndef SPURWORK_POINT3_RECORD
#define SPURWORK_POINT3_RECORD
typedef struct {
    double x, y, z;
} Point3;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The host's identifier of an object or feature; NULL_TAG stands for none. */
typedef uint32_t Tag;
#define NULL_TAG ((Tag)0)

/* A straight line from start to end (the record the host's line call takes). */
typedef struct {
    Point3 start, end;
} Line;

/* A list of tags owned by the host; the plug-in only holds the handle. */
typedef struct ObjectListRec *ObjectList;

#ifdef __cplusplus
}
#endif

#endif

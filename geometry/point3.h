/* Point3: a point or direction in the gear's space; the one plain record the
   tooth arithmetic and the host boundary share, with the C layout the host
   interface fixes. */
#ifndef SPURWORK_POINT3_H
#define SPURWORK_POINT3_H

/* The host interface spells out the same record in host/host_types.h; the
   shared guard makes the two one type, and they must stay token for token
   the same. */
#ifndef SPURWORK_POINT3_RECORD
#define SPURWORK_POINT3_RECORD
typedef struct {
    double x, y, z;
} Point3;
#endif

#endif

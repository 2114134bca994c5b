/* Point3: a point or direction in the gear's space; the one plain record the
   tooth arithmetic and the host boundary share, with the C layout the host
   interface fixes. */
#ifndef SPURWORK_POINT3_H
#define SPURWORK_POINT3_H

typedef struct {
    double x, y, z;
} Point3;

#endif

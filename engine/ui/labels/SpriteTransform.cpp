/*
 * Fills a sprite's 4x4 matrix from a 2x2 linear part, a screen point and a depth.
 */
#include "ui/labels/SpriteTransform.h"

void spriteTransform(float* m, PointF at, float a, float b, float c, float d, float z) {
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0f;
    m[0] = a;
    m[1] = b;
    m[4] = c;
    m[5] = d;
    m[10] = 1.0f;
    // PointF stores the vertical part first, hence the swap: (20, 300) gives m[12] = 300 and m[13]
    // = 20.
    m[12] = at.second;
    m[13] = at.first;
    m[14] = z;
    m[15] = 1.0f;
}

// Whether the cylindrical view leaves a fragment out for the seam behind the
// viewer. `sight` is the vertex shader's v_sight blended over the triangle:
// the angle off the view centre, its magnitude, 1 for a corner left of the
// centre, and 1 for a corner of the triangle the eye stands over (-1 in
// every corner when the tile is drawn once more unwrapped to one side).
//
// A triangle that leaves the eye outside lies within half a turn. If its
// corners lie on both sides of the centre, it meets either the centre line
// (any two corners, one from each side, are less than pi apart through the
// front: a triangle of the view, however wide it spreads near the eye) or
// the seam (every such pair is more than pi apart through the front, and
// the picture would stretch it the long way round). The blend gives the
// weighted mean magnitude of each side; their sum against pi decides for
// the whole triangle, not for one corner: with w the left side's weight,
// mean left + mean right > pi reads
// (|a| - a)(1 - w) + (|a| + a) w > 2 pi w (1 - w). The small margin keeps
// triangles with all corners on one side (both terms zero) from rounding.
bool spreadAcrossSeam(vec4 sight) {
    float w = sight.z;
    float sides = (sight.y - sight.x) * (1.0 - w) + (sight.y + sight.x) * w;
    return sides > 6.2831853 * w * (1.0 - w) + 1.0e-4;
}

// w (blended), negative when drawn once more unwrapped to one side (beside
// the eye, where a triangle across the seam reaches into the view: only the
// triangles across the seam are kept, the rest is drawn already): 1 drawn
// as it wraps (0 in the perspective view); 2 (all three corners) the
// triangle the eye stands over, which is drawn as strips below its edges
// instead: 3 that strip, more any other triangle in that drawing. A strip
// is always kept: the renderer draws it in the wraps that put its edge
// where it belongs (its third corner, far below, is no part of the ground
// and must not sway the test).
// Of a triangle across the seam, drawn as it wraps, the fragments that lie
// about where they are drawn stay (within a radian of the blended
// direction: beside its corners at the picture's edge), the stretch between
// goes.
bool leftOutAtSeam(vec4 sight, vec2 direction) {
    float kind = abs(sight.w);
    if (kind > 3.0001)
        return true;
    if (kind > 2.9999)
        return false;
    if (kind > 1.9999 && kind < 2.0001)
        return sight.w < 0.0;
    if (sight.w < -0.5)
        return !spreadAcrossSeam(sight);
    return spreadAcrossSeam(sight) && abs(atan(direction.x, direction.y) - sight.x) > 1.0;
}

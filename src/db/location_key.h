// The location key of a D:Location row: QuadVal_X and QuadVal_Y, six upper-case hexadecimal
// digits each, counting cells of 1/16384 degree in the absolute longitude and latitude.
// Pure text work on two numbers; it never touches the database.
#pragma once

#include <string>

namespace db {

struct LocationKey
{
    std::string quad_val_x; // from the longitude
    std::string quad_val_y; // from the latitude

    // QuadVal_XY: QuadVal_X followed by QuadVal_Y.
    std::string quad_val_xy() const { return quad_val_x + quad_val_y; }
};

// The key of a position. Signs are not part of the key, so the four quadrants share one key
// (151.2093, -33.8688 and -151.2093, 33.8688 both give 25CD65 / 08779A); negative zero is zero.
// A coordinate of 1024 degrees or more (a failed projection stores 1500), an infinity or NaN gives
// FFFFFF: none of them is a position, and they all share the one cell no real position reaches.
LocationKey make_location_key(double longitude, double latitude);

// The side of zero a coordinate lies on, as far as locations tell positions apart: -1 west or
// south, +1 east or north, 0 within the cell at zero (where the two sides are within a cell of
// each other). Two positions with the same key are the same location only when their sides agree
// in both coordinates, so a position and its mirror image across the equator or the Greenwich
// meridian, which share the key, stay two locations.
int key_side(double degrees);

// The six-digit text of one coordinate: QuadVal_X for a longitude, QuadVal_Y for a latitude.
std::string location_quad_value(double degrees);

} // namespace db

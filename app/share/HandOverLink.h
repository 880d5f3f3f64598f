#pragma once

#include <string>

#include "share/SharedPhoto.h"

/// A number as the hand-over link writes it: the shortest decimal text that
/// reads back as the same double, with ".0" on whole values and the exponent
/// form ("4.999999873689376e-05") below 1e-4 and from 1e16 on.
std::string handOverNumber(double value);

/// "orvanta://?image=true" followed by lat, lng, azi and fov (60.0) when
/// the latitude or the longitude is not 0, and by the date when there is one.
std::string handOverLink(const SharedPhotoInfo& info);

/*
 * Turns command-line text into the inputs of a tile build: comma-separated numbers become a box,
 * and each elevation file is loaded into the shared source and, without given boxes, adds its own
 * square.
 */
#include "tilekit/DemArguments.h"

#include <sstream>
#include <stdexcept>

namespace tilekit {

LatLngBounds parseBox(const std::string& text) {
    std::vector<double> v;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        v.push_back(std::stod(part));
    }
    if (v.size() != 4) {
        throw std::runtime_error("a box is W,S,E,N: " + text);
    }
    return LatLngBounds(v[0], v[1], v[2], v[3]);
}

std::vector<LatLngBounds> addDemFiles(DemSource& source, const std::vector<std::string>& paths,
                                      const std::vector<LatLngBounds>& boxes) {
    std::vector<LatLngBounds> out = boxes;
    for (const std::string& path : paths) {
        source.add(path);
        if (boxes.empty()) {
            // add() appends, so the last file is the one just loaded; the reference is used up
            // before the next add() can move the files.
            const HgtFile& file = source.files().back();
            out.emplace_back(file.west(), file.south(), file.west() + 1, file.south() + 1);
        }
    }
    return out;
}

}  // namespace tilekit

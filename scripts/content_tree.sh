# The content tree scripts/run builds and serves, as orvanta-tilebuild's
# arguments: Liechtenstein and the Khumbu (three elevation files, both peak
# lists, the OSM extract's peaks, grill places and farms, Liechtenstein's
# vector map) and the world base map from npm
# world-atlas (Natural Earth), which scripts/setup installs. The window
# tests that follow a person's way build the same tree.
# Usage: source scripts/content_tree.sh
#        content_tree_arguments DATA_DIR SOURCE_DIR    # sets the array content_tree_args
content_tree_arguments() {
  local data=$1 source=$2
  content_tree_args=(--dem "$data/dem/N47E009.hgt" --dem "$data/dem/N27E086.hgt"
    --dem "$data/dem/N27E088.hgt"
    --peaks "$data/peaks/liechtenstein_peaks_osm_2013-08-03.csv"
    --peaks "$data/peaks/himalaya_peaks.csv"
    --osm "$data/osm/liechtenstein-2013-08-03.osm.pbf"
    --vector-tiles "$data/vector-tiles/liechtenstein-omt/tiles"
    --world "$source/tools/npm/world-atlas/node_modules/world-atlas/countries-50m.json")
}

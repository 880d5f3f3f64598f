# Sourced by the test scripts that hand a photo to the program.
#
#   place_photo SOURCE DEST LAT LON DIRECTION [exiftool arguments...]
#
# Copies the photo SOURCE to DEST (writable; SOURCE may be DEST itself) and
# writes into its EXIF where it was taken (degrees north and east) and where
# it looks (degrees from true north). Fails when a step fails.
place_photo() {
    local source=$1 dest=$2 latitude=$3 longitude=$4 direction=$5
    shift 5
    if [ "$source" != "$dest" ]; then
        cp "$source" "$dest" && chmod u+w "$dest" || return 1
    fi
    exiftool -q -overwrite_original -GPSLatitude="$latitude" -GPSLatitudeRef=N \
        -GPSLongitude="$longitude" -GPSLongitudeRef=E -GPSImgDirection="$direction" \
        -GPSImgDirectionRef=T "$@" "$dest"
}

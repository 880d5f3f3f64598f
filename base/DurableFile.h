#pragma once

#include <functional>
#include <string>
#include <string_view>

/// How `writeFileDurably` leaves the new file.
struct DurableWriteOptions {
    /// Only the owner may read and write it (0600): sessions, settings,
    /// shared photos. Otherwise the replaced file's permissions, or 0666
    /// less the umask for a new file.
    bool ownerOnly = false;
    /// Missing parent folders are created first.
    bool createFolders = false;
};

/// Replaces the file at `path` by `bytes` so that a crash, a power cut or a
/// full disk leaves either the old file whole or the new one whole, never a
/// part: the bytes go to a new file beside it (a hidden name of its own,
/// created exclusively, so nothing already there is followed or reused),
/// all of them are written and synced to the disk, the file is renamed over
/// the old one and the folder's entry is synced too. On any failure the new
/// file is removed and the old one stays as it was. The new file keeps the
/// replaced file's owner and group where the program may set them (as root,
/// or the group alone where the program is in it). Only a regular file (or
/// nothing) at `path` is replaced: a folder or a device there is refused. A
/// link at `path` is written through: the file it leads to is replaced and
/// the link stays; a link that leads to nothing is refused.
/// False, with `error` (when given) saying what failed ("cannot write PATH:
/// No space left on device") and errno the system's reason, when the file
/// could not be replaced.
bool writeFileDurably(const std::string& path, std::string_view bytes,
                      std::string* error = nullptr, const DurableWriteOptions& options = {});

/// The same for content that a library writes to a path itself (an image
/// encoder, a metadata editor): `fill` gets the new file's path, writes it
/// and answers whether that succeeded.
bool writeFileDurablyWith(const std::string& path,
                          const std::function<bool(const std::string& temporary)>& fill,
                          std::string* error = nullptr, const DurableWriteOptions& options = {});

/// The same for a copy of the file at `source` (a photo, an export), read
/// and written a piece at a time, so that a large file never lies in memory
/// whole. A source that cannot be read is refused with `error` "cannot read
/// SOURCE: ..." and the file at `path` stays as it was.
bool copyFileDurably(const std::string& source, const std::string& path,
                     std::string* error = nullptr, const DurableWriteOptions& options = {});

/// Moves the file at `source` to `path`, replacing a file there (through a
/// link, as above) whole or not at all. Within one file system it is
/// renamed: its mode, times, owner and blocks stay and no room is needed.
/// Across file systems it is copied durably with its mode, times and (where
/// the program may set them) owner and group, then removed; a source that
/// cannot be removed then is said in `error` though the move answers true,
/// since the file is at `path`. A link at `source` is moved as the link (the
/// file it leads to stays where it is). A `path` that is another name (a
/// hard link) of the source's file already holds it: the source's name is
/// removed. The file onto itself, or a link onto the file it leads to, is
/// refused ("it is the same file"): nothing would move.
bool moveFileDurably(const std::string& source, const std::string& path, std::string* error = nullptr);

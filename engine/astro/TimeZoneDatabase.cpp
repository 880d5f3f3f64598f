/*
 * Opens a polygon database file, maps it and turns its header into section offsets, field names
 * and the box index. The path is openTimeZoneDatabase, then parseTimeZoneDatabaseHeader, which
 * builds the index as its last step. Failures go to one process-wide handler as a code and a
 * system error number, and the caller gets a null pointer. The database object owns the descriptor
 * and the mapping from the moment they are stored in it, so its destructor cleans up after every
 * early return.
 */
#include "astro/TimeZoneDatabase.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <new>

#include "astro/TimeZoneBoxIndex.h"
#include "astro/VarintCodec.h"

namespace {

// A function-local static is built on first use, so the handler can be set or called while other
// files' globals are still being initialised. This mutex guards every access to handlerSlot.
std::mutex& handlerMutex() {
    static std::mutex mutex;
    return mutex;
}

TimeZoneDatabaseErrorHandler& handlerSlot() {
    static TimeZoneDatabaseErrorHandler handler;
    return handler;
}

void reportError(int code, int systemError) {
    // The handler is copied under the lock and called outside it, so it may call
    // setDatabaseErrorHandler itself without a deadlock. It also runs from the database
    // destructor, where an exception leaving it would end the program.
    TimeZoneDatabaseErrorHandler handler;
    {
        std::lock_guard lock(handlerMutex());
        handler = handlerSlot();
    }
    if (handler)
        handler(code, systemError);
}

/// Reads a text at `offset`: inline when the leading varint is below 256,
/// else a reference into the metadata section (`referenceBase`).
bool readText(const std::uint8_t* data, std::size_t length, std::size_t referenceBase,
              std::size_t& offset, std::string& text) {
    ByteReader reader(data, length, offset);
    std::uint64_t v;
    if (!reader.varint(v))
        return false;
    // `reader` stays just after the varint while `body` moves over the bytes; which of the two
    // gives the next offset depends on the form of the text.
    ByteReader body = reader;
    std::uint64_t size = v;
    if (v >= 256) {
        // A leading value of 300 means the text stored 44 bytes after `referenceBase`.
        const std::uint64_t target = referenceBase + (v - 256);
        // The second test catches a sum that wrapped around 64 bits.
        if (target >= length || target < referenceBase)
            return false;
        body = ByteReader(data, length, static_cast<std::size_t>(target));
        // The value at the target is taken as a plain size, never as another reference, so
        // references cannot form a loop.
        if (!body.varint(size) || size > 256)
            return false;
    }
    const std::uint8_t* bytes = body.take(static_cast<std::size_t>(size));
    if (!bytes && size > 0)
        return false;
    text.resize(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>(bytes[i] ^ kTimeZoneTextXor);
    }
    // An inline text ends after its bytes, a referenced one after the varint.
    offset = v >= 256 ? reader.position() : body.position();
    return true;
}

}  // namespace

bool parseTimeZoneDatabaseHeader(TimeZoneDatabase& db) {
    // The fixed part is 7 bytes: the three letters, table type, version, precision and field
    // count.
    if (db.length < 7)
        return false;
    const std::uint8_t* d = db.data;
    if (d[0] != 'P' || d[1] != 'L' || d[2] != 'B')
        return false;
    db.tableType = static_cast<char>(d[3]);
    db.version = d[4];
    db.precision = d[5];
    db.fieldCount = d[6];
    // The precision must keep coordinates within 32-bit integers.
    if (db.version > 1 || db.precision < 2 || db.precision > 32)
        return false;
    std::size_t offset = 7;
    auto names = std::make_shared<std::vector<std::string>>(db.fieldCount);
    for (auto& name : *names) {
        // readText moves `offset` only on success; the start is kept so that a failed name can be
        // stepped over.
        std::size_t before = offset;
        if (!readText(db.data, db.length, 0, offset, name)) {
            name.clear();
            // An unreadable name stays empty; skip its varint to go on.
            ByteReader skip(db.data, db.length, before);
            std::uint64_t v;
            if (!skip.varint(v))
                return false;
            offset = skip.position();
            if (v < 256 && skip.take(static_cast<std::size_t>(v)))
                offset = skip.position();
        }
    }
    db.fieldNames = std::move(names);
    // The reference base is 0 for the names and the notice, so their references count from the
    // start of the file. Those in metadata records count from the metadata section.
    if (!readText(db.data, db.length, 0, offset, db.notice))
        return false;
    ByteReader reader(db.data, db.length, offset);
    std::uint64_t boxes, metadata, polygons;
    if (!reader.varint(boxes) || !reader.varint(metadata) || !reader.varint(polygons)) {
        return false;
    }
    const std::uint64_t start = reader.position();
    const std::uint64_t limit = db.length;
    // Each size is compared with the file length first, so the sum cannot wrap. It must then match
    // the length exactly, with no gap and no trailing bytes.
    if (boxes > limit || metadata > limit || polygons > limit ||
        start + boxes + metadata + polygons != limit) {
        return false;
    }
    db.boundingBoxStart = static_cast<std::size_t>(start);
    db.metadataStart = static_cast<std::size_t>(start + boxes);
    db.polygonStart = static_cast<std::size_t>(start + boxes + metadata);
    // Must come last: the index is built from the precision and the section starts set above.
    db.boxIndex = buildTimeZoneBoxIndex(db);
    return true;
}

TimeZoneDatabase::~TimeZoneDatabase() {
    // Bytes that were not mapped here are left to whoever supplied them.
    if (data && mapped) {
        if (munmap(const_cast<std::uint8_t*>(data), length) != 0) {
            reportError(kTimeZoneErrorUnmap, 0);
        }
        data = nullptr;
    }
    if (fd >= 0) {
        if (close(fd) != 0)
            reportError(kTimeZoneErrorClose, 0);
        fd = -1;
    }
}

void setDatabaseErrorHandler(TimeZoneDatabaseErrorHandler handler) {
    std::lock_guard lock(handlerMutex());
    handlerSlot() = std::move(handler);
}

std::string databaseErrorText(int code) {
    switch (code) {
        case kTimeZoneErrorOpen:
            return "could not open database file";
        case kTimeZoneErrorSize:
            return "could not retrieve database file size";
        case kTimeZoneErrorMap:
            return "could not map database file to system memory";
        case kTimeZoneErrorUnmap:
            return "could not unmap database";
        case kTimeZoneErrorClose:
            return "could not close database file";
        case kTimeZoneErrorHeader:
            return "could not parse database header";
        default:
            return "";
    }
}

std::unique_ptr<TimeZoneDatabase> openTimeZoneDatabase(const std::string& path) {
    auto db = std::make_unique<TimeZoneDatabase>();
    db->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (db->fd < 0) {
        reportError(kTimeZoneErrorOpen, errno);
        return nullptr;
    }
    const off_t size = lseek(db->fd, 0, SEEK_END);
    // An empty file is refused here because mmap does not accept a length of zero. Only a failed
    // lseek has a system error to pass on.
    if (size <= 0 || static_cast<std::uint64_t>(size) > kTimeZoneDatabaseMaxSize) {
        reportError(kTimeZoneErrorSize, size < 0 ? errno : 0);
        return nullptr;
    }
    void* mapping =
        mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, db->fd, 0);
    if (mapping == MAP_FAILED) {
        reportError(kTimeZoneErrorMap, errno);
        return nullptr;
    }
    // Stored before the header is parsed, so that a bad header still gets the mapping released.
    db->data = static_cast<const std::uint8_t*>(mapping);
    db->mapped = true;
    db->length = static_cast<std::size_t>(size);
    if (!parseTimeZoneDatabaseHeader(*db)) {
        reportError(kTimeZoneErrorHeader, 0);
        return nullptr;
    }
    return db;
}

void closeTimeZoneDatabase(std::unique_ptr<TimeZoneDatabase> database) {
    database.reset();
}

// Reads one text per field from the record at `metadataIndex`. Reads end at the polygon section.
// On false, `values` may be partly filled, so callers replace it as a whole.
bool readMetadataTexts(const TimeZoneDatabase& db, std::uint32_t metadataIndex,
                       std::vector<std::string>& values) {
    std::size_t offset = db.metadataStart + metadataIndex;
    if (offset < db.metadataStart || offset >= db.polygonStart)
        return false;
    values.assign(db.fieldCount, std::string());
    for (auto& value : values) {
        if (!readText(db.data, db.polygonStart, db.metadataStart, offset, value))
            return false;
    }
    return true;
}

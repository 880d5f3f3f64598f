#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// Writes the time-zone polygon database format read by
/// engine/astro/TimeZoneDatabase: header, bounding boxes sorted by minimum
/// latitude, metadata records with pooled texts, and rings in either polygon
/// encoding. Version 1 stores each border run once: a ring that walks along
/// an earlier ring's run, forwards or backwards, refers to its bytes.
class TimeZoneDbWriter {
public:
    struct Vertex {
        std::int32_t lat = 0;
        std::int32_t lon = 0;
        friend bool operator==(const Vertex&, const Vertex&) = default;
    };

    struct Ring {
        std::uint32_t zone = 0;        // index into the zones
        bool hole = false;             // inner ring (opposite orientation)
        std::vector<Vertex> vertices;  // open: the first vertex is not repeated
    };

    struct Options {
        char tableType = 'T';
        std::uint8_t version = 1;
        std::uint8_t precision = 24;
        std::vector<std::string> fieldNames;
        std::string notice;
        /// Shortest run of shared deltas worth a reference.
        std::size_t minimumRun = 4;
        bool shareRuns = true;
    };

    struct Statistics {
        std::size_t rings = 0;
        std::size_t vertices = 0;
        std::size_t sharedRuns = 0;
        std::size_t sharedBackwardRuns = 0;
        std::size_t sharedVertices = 0;
    };

    explicit TimeZoneDbWriter(Options options);
    ~TimeZoneDbWriter();

    /// A zone's field values, in the order of the field names; returns its index.
    std::uint32_t addZone(std::vector<std::string> fieldValues);
    void addRing(Ring ring);

    /// The whole file, after checking that every ring decodes to its source
    /// vertices (throws std::runtime_error when one does not).
    std::string write();
    const Statistics& statistics() const { return statistics_; }

    /// The ring with consecutive duplicates (and a repeated first vertex at the
    /// end) removed; empty when fewer than three vertices remain.
    static std::vector<Vertex> cleanRing(const std::vector<Vertex>& vertices);

private:
    std::string encodeMetadata(std::vector<std::uint32_t>& recordOffsets);
    void encodeRingV0(std::string& out, const std::vector<Vertex>& ring);
    void encodeRingV1(std::string& out, const std::vector<Vertex>& ring);
    void verify(const std::string& file, const std::vector<std::uint64_t>& ringOffsets) const;

    Options options_;
    std::vector<std::vector<std::string>> zones_;
    std::vector<Ring> rings_;
    Statistics statistics_;

    // Literal deltas already written (version 1), for the shared runs.
    struct Literal {
        Vertex from, to;
        std::uint32_t begin;  // byte range of its varint in the polygon section
        std::uint32_t end;
        std::uint32_t segment;  // literals of one segment are contiguous bytes
    };
    std::vector<Literal> literals_;
    std::uint32_t nextSegment_ = 0;
    struct EdgeIndex;
    std::unique_ptr<EdgeIndex> edges_;
};

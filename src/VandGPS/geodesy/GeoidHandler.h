// Geoid undulation N (metres above the ellipsoid) from a grid file, by
// bilinear interpolation between the four nodes of the cell around a point.
// The layout follows the file extension: "dat"/"DAT" text grid, "bin"/"BIN"
// binary grid with a 44-byte header, "geo"/"GEO" grid headed "GEOD".
// Where no undulation is available the result is the marker noN (10000).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace VANDREL {

enum gformat { ggf = 0, dat = 1, bin = 2, geo = 3, none = 4 };

class GeoidHandler {
public:
    // A handler without a grid: every calcN gives noN.
    GeoidHandler();
    explicit GeoidHandler(std::string pathin);
    ~GeoidHandler();

    // The handler owns a stream and its buffers: it is not copied.
    GeoidHandler(const GeoidHandler&) = delete;
    GeoidHandler& operator=(const GeoidHandler&) = delete;

    // Undulation at lat, lon (degrees, east positive), rounded to float.
    double calcN(double lat, double lon);
    double calcNbin(double lat, double lon);
    double calcNgeo(double lat, double lon);
    double calcNdat(double lat, double lon);
    // The south-west node of the binary cell around the point, without
    // interpolation.
    double calcNggf(double lat, double lon);

private:
    std::int64_t getBINoffset(std::int64_t row, std::int64_t col) const;
    std::int64_t getGEOoffset(std::int64_t row, std::int64_t col) const;
    std::int64_t getGGFoffset(std::int64_t row, std::int64_t col) const;
    std::int64_t getDAToffset(std::int64_t row, std::int64_t col) const;
    // Little-endian float of `data` at the offset; noN outside the data or
    // when the value is not finite.
    float get4bytesFloat(std::int64_t offset) const;
    // The 9-character decimal field at the file offset; noN when it cannot
    // be read or is not a finite number.
    float getStringFloat(std::int64_t offset);

    // The first `size` bytes of a file of `length` into `header`; false (file
    // closed) when they cannot be read.
    bool readHeader(std::int64_t length, std::int64_t size);
    // The n bytes after the header into `data`, then closes the file; a data
    // part too long for datalen is not read.
    void readNodes(std::int64_t n);
    void readBinary(std::int64_t length);
    void readGeod(std::int64_t length);
    void readText();
    bool gridUsable(bool loaded) const;
    // Row and column of the cell holding the point; rows count from the
    // south (binary layouts) or from the north (text layout).
    bool findCell(double lat, double lon, bool rowsFromNorth, std::int64_t& row,
                  std::int64_t& col) const;
    // Longitude in the binary layouts' convention (east, 0 to 360).
    double eastLongitude(double lon) const;
    double interpolateLoaded(double lat, double lon, bool geod);

    std::uint32_t nr = 0;
    std::uint32_t nc = 0;
    float nwN = 0, neN = 0, swN = 0, seN = 0;
    std::ifstream file;
    std::string ext;
    std::vector<unsigned char> header;
    std::vector<unsigned char> data;
    std::int32_t datalen = 0;
    double sbdy = 0, nbdy = 0, wbdy = 0, ebdy = 0;
    double dlat = 0, dlon = 0;
    double theN = 0;
    double lastnlat = 0, lastwlon = 0;
    gformat gf = none;
    float noN = 10000.0f;
    std::string filepath;
    std::int32_t ikind = 0;

    // Text-grid cell cache: valid once a cell has been read.
    bool cellCached = false;
    std::int64_t cachedRow = -1, cachedCol = -1;
};

} // namespace VANDREL

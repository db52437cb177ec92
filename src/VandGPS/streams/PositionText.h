// What the NMEA, NovAtel and Trimble stream decoders have in common: the
// stream buffer, the latest position with its accuracies, and the one-line
// position text rebuilt from them after each chunk (PaseText).
#pragma once

#include "core/ByteReader.h"
#include "core/FrameScan.h"
#include "core/StreamBuffer.h"

#include <cstddef>
#include <locale>
#include <sstream>
#include <string>

namespace VANDREL {

class PositionText {
public:
    std::string getPaseText() { return PaseText; }

    double getB() const { return B; }
    double getL() const { return L; }
    double getH() const { return H; }
    double getN() const { return N; }
    double getOrthoH() const { return Elevation; }
    int getQind() const { return qind; }
    int getSatn() const { return satn; }
    int getSystemerror() const { return sysacc; }
    double getLaterr() const { return laterr; }
    double getLonerr() const { return lonerr; }
    double getHterr() const { return hterr; }

protected:
    PositionText() = default;
    PositionText(const PositionText&) = default;
    PositionText& operator=(const PositionText&) = default;
    ~PositionText() = default;

    // The start of every call: no frame length yet, and the `dlen` bytes (if
    // any) appended to the buffer. False when the buffer holds nothing.
    bool takeChunk(const char* dataIn, int dlen)
    {
        dl = 0;
        if (dataIn && dlen > 0)
            dynabuff.append(dataIn, static_cast<std::size_t>(dlen));
        return !dynabuff.empty();
    }

    // The whole call of a binary decoder: the chunk is taken, every frame is
    // handed to `tryFrame(reader, start, result)` as scanFrames does (it
    // returns the frame's length or 0 and may set flags in `result`), and the
    // text is rebuilt with `tag`. Returns the flags, or 0 at once when the
    // buffer holds nothing.
    template <typename TryFrame>
    unsigned char decodeFrames(const char* dataIn, int dlen, std::size_t headBytes, const char* tag,
                               TryFrame tryFrame)
    {
        if (!takeChunk(dataIn, dlen))
            return 0;
        unsigned char result = 0;
        scanFrames(dynabuff, headBytes, [&](ByteReader& r, std::size_t i) { return tryFrame(r, i, result); });
        renderText(tag);
        return result;
    }

    // B and L with 12 decimals, H, N, height above sea level and the three
    // accuracy (or rate) values with 3, then satellites, solution kind and
    // system as integers, each followed by a comma, then the decoder's tag.
    // Always written in the C locale.
    void renderText(const char* tag)
    {
        std::ostringstream s;
        s.imbue(std::locale::classic());
        s.setf(std::ios::fixed, std::ios::floatfield);
        s.precision(12);
        s << B << ',' << L << ',';
        s.precision(3);
        s << H << ',' << N << ',' << Elevation << ',' << laterr << ',' << lonerr << ',' << hterr << ',';
        s << satn << ',' << qind << ',' << sysacc << ',' << tag;
        PaseText = s.str();
    }

    StreamBuffer dynabuff;
    int dl = 0; // length of the frame being read
    int qind = 0;
    int satn = 0;
    int sysacc = 0;
    std::string PaseText;
    double B = 0.0;
    double L = 0.0;
    double H = 0.0;
    double N = 0.0;
    double Elevation = 0.0;
    double laterr = 0.0;
    double lonerr = 0.0;
    double hterr = 0.0;
};

} // namespace VANDREL

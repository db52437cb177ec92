// Bit-field readers (MSB first), the CRC-24Q of RTCM 3 and the CRC-32 of
// NovAtel frames, byte-order reversal, degree conversions and bilinear
// interpolation. All operations are static; the CRC-24Q table is the only
// shared state and is built once, before any thread can see it half made.
#pragma once

#include <cstdint>
#include <string>

namespace VANDREL {

class BitsWork {
public:
    BitsWork() {}
    BitsWork(const BitsWork&) {}
    virtual ~BitsWork() {}

    // Bit 0 is the most significant bit of buff[0]. Callers guarantee that
    // every bit read lies inside the buffer.
    static std::uint32_t getbitu(const unsigned char* buff, int pos, int len);
    static std::uint64_t getbitul(const unsigned char* buff, int pos, int len);
    static std::int32_t getbits(const unsigned char* buff, int pos, int len);
    static std::int64_t getbitsl(const unsigned char* buff, int pos, int len);
    static char getbitchar(const unsigned char* buff, int pos);
    static std::string getstring(const unsigned char* buff, int pos, int bytes);
    // 38-bit signed coordinate field of RTCM 3 station messages (DF025-DF027).
    static double getbits38(const unsigned char* buff, int pos);

    // CRC-24Q (polynomial 0x1864CFB, initial 0, no reflection, no final XOR).
    static std::uint32_t crc24g(const unsigned char* buff, int start, int len);
    // One entry of the reflected CRC-32 table (polynomial 0xEDB88320).
    static std::uint32_t CRC32Value(int i);
    // NovAtel frame CRC-32: reflected, register starting at 0, no final
    // inversion.
    static std::uint32_t calculateBlockCRC32(unsigned long start, unsigned long ulCount,
                                             const unsigned char* ucBuffer);

    // `n` with its low 16, 32 or 64 bits byte-reversed; other widths give 0.
    static std::uint64_t reverse(std::uint64_t n, unsigned short bits);
    static int goffset(int row, int col, int nc);

    static double d2ddmmss(double d);
    static double ddmmss2d(double dms);
    static int getfrtsdigit(double nin);

    // q11 at (x1, y1), q12 at (x1, y2), q21 at (x2, y1), q22 at (x2, y2).
    static double BilinearInterpolation(double q11, double q12, double q21, double q22,
                                        double x1, double x2, double y1, double y2,
                                        double x, double y);
};

} // namespace VANDREL

// The maker's log converter: scanRawFile and generateRINEXfiles over one log.
// The first input byte picks interpolation (bit 0) and whether a point name
// and antenna height are given (bit 1); the rest is the log.
#include "receivers/ziduvid/Ziduvid.h"

#include "FuzzLogFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool interpolate = data[0] & 1;
    const bool named = data[0] & 2;
    convertFuzzLog<VANDREL::Ziduvid>(data + 1, size - 1, "FUZZ0010.10Y", true,
                                     [&](VANDREL::Ziduvid& z, const std::string& log) {
                                         if (z.scanRawFile(log) && (z.mesFound || z.ephFound))
                                             z.generateRINEXfiles(log, named ? "POINT" : "", named ? "1.25" : "",
                                                                  interpolate);
                                     });
    return 0;
}

/*
 * Converts each input with Ublox if its scan finds something to convert.
 */
#include "receivers/Ublox.h"

#include "FuzzLogFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    convertFuzzLog<VANDREL::Ublox>(data, size);
    return 0;
}

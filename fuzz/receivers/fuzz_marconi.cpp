/*
 * Converts each input as a Marconi log and checks the written lines.
 */
#include "receivers/Marconi.h"

#include "FuzzLogFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    convertFuzzLog<VANDREL::Marconi>(data, size);
    return 0;
}

// Writes the receiver logs of realistic_logs.h:
//
//   receiver_logs real ubx|soh <MB> <file>   a log of realistic composition
//   receiver_logs fixtures <folder>          small logs of every kind and shape
#include "realistic_logs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "real") == 0
        && (std::strcmp(argv[2], "ubx") == 0 || std::strcmp(argv[2], "soh") == 0))
        return vandbench::writeRealisticLog(argv[2], std::atof(argv[3]), argv[4]);
    if (argc == 3 && std::strcmp(argv[1], "fixtures") == 0)
        return vandbench::writeFixtureLogs(argv[2]);
    std::fprintf(stderr, "usage: receiver_logs real ubx|soh <MB> <file>\n       receiver_logs fixtures <folder>\n");
    return 2;
}

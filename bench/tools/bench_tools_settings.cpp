// The tools window's settings store and the runner's header scan.
//   BM_ReadKey / BM_WriteKey: one read, one atomic rewrite of the shipped
//     14-key "vandrel_tools.ini" (each tab change and each batch does one).
//   BM_HeaderInterval: the runner's INTERVAL lookup on a RINEX observation
//     text of the given size; it reads the header only.
#include "QExternalAppRunner.h"
#include "QINI.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

const QByteArray shipped = "lang:en\ncurrentTab:0\npath:\ngpsport1:COM3\ngpsport2:\nrtcmport1:COM5\nrtcmport2:\n"
                           "gpsbaudrate1:9600\ngpsbaudrate2:\nrtcmbaudrate1:9600\nrtcmbaudrate2:\ninterpolate:0\n"
                           "pathCrnx:\npathRinfill:/home/surveyor/rinex\n";

struct Folder {
    QTemporaryDir dir;
    QString ini;
    Folder()
        : ini(dir.filePath("vandrel_tools.ini"))
    {
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        f.write(shipped);
    }
};

void BM_ReadKey(benchmark::State& state)
{
    Folder folder;
    VANDREL::QINI ini;
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.readKey("pathRinfill:", folder.ini));
}
BENCHMARK(BM_ReadKey);

void BM_WriteKey(benchmark::State& state)
{
    Folder folder;
    VANDREL::QINI ini;
    int i = 0;
    for (auto _ : state)
        ini.writeKey("currentTab:", QString::number(i++ & 3), folder.ini);
}
BENCHMARK(BM_WriteKey);

void BM_HeaderInterval(benchmark::State& state)
{
    auto line = [](const QByteArray& data, const QByteArray& label) {
        return data.leftJustified(60, ' ') + label + "\n";
    };
    QByteArray text = line("     2.10           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE");
    for (int i = 0; i < 12; ++i)
        text += line("teqc  2002Mar14", "COMMENT");
    text += line("    30.0000", "INTERVAL") + line("", "END OF HEADER");
    const QByteArray epoch = " 05  4  2  0  0  0.0000000  0  8G 3G 7G 8G11G19G20G24G28\n"
                             "  55923622.160    24767686.375    43647388.2424   24767684.8224\n";
    while (text.size() < state.range(0))
        text += epoch;
    double interval = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(VANDREL::QExternalAppRunner::headerInterval(text, &interval));
}
BENCHMARK(BM_HeaderInterval)->Arg(64 << 10)->Arg(8 << 20);

} // namespace

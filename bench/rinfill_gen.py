#!/usr/bin/env python3
"""Writes a synthetic RINEX 2.10 GPS observation file for the rinfill benchmark.

12 satellites in every epoch, types L1 C1 L2 P2, smooth ranges with a rate and
an acceleration per satellite, a receiver clock offset in every epoch line.
With "mixed" as a third argument the file has seven types, L1 C1 L2 P2 P1 D1
D2 (two lines per satellite), negative Doppler values, and some observations
left blank or without their indicators, for comparisons of the readers and
writers rather than for timing.
Usage: rinfill_gen.py HOURS RATE_SECONDS [mixed] > file.obs
"""
import math
import sys


def header_line(text, label):
    return text.ljust(60)[:60] + label.ljust(20) + "\n"


def main():
    hours = float(sys.argv[1])
    rate = int(sys.argv[2])
    epochs = int(hours * 3600 / rate)
    mixed = len(sys.argv) > 3 and sys.argv[3] == "mixed"
    out = sys.stdout
    h = [
        header_line("     2.10           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE"),
        header_line("rinfill_gen.py      bench               20261221 000000UTC", "PGM / RUN BY / DATE"),
        header_line("synthetic benchmark file", "COMMENT"),
        header_line("BENCH", "MARKER NAME"),
        header_line("bench               bench", "OBSERVER / AGENCY"),
        header_line("0                   SYNTHETIC           1.0", "REC # / TYPE / VERS"),
        header_line("0                   SYNTHETIC", "ANT # / TYPE"),
        header_line(" -3976219.5082  3382372.5671  3652512.9849", "APPROX POSITION XYZ"),
        header_line("        0.0000        0.0000        0.0000", "ANTENNA: DELTA H/E/N"),
        header_line("     1     1", "WAVELENGTH FACT L1/2"),
        header_line("     7    L1    C1    L2    P2    P1    D1    D2" if mixed else "     4    L1    C1    L2    P2",
                    "# / TYPES OF OBSERV"),
        header_line("%6d" % rate, "INTERVAL"),
        header_line("  2005     4     2     0     0    0.0000000     GPS", "TIME OF FIRST OBS"),
        header_line("", "END OF HEADER"),
    ]
    out.write("".join(h))
    prns = [1, 3, 5, 7, 9, 12, 14, 17, 20, 23, 26, 31]
    sats = "".join("G%02d" % p for p in prns)
    r0 = [2.0e7 + 1.7e5 * i for i in range(12)]
    v = [(-700.0 + 120.0 * i) for i in range(12)]
    lam1 = 0.19029367279836487
    lam2 = 0.24421021342456825
    chunk = []
    for e in range(epochs):
        t = e * rate
        hh = t // 3600
        mm = (t % 3600) // 60
        ss = t % 60
        clock = 1e-4 * math.sin(t / 7200.0)
        chunk.append(" 05  4  2%3d%3d%11.7f  0 12%s%12.9f\n" % (hh, mm, ss, sats, clock))
        for i in range(12):
            rng = r0[i] + v[i] * t + 0.05 * math.sin(t / 3000.0 + i) * t
            c1 = rng + 0.3 * math.sin(t * 1.7 + i)
            p2 = rng + 0.2 * math.cos(t * 1.3 + i)
            l1 = rng / lam1 - 1.0e7
            l2 = rng / lam2 - 0.8e7
            if not mixed:
                chunk.append("%14.3f 7%14.3f 7%14.3f 5%14.3f 5\n" % (l1, c1, l2, p2))
                continue
            p1 = rng + 0.25 * math.sin(t * 1.1 + i)
            d1 = -v[i] / lam1 * (1.0 + 0.01 * math.sin(t / 900.0))
            d2 = -v[i] / lam2 * (1.0 + 0.01 * math.sin(t / 900.0))
            p1_text = " " * 16 if (e + i) % 17 == 0 else "%14.3f  " % p1
            l2_text = " " * 16 if (e * 7 + i) % 23 == 0 else "%14.3f15" % l2
            chunk.append("%14.3f 7%14.3f  %s%14.3f 5%s\n%14.3f  %14.3f  \n"
                         % (l1, c1, l2_text, p2, p1_text, d1, d2))
        if len(chunk) > 20000:
            out.write("".join(chunk))
            chunk.clear()
    out.write("".join(chunk))


if __name__ == "__main__":
    main()

// RINEX 2 observation header and epoch records: reading, writing back in
// their column layout, the sentinels of absent values, and the refusal of
// records the reader is not built for.
#include "rinex.h"
#include "rinfill_fixtures.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace rinfill;
using namespace rinfilltest;

namespace {

// Outcome of one header parse. The log texts are kept beside the header because the tests tell
// refusals apart by stream: missing records are expected on stdout, bad values on stderr. The flag
// readFailed comes from the line reader and separates a line it could not take from a record that
// readHeader rejected.
struct HeaderResult {
    bool ok = false;
    RINEXHeader header;
    std::string out, err;
    bool readFailed = false;
};

HeaderResult parseHeader(const std::string& text)
{
    HeaderResult r;
    TempInput file(text);
    LineReader in(file.get());
    // Both streams are captured only around readHeader. GoogleTest allows one capture per stream
    // at a time, so each must be collected again before this function returns, or the next
    // parseHeader or parseEpochs call would abort.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.ok = readHeader(in, r.header);
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    r.readFailed = in.failed();
    return r;
}

// Returns the header as text. Comparing two such texts is how the tests compare whole headers
// without going through the fields one by one.
std::string written(const RINEXHeader& h)
{
    std::string s;
    writeHeader(s, h);
    return s;
}

// The line of the written header that carries a label.
std::string recordOf(const std::string& header, const std::string& label)
{
    // A label begins at offset 60, which is column 61. The length test comes first, so compare is
    // not asked for an offset beyond the end of a short line. The first match wins and an empty
    // string means that no such record was written, which some tests assert on purpose. The
    // newline is not part of the result, so a full record has 80 characters.
    std::istringstream in(header);
    std::string line;
    while (std::getline(in, line))
        if (line.size() >= 80 && line.compare(60, label.size(), label) == 0)
            return line;
    return "";
}

// Outcome of up to two consecutive epoch reads on one input. The second read shows where the first
// one left the reader: at the next epoch, or at the end of the input.
struct EpochResult {
    EpochRead kind = EpochRead::End;
    RINEXEpoch epoch;
    std::string event, err;
    RINEXEpoch second;
    EpochRead secondKind = EpochRead::End;
};

EpochResult parseEpochs(const RINEXHeader& h, const std::string& body)
{
    EpochResult r;
    TempInput file(body);
    LineReader in(file.get());
    testing::internal::CaptureStderr();
    r.kind = readEpoch(in, h, r.epoch, r.event);
    // After an error or the end there is nothing sensible to read on, and secondKind keeps its
    // initial End. Both reads share r.event, so a test that checks the event text relies on a
    // second read at the end of input leaving it alone.
    if (r.kind != EpochRead::Error && r.kind != EpochRead::End)
        r.secondKind = readEpoch(in, h, r.second, r.event);
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

RINEXHeader headerWith(const HeaderFields& fields = {})
{
    const HeaderResult r = parseHeader(observationHeader(fields));
    // A non-fatal check, because the fatal ASSERT macros need a function returning void. On
    // failure the caller goes on with whatever was parsed, and the captured messages explain why.
    EXPECT_TRUE(r.ok) << r.err << r.out;
    return r.header;
}

// Six observation types: each satellite takes two lines, five values and one.
struct SixTypes {
    RINEXHeader header;
    std::string line1, line2;
};

SixTypes sixTypes()
{
    HeaderFields fields;
    fields.types = {"L1", "C1", "L2", "P2", "D1", "D2"};
    // The sixth field carries explicit indicators '0' and '9', so a test can tell a written
    // loss-of-lock 0 from a blank one.
    SixTypes six{headerWith(fields), "", obsField(-55.125, '0', '9')};
    // Five fields of 16 characters fill exactly 80 columns, with values 1000 to 1004. That is why
    // the sixth type has to go on a second line.
    for (int k = 0; k < 5; ++k)
        six.line1 += obsField(1000.0 + k);
    return six;
}

} // namespace

// ---------------------------------------------------------------------------
// Header

TEST(RinexHeader, RealFileFieldsAndWriteBack)
{
    VAND_REQUIRE_DATA("rinex/07590920.05o");
    // Binary mode keeps the bytes as they are in the file, so the text searched below is the same
    // one that parseHeader is given.
    std::ifstream f(vandtest::dataPath("rinex/07590920.05o"), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    const HeaderResult r = parseHeader(text);
    ASSERT_TRUE(r.ok) << r.err << r.out;
    const RINEXHeader& h = r.header;
    EXPECT_EQ(h.markerName.substr(0, 4), "0759");
    EXPECT_EQ(h.receiverType, "TRIMBLE 5700        ");
    EXPECT_EQ(h.numObsTypes, 4);
    const std::uint8_t codes[4] = {L1, C1, L2, P2};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(h.obsTypeCodes[k], codes[k]) << k;
    EXPECT_EQ(h.obsTypeCodes[4], NoType);
    EXPECT_EQ(h.interval, 30);
    EXPECT_EQ(h.firstObs.year, 2005);
    EXPECT_EQ(h.firstObs.month, 4);
    EXPECT_EQ(h.firstObs.day, 2);
    // Comments are one string without separators, 60 characters for each full record: 4 records
    // give 240.
    EXPECT_EQ(h.comments.size(), 4u * 60u) << "four COMMENT records in file order";
    EXPECT_EQ(h.lastObs.year, AbsentInt);

    // Every record the writer produces that the input also has (all but the
    // time record, which loses its time-system field) is the input's line.
    const std::string out = written(h);
    // Only columns 1 to 60 and the bare label are looked up in the input, so blanks padding the
    // label to column 80 need not be there. The assertion on an empty record comes first, since
    // substr on a missing one would leave just the label to search for, and that would be found.
    for (const char* label : {"RINEX VERSION / TYPE", "PGM / RUN BY / DATE", "MARKER NAME", "OBSERVER / AGENCY",
                              "REC # / TYPE / VERS", "ANT # / TYPE", "APPROX POSITION XYZ", "ANTENNA: DELTA H/E/N",
                              "WAVELENGTH FACT L1/2", "# / TYPES OF OBSERV", "END OF HEADER"}) {
        const std::string o = recordOf(out, label);
        ASSERT_FALSE(o.empty()) << label;
        EXPECT_NE(text.find(o.substr(0, 60) + label), std::string::npos) << label << "\n" << o;
    }
    // The comparison stops after 42 characters: five integer fields of 6 columns and a second of
    // 12 columns with 6 decimals.
    EXPECT_EQ(recordOf(out, "TIME OF FIRST OBS").substr(0, 42), "  2005     4     2     0     0    0.000000");
    EXPECT_EQ(recordOf(out, "INTERVAL").substr(0, 60), "    30" + std::string(54, ' ')) << "whole seconds";

    // Written, read and written again gives the same text.
    const HeaderResult again = parseHeader(out);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(written(again.header), out);
}

TEST(RinexHeader, RecordFieldsFromTheirColumns)
{
    struct Case { std::string record; std::string label; std::string expectedOut; const char* why; };
    // Each case gives a record, its label and the beginning of the record expected back. INTERVAL
    // shows the integer columns: of "    30.000" the first six characters are "    30", and of "
    // 0.500" they are "     0", so the fraction is dropped, not rounded. An interval of 0 is still
    // written, which keeps it distinct from an absent one.
    const Case cases[] = {
        {"    30.000", "INTERVAL", "    30", "30.000 in columns 5-10 reads 30"},
        {"     0.500", "INTERVAL", "     0", "0.500 in columns 6-10 reads 0"},
        {"     3    L1    C1    S1", "# / TYPES OF OBSERV", "     3    L1    C1    S1",
         "S1 has no code but keeps its header text"},
        {"     1     1", "WAVELENGTH FACT L1/2", "     1     1" + std::string(48, ' '),
         "no satellite list: 48 blanks to the label"},
        {"     2     2     2   G12   G13", "WAVELENGTH FACT L1/2", "     2     2     2   G12   G13" + std::string(30, ' '),
         "satellite list in columns 19-30"},
        {"    12", "# OF SATELLITES", "    12", "satellite count"},
        {"   G 5   123   120", "PRN / # OF OBS", "   G 5   123   120", "counts stop at the first blank field"},
        {"   G 5 43200 86400", "PRN / # OF OBS", "   G 5 43200 86400",
         "counts of a daily 1 s file are kept above 32767"},
        {"   G 5  9999  9998  9999", "PRN / # OF OBS", "   G 5  9999  9998  9999",
         "a count of 9999 is a count, not a blank"},
        {"  2005     4     2    23    59   59.5000000     GPS", "TIME OF LAST OBS",
         "  2005     4     2    23    59   59.500000", "second with 6 decimals, no time system"},
    };
    for (const Case& c : cases) {
        std::string text = observationHeader();
        // Replace the record of that label, or put it before END OF HEADER.
        const std::string line = headerLine(c.record, c.label);
        const std::size_t at = text.find(headerLine("", "END OF HEADER"));
        std::string key = c.label;
        // Padding the label to its full 20 columns makes the search match the whole label field
        // instead of a shorter text that happens to occur elsewhere.
        key.resize(20, ' ');
        std::size_t old = text.find(key);
        if (old != std::string::npos) {
            // Steps back from the label to the start of its line. For the first line rfind finds
            // no newline and returns npos, and npos + 1 wraps to 0, which is the right start. A
            // record is then replaced as 81 characters: 80 columns and the newline.
            const std::size_t start = text.rfind('\n', old) + 1;
            text.replace(start, 81, line);
        } else {
            text.insert(at, line);
        }
        const HeaderResult r = parseHeader(text);
        ASSERT_TRUE(r.ok) << c.why << r.err << r.out;
        const std::string rec = recordOf(written(r.header), c.label);
        ASSERT_FALSE(rec.empty()) << c.why;
        // Only the leading part is compared, so a case need not spell out the padding; the length
        // check on the whole record covers that the label still ends in column 80.
        EXPECT_EQ(rec.substr(0, c.expectedOut.size()), c.expectedOut) << c.why;
        EXPECT_EQ(rec.size(), 80u) << c.why;
    }
}

TEST(RinexHeader, TypeCodesAndOptionalRecords)
{
    HeaderFields fields;
    fields.types = {"L1", "C1", "S1"};
    const RINEXHeader h = headerWith(fields);
    EXPECT_EQ(h.obsTypeCodes[0], L1);
    EXPECT_EQ(h.obsTypeCodes[1], C1);
    // A type without a code gets the same NoType as an unused slot, so obsTypeCodes alone does not
    // tell how many types there are; numObsTypes does.
    EXPECT_EQ(h.obsTypeCodes[2], NoType);

    const std::string out = written(h);
    EXPECT_TRUE(recordOf(out, "MARKER NUMBER").empty()) << "no MARKER NUMBER record when absent";
    fields.withMarkerNumber = true;
    EXPECT_EQ(recordOf(written(headerWith(fields)), "MARKER NUMBER").substr(0, 20), "12345M001           ");

    // With the fixture's interval set to 0 the header reads as having no interval, and the writer
    // leaves the record out instead of printing the sentinel.
    fields.interval = 0;
    const RINEXHeader noInterval = headerWith(fields);
    EXPECT_EQ(noInterval.interval, AbsentInt);
    EXPECT_TRUE(recordOf(written(noInterval), "INTERVAL").empty());
}

TEST(RinexHeader, FirstObservationInYear9999IsWrittenBack)
{
    // 9999 marks an absent TIME OF LAST OBS; the required TIME OF FIRST OBS
    // is written whatever its year, so that the written header reads again.
    std::string text = observationHeader();
    const std::string first = headerLine("  2005     4     2     0     0    0.0000000     GPS", "TIME OF FIRST OBS");
    // The search text must equal the fixture's record exactly. Both records are 81 characters
    // long, so the rest of the header keeps its place.
    text.replace(text.find(first), first.size(),
                 headerLine("  9999     4     2     0     0    0.0000000     GPS", "TIME OF FIRST OBS"));
    const HeaderResult r = parseHeader(text);
    ASSERT_TRUE(r.ok) << r.err << r.out;
    const std::string out = written(r.header);
    EXPECT_EQ(recordOf(out, "TIME OF FIRST OBS").substr(0, 42), "  9999     4     2     0     0    0.000000");
    const HeaderResult again = parseHeader(out);
    ASSERT_TRUE(again.ok) << again.err << again.out;
    EXPECT_EQ(written(again.header), out);
}

TEST(RinexHeader, ShortCommentIsWrittenBackAsAWholeRecord)
{
    // A COMMENT line that ends before column 60 adds fewer characters (the
    // program then refuses the file); written back, every record still has
    // its label in columns 61-80, and what is written reads back the same.
    std::string text = observationHeader();
    const std::string comment = headerLine("a header built by the test", "COMMENT");
    // Puts a short line before and after the full comment. The first is 12 characters of text plus
    // the 7 of the label, the last is 3 blanks plus 7.
    text.replace(text.find(comment), comment.size(),
                 "a short one COMMENT\n" + comment + "   COMMENT\n");
    const HeaderResult r = parseHeader(text);
    ASSERT_TRUE(r.ok) << r.err << r.out;
    // A short line is stored whole, its label word included: 19 + 60 + 10 = 89 characters. The
    // total is therefore not a multiple of 60, which is what the writer has to cope with below.
    EXPECT_EQ(r.header.comments.size(), 19u + 60u + 10u);
    const std::string out = written(r.header);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_EQ(line.size(), 80u) << line;
    const HeaderResult again = parseHeader(out);
    ASSERT_TRUE(again.ok) << again.err << again.out;
    EXPECT_EQ(written(again.header), out);
}

TEST(RinexHeader, ByteOrderMarksAreNoPartOfTheVersion)
{
    // A mark at the start of the file is skipped; one in front of another
    // RINEX VERSION / TYPE record is no part of the version either (the
    // version begins the written file). Elsewhere a mark is text like any.
    const std::string bom = "\xEF\xBB\xBF";
    const std::string text = observationHeader();
    const HeaderResult plain = parseHeader(text);
    ASSERT_TRUE(plain.ok);
    const std::string expected = written(plain.header);
    const std::string version = headerLine("     2.10           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE");
    std::string later = text;
    // The first MARKER NAME label stands in column 61, so 60 characters before it is the start of
    // that record. The mark and a second version record go in there, well after the beginning of
    // the file.
    later.insert(later.find("MARKER NAME") - 60, bom + version);
    struct Case { std::string text; const char* why; };
    const Case cases[] = {
        {bom + text, "at the start of the file"},
        {bom + bom + text, "twice at the start"},
        {later, "in front of a second version record"},
    };
    for (const Case& c : cases) {
        const HeaderResult r = parseHeader(c.text);
        ASSERT_TRUE(r.ok) << c.why << r.err << r.out;
        // The version field is 9 characters wide. A mark counted as text would take up its first
        // three bytes and push out the last digits.
        EXPECT_EQ(r.header.formatVersion, "     2.10") << c.why;
        EXPECT_EQ(written(r.header), expected) << c.why;
    }

    // A comment that begins with a mark keeps it, and writes back as read.
    std::string commented = text;
    const std::string comment = headerLine("a header built by the test", "COMMENT");
    // The mark makes this line three bytes longer than a normal record, which shifts the label off
    // its usual columns. The reader must still recognise the record and keep the mark as the first
    // bytes of the comment.
    commented.replace(commented.find(comment), comment.size(), bom + comment);
    const HeaderResult r = parseHeader(commented);
    ASSERT_TRUE(r.ok) << r.err << r.out;
    EXPECT_EQ(r.header.comments.substr(0, 3), bom);
    const std::string out = written(r.header);
    EXPECT_EQ(written(parseHeader(out).header), out);
}

TEST(RinexHeader, CarriageReturnsAreAccepted)
{
    std::string text = observationHeader();
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    const HeaderResult unix = parseHeader(text), windows = parseHeader(crlf);
    ASSERT_TRUE(windows.ok) << windows.err << windows.out;
    EXPECT_EQ(written(windows.header), written(unix.header));
}

TEST(RinexHeader, RefusesWhatItCannotUse)
{
    const std::string good = observationHeader();
    // Removes the whole 81-character record with the given label from the valid header. It works
    // for the first record too, where the failed search for a newline wraps to start 0. The label
    // must be present, since the position found is used unchecked.
    auto without = [&](const std::string& label) {
        std::string t = good;
        std::string key = label;
        key.resize(20, ' ');
        const std::size_t at = t.find(key);
        const std::size_t start = t.rfind('\n', at) + 1;
        t.erase(start, 81);
        return t;
    };
    // Keeps the label and its place but swaps the contents, so a case fails for its field value
    // and not for a missing record or a changed order.
    auto replaced = [&](const std::string& label, const std::string& record) {
        std::string t = good;
        std::string key = label;
        key.resize(20, ' ');
        const std::size_t at = t.find(key);
        const std::size_t start = t.rfind('\n', at) + 1;
        t.replace(start, 81, headerLine(record, label));
        return t;
    };
    struct Case { std::string text; const char* stdoutText; const char* stderrPart; const char* why; };
    // Stdout must match in full, while stderr only has to contain the given part. When several
    // required records are missing, as in the empty file, just the first of them is reported.
    // Inserted lines go after offset 81, which is directly behind the first record, so the version
    // has been read before the bad line is met.
    const Case cases[] = {
        {without("MARKER NAME"), "\n*** Error: Missing MARKER NAME record.\n", "", "missing required record"},
        {without("# / TYPES OF OBSERV"), "\n*** Error: Missing # / TYPES OF OBSERV record.\n", "", "no types"},
        {without("RINEX VERSION / TYPE") + "", "\n*** Error: Missing RINEX VERSION / TYPE record.\n", "",
         "first missing in table order"},
        {good.substr(0, good.find("END OF HEADER") - 60), "\n*** Error: Missing END OF HEADER record.\n", "",
         "truncated header"},
        {"", "\n*** Error: Missing RINEX VERSION / TYPE record.\n", "", "empty file"},
        {replaced("TIME OF FIRST OBS", "    05     4     2     0     0    0.0000000"), "",
         "Year in TIME OF FIRST OBS record is not four digits: 5.", "two-digit year"},
        {good.substr(0, 81) + headerLine("     0.001", "RCV CLOCK OFFS APPL") + good.substr(81), "",
         "Invalid header record: \n     0.001", "record outside the table"},
        {good.substr(0, 81) + "\n" + good.substr(81), "", "Invalid header record: \n\n", "blank line in the header"},
        {replaced("# / TYPES OF OBSERV", "    10    L1    L2    C1    P1    P2    D1    D2    S1    S2"), "",
         "must give 1 to 9 observation types", "more than nine types"},
        {replaced("# / TYPES OF OBSERV", "     0"), "", "must give 1 to 9 observation types", "zero types"},
        {replaced("# / TYPES OF OBSERV", "    xx    L1"), "", "must give 1 to 9 observation types",
         "garbage type count"},
        {replaced("TIME OF FIRST OBS", "  2005    ab     2     0     0    0.0000000"), "", "Invalid number",
         "garbage month"},
        {replaced("INTERVAL", "  thirty"), "", "Invalid number", "garbage interval"},
        {replaced("WAVELENGTH FACT L1/2", "     1     1     8"), "", "lists 8 satellites", "more than 7 satellites"},
    };
    for (const Case& c : cases) {
        const HeaderResult r = parseHeader(c.text);
        EXPECT_FALSE(r.ok) << c.why;
        EXPECT_EQ(r.out, c.stdoutText) << c.why;
        EXPECT_NE(r.err.find(c.stderrPart), std::string::npos) << c.why << "\n" << r.err;
    }
}

TEST(RinexHeader, SecondWavelengthRecordIsReportedAndIgnored)
{
    std::string text = observationHeader();
    const std::size_t at = text.find(headerLine("", "END OF HEADER"));
    // The second record differs from the fixture's in all its fields. The factor staying 1 and the
    // satellite count staying 0 below show that nothing of it was taken over. The header is still
    // accepted, with a notice on stderr.
    text.insert(at, headerLine("     2     2     1   G05", "WAVELENGTH FACT L1/2"));
    const HeaderResult r = parseHeader(text);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.err, "Second WAVELENGTH FACT L1/2 record in file. \nRecord ignored.\n");
    EXPECT_EQ(r.header.wavelengthL1, 1);
    EXPECT_EQ(r.header.wavelengthCount, 0);
}

TEST(RinexHeader, OverLongLineStopsTheReading)
{
    std::string text = observationHeader();
    // Inserted behind the first record, the line has 307 characters, more than the 254 the line
    // reader takes. The label at its end does not help: the line fails in the reader before it can
    // be judged as a record, hence readFailed.
    text.insert(81, std::string(300, 'x') + "COMMENT\n");
    const HeaderResult r = parseHeader(text);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.readFailed);
}

// ---------------------------------------------------------------------------
// Epochs

TEST(RinexEpoch, ClockOffsetPresentOnlyInItsColumns)
{
    const RINEXHeader h = headerWith();
    const std::string obs = obsField(1.5) + obsField(2.5) + obsField(3.5) + obsField(4.5) + "\n";
    const std::string noClock = epochLine(5, 4, 2, 0, 0, 0.0, 0, {"G05"}) + obs;
    const std::string withClock = epochLine(5, 4, 2, 0, 0, 30.0, 0, {"G05"}, " 0.123456789") + obs;
    // Pins the fixture: 32 columns up to the satellite count and 3 for one satellite, then the
    // newline. The line has no columns 69 to 80 at all, so the reader must treat a clock field
    // beyond the end of the line as absent.
    ASSERT_EQ(noClock.find('\n'), 35u);
    const EpochResult r = parseEpochs(h, noClock + withClock);
    ASSERT_EQ(r.kind, EpochRead::Observation) << r.err;
    ASSERT_EQ(r.secondKind, EpochRead::Observation) << r.err;
    EXPECT_EQ(r.epoch.clockOffset, AbsentClock);
    EXPECT_DOUBLE_EQ(r.second.clockOffset, 0.123456789);

    std::string out;
    ASSERT_TRUE(writeEpoch(out, h, r.epoch));
    const std::string line1 = out.substr(0, out.find('\n'));
    // The written line is padded to 80 columns even though the input ended at 35. An absent clock
    // offset becomes 12 blanks, not the printed sentinel.
    EXPECT_EQ(line1.size(), 80u);
    EXPECT_EQ(line1.substr(68), std::string(12, ' '));
    out.clear();
    ASSERT_TRUE(writeEpoch(out, h, r.second));
    EXPECT_EQ(out.substr(68, 12), " 0.123456789");
}

TEST(RinexEpoch, EpochLineLayout)
{
    struct Case { int yy, month, day, hour, minute; double second; std::vector<std::string> sats; std::string start;
                  const char* why; };
    // The year, month, day and satellite number are written blank-padded: "G05" comes back as "G
    // 5" and year 1 as "  1". The second keeps 7 decimals, so 59.9999999 must not round up to 60.
    const Case cases[] = {
        {1, 1, 15, 0, 0, 30.0, {"G05"}, "  1  1 15  0  0 30.0000000  0  1G 5", "2001-01-15 00:00:30, PRN 5 as G, blank, 5"},
        {5, 12, 31, 23, 59, 59.9999999, {"G12", "R05"}, "  5 12 31 23 59 59.9999999  0  2G12R 5",
         "two systems, fraction of a second kept"},
        {99, 4, 2, 0, 0, 0.0, {}, " 99  4  2  0  0  0.0000000  0  0", "no satellites"},
    };
    for (const Case& c : cases) {
        HeaderFields fields;
        // The epoch line has only two year digits, so the header's first observation has to supply
        // a fitting century.
        fields.firstYear = c.yy == 99 ? 1999 : 2001;
        const RINEXHeader h = headerWith(fields);
        std::string body = epochLine(c.yy, c.month, c.day, c.hour, c.minute, c.second, 0, c.sats);
        for (std::size_t i = 0; i < c.sats.size(); ++i)
            body += obsField(100.0 + static_cast<double>(i)) + "\n";
        const EpochResult r = parseEpochs(h, body);
        ASSERT_EQ(r.kind, EpochRead::Observation) << c.why << r.err;
        std::string out;
        ASSERT_TRUE(writeEpoch(out, h, r.epoch));
        EXPECT_EQ(out.substr(0, c.start.size()), c.start) << c.why;
        EXPECT_EQ(out.find('\n'), 80u) << c.why;
    }
}

TEST(RinexEpoch, TwoDigitYearsTakeTheHeaderCentury)
{
    struct Case { int firstYear, yy, year; };
    // The first year resolves the two digits. A number below that year's own digits belongs to the
    // next century: 1999 with 00 gives 2000, whereas 1999 with 99 stays 1999.
    const Case cases[] = {{1999, 99, 1999}, {1999, 0, 2000}, {2001, 1, 2001}, {2005, 5, 2005}, {1980, 80, 1980}};
    for (const Case& c : cases) {
        HeaderFields fields;
        fields.firstYear = c.firstYear;
        const RINEXHeader h = headerWith(fields);
        const EpochResult r = parseEpochs(h, epochLine(c.yy, 3, 1, 0, 0, 0.0, 0, {}));
        ASSERT_EQ(r.kind, EpochRead::Observation) << r.err;
        EXPECT_EQ(calendarFromGps(r.epoch.time).year, c.year) << c.firstYear << " " << c.yy;
    }
}

TEST(RinexEpoch, ObservationsAndIndicators)
{
    const RINEXHeader h = headerWith();
    const std::string body = epochLine(5, 4, 2, 0, 0, 0.0, 0, {"G05", "G12"}) +
                             obsField(-691177.898, ' ', '4') + obsField(0.0) + obsField(24361933.475, '1', '7') +
                             "                \n" + // P2 blank
                             obsField(12.0) + "\n"; // a short line: the rest is blank
    const EpochResult r = parseEpochs(h, body);
    ASSERT_EQ(r.kind, EpochRead::Observation) << r.err;
    const SatelliteObs& s = r.epoch.satellites[0];
    EXPECT_EQ(s.letter, 'G');
    EXPECT_EQ(s.prn, 5);
    EXPECT_EQ(s.obs[0].present, 1);
    EXPECT_DOUBLE_EQ(s.obs[0].value, -691177.898);
    // A blank indicator is AbsentInt and not 0, because a written '0' is a value of its own and
    // has to be printed again.
    EXPECT_EQ(s.obs[0].lli, AbsentInt);
    EXPECT_EQ(s.obs[0].ssi, 4);
    EXPECT_EQ(s.obs[1].present, 0) << "0.000 reads as absent";
    EXPECT_EQ(s.obs[1].value, AbsentValue);
    EXPECT_EQ(s.obs[2].lli, 1);
    EXPECT_EQ(s.obs[2].ssi, 7);
    EXPECT_EQ(s.obs[3].present, 0);
    EXPECT_EQ(r.epoch.satellites[1].obs[0].present, 1);
    EXPECT_EQ(r.epoch.satellites[1].obs[1].present, 0);
    // The entry behind the last satellite read carries the sentinel number, so stale data from an
    // earlier use of the epoch cannot pass for a satellite.
    EXPECT_EQ(r.epoch.satellites[2].prn, AbsentInt);

    std::string out;
    ASSERT_TRUE(writeEpoch(out, h, r.epoch));
    // Each field is 14 columns of value with 3 decimals, then one column for each indicator. The
    // 0.000 and the blank field both come out as 16 blanks, and the short second line is filled up
    // to its 64 columns. Offset 81 skips the epoch line and its newline.
    const std::string expected = "   -691177.898 4" + std::string(16, ' ') + "  24361933.47517" + std::string(16, ' ') +
                                 "\n        12.000  " + std::string(48, ' ') + "\n";
    EXPECT_EQ(out.substr(81), expected);
}

TEST(RinexEpoch, ValueThatPrintsAsZeroIsWrittenAsNoObservation)
{
    // 0.000 reads as no observation, so a present value that would print as
    // 0.000 (a text with more decimals, an interpolated Doppler crossing
    // zero) is written as none: what is written reads back as written.
    const RINEXHeader h = headerWith();
    struct Case { const char* text; const char* written; };
    // Each text is one 16-character field, value and both indicators. Where the value would print
    // as 0.000 the indicators go as well, so "0.0004" with strength 7 becomes 16 blanks and not a
    // lone 7.
    const Case cases[] = {
        {"        0.0004 7", "                "},
        {"       -0.0004 7", "                "},
        {"   0.000499999 1", "                "},
        {"        0.0005 7", "         0.001 7"}, // the double 0.0005 lies above one half
        {"       -0.0005  ", "        -0.001  "},
        {"       0.00051 7", "         0.001 7"},
        {"         0.001 5", "         0.001 5"},
        {"        -0.001 5", "        -0.001 5"},
    };
    for (const Case& c : cases) {
        const std::string body = epochLine(5, 4, 2, 0, 0, 0.0, 0, {"G05"}) + c.text + obsField(1.0) + "\n";
        const EpochResult r = parseEpochs(h, body);
        ASSERT_EQ(r.kind, EpochRead::Observation) << c.text << r.err;
        // The decision is made in the writer. The reader keeps 0.0004 as a present value, so its
        // precision is available until the epoch is written.
        EXPECT_EQ(r.epoch.satellites[0].obs[0].present, 1) << c.text << ": a value other than 0 is read";
        std::string out;
        ASSERT_TRUE(writeEpoch(out, h, r.epoch));
        EXPECT_EQ(out.substr(81, 16), c.written) << c.text;
        // Read back and written again: the same text.
        const EpochResult again = parseEpochs(h, out);
        ASSERT_EQ(again.kind, EpochRead::Observation) << c.text << again.err;
        std::string twice;
        ASSERT_TRUE(writeEpoch(twice, h, again.epoch));
        EXPECT_EQ(twice, out) << c.text;
    }
}

TEST(RinexEpoch, SixTypesTakeTwoLinesEachWay)
{
    const SixTypes six = sixTypes();
    const RINEXHeader& h = six.header;
    const std::string &line1 = six.line1, &line2 = six.line2;
    const std::string body = epochLine(5, 4, 2, 0, 0, 0.0, 0, {"G01", "G02"}) + line1 + "\n" + line2 + "\n" + line1 +
                             "\n" + line2 + "\n";
    const EpochResult r = parseEpochs(h, body);
    ASSERT_EQ(r.kind, EpochRead::Observation) << r.err;
    EXPECT_DOUBLE_EQ(r.epoch.satellites[1].obs[5].value, -55.125);
    EXPECT_EQ(r.epoch.satellites[1].obs[5].lli, 0);
    std::string out;
    ASSERT_TRUE(writeEpoch(out, h, r.epoch));
    EXPECT_EQ(out.substr(81), line1 + "\n" + line2 + "\n" + line1 + "\n" + line2 + "\n");
}

TEST(RinexEpoch, RealFileEpochsWriteBackAsRead)
{
    VAND_REQUIRE_DATA("rinex/07590920.05o");
    std::FILE* f = std::fopen(vandtest::dataPath("rinex/07590920.05o").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // One reader serves header and epochs in turn: readHeader has to stop right behind END OF
    // HEADER so that readEpoch finds the first epoch line.
    LineReader in(f);
    RINEXHeader h;
    ASSERT_TRUE(readHeader(in, h));
    RINEXEpoch e;
    std::string event, out;
    int observations = 0, events = 0;
    for (;;) {
        const EpochRead r = readEpoch(in, h, e, event);
        if (r == EpochRead::End)
            break;
        ASSERT_NE(r, EpochRead::Error);
        if (r == EpochRead::Event) {
            ++events;
            EXPECT_EQ(e.flag, 4);
            EXPECT_EQ(event, "                            4  1\n"
                             "RINEX FILE SPLICE; other post-header comments skipped       COMMENT\n");
            // Event text and written epochs go into one string in file order, which is what allows
            // the line-by-line comparison afterwards.
            out += event;
        } else {
            ++observations;
            ASSERT_TRUE(writeEpoch(out, h, e));
        }
    }
    std::fclose(f);
    EXPECT_EQ(observations, 120);
    EXPECT_EQ(events, 3);

    // Compare with the file's own epoch lines: the year is written without
    // its leading zero and trailing blanks are not significant.
    std::ifstream orig(vandtest::dataPath("rinex/07590920.05o"));
    std::string line;
    // The body is empty on purpose: the condition itself reads each line and stops once END OF
    // HEADER has been consumed, leaving the stream at the first epoch.
    while (std::getline(orig, line) && line.find("END OF HEADER") == std::string::npos) {
    }
    std::istringstream ours(out);
    std::string mine;
    int lines = 0;
    auto strip = [](std::string s) {
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    };
    while (std::getline(orig, line)) {
        ASSERT_TRUE(std::getline(ours, mine));
        // rfind with position 0 tests whether the line begins with " 05 ". Only then are its first
        // three characters changed to "  5", the blank-padded year of the writer; observation
        // lines stay as they are.
        if (line.rfind(" 05 ", 0) == 0)
            line.replace(0, 3, "  5");
        ASSERT_EQ(strip(mine), strip(line)) << "line " << lines;
        ++lines;
    }
    // The loop above runs over the file's lines, so surplus written lines would go unnoticed
    // without this check. The count of 1074 in turn proves that the loop did not end early.
    EXPECT_FALSE(std::getline(ours, mine));
    EXPECT_EQ(lines, 1091 - 17);
}

TEST(RinexEpoch, EventRecordsAreKeptWhole)
{
    const RINEXHeader h = headerWith();
    struct Case { std::string body; int flag; std::string text; const char* why; };
    const std::string comment = headerLine("antenna moved", "COMMENT");
    // The flag stands in column 29 and the number of following records in columns 30 to 32. The
    // event text holds the epoch line and those records. In the last case 32 characters and 47
    // blanks make 79, so the CR sits in column 80; it and the blanks behind it are dropped, while
    // the 47 blanks before it stay.
    const Case cases[] = {
        {"                            4  1\n" + comment, 4, "                            4  1\n" + comment,
         "header information follows"},
        {"                            2  0\n", 2, "                            2  0\n", "start moving antenna"},
        {epochLine(5, 4, 2, 0, 10, 3.25, 5, {}), 5, epochLine(5, 4, 2, 0, 10, 3.25, 5, {}), "external event"},
        {"                            3  1\r\n" + comment, 3, "                            3  1\n" + comment,
         "new site occupation, CR removed"},
        {"                            4  1\r\r\n" + comment, 4, "                            4  1\n" + comment,
         "a file converted to Windows line ends twice: every CR removed, so that what is written reads back alike"},
        {"                            4  1" + std::string(47, ' ') + "\r    \n" + comment, 4,
         "                            4  1" + std::string(47, ' ') + "\n" + comment,
         "a CR in column 80 and blanks after it"},
    };
    for (const Case& c : cases) {
        const EpochResult r = parseEpochs(h, c.body);
        ASSERT_EQ(r.kind, EpochRead::Event) << c.why << r.err;
        EXPECT_EQ(r.epoch.flag, c.flag) << c.why;
        EXPECT_EQ(r.event, c.text) << c.why;
    }
}

TEST(RinexEpoch, RefusesMalformedRecords)
{
    const RINEXHeader h = headerWith();
    const std::string obs = obsField(1.0) + obsField(2.0) + obsField(3.0) + obsField(4.0) + "\n";
    std::vector<std::string> thirteen;
    for (int i = 1; i <= 13; ++i) {
        // Exactly enough for a letter, two digits and the terminating zero, as i stops at 13.
        char b[4];
        std::snprintf(b, sizeof b, "G%02d", i);
        thirteen.push_back(b);
    }
    const std::string good = epochLine(5, 4, 2, 0, 0, 0.0, 0, {"G05", "G07"});
    struct Case { std::string body; const char* message; const char* why; };
    // Each body breaks one thing, and the message part shows that it was refused for that reason.
    // The first line ends at column 29, right after the flag. Cutting the valid line at 36 leaves
    // a count of 2 but only one satellite and a letter. Where a bad observation line follows "good
    // + obs", the first satellite is sound and the fault lies in the second. An event record
    // missing one of its announced lines is an error, unlike observations that the input ends in.
    const Case cases[] = {
        {" 05  4  2  0  0  0.0000000  0\n", "cut short", "epoch line ends before its satellite count"},
        {good.substr(0, 36) + "\n" + obs + obs, "cut short", "satellite list cut short"},
        {epochLine(5, 4, 2, 0, 0, 0.0, 0, thirteen), "13 satellites", "more than 12 satellites"},
        {" 05  4 xx  0  0  0.0000000  0  1G05\n" + obs, "invalid time", "garbage day"},
        {" 05 13  2  0  0  0.0000000  0  1G05\n" + obs, "out of range", "month 13"},
        {" 05  4  2  0  0  0.00x0000  0  1G05\n" + obs, "invalid time", "garbage second"},
        {" 05  4  2  0  0  0.0000000  ?  1G05\n" + obs, "epoch flag", "garbage flag"},
        {" 05  4  2  0  0  0.0000000  7  1G05\n" + obs, "outside 0 to 6", "flag 7"},
        {" 05  4  2  0  0  0.0000000  6  1G05\n" + obs, "flag 6", "cycle-slip records"},
        {" 05  4  2  0  0  0.0000000  0  1Gxx\n" + obs, "satellite number", "garbage PRN"},
        {good + obs + "    12345.67X\n", "Invalid observation value", "garbage value"},
        {good + obs + "      1234.567Z \n", "indicator", "garbage loss-of-lock indicator"},
        {good + obs + obs.substr(0, 64) + "    junk beyond column 80\n", "longer than 80", "junk past column 80"},
        {"                            4  2\n" + headerLine("x", "COMMENT"), "ends inside", "event record cut short"},
        {"                            4  1\n" + headerLine("     2    L1    C1", "# / TYPES OF OBSERV"),
         "observation types change", "types changed by an event record"},
        {epochLine(5, 4, 2, 0, 0, 0.0, 0, {"G05", "G07"}, "  0.12x45678") + obs + obs, "clock offset", "garbage clock offset"},
    };
    for (const Case& c : cases) {
        const EpochResult r = parseEpochs(h, c.body);
        EXPECT_EQ(r.kind, EpochRead::Error) << c.why;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.why << "\n" << r.err;
    }
}

// A receiver or a copy that stopped leaves its last epoch cut: the epoch
// keeps the satellites written before the end, and a value that the end cut
// in its digits is not read as a shorter number.
TEST(RinexEpoch, InputEndingInsideTheObservationsEndsTheEpoch)
{
    const std::vector<std::string> nine = {"G01", "G04", "G07", "G11", "G19", "G20", "G23", "G24", "G28"};
    // Nine satellites take 27 columns after the first 32; the clock offset follows in columns 69
    // to 80, so this line is full.
    const std::string line = epochLine(5, 4, 2, 0, 59, 30.005, 0, nine, " 0.000123456");
    // Satellite i: values 1000 i + 1 to 1000 i + 4 (L1 C1 L2 P2).
    auto satLine = [](int i) {
        // Values such as 4002.125 encode satellite and type, so a shifted field is noticed. The
        // fraction .125 is exact in binary and fits 3 decimals, which permits exact comparison
        // later. Only the first type has a loss-of-lock digit.
        std::string s;
        for (int k = 1; k <= 4; ++k)
            s += obsField(1000.0 * i + k + 0.125, k == 1 ? '1' : ' ', '7');
        return s;
    };
    std::string three;
    for (int i = 1; i <= 3; ++i)
        three += satLine(i) + "\n";
    std::string all = three;
    for (int i = 4; i <= 9; ++i)
        all += satLine(i) + "\n";

    struct Case {
        std::string body;
        EpochRead kind;
        int satellites;      // kept
        int valuesOfLast;    // observations present in the last satellite kept
        const char* why;
        bool clock = true;   // the receiver clock offset is read
    };
    // Cutting satellite 4 at 26 characters leaves a full first field and "      4002" of 4002.125,
    // which would parse as a plausible 4002 but must be dropped. At 10 characters only "
    // 4001" of its first value is there, so no value survives and the satellite is not kept.
    // Removing 6 characters from the whole epoch leaves "      9004." in the last field, so that
    // value goes too. A missing final newline alone cuts nothing.
    const Case cases[] = {
        {line + three, EpochRead::Cut, 3, 4, "cut after the third of nine satellites"},
        {line + three + satLine(4).substr(0, 26), EpochRead::Cut, 4, 1, "cut in the digits of the fourth's value 2"},
        {line + three + satLine(4).substr(0, 25) + "\r", EpochRead::Cut, 4, 1, "the same with a CR before the end"},
        {line + three + satLine(4).substr(0, 32), EpochRead::Cut, 4, 2, "cut behind the second value's indicators"},
        {line + three + satLine(4).substr(0, 10), EpochRead::Cut, 3, 4, "cut inside the fourth's first value"},
        {line + three + "      -", EpochRead::Cut, 3, 4, "cut after the sign of the fourth's first value"},
        {line + three + std::string(16, ' '), EpochRead::Cut, 3, 4, "the fourth cut after a blank first field"},
        {line, EpochRead::Cut, 0, 0, "cut after the epoch line"},
        {line.substr(0, 72), EpochRead::Cut, 0, 0, "cut inside the receiver clock offset", false},
        {line + all.substr(0, all.size() - 1), EpochRead::Observation, 9, 4, "only the last line end missing"},
        {line + all.substr(0, all.size() - 6), EpochRead::Cut, 9, 3, "cut inside the last value"},
        {line + all, EpochRead::Observation, 9, 4, "a whole epoch"},
    };
    const RINEXHeader h = headerWith();
    for (const Case& c : cases) {
        const EpochResult r = parseEpochs(h, c.body);
        ASSERT_EQ(r.kind, c.kind) << c.why << "\n" << r.err;
        // A cut epoch is a result and not an error, so nothing is printed. The next read must
        // report the end instead of trying the leftover text as a new epoch.
        EXPECT_EQ(r.err, "") << c.why;
        EXPECT_EQ(r.secondKind, EpochRead::End) << c.why;
        EXPECT_EQ(r.epoch.numSatellites, c.satellites) << c.why;
        EXPECT_EQ(r.epoch.flag, 0) << c.why;
        for (int i = 0; i < MaxSatellites; ++i) {
            const SatelliteObs& sat = r.epoch.satellites[i];
            if (i >= c.satellites) {
                EXPECT_EQ(sat.prn, AbsentInt) << c.why << ": satellite " << i + 1 << " is not read";
                continue;
            }
            EXPECT_EQ(sat.prn, std::stoi(nine[i].substr(1))) << c.why;
            // Only the last satellite kept can be incomplete; those before it must have all four
            // values.
            const int values = i + 1 == c.satellites ? c.valuesOfLast : 4;
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(sat.obs[k].present, k < values ? 1 : 0) << c.why << ": satellite " << i + 1 << " type " << k;
                if (k < values) {
                    EXPECT_EQ(sat.obs[k].value, 1000.0 * (i + 1) + k + 1 + 0.125) << c.why;
                }
            }
        }
        // What is kept writes a well-formed epoch: its line lists what follows.
        std::string out;
        ASSERT_TRUE(writeEpoch(out, h, r.epoch)) << c.why;
        std::string expected = "  5  4  2  0 59 30.0050000  0";
        char count[4];
        std::snprintf(count, sizeof count, "%3d", c.satellites);
        expected += count;
        // Builds the list as the writer prints it: G04 becomes "G 4" and G11 stays "G11". Slots
        // behind the kept satellites are three blanks, which keeps the clock offset in its columns
        // even when the count has shrunk from 9 to 3.
        for (int i = 0; i < MaxSatellites; ++i)
            expected += i < c.satellites ? nine[i].substr(0, 1) + (nine[i][1] == '0' ? " " : nine[i].substr(1, 1)) +
                                               nine[i].substr(2, 1)
                                         : "   ";
        expected += c.clock ? " 0.000123456\n" : "            \n";
        EXPECT_EQ(out.substr(0, 81), expected) << c.why;
        // One epoch line and one line for each satellite, since four types fit on a single line.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), c.satellites + 1) << c.why;
    }
}

TEST(RinexEpoch, CutAfterTheFirstLineOfASatelliteWithSixTypes)
{
    const SixTypes six = sixTypes();
    const RINEXHeader& h = six.header;
    const std::string &line1 = six.line1, &line2 = six.line2;
    const std::string epoch = epochLine(5, 4, 2, 0, 0, 0.0, 0, {"G01", "G02", "G03"});
    struct Case { std::string body; int satellites; int values; const char* why; };
    const Case cases[] = {
        {epoch + line1 + "\n" + line2 + "\n" + line1 + "\n", 2, 5, "second line of the second satellite missing"},
        {epoch + line1 + "\n" + line2 + "\n" + line1, 2, 5, "the same without the first line's line end"},
        {epoch + line1 + "\n" + line2 + "\n" + line1 + "\n" + line2.substr(0, 8), 2, 5,
         "second line cut inside its value"},
        {epoch + line1 + "\n" + line2 + "\n" + line1.substr(0, 40), 2, 2, "first line cut inside its third value"},
    };
    for (const Case& c : cases) {
        const EpochResult r = parseEpochs(h, c.body);
        ASSERT_EQ(r.kind, EpochRead::Cut) << c.why << "\n" << r.err;
        EXPECT_EQ(r.secondKind, EpochRead::End) << c.why;
        EXPECT_EQ(r.epoch.numSatellites, c.satellites) << c.why;
        EXPECT_EQ(r.epoch.satellites[0].obs[5].value, -55.125) << c.why;
        const SatelliteObs& last = r.epoch.satellites[c.satellites - 1];
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(last.obs[k].present, k < c.values ? 1 : 0) << c.why << ": type " << k;
        EXPECT_EQ(r.epoch.satellites[2].prn, AbsentInt) << c.why;
    }
}

TEST(RinexEpoch, CarriageReturnsAndTrailingBlanksAreAccepted)
{
    const RINEXHeader h = headerWith();
    const std::string obs = obsField(1.0) + obsField(2.0) + obsField(3.0) + obsField(4.0);
    const EpochResult unix = parseEpochs(h, epochLine(5, 4, 2, 0, 0, 0.0, 0, {"G05"}) + obs + "\n");
    // The observation line has 64 columns of fields and 20 blanks, 84 in all. Blanks beyond column
    // 80 are accepted, whereas other text there is refused.
    const EpochResult windows =
        parseEpochs(h, " 05  4  2  0  0  0.0000000  0  1G05\r\n" + obs + std::string(20, ' ') + "\r\n");
    ASSERT_EQ(windows.kind, EpochRead::Observation) << windows.err;
    std::string a, b;
    ASSERT_TRUE(writeEpoch(a, h, unix.epoch));
    ASSERT_TRUE(writeEpoch(b, h, windows.epoch));
    EXPECT_EQ(a, b);
}

TEST(RinexEpoch, ValueTooWideForItsFieldIsRefusedByTheWriter)
{
    const RINEXHeader h = headerWith();
    RINEXEpoch e;
    // Sets the sentinels first, so that only the fields filled in below count as present and the
    // clock offset starts out absent.
    e.clear();
    e.time = gpsFromFields(2005, 4, 2, 0, 0, 0.0);
    e.flag = 0;
    e.numSatellites = 1;
    e.satellites[0].letter = 'G';
    e.satellites[0].prn = 5;
    // With 3 decimals 1.0e11 prints as 16 characters, two more than the value's 14 columns.
    // Writing it anyway would shift the fields behind it.
    e.satellites[0].obs[0] = Observation{1, 1.0e11, AbsentInt, AbsentInt};
    std::string out = "kept";
    EXPECT_FALSE(writeEpoch(out, h, e));
    // The writer appends to its output, so on failure it has to leave earlier text as it was; a
    // partly written epoch would make the whole output unreadable.
    EXPECT_EQ(out, "kept") << "nothing of the epoch is appended";
    e.satellites[0].obs[0].value = -999999999.999; // exactly 14 characters
    EXPECT_TRUE(writeEpoch(out, h, e));
    e.clockOffset = 1234.5;
    // With 9 decimals 1234.5 needs 14 characters. The observation now fits, so the refusal comes
    // from the clock offset alone.
    EXPECT_FALSE(writeEpoch(out, h, e)) << "a clock offset wider than 12 columns";
}

TEST(RinexEpoch, ClearedEpochWritesItsSentinelsAsBlanks)
{
    const RINEXHeader h = headerWith();
    RINEXEpoch e;
    e.clear();
    const CalendarTime c = calendarFromGps(e.time);
    EXPECT_EQ(c.year, 9999);
    EXPECT_EQ(c.month, 1);
    EXPECT_EQ(c.day, 1);
    std::string out;
    ASSERT_TRUE(writeEpoch(out, h, e));
    // The time is written even when it is the sentinel, with year 9999 shortened to 99. It takes
    // 26 columns, and the 54 blanks fill the line up to 80.
    EXPECT_EQ(out, " 99  1  1  0  0  0.0000000" + std::string(54, ' ') + "\n")
        << "flag, count, satellites and clock absent: the epoch line alone";
}

// ---------------------------------------------------------------------------
// Line reader

TEST(LineReader, LinesAcrossItsBufferAndAtTheLimit)
{
    // 809 lines of 79 characters with CR LF, then a line of 6 whose CR is the
    // last byte of the reader's 64 KiB buffer and whose LF comes with the
    // next fill; then a 254-character line, an empty line, a NUL inside a
    // line and a last line without a line end.
    std::string text;
    std::vector<std::string> expected;
    // Each line takes 81 bytes with its CR LF, so 809 of them make 65529. The letters cycle, so a
    // line that is lost or repeated at a refill shows up in the comparison.
    for (int i = 0; i < 809; ++i) {
        expected.push_back(std::string(79, static_cast<char>('A' + i % 26)));
        text += expected.back() + "\r\n";
    }
    expected.push_back("aaaaaa");
    text += "aaaaaa";
    // Guards the arithmetic: 65529 + 6 = 65535, so the CR appended next is byte 65536. If the line
    // lengths above change, the buffer boundary would no longer fall between CR and LF.
    ASSERT_EQ(text.size(), 65535u);
    text += "\r\n";
    // 254 characters is the longest line accepted. The string with the NUL needs its explicit
    // length 3, because construction from the bare literal would stop after the 'c'.
    for (const std::string& e : {std::string(254, 'b'), std::string(), std::string("c\0d", 3)}) {
        expected.push_back(e);
        text += e + "\n";
    }
    expected.push_back("last");
    text += "last";

    TempInput file(text);
    LineReader in(file.get());
    std::string_view line;
    for (const std::string& e : expected) {
        ASSERT_TRUE(in.next(line)) << in.lineNumber();
        ASSERT_EQ(std::string(line), e) << in.lineNumber();
    }
    EXPECT_FALSE(in.next(line));
    EXPECT_EQ(in.status(), LineReader::Status::End);
    EXPECT_FALSE(in.failed());
    // The position counts bytes of the file, with the line ends that next strips from the lines.
    // The line number counts the last line too, although it has no newline.
    EXPECT_EQ(in.position(), static_cast<long long>(text.size()));
    EXPECT_EQ(in.lineNumber(), static_cast<long>(expected.size()));

    ASSERT_TRUE(in.rewind());
    ASSERT_TRUE(in.next(line));
    EXPECT_EQ(std::string(line), expected.front());
    // After the rewind the position starts from 0 again: 79 characters, CR and LF.
    EXPECT_EQ(in.position(), 81);
}

TEST(LineReader, RefusesLinesLongerThanItTakes)
{
    struct Case { std::string text; int goodLines; const char* why; };
    // The limit is tested one above 254, and with two CRs that count towards the length although
    // they would be stripped from a shorter line. The blob is larger than the 64 KiB buffer, so
    // the reader has to give up without finding a newline.
    const Case cases[] = {
        {"ok\n" + std::string(255, 'x') + "\n", 1, "255 characters"},
        {std::string(254, 'x') + "\r\r\n", 0, "254 characters and two CRs"},
        {std::string(100000, 'x'), 0, "a binary blob without line ends"},
    };
    for (const Case& c : cases) {
        TempInput file(c.text);
        LineReader in(file.get());
        std::string_view line;
        int good = 0;
        while (in.next(line))
            ++good;
        // Lines before the over-long one are still delivered, and only then does next return
        // false. The status is what tells this stop from a normal end.
        EXPECT_EQ(good, c.goodLines) << c.why;
        EXPECT_EQ(in.status(), LineReader::Status::TooLong) << c.why;
        testing::internal::CaptureStderr();
        in.reportFailure("in.obs");
        EXPECT_NE(testing::internal::GetCapturedStderr().find("is longer than 254 characters"), std::string::npos)
            << c.why;
    }
}

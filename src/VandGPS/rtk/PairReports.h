// Report texts shared by the equation maker and the solutions: the calendar
// time of an epoch and the table of the satellites of a base and rover pair.
#pragma once

#include "core/DecimalWriter.h"
#include "rtk/Epoch.h"

#include <sstream>
#include <string>
#include <vector>

namespace VANDREL::pairreports {

// A text stream in the C locale, whatever the host's locale.
std::ostringstream textStream();

// " yy mm dd hh mi  ss.sssssss": the two-digit year (leading zero), month,
// day, hour and minute right-aligned in 2, the seconds in 10 with 7
// decimals; the week is that of the first satellite with complete
// measurements, or the epoch's own week when none has.
std::string timeFields(Epoch& re);

// One line per PRN with measurements in both epochs: "\n+", PRN, rover
// azimuth and elevation, base and rover S1 minus the expected S1. Refreshes
// NormalSNR of those satellites (the maker's receiver: its table; any other
// stream: 0).
std::string satelliteTable(Epoch& be, Epoch& re);

// The float solution's satellite lists: "prns : " and the PRNs of the
// equations, "\nprnss: " and those of the accumulation, each PRN followed by
// a blank, then "\ninit : " with the initialisation flag (1 or 0) and
// " epochs: " with the epoch count.
std::string prnLists(const std::vector<unsigned int>& prns, const std::vector<unsigned int>& prnss, bool initialized,
                     int epochs);

// A vector or matrix as the library's stream operators write it in fixed
// notation with `prec` decimals and field width `width`: a blank before each
// element, each right-aligned in `width` columns, the rows of a matrix
// separated by line feeds.
template <typename T> std::string fixedElements(const Vector<T>& v, int width, int prec)
{
    std::string text;
    for (std::size_t i = 0; i < v.size(); ++i) {
        text.push_back(' ');
        appendFixed(text, static_cast<double>(v[i]), width, prec);
    }
    return text;
}
std::string fixedRows(const Matrix<double>& m, int width, int prec);

} // namespace VANDREL::pairreports

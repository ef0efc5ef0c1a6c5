// Measures the workbook model the way the spreadsheet source and destination use it: 2,000,000
// number and text cells written, then read back as text cell by cell; memory per cell from the
// peak resident size; and 1,000,000 FindCell + ReadAsText at random positions beside the same
// lookups in a plain std::map<uint64_t, double>.
// Usage: bench_spreadsheet_model [cells, default 2000000] [lookups, default 1000000]
#include "spreadsheet/model/Workbook.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point Start) {
    return std::chrono::duration<double>(TClock::now() - Start).count();
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const char* Field) {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    const std::string Prefix = std::string(Field) + ":";
    while (std::getline(Status, Line))
        if (Line.compare(0, Prefix.size(), Prefix) == 0)
            return std::atol(Line.c_str() + Prefix.size());
    return -1;
}

constexpr uint32_t Cols = 20;

} // namespace

int main(int argc, char** argv) {
    const size_t CellCount = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2000000;
    const size_t Lookups = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
    const uint32_t Rows = static_cast<uint32_t>(CellCount / Cols);

    // Texts short enough to live inside the cell, so the figure is the model's own overhead;
    // longer texts would add their own bytes on top.
    const long RssBefore = StatusKb("VmRSS");
    auto Book = std::make_unique<TsWorkbook>();
    TsWorksheet* Sheet = Book->AddWorksheet("Data");
    size_t TextBytesOnHeap = 0;
    auto Start = TClock::now();
    for (uint32_t Row = 0; Row < Rows; ++Row)
        for (uint32_t Col = 0; Col < Cols; ++Col) {
            if (Col % 2 == 0) {
                Sheet->WriteNumber(Row, Col, Row * 0.25 + Col);
            } else {
                std::string Text = "r" + std::to_string(Row) + "c" + std::to_string(Col);
                if (Text.size() > 15)
                    TextBytesOnHeap += Text.size() + 1;
                Sheet->WriteText(Row, Col, Text);
            }
        }
    const double WriteSeconds = Seconds(Start);
    const long RssAfter = StatusKb("VmHWM");
    const double BytesPerCell =
        (static_cast<double>(RssAfter - RssBefore) * 1024 - TextBytesOnHeap) /
        static_cast<double>(Sheet->GetCellCount());

    // Read back the way the spreadsheet source does: inside the bounds, cell by cell.
    Start = TClock::now();
    size_t Chars = 0;
    const uint32_t LastRow = Sheet->GetLastRowIndex();
    const uint32_t LastCol = Sheet->GetLastColIndex();
    for (uint32_t Row = 0; Row <= LastRow; ++Row)
        for (uint32_t Col = 0; Col <= LastCol; ++Col)
            Chars += Sheet->ReadAsText(Sheet->FindCell(Row, Col)).size();
    const double ReadAllSeconds = Seconds(Start);

    // The first Lookups positions in reading order (as the source walks), and as many at random.
    std::vector<std::pair<uint32_t, uint32_t>> InOrder;
    for (uint32_t Row = 0; InOrder.size() < Lookups; ++Row)
        for (uint32_t Col = 0; Col < Cols && InOrder.size() < Lookups; ++Col)
            InOrder.emplace_back(Row % Rows, Col);
    std::mt19937 Random(7);
    std::vector<std::pair<uint32_t, uint32_t>> Positions(Lookups);
    for (auto& P : Positions)
        P = {static_cast<uint32_t>(Random() % Rows), static_cast<uint32_t>(Random() % Cols)};
    Start = TClock::now();
    for (const auto& [Row, Col] : InOrder)
        Chars += Sheet->ReadAsText(Sheet->FindCell(Row, Col)).size();
    const double InOrderSeconds = Seconds(Start);
    Start = TClock::now();
    for (const auto& [Row, Col] : Positions)
        Chars += Sheet->ReadAsText(Sheet->FindCell(Row, Col)).size();
    const double LookupSeconds = Seconds(Start);

    // The same shape of lookups in the plainest ordered map, as the floor.
    std::map<uint64_t, double> Plain;
    for (uint32_t Row = 0; Row < Rows; ++Row)
        for (uint32_t Col = 0; Col < Cols; ++Col)
            Plain.emplace((uint64_t{Row} << 32) | Col, Row * 0.25 + Col);
    double Sum = 0;
    Start = TClock::now();
    for (const auto& [Row, Col] : InOrder)
        Sum += Plain.find((uint64_t{Row} << 32) | Col)->second;
    const double PlainInOrderSeconds = Seconds(Start);
    Start = TClock::now();
    for (const auto& [Row, Col] : Positions)
        Sum += Plain.find((uint64_t{Row} << 32) | Col)->second;
    const double PlainSeconds = Seconds(Start);
    Start = TClock::now();
    for (const auto& [Row, Col] : Positions)
        Sum += Sheet->FindCell(Row, Col)->NumberValue;
    const double FindOnlySeconds = Seconds(Start);

    std::printf("cells written:            %zu (%u rows x %u columns, half numbers, half texts)\n",
                Sheet->GetCellCount(), Rows, Cols);
    std::printf("write:                    %.3f s\n", WriteSeconds);
    std::printf("memory per cell:          %.1f bytes (peak RSS growth, texts on the heap: %zu "
                "bytes)\n",
                BytesPerCell, TextBytesOnHeap);
    std::printf("read all as text:         %.3f s (%zu characters)\n", ReadAllSeconds, Chars);
    std::printf("in reading order: %zu FindCell+ReadAsText %.3f s, %zu std::map finds %.3f s "
                "(ratio %.1f)\n",
                Lookups, InOrderSeconds, Lookups, PlainInOrderSeconds,
                InOrderSeconds / PlainInOrderSeconds);
    std::printf("at random:\n%zu FindCell+ReadAsText: %.3f s\n", Lookups, LookupSeconds);
    std::printf("%zu FindCell alone:      %.3f s\n", Lookups, FindOnlySeconds);
    std::printf("%zu std::map finds:      %.3f s (ratio FindCell+ReadAsText / map %.1f, "
                "FindCell / map %.2f) [%g]\n",
                Lookups, PlainSeconds, LookupSeconds / PlainSeconds, FindOnlySeconds / PlainSeconds,
                Sum);
    return 0;
}

// The check shared by the RDF loader fuzz targets: a file of one syntax is loaded whole and in
// small chunks (read in blocks the input picks), and both views are read.
#pragma once

#include "files/rdf/URdfLoader.h"
#include "files/rdf/URdfFileStruct.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/Error.h"
#include "platform/db/VirtualTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

/// Every record of the struct's current view; the statements that could not be read go to
/// Faults when given (they follow the rows of their chunk, so their places differ between whole
/// and chunked reading).
inline std::vector<std::vector<std::string>>
ReadRdfView(TRdfFileStruct& Struct, std::vector<std::string>* Faults = nullptr) {
    std::vector<std::vector<std::string>> Rows;
    Struct.Open();
    while (Struct.HasNext()) {
        if (std::string Fault = Struct.CurrentFault(); Faults && !Fault.empty()) {
            Faults->push_back(std::move(Fault));
            Struct.MoveNext();
            continue;
        }
        Rows.emplace_back();
        Struct.FillValues(Rows.back());
        Struct.MoveNext();
    }
    Struct.Close();
    return Rows;
}

/// Loads the bytes as a file of the extension: whole, then streamed in chunks of 1 to 8, which
/// must deliver the same statements in the same order; then the relational view, which must give
/// one record per subject with a value for every column.
inline int CheckRdfLoader(const uint8_t* Data, size_t Size, const char* Extension) {
    TFuzzInput Input(Data, Size);
    const int ChunkSize = 1 + static_cast<int>(Input.TakeBelow(8));
    const std::string File = WriteScratchFile(std::string("input.") + Extension, Input.Rest());
    try {
        TRdfFileStruct Whole;
        Whole.LoadFile(File);
        Whole.SetDataMode("S-P-O");
        std::vector<std::string> WholeFaults;
        const auto Statements = ReadRdfView(Whole, &WholeFaults);
        if (static_cast<int64_t>(Statements.size()) != Whole.GetTable().RecordCount())
            Fail("the statement view lost rows");
        if (static_cast<int64_t>(WholeFaults.size()) != Whole.GetSkippedCount())
            Fail("a statement that could not be read is not a record");

        // Every syntax reads the file in blocks the input picks as well.
        struct TBlock {
            explicit TBlock(size_t Bytes) { TRdfLoader::SetBlockBytesForTests(Bytes); }
            ~TBlock() { TRdfLoader::SetBlockBytesForTests(0); }
        } Block(BlockSizeOf(Data, Size, 0));
        TRdfFileStruct Streamed(/*SmallFileLimit=*/0, ChunkSize);
        Streamed.LoadFile(File);
        Streamed.SetDataMode("S-P-O");
        std::vector<std::string> StreamedFaults;
        if (ReadRdfView(Streamed, &StreamedFaults) != Statements)
            Fail("chunked reading differs from the whole file");
        if (StreamedFaults != WholeFaults)
            Fail("chunked reading finds other faults than whole reading");

        Whole.SetDataMode("Relational");
        Whole.SetRdfClass(Whole.GetClasses().empty() ? std::string() : Whole.GetClasses().front());
        const auto Records = ReadRdfView(Whole);
        if (static_cast<int64_t>(Records.size()) != Whole.GetRecordCount())
            Fail("the relational view gives other than one record per subject");
        for (const auto& Record : Records)
            if (Record.size() != Whole.GetColumns().size())
                Fail("a record without a value per column");
    } catch (const EKestrova&) {
        // Unreadable files and parse errors of the tree syntaxes are errors, not crashes.
    }
    return 0;
}

} // namespace fuzzsupport

// Reads an XML or JSON file through its file source from open to the last value, as a load does,
// for a timed run beside a peer (bench/xml_json_source_bench.sh measures time and peak memory).
// Usage: bench_source_read xml FILE DATA_ITEM_PATH | json FILE [DATA_ITEM_PATH] (the root array
// by default). Prints rows, columns and bytes.
#include "files/json/UJsonReader.h"
#include "files/xml/UXmlReader.h"

#include "platform/base/Error.h"

#include <cstdio>
#include <memory>
#include <string>

int main(int Argc, char** Argv) {
    if (Argc < 3) {
        std::fprintf(stderr, "usage: bench_source_read xml FILE PATH | json FILE [PATH]\n");
        return 1;
    }
    const std::string Kind = Argv[1];
    try {
        std::unique_ptr<TFileReader> Reader;
        if (Kind == "xml" && Argc >= 4) {
            auto Xml = std::make_unique<TXmlReader>();
            Xml->SetFileName(Argv[2]);
            Xml->SetDataItemPath(Argv[3]);
            Reader = std::move(Xml);
        } else if (Kind == "json") {
            auto Json = std::make_unique<TJsonReader>();
            Json->SetFileName(Argv[2]);
            Json->SetEncodingName("Auto Detect");
            Json->SetDataItemPath(Argc >= 4 ? Argv[3] : "[]");
            Reader = std::move(Json);
        } else {
            std::fprintf(stderr, "unknown kind %s\n", Kind.c_str());
            return 1;
        }
        Reader->Open();
        const int Columns = Reader->GetColumnCount();
        Reader->GotoIndex(0);
        long long Rows = 0;
        size_t Bytes = 0;
        std::string Scratch;
        while (Reader->HasNext()) {
            Reader->Next();
            ++Rows;
            for (int Index = 0; Index < Columns; ++Index)
                Bytes += Reader->FilteredValueView(Index, Scratch).size();
        }
        Reader->Close();
        std::printf("%lld rows, %d columns, %zu value bytes\n", Rows, Columns, Bytes);
    } catch (const EKestrova& Error) {
        std::fprintf(stderr, "%s\n", Error.what());
        return 2;
    }
    return 0;
}

// Measures the XML source from open to the last value on a ~200 MB file of one element per record
// (attributes and child elements, some text escaped, some CDATA), side by side in one run with
// python3's xml.etree.ElementTree.iterparse reading the same file and touching every value, warm
// cache. Usage: bench_xml_reader [size in MB, default 200] [runs, default 3]. Prints MB/s and the
// ratio.
#include "files/base/UFileLineCountCache.h"
#include "files/xml/UXmlDocCache.h"
#include "files/xml/UXmlReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// One record element: an id attribute, texts (some with entities and non-ASCII letters), numbers,
/// a date, a flag and a CDATA note.
std::string MakeRecord(std::mt19937& Random, int64_t Id) {
    static const char* const Cities[] = {"M\xC3\xBCnchen", "Z\xC3\xBCrich", "Paris", "New York",
                                         "S\xC3\xA3o Paulo"};
    std::string Text = "  <record id=\"" + std::to_string(Id) + "\" active=\"" +
                       (Random() % 2 ? "true" : "false") + "\">";
    Text += "<name>Customer " + std::to_string(Random() % 100000) + "</name>";
    Text += "<city>";
    Text += Cities[Random() % 5];
    Text += "</city><amount>" + std::to_string(Random() % 1000000) + "." +
            std::to_string(10 + Random() % 90) + "</amount>";
    Text += "<created>2024-0" + std::to_string(1 + Random() % 9) + "-1" +
            std::to_string(Random() % 10) + "T12:34:56Z</created>";
    Text +=
        Random() % 4 ? "<note>plain note</note>" : "<note><![CDATA[said \"hi\" & <left>]]></note>";
    Text += "<street>Main &amp; " + std::to_string(Random() % 300) + "</street></record>\n";
    return Text;
}

void WriteFile(const std::string& File, size_t Size) {
    std::mt19937 Random(42);
    std::ofstream Out(File, std::ios::binary);
    Out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records>\n";
    size_t Written = 0;
    for (int64_t Id = 1; Written < Size; ++Id) {
        const std::string Record = MakeRecord(Random, Id);
        Out << Record;
        Written += Record.size();
    }
    Out << "</records>\n";
}

double Seconds(std::chrono::steady_clock::duration Duration) {
    return std::chrono::duration<double>(Duration).count();
}

/// Processor seconds (user and system) of this process or of its finished children: on a machine
/// shared with other work they tell more than the wall clock.
double CpuSeconds(int Who) {
    rusage Usage{};
    ::getrusage(Who, &Usage);
    return static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
           static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

/// Open to the last value through the record interface, as the engine reads it; the document and
/// line-count caches are emptied first, so parsing and counting are part of it.
double TimeReader(const std::string& File, int64_t& Values, double& Cpu) {
    TFileLineCountCache::Clear();
    TXmlDocCache::Clear();
    const double CpuStart = CpuSeconds(RUSAGE_SELF);
    auto Start = std::chrono::steady_clock::now();
    {
        TXmlReader Reader;
        Reader.SetFileName(File);
        (void)Reader.SetDataItemPath("<records>|<record>");
        Reader.SetSublevel(1);
        Reader.Open();
        const int Columns = Reader.GetColumnCount();
        Values = 0;
        size_t Bytes = 0;
        Reader.GotoIndex(0);
        while (Reader.HasNext()) {
            Reader.Next();
            for (int Column = 0; Column < Columns; ++Column) {
                Bytes += Reader.GetValue(Column).size();
                ++Values;
            }
        }
        Reader.Close();
        if (Bytes == 0)
            std::fprintf(stderr, "no values read\n");
    }
    const double Time = Seconds(std::chrono::steady_clock::now() - Start);
    Cpu = CpuSeconds(RUSAGE_SELF) - CpuStart;
    TXmlDocCache::Clear(); // the freeing of the document is not part of the reading
    return Time;
}

double TimePython(const std::string& Script, const std::string& File, double& Cpu) {
    const double CpuStart = CpuSeconds(RUSAGE_CHILDREN);
    auto Start = std::chrono::steady_clock::now();
    const std::string Command = "python3 '" + Script + "' '" + File + "'";
    if (std::system(Command.c_str()) != 0)
        std::fprintf(stderr, "python3 failed\n");
    const double Time = Seconds(std::chrono::steady_clock::now() - Start);
    Cpu = CpuSeconds(RUSAGE_CHILDREN) - CpuStart;
    return Time;
}

} // namespace

int main(int argc, char** argv) {
    const size_t SizeMb = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 200;
    const int Runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const fs::path Folder =
        fs::temp_directory_path() / ("kestrova-xmlbench-" + std::to_string(::getpid()));
    fs::create_directories(Folder);
    const std::string File = (Folder / "records.xml").string();
    const std::string Script = (Folder / "iterparse.py").string();
    WriteFile(File, SizeMb * 1000 * 1000);
    // Every record's attributes and child texts are touched, then the record is dropped, the usual
    // way of streaming a large file with iterparse.
    std::ofstream(Script) << "import sys\n"
                             "import xml.etree.ElementTree as ET\n"
                             "n = 0\n"
                             "for event, elem in ET.iterparse(sys.argv[1], events=('end',)):\n"
                             "    if elem.tag == 'record':\n"
                             "        for v in elem.attrib.values():\n"
                             "            n += 1\n"
                             "        for child in elem:\n"
                             "            if child.text is not None:\n"
                             "                n += 1\n"
                             "        elem.clear()\n";
    const double FileMb = static_cast<double>(fs::file_size(File)) / 1e6;

    int64_t Values = 0;
    double Cpu = 0, PythonCpu = 0;
    TimeReader(File, Values, Cpu); // warm the page cache
    double Best = 1e9, BestPython = 1e9, BestCpu = 1e9, BestPythonCpu = 1e9;
    for (int Run = 0; Run < Runs; ++Run) {
        Best = std::min(Best, TimeReader(File, Values, Cpu));
        BestCpu = std::min(BestCpu, Cpu);
        BestPython = std::min(BestPython, TimePython(Script, File, PythonCpu));
        BestPythonCpu = std::min(BestPythonCpu, PythonCpu);
    }
    std::printf("XML %.1f MB, one element per record, %lld values, best of %d runs\n", FileMb,
                static_cast<long long>(Values), Runs);
    std::printf("TXmlReader (sublevel 1):       %8.1f MB/s  %.3f s  (%.1f MB per CPU second)\n",
                FileMb / Best, Best, FileMb / BestCpu);
    std::printf("python3 ElementTree.iterparse: %8.1f MB/s  %.3f s  (%.1f MB per CPU second)\n",
                FileMb / BestPython, BestPython, FileMb / BestPythonCpu);
    std::printf("ratio TXmlReader / iterparse: %.2fx wall, %.2fx CPU\n", BestPython / Best,
                BestPythonCpu / BestCpu);
    fs::remove_all(Folder);
    return 0;
}

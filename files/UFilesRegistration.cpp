// Start-up wiring of the file layer into the hooks that the core leaves open.
#include "files/UFilesRegistration.h"

#include "core/ports/UFileWriterMakers.h"
#include "core/options/sets/UFolderChoiceOptions.h"
#include "core/ports/UWebDownload.h"
#include "core/ports/UEncodingNames.h"
#include "files/base/UEncodingList.h"
#include "files/text/UBadFileCreator.h"
#include "files/sheet/UExcelReader.h"
#include "files/sheet/UExcelWriter.h"
#include "files/base/UFileDateFormatMatcher.h"
#include "files/UFileDownloader.h"
#include "files/UFolderScanner.h"
#include "files/json/UJsonReader.h"
#include "files/writers/UHtmlWriter.h"
#include "files/json/UJsonWriter.h"
#include "files/rdf/URdfReader.h"
#include "files/writers/USqlWriter.h"
#include "files/text/UTxtDestWriter.h"
#include "files/text/UTxtSourceReader.h"
#include "files/xml/UXmlReader.h"
#include "files/xml/UXmlWriter.h"
#include "spreadsheet/model/ReaderWriter.h"

#include <memory>
#include <utility>

// Fills the core's start-up hooks with the file layer's own classes, so that the core can make
// writers, readers, downloaders and folder scans through functions it was handed.
// RegisterFilesLayer takes the current set of writer makers, overwrites the members it serves and
// hands the set back, then registers the readers, the workbook formats, the bad-row file and the
// web and folder hooks. The makers run later, when a task asks for an object, and make a new one
// per call. ScanFolderFiles is itself such a hook: it runs a fresh scanner, so no results of an
// earlier scan mix in.
TFolderScanResult ScanFolderFiles(const std::string& Folder, const std::string& Mask,
                                  bool IncludeSubFolders) {
    TFolderScanner Scanner;
    Scanner.SetFolder(Folder).SetFileMask(Mask).SetIncludeSubFolders(IncludeSubFolders);
    Scanner.Scan();
    return TFolderScanResult{Scanner.Files(), Scanner.FirstFile(), Scanner.Skipped()};
}

void RegisterFilesLayer() {
    SetEncodingNameCheck([](const std::string& Name) { return IsKnownEncodingName(Name); });
    // Built on what is registered, so a maker added to the list later keeps its registration.
    TFileWriterMakers Makers = SetFileWriterMakers({});
    Makers.Txt = [] {
        auto Writer = std::make_unique<TTxtDestWriter>();
        // The settings pointer is taken before the move and stays valid after it: moving a
        // unique_ptr passes on ownership but leaves the writer where it is. It lives as long as
        // the writer does.
        TTxtWriterSettings* Settings = Writer.get();
        return TMadeFileWriter<TTxtWriterSettings>{std::move(Writer), Settings};
    };
    Makers.Excel = [] { return NewExcelWriter(); };
    Makers.Json = [] {
        auto Writer = std::make_unique<TJsonWriter>();
        TJsonWriterSettings* Settings = Writer.get();
        return TMadeFileWriter<TJsonWriterSettings>{std::move(Writer), Settings};
    };
    Makers.Sql = [] {
        auto Writer = std::make_unique<TSqlWriter>();
        TSqlWriterSettings* Settings = Writer.get();
        return TMadeFileWriter<TSqlWriterSettings>{std::move(Writer), Settings};
    };
    Makers.Xml = [] {
        auto Writer = std::make_unique<TXmlWriter>();
        TXmlWriterSettings* Settings = Writer.get();
        return TMadeFileWriter<TXmlWriterSettings>{std::move(Writer), Settings};
    };
    Makers.Html = [] {
        auto Writer = std::make_unique<THtmlWriter>();
        TFileWriterSettings* Settings = Writer.get();
        return TMadeFileWriter<TFileWriterSettings>{std::move(Writer), Settings};
    };
    Makers.FileDateFormatMatcher =
        [](TTableStruct& TableStruct) -> std::unique_ptr<TDateFormatMatcher> {
        return std::make_unique<TFileDateFormatMatcher>(TableStruct);
    };
    // Until this call the hook holds the empty set given above, so no file writer may be asked for
    // in between.
    SetFileWriterMakers(std::move(Makers));

    RegisterTxtReaderMaker();
    RegisterJsonReaderMaker();
    RegisterRdfReaderMaker();
    RegisterXmlReaderMaker();
    RegisterExcelReaderMaker();
    // The workbook formats are registered once; a spreadsheet task may be the first to need them.
    RegisterBuiltinSpreadFormats();
    RegisterBadFileCreator();
    SetWebDownloaderMaker(
        []() -> std::unique_ptr<TWebDownloader> { return std::make_unique<TFileDownloader>(); });
    // The certificate file is left at its default, so the system's authorities apply.
    SetWebTextGetter([](const std::string& Url) { return HttpGetText(Url); });
    SetFolderScanFunction(&ScanFolderFiles);
}

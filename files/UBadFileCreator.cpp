// The bad-row file: the rejected rows of one task item as comma-separated text in the product
// folder.
#include "files/UBadFileCreator.h"

#include "files/UTxtWriter.h"

#include "core/records/UDataReader.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/USysInfo.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TBadFileCreator::TBadFileCreator() {
    MakeWriter();
}

TBadFileCreator::~TBadFileCreator() = default;

void TBadFileCreator::MakeWriter() {
    FWriter = std::make_unique<TTxtWriter>();
    FWriter->SetEncoding("utf8bom");
}

void TBadFileCreator::Init(TDataReader& Reader) {
    if (FOpened)
        Finish();
    FReader = &Reader;
    FFileName = Reader.GetBadFileName();
    FWriter->SetDelimiterText(",");
    FWriter->SetQuoteChar('"');
    FWriter->SetHeader(Reader.HasHeader());
    FColumnCount = Reader.GetColumnCount();
    std::vector<std::string> Names;
    Names.reserve(static_cast<size_t>(std::max(FColumnCount, 0)));
    for (int Index = 0; Index < FColumnCount; ++Index)
        Names.push_back(Reader.GetColumnName(Index));
    FWriter->SetColumnNames(Names);
    FWriter->SetSourceColumns(Names);
}

void TBadFileCreator::Reset() {
    FHasRows = false;
}

void TBadFileCreator::CheckCanCreate() {
    if (FOpened || FFileName.empty())
        return;
    const std::string FileName = EnsureProductDataFolder() + ExtractFileName(FFileName);
    const bool Existed = FileExists(FileName);
    struct stat Info {};
    if (stat(FileName.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode))
        throw EInOutError("Cannot create the bad-row file \"" + FileName +
                          "\": " + std::strerror(EISDIR));
    const int Handle = open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (Handle < 0)
        throw EInOutError("Cannot create the bad-row file \"" + FileName +
                          "\": " + std::strerror(errno));
    close(Handle);
    if (!Existed)
        std::remove(FileName.c_str());
}

void TBadFileCreator::OpenOnFirstUse() {
    if (FOpened)
        return;
    if (!FReader)
        throw EKestrova("TBadFileCreator: Init was not called before the first rejected row.");
    FHasRows = false;
    // The product folder is private to the user (rejected rows are the user's data).
    FFileName = EnsureProductDataFolder() + ExtractFileName(FFileName);
    FWriter->SetFileName(FFileName);
    FWriter->Open();
    FOpened = true;
}

void TBadFileCreator::WriteRow() {
    OpenOnFirstUse();
    FWriter->ClearValues();
    for (int Index = 0; Index < FColumnCount; ++Index)
        FWriter->SetValue(Index, FReader->GetValue(Index));
    FWriter->Write();
    FHasRows = true;
}

void TBadFileCreator::WriteRowValues(const std::vector<std::string>& Values) {
    OpenOnFirstUse();
    FWriter->ClearValues();
    for (int Index = 0; Index < FColumnCount; ++Index)
        FWriter->SetValue(Index, static_cast<size_t>(Index) < Values.size()
                                     ? Values[static_cast<size_t>(Index)]
                                     : std::string());
    FWriter->Write();
    FHasRows = true;
}

void TBadFileCreator::WriteRejectedRow(const std::string& Reason) {
    std::vector<std::string> Values =
        FReader ? FReader->GetRecordValues() : std::vector<std::string>();
    OpenOnFirstUse();
    Values.push_back(Reason);
    FWriter->WriteValues(Values);
    FHasRows = true;
}

void TBadFileCreator::AppendText(const std::string& Text) {
    OpenOnFirstUse();
    // The open writer appends the text unchanged (its encoding keeps UTF-8 bytes), so rows written
    // later in the same item follow it in the same file.
    FWriter->WriteText(Text);
    FHasRows = true;
}

void TBadFileCreator::Finish() {
    if (FOpened) {
        FOpened = false;
        FWriter->Close();
    }
    if (FHasRows || FFileName.empty())
        return;
    // Only the product folder's file of this name is removed; a file beside the source stays.
    const std::string Stale = ProductDataFolder("Kestrova") + ExtractFileName(FFileName);
    // Finish runs while the item is being closed: a file that cannot go is reported, not thrown.
    if (FileExists(Stale) && std::remove(Stale.c_str()) != 0)
        TLog::GetLogger().Error("Cannot delete file \"" + Stale + "\". " + std::strerror(errno));
}

void RegisterBadFileCreator() {
    SetBadRowSinkMaker([] { return std::make_unique<TBadFileCreator>(); });
}

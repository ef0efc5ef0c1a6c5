// Base of the format settings of a file destination.
#include "core/options/dest/UFileExportOptions.h"

#include "core/records/UDataWriter.h"
#include "core/ports/UFileWriterMakers.h"
#include "core/records/UNTo1DestColumnsAdapter.h"
#include "platform/base/Error.h"
#include "tables/UDateFormatMatcher.h"
#include "tables/UTableStruct.h"

// Keeps what the formats share: the owned writer with a plain pointer to its settings, the table
// structure describing the fields, and the adapter that matches columns by name. A derived class
// makes its writer and passes it to KeepWriter; SetFields then fills the structure, which the
// derived SetupWriter hands over. AdjustForNTo1 comes after that, because both ways of lining up
// columns need a writer.
TFileExportOptions::TFileExportOptions()
    : FColumnsAdapter(std::make_unique<TNTo1DestColumnsAdapter>()),
      FTableStruct(std::make_unique<TTableStruct>()) {}

TFileExportOptions::~TFileExportOptions() = default;

std::unique_ptr<TDateFormatMatcher> TFileExportOptions::CreateDateFormatMatcher() {
    return NewFileDateFormatMatcher(*FTableStruct);
}

void TFileExportOptions::FreeWriter() {
    // The settings are the same object as the writer, so this pointer is forgotten along with it.
    FWriterSettings = nullptr;
    FWriter.reset();
}

void TFileExportOptions::KeepWriter(std::unique_ptr<TDataWriter> Writer,
                                    TFileWriterSettings* Settings) {
    // Settings must belong to Writer, as both are dropped together later.
    FreeWriter();
    FWriter = std::move(Writer);
    FWriterSettings = Settings;
}

TFileWriterSettings& TFileExportOptions::WriterSettings() const {
    if (!FWriterSettings)
        throw EKestrova(ModelClassName(*this) + ": no writer is made.");
    return *FWriterSettings;
}

void TFileExportOptions::CheckAssignable(const TFileExportOptions& Other) const {
    if (!IsSameClass(Other))
        throw EKestrova("Cannot assign " + ModelClassName(Other) + " to " + ModelClassName(*this) +
                        ".");
}

void TFileExportOptions::SetFields(const TTextList& Names, const TTextList& DateFormats,
                                   const TTextList& NullTexts, const TTextList& NumericNames) {
    FTableStruct->SetSelectedFieldNames(Names);
    FTableStruct->FDateFormats = DateFormats;
    FTableStruct->FNullTexts = NullTexts;
    FTableStruct->FNumericFieldNames = NumericNames;
}

void TFileExportOptions::AdjustForNTo1(const std::vector<std::string>& SourceColumnNames,
                                       bool IsFirstItem) {
    const std::string AdjustType = GetNTo1AdjustType();
    if (AdjustType == NTO1_ADJUST_TYPE_RESET)
        ResetColumns(SourceColumnNames);
    else if (AdjustType == NTO1_ADJUST_TYPE_MAP)
        MapColumns(SourceColumnNames, IsFirstItem);
}

void TFileExportOptions::ResetColumns(const std::vector<std::string>& Names) {
    FTableStruct->SetSelectedFieldNames(Names);
    WriterSettings().SetColumnNames(Names);
}

void TFileExportOptions::MapColumns(const std::vector<std::string>& Names, bool IsFirstItem) {
    // Only the first item sets the columns and the adapter's base; later items are matched against
    // them, so the first must run before the others.
    if (IsFirstItem) {
        ResetColumns(Names);
        FColumnsAdapter->Init(FTableStruct->FSelectedFieldNames.Strings(), Names);
    }
    FColumnsAdapter->NewColumnNames = &Names;
    FColumnsAdapter->ColumnIndexes = &FColumnIndexes;
    FColumnsAdapter->Map();
    // Names belongs to the caller, so the adapter must not keep its address after Map.
    // FColumnIndexes is a member and may stay bound.
    FColumnsAdapter->NewColumnNames = nullptr;
    WriterSettings().SetColumnIndexes(FColumnIndexes);
}

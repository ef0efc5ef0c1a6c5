// Base of the format settings of a file destination: saves the format's keys, makes the format's
// record destination, hands it the settings and the column model, and lines up the columns of
// the items of a many-to-one run.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <memory>
#include <string>
#include <vector>

class TDataWriter;
class TDateFormatMatcher;
class TFileWriterSettings;
class TNTo1DestColumnsAdapter;
class TTableStruct;
class TTextList;

/// How a many-to-one run lines up later items: "NTO1_ADJUST_TYPE_MAP" writes them into the first
/// item's columns, matched by name; "NTO1_ADJUST_TYPE_RESET" writes each with its own columns.
inline constexpr const char* NTO1_ADJUST_TYPE_MAP = "NTO1_ADJUST_TYPE_MAP";
inline constexpr const char* NTO1_ADJUST_TYPE_RESET = "NTO1_ADJUST_TYPE_RESET";

/// The format settings of a file destination. Per item: FileName is set, CreateWriter makes the
/// writer, SetFields and SetupWriter prepare it, and for many-to-one items AdjustForNTo1 runs
/// before the records.
class TFileExportOptions : public TDataConvertModel {
public:
    TFileExportOptions();
    ~TFileExportOptions() override;

    /// The output file; set by the file destination options before loading and before the writer
    /// is made.
    std::string FileName;

    // --- Format operations ---

    /// Copies the format settings of another export options object of the same class (not the
    /// file name). Another class raises EKestrova.
    virtual void Assign(const TFileExportOptions& Other) = 0;
    /// Makes a new writer of the format and keeps it (a writer made before is freed).
    virtual void CreateWriter() = 0;
    /// Hands the settings and the table structure to the writer. Raises EKestrova when no writer
    /// was made.
    virtual void SetupWriter() = 0;
    /// Takes the name of the current item of a many-file set; nothing in the base.
    virtual void SetItemName(const std::string& Name) {}
    /// NTO1_ADJUST_TYPE_MAP or NTO1_ADJUST_TYPE_RESET.
    virtual std::string GetNTo1AdjustType() const = 0;
    /// A text added to the destination's description; empty in the base.
    virtual std::string GetItemDesc() const { return ""; }
    /// Empty; no format says more.
    virtual std::string GetExtraText() const { return ""; }
    /// The default extension of the format, without a dot; empty in the base.
    virtual std::string GetFileExt() const { return ""; }
    /// Why the format cannot write columns of the names the column map (key Fields) gives, before
    /// the run; empty when it can, and always in the base.
    virtual std::string FieldNamesProblem(const TTextList& Names) const {
        (void)Names;
        return "";
    }

    // --- Shared operations ---

    /// A new matcher of file destinations over the table structure; the caller owns it.
    std::unique_ptr<TDateFormatMatcher> CreateDateFormatMatcher();
    /// Frees the writer when there is one and forgets it.
    void FreeWriter();
    /// The table structure's selected field names, date formats, null texts and numeric field
    /// names become copies of these.
    void SetFields(const TTextList& Names, const TTextList& DateFormats, const TTextList& NullTexts,
                   const TTextList& NumericNames);
    /// RESET: ResetColumns; MAP: MapColumns; any other type: nothing.
    void AdjustForNTo1(const std::vector<std::string>& SourceColumnNames, bool IsFirstItem);
    /// The structure's selected field names and the writer's column names become the names.
    void ResetColumns(const std::vector<std::string>& Names);
    /// At the first item ResetColumns and the adapter's Init (the selected names, the names);
    /// then the adapter binds the names into the writer's column-index list.
    void MapColumns(const std::vector<std::string>& Names, bool IsFirstItem);

    /// The writer made by CreateWriter; nullptr before and after FreeWriter.
    TDataWriter* GetWriter() const { return FWriter.get(); }
    /// Its settings (the same object).
    TFileWriterSettings* GetWriterSettings() const { return FWriterSettings; }
    TTableStruct& GetTableStruct() const { return *FTableStruct; }
    TNTo1DestColumnsAdapter& GetColumnsAdapter() const { return *FColumnsAdapter; }

protected:
    /// Keeps a writer just made (freeing the one before) and its settings.
    void KeepWriter(std::unique_ptr<TDataWriter> Writer, TFileWriterSettings* Settings);
    /// The settings of the writer; raises EKestrova "<class>: no writer is made." without one.
    TFileWriterSettings& WriterSettings() const;
    /// Raises EKestrova when Other is not of this class.
    void CheckAssignable(const TFileExportOptions& Other) const;

    std::unique_ptr<TNTo1DestColumnsAdapter> FColumnsAdapter;
    std::unique_ptr<TTableStruct> FTableStruct;

private:
    std::unique_ptr<TDataWriter> FWriter;
    TFileWriterSettings* FWriterSettings = nullptr;
    /// The list MapColumns fills before it goes to the writer.
    std::vector<std::string> FColumnIndexes;
};

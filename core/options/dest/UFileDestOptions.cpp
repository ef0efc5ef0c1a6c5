// The destination options of a file: its name and encoding, the format settings of its type and
// the writer they make; and three routines of the wizard pages.
#include "core/options/dest/UFileDestOptions.h"

#include "core/records/UDataWriter.h"
#include "core/options/dest/UDestFileOptions.h"
#include "core/options/dest/UDestOptionsInternal.h"
#include "core/options/dest/UFileExportOptions.h"
#include "core/ports/UFileWriterMakers.h"
#include "core/records/UFilterDataReader.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UStrUtils.h"
#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Paths.h"
#include "platform/text/TextBasics.h"
#include "platform/ini/IniKeyReads.h"
#include "tables/UDateFormatMatcher.h"
#include "platform/text/FileWriteCheck.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// Joins two owned halves into one file destination: the file options hold the name and encoding,
// the export options hold the format settings and own the writer. Saving, loading, comparing and
// validating go through both halves in that order and end with the field map. For a run,
// InitDataWriter has the export options make and prepare the writer and borrows it as FDataWriter;
// lining up many-to-one columns needs that writer. The free functions behind the class work on
// readers and names, and those on extensions draw on two small tables, so that checks and messages
// agree.
TFileDestOptions::TFileDestOptions(std::string DestType,
                                   std::unique_ptr<TFileExportOptions> ExportOptions)
    : FDestFileOptions(std::make_unique<TDestFileOptions>()),
      FExportOptions(std::move(ExportOptions)), FDestType(std::move(DestType)) {
    if (!FExportOptions)
        throw EKestrova("TFileDestOptions: no export options for the type " + FDestType + ".");
    FDateFormatMatcher = FExportOptions->CreateDateFormatMatcher();
}

TFileDestOptions::~TFileDestOptions() {
    // The data writer belongs to the export options.
    FDataWriter = nullptr;
    // The borrowed pointer is cleared first, so it does not outlive the writer freed here.
    FExportOptions->FreeWriter();
}

// ---- Option model ------------------------------------------------------------------------------

std::string TFileDestOptions::ComposeFieldsText() const {
    // An entry has an empty second part. Field "Born" with date format "yyyy" and null text
    // "NULL", if StoredPart leaves them as they are, gives "Born##yyyy#NULL"; with both texts
    // empty it is "Born###". Either way a split at "#" finds the four parts that loading demands.
    std::string Text;
    for (size_t Index = 0; Index < FFieldNames.Count(); ++Index) {
        const std::string& Name = FFieldNames[static_cast<int64_t>(Index)];
        if (Index > 0)
            Text += "|";
        Text += StoredPart(Name) + "##" + StoredPart(FDateFormats.Value(Name)) + "#" +
                StoredPart(FNullTexts.Value(Name));
    }
    return Text;
}

void TFileDestOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    FDestFileOptions->SaveToFile(FileName, SectionName);
    FExportOptions->SaveToFile(FileName, SectionName);
    // Opened after both halves have saved to the same file and section, so that Fields is added to
    // a file that already has their keys.
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "Fields", ComposeFieldsText());
    Ini.UpdateFile();
}

void TFileDestOptions::LoadFromFile(const std::string& FileName, const std::string& SectionName) {
    // The file options must load first: DestFile comes from them and is handed to the export
    // options before those load.
    FDestFileOptions->LoadFromFile(FileName, SectionName);
    FExportOptions->FileName = FDestFileOptions->DestFile;
    FExportOptions->LoadFromFile(FileName, SectionName);
    IniFile Ini(FileName);
    const std::string Text = Ini.ReadColumns(SectionName, "Fields");
    // With an empty or absent Fields nothing is parsed and the map is not touched here, whereas
    // SetFieldsText clears it first.
    if (!Text.empty())
        ParseStoredFields(Text, /*MinParts=*/4, /*ThreePartForm=*/false,
                          "session file " + FileName + ", section [" + SectionName + "]: Fields");
}

void TFileDestOptions::SetFieldsText(const std::string& Text, const std::string& Where) {
    // Cleared before parsing, so a text that raises an error does not bring the former map back.
    ClearFields();
    if (!Text.empty())
        ParseStoredFields(Text, /*MinParts=*/4, /*ThreePartForm=*/false, Where);
}

bool TFileDestOptions::SameAs(const TDataConvertModel& Other) const {
    // Must stay ahead of the cast below, which is valid only for an object of this class.
    if (!IsSameClass(Other))
        return false;
    const auto& O = static_cast<const TFileDestOptions&>(Other);
    return FDestFileOptions->SameAs(*O.FDestFileOptions) &&
           FExportOptions->SameAs(*O.FExportOptions) && TDestOptions::SameAs(Other);
}

// ---- Kind operations ---------------------------------------------------------------------------

void TFileDestOptions::CheckDestination() {
    const std::string& File = FDestFileOptions->DestFile;
    // FileWriteProblem answers with the reason as text; an empty text lets the run go on.
    if (const std::string Problem = FileWriteProblem(File); !Problem.empty())
        throw EKestrova(CannotWriteFileText(File, Problem));
}

void TFileDestOptions::InitDataWriter() {
    // CreateWriter frees the writer of the item before, so the borrowed pointer is dropped first.
    // It is set again only after SetupWriter: if a step between raises, it stays null instead of
    // pointing to a freed or half-prepared writer.
    FDataWriter = nullptr;
    FExportOptions->FileName = FDestFileOptions->DestFile;
    FExportOptions->CreateWriter();
    TFileWriterSettings& Writer = *FExportOptions->GetWriterSettings();
    Writer.SetFileName(FDestFileOptions->DestFile);
    Writer.SetEncoding(FDestFileOptions->Encoding);
    // Fills the table structure that SetupWriter then hands to the writer, hence before it.
    FExportOptions->SetFields(FFieldNames, FDateFormats, FNullTexts, FNumericFieldNames);
    FExportOptions->SetupWriter();
    FDataWriter = FExportOptions->GetWriter();
    // A workbook holds no text encoding; every other file names the one it is written in. Said
    // as the writing starts: a run stopped or failed later leaves the file as it was, and says so.
    if (FDestType != "Excel" && FDestType != "ExcelSet")
        TLog::GetLogger().Info("Writing the file " + FDestFileOptions->DestFile + " in " +
                               (FDestFileOptions->Encoding.empty()
                                    ? std::string("UTF-8 (no Encoding is given)")
                                    : "the encoding " + FDestFileOptions->Encoding) +
                               ".");
}

void TFileDestOptions::AdjustForNTo1(const std::vector<std::string>& SourceColumnNames) {
    // Only the names are replaced; date formats and null texts are looked up by name, so they
    // still apply to columns of the same name.
    FFieldNames.Assign(SourceColumnNames);
    FExportOptions->AdjustForNTo1(SourceColumnNames, FIsFirstItem);
}

std::string TFileDestOptions::GetItemDesc() const {
    return "File: " + FDestFileOptions->DestFile + " " + FExportOptions->GetItemDesc();
}

std::string TFileDestOptions::GetItemName() const {
    return ExtractFileName(FDestFileOptions->DestFile);
}

// ---- Accessors and routines --------------------------------------------------------------------

std::string TFileDestOptions::GetDestFile() const {
    return FDestFileOptions->DestFile;
}

void TFileDestOptions::SetDestFile(const std::string& DestFile) {
    FDestFileOptions->DestFile = DestFile;
}

std::string TFileDestOptions::GetEncoding() const {
    return FDestFileOptions->Encoding;
}

void TFileDestOptions::SetEncoding(const std::string& Encoding) {
    FDestFileOptions->Encoding = Encoding;
}

TFieldsMapItemInfos TFileDestOptions::ParseFieldInfos(const std::string& Text) {
    // With flags that StrToBoolStrict accepts, "True#Born#BirthDate#yyyy#False" gives an included
    // row from Born to BirthDate with date format "yyyy", not numeric. Parts after the fifth are
    // ignored, and NullIf is left empty.
    TFieldsMapItemInfos Infos;
    if (Text.empty())
        return Infos;
    for (const auto& Piece : SplitString(Text, "|")) {
        std::vector<std::string> Parts;
        size_t Start = 0;
        // The last part is pushed before the loop ends: Found is then npos, and substr cuts the
        // huge count down to the rest of the piece. "a#b" gives "a" and "b", "a#" gives "a" and an
        // empty part. Parts therefore has at least one element, which Parts[0] below relies on.
        for (;;) {
            const size_t Found = Piece.find('#', Start);
            Parts.push_back(Piece.substr(Start, Found - Start));
            if (Found == std::string::npos)
                break;
            Start = Found + 1;
        }
        TFieldsMapItemInfo Info;
        Info.Include = StrToBoolStrict(Parts[0]);
        if (Parts.size() > 1)
            Info.SourceField = Parts[1];
        if (Parts.size() > 2)
            Info.DestField = Parts[2];
        if (Parts.size() > 3)
            Info.DateFormat = Parts[3];
        // A fifth part that is present but empty still goes through the strict conversion; only a
        // missing one leaves the flag false.
        if (Parts.size() > 4)
            Info.IsNumeric = StrToBoolStrict(Parts[4]);
        Infos.push_back(std::move(Info));
    }
    return Infos;
}

std::string ExtractUrlFileName(const std::string& Url) {
    // A query or fragment is no part of the file name (and may carry a token).
    const std::string Path = Url.substr(0, Url.find_first_of("?#"));
    // Searched after the cut, since a query may hold slashes too: "files/a.csv?back=/home" gives
    // "a.csv". An address ending in "/" gives an empty name.
    const size_t Slash = Path.rfind('/');
    std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
    // "." or ".." would name a folder, not a file inside it.
    if (Name == "." || Name == "..")
        return "";
    return Name;
}

TDataReader* GetInnerDataReader(TDataReader* Reader) {
    // The cast of a null pointer gives null, so the loop also ends for a null reader or a
    // decorator with nothing inside. Ownership does not change.
    while (auto* Filter = dynamic_cast<TFilterDataReader*>(Reader))
        Reader = Filter->GetInnerReader();
    return Reader;
}

std::string TFileDestOptions::Validate() const {
    // The first problem found is the answer. The checks go from the file options through the
    // workbook extension and the format settings to the field names.
    if (std::string Error = FDestFileOptions->Validate(); !Error.empty())
        return Error;
    // A workbook of such a name would be an XLSX package under a name that promises another.
    if (DestFormatFamily(FDestType) == "Excel")
        if (const std::string Problem = UnwrittenDestFileProblem(GetDestFile()); !Problem.empty())
            return IniSettingForMessage("DestFile", GetDestFile()) + ": " + Problem;
    if (std::string Error = FExportOptions->Validate(); !Error.empty())
        return Error;
    return FExportOptions->FieldNamesProblem(FFieldNames);
}

namespace {

/// The extension of the file name in lower case without its dot; empty when it has none.
std::string LowerExtOf(const std::string& FileName) {
    const std::string Ext = ExtractFileExt(FileName);
    // A lone dot counts as no extension; otherwise ".XLSX" becomes "xlsx", the form the tables
    // below are written in.
    if (Ext.size() < 2 || Ext.front() != '.')
        return "";
    return AsciiLower(Ext.substr(1));
}

/// Workbook extensions of formats the program does not write, with what each names.
const std::pair<const char*, const char*> UnwrittenDestExtensions[] = {
    {"xlsb", "a binary workbook"}, {"xlsm", "a macro-enabled workbook"}};

// Compares exactly, so the extension must come in lower case and without its dot, as LowerExtOf
// gives it.
bool IsUnwrittenDestExt(const std::string& Ext) {
    for (const auto& [Extension, What] : UnwrittenDestExtensions)
        if (Ext == Extension)
            return true;
    return false;
}

} // namespace

const std::vector<std::pair<std::string, std::string>>& DestFileExtensions() {
    // The order shows in messages, as DestFormatExtensions lists the entries in turn. "xlsm" and
    // "xlsb" are here although they are not written: their names still count as Excel, and
    // UnwrittenDestFileProblem can then say why they are refused.
    static const std::vector<std::pair<std::string, std::string>> Extensions = {
        {"sql", "Sql"},   {"txt", "Txt"},    {"csv", "Csv"},    {"tsv", "Tsv"},
        {"xls", "Excel"}, {"xlsx", "Excel"}, {"xlsm", "Excel"}, {"xlsb", "Excel"},
        {"xml", "Xml"},   {"json", "Json"},  {"html", "Html"},  {"htm", "Html"}};
    return Extensions;
}

std::string DestKindOfFileName(const std::string& FileName) {
    const std::string Ext = LowerExtOf(FileName);
    if (Ext.empty())
        return "";
    for (const auto& [Extension, Kind] : DestFileExtensions())
        if (Extension == Ext)
            return Kind;
    return "";
}

std::string DestFormatFamily(const std::string& Kind) {
    return Kind == "Txt" || Kind == "Csv" || Kind == "Tsv" ? "Txt" : Kind;
}

std::string OtherDestWriterOfFileName(const std::string& FileName, const std::string& Kind,
                                      const std::string& ExcelFileType) {
    const std::string Named = DestKindOfFileName(FileName);
    if (Named.empty())
        return "";
    // "a.json" for "Excel" returns "Json", while "a.csv" for "Tsv" passes, both being of the "Txt"
    // family.
    if (DestFormatFamily(Named) != DestFormatFamily(Kind))
        return Named;
    if (DestFormatFamily(Kind) != "Excel")
        return "";
    // The writer takes the name's workbook format over FileType: the two must agree.
    static const std::pair<const char*, const char*> Types[] = {{"xls", "Xls (Excel)"},
                                                                {"xlsx", "Xlsx (Excel 2007)"}};
    const std::string Ext = LowerExtOf(FileName);
    // Typed tells whether ExcelFileType is one of the two formats in the table. If it is empty or
    // another text, the loop below finds no conflict. "a.xlsx" with "Xls (Excel)" is typed,
    // matches the second row and returns "Xlsx (Excel 2007)".
    bool Typed = false;
    for (const auto& [Extension, Type] : Types)
        Typed = Typed || ExcelFileType == Type;
    for (const auto& [Extension, Type] : Types)
        if (Typed && Ext == Extension && ExcelFileType != Type)
            return Type;
    return "";
}

std::string DestFormatWord(const std::string& Kind) {
    static const std::pair<const char*, const char*> Words[] = {
        {"Sql", "SQL"},     {"Txt", "text (TXT, CSV, TSV)"},
        {"Excel", "Excel"}, {"Xml", "XML"},
        {"Json", "JSON"},   {"Html", "Html"}};
    // The table has one row per family, so "Csv" is looked up as "Txt"; a kind without a row is
    // returned as it came.
    const std::string Family = DestFormatFamily(Kind);
    for (const auto& [Name, Word] : Words)
        if (Family == Name)
            return Word;
    return Kind;
}

std::string DestFormatExtensions(const std::string& Kind) {
    // "Csv" gives ".txt, .csv, .tsv" and "Excel" gives ".xls, .xlsx". A kind that has no extension
    // in the table gives an empty text.
    std::string Own;
    for (const auto& [Extension, OneKind] : DestFileExtensions())
        if (DestFormatFamily(OneKind) == DestFormatFamily(Kind) && !IsUnwrittenDestExt(Extension))
            Own += std::string(Own.empty() ? "" : ", ") + "." + Extension;
    return Own;
}

std::string UnwrittenDestFileProblem(const std::string& FileName) {
    // Matched in lower case but quoted as typed: "Plan.XLSM" is reported with ".XLSM".
    const std::string Ext = LowerExtOf(FileName);
    for (const auto& [Extension, What] : UnwrittenDestExtensions)
        if (Ext == Extension)
            return "the extension " + ExtractFileExt(FileName) + " names " + What +
                   ", which this program does not write; it writes workbooks as " +
                   DestFormatExtensions("Excel");
    return "";
}

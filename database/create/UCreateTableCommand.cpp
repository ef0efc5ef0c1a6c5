// Fills the create-table dialog from a column list or a table description and shows it.
#include "database/create/UCreateTableCommand.h"

#include "database/create/UCreateTableDialog.h"
#include "database/create/UTableCreateHelper.h"
#include "database/dialects/UTableCreator.h"
#include "platform/base/Error.h"

// Loads the create-table dialog and runs it, either from the create helper's columns or from a
// full table description. Dictionary, helper and table creator are borrowed pointers that the
// caller sets before executing and keeps alive. Both ways fill the schema list first and return
// the dialog's own answer on whether the table was made.
TCreateTableCommand::TCreateTableCommand() : FDialog(MakeCreateTableDialog()) {}
TCreateTableCommand::~TCreateTableCommand() = default;

void TCreateTableCommand::SetTableCreator(TTableCreator* Creator) {
    FTableCreator = Creator;
    FDialog->SetTableCreator(Creator);
}

std::string TCreateTableCommand::GetTableName() const {
    return FDialog->GetTableName();
}

TTextList TCreateTableCommand::ColumnsFromNames(const TTextList& Names,
                                                const std::string& DefaultType) {
    TTextList Columns;
    for (int64_t Index = 0; Index < static_cast<int64_t>(Names.Count()); ++Index) {
        std::string Name = Names[Index];
        if (Name.empty()) {
            Name = "Field_" + std::to_string(Index);
        } else if (Columns.IndexOfName(Name) >= 0) {
            std::string Candidate;
            // Candidates are checked against the names already given out, so suffixed names count
            // too: A, A, A_2 become A, A_2, A_2_2. The loop ends because the list is finite.
            for (int Suffix = 2;; ++Suffix) {
                Candidate = Name + "_" + std::to_string(Suffix);
                if (Columns.IndexOfName(Candidate) < 0)
                    break;
            }
            Name = Candidate;
        }
        Columns.Add(Name + "=" + DefaultType);
    }
    return Columns;
}

bool TCreateTableCommand::Execute() {
    FDialog->InitSchemas(FDictionary);
    FDialog->SetTableName(FCreateHelper ? FCreateHelper->TableName : std::string());
    FSourceFields.Clear();
    // Typed lines win over bare names. Only bare names need the table creator here, for its
    // default type; without either, the dialog gets an empty list.
    if (FCreateHelper && !FCreateHelper->FieldTypes.IsEmpty()) {
        FSourceFields = FCreateHelper->FieldTypes;
    } else if (FCreateHelper && !FCreateHelper->FieldNames.IsEmpty()) {
        if (!FTableCreator)
            throw EKestrova("The create-table command has no table creator.");
        FSourceFields =
            ColumnsFromNames(FCreateHelper->FieldNames, FTableCreator->DefaultFieldType());
    }
    FDialog->SetSourceFields(FSourceFields);
    FDialog->LoadSourceFields();
    // A negative count means the types were not read from rows, so the dialog is not told; zero is
    // still passed on.
    if (FCreateHelper && FCreateHelper->RowsRead >= 0)
        FDialog->SetRowsRead(FCreateHelper->RowsRead, FCreateHelper->ReadWholeSource);
    return FDialog->ShowModal();
}

bool TCreateTableCommand::ExecuteWithTableInfo(const TTableInfo& Info) {
    FDialog->InitSchemas(FDictionary);
    // FSourceFields is left alone here, so GetSourceFields still answers for the last Execute.
    FDialog->LoadTableInfo(Info);
    return FDialog->ShowModal();
}

// The result grid's model.
#include "ui/sql/USqlResultModel.h"

#include "platform/db/DataSet.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/text/TextBasics.h"
#include "support/UStrUtils.h"
#include "tables/UTableInfo.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <optional>

bool IsBinaryFieldType(TFieldType Type) {
    return IsBinaryLobFieldType(Type) || Type == TFieldType::ftBytes;
}

/// The exponent a number's text ends with from At ("e-12", "E+3"), of at most MaxDigits digits;
/// false where the rest is anything else.
static bool ReadExponent(const std::string& Value, size_t At, size_t MaxDigits, long& Exponent) {
    if (Value[At] != 'e' && Value[At] != 'E')
        return false;
    ++At;
    const bool Negative = At < Value.size() && Value[At] == '-';
    if (At < Value.size() && (Value[At] == '-' || Value[At] == '+'))
        ++At;
    if (At == Value.size() || Value.size() - At > MaxDigits ||
        Value.find_first_not_of("0123456789", At) != std::string::npos)
        return false;
    const long Written = std::stol(Value.substr(At));
    Exponent = Negative ? -Written : Written;
    return true;
}

std::string FormatNumberText(const std::string& Value, const std::string& Format) {
    // "#0" or "#0." and the "#"s of the decimals.
    if (Format.rfind("#0", 0) != 0)
        return Value;
    size_t Decimals = 0;
    if (Format.size() > 2) {
        if (Format[2] != '.' || Format.find_first_not_of('#', 3) != std::string::npos)
            return Value;
        Decimals = Format.size() - 3;
    }
    // Sign, digits, an optional fraction and an optional exponent; anything else stays as read.
    size_t At = 0;
    const bool Negative = At < Value.size() && Value[At] == '-';
    if (At < Value.size() && (Value[At] == '-' || Value[At] == '+'))
        ++At;
    std::string Digits;
    long Point = -1;
    for (; At < Value.size(); ++At) {
        const char C = Value[At];
        if (C >= '0' && C <= '9')
            Digits += C;
        else if (C == '.' && Point < 0)
            Point = static_cast<long>(Digits.size());
        else
            break;
    }
    if (Digits.empty())
        return Value;
    if (Point < 0)
        Point = static_cast<long>(Digits.size());
    if (At < Value.size()) {
        long Exponent = 0;
        if (!ReadExponent(Value, At, 4, Exponent))
            return Value;
        Point += Exponent;
    }
    // The digits around the point: at least one before it, exactly Decimals + 1 after it.
    if (Point <= 0) {
        Digits.insert(0, static_cast<size_t>(1 - Point), '0');
        Point = 1;
    }
    const size_t Whole = static_cast<size_t>(Point);
    if (Digits.size() < Whole + Decimals + 1)
        Digits.append(Whole + Decimals + 1 - Digits.size(), '0');
    const bool RoundUp = Digits[Whole + Decimals] >= '5';
    Digits.resize(Whole + Decimals);
    if (RoundUp) {
        size_t Index = Digits.size();
        while (Index > 0 && Digits[Index - 1] == '9')
            Digits[--Index] = '0';
        if (Index == 0)
            Digits.insert(0, 1, '1');
        else
            ++Digits[Index - 1];
    }
    const size_t IntegerDigits = Digits.size() - Decimals;
    std::string Integer = Digits.substr(0, IntegerDigits);
    std::string Fraction = Digits.substr(IntegerDigits);
    Integer.erase(0, std::min(Integer.find_first_not_of('0'), Integer.size() - 1));
    Fraction.erase(Fraction.find_last_not_of('0') + 1);
    const bool Zero = Integer == "0" && Fraction.empty();
    return (Negative && !Zero ? "-" : "") + Integer + (Fraction.empty() ? "" : "." + Fraction);
}

TSqlResultModel::TSqlResultModel(QObject* Parent) : QAbstractTableModel(Parent) {}

void TSqlResultModel::Attach(db::DataSet* Source) {
    // The first page comes with the reset, so that views see the columns and rows at once.
    beginResetModel();
    FSource = Source && Source->Active() ? Source : nullptr;
    FColumns.clear();
    FRows.clear();
    FOriginals.clear();
    FInsertedRow = -1;
    FFetchError.clear();
    FAtEnd = true;
    try {
        if (FSource) {
            for (const db::FieldDef& Def : FSource->FieldDefs())
                FColumns.push_back(
                    {Def.Name, Def.DataType, IsBinaryFieldType(Def.DataType),
                     std::max(Def.Scale, Def.DataType == TFieldType::ftBCD ? Def.Size : 0), "",
                     Def.Interval});
            FAtEnd = FSource->Eof();
            if (!FAtEnd)
                ReadPage(FRows);
        }
    } catch (const EKestrova&) {
        FAtEnd = true;
        EndReset();
        throw;
    }
    EndReset();
    emit PageFetched();
}

void TSqlResultModel::EndReset() {
    // Views (and the model tester) look at the model while a reset or an insertion is reported; a
    // page read then would start an insertion inside it.
    FResetting = true;
    endResetModel();
    FResetting = false;
}

void TSqlResultModel::Detach() {
    beginResetModel();
    FSource = nullptr;
    FColumns.clear();
    FRows.clear();
    FOriginals.clear();
    FInsertedRow = -1;
    FAtEnd = true;
    FFetchError.clear();
    EndReset();
}

std::vector<TSqlResultModel::TCell> TSqlResultModel::ReadCells(db::DataSet& Source) const {
    const int Columns = static_cast<int>(FColumns.size());
    std::vector<TCell> Row(static_cast<size_t>(Columns));
    for (int Column = 0; Column < Columns; ++Column) {
        db::Field& Item = Source.Fields(Column);
        TCell& Cell = Row[static_cast<size_t>(Column)];
        Cell.Null = Item.IsNull();
        if (!Cell.Null)
            Cell.Value =
                FColumns[static_cast<size_t>(Column)].Binary ? Item.AsBytes() : Item.AsString();
    }
    return Row;
}

void TSqlResultModel::ReadPage(std::vector<std::vector<TCell>>& Rows) {
    // The data set stands on the first row not read yet.
    while (static_cast<int>(Rows.size()) < FetchPageRows && !FSource->Eof()) {
        Rows.push_back(ReadCells(*FSource));
        FSource->Next();
    }
    if (FSource->Eof())
        FAtEnd = true;
}

void TSqlResultModel::AppendRows(std::vector<std::vector<TCell>>&& Rows) {
    if (!Rows.empty()) {
        const int First = static_cast<int>(FRows.size());
        // No page is read while the insertion is reported (FResetting covers both).
        FResetting = true;
        beginInsertRows(QModelIndex(), First, First + static_cast<int>(Rows.size()) - 1);
        for (auto& Row : Rows)
            FRows.push_back(std::move(Row));
        endInsertRows();
        FResetting = false;
    }
    emit PageFetched();
}

int TSqlResultModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TSqlResultModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

namespace {

/// A number's text in one form for every way of writing it ("100.00", "1e2", "+100"), in plain
/// digits with at most 60 decimals.
std::string NumberKey(const std::string& Value) {
    return FormatNumberText(Value, "#0." + std::string(60, '#'));
}

/// A number's exact value in one form for every way of writing it, at any exponent: the sign, the
/// significant digits and the power of ten of the last one ("-12e3" for "-12000" and "-1.2e4").
/// A text that is no number is its own key.
std::string ExactNumberKey(const std::string& Value) {
    size_t At = 0;
    const bool Negative = At < Value.size() && Value[At] == '-';
    if (At < Value.size() && (Value[At] == '-' || Value[At] == '+'))
        ++At;
    std::string Digits;
    long Exponent = 0;
    bool Point = false;
    bool Any = false;
    for (; At < Value.size(); ++At) {
        const char C = Value[At];
        if (C >= '0' && C <= '9') {
            Any = true;
            if (!Digits.empty() || C != '0')
                Digits += C;
            if (Point)
                --Exponent;
        } else if (C == '.' && !Point) {
            Point = true;
        } else {
            break;
        }
    }
    if (!Any)
        return Value;
    if (At < Value.size()) {
        long Written = 0;
        if (!ReadExponent(Value, At, 6, Written))
            return Value;
        Exponent += Written;
    }
    if (Digits.empty())
        return "0";
    const size_t Last = Digits.find_last_not_of('0');
    Exponent += static_cast<long>(Digits.size() - Last - 1);
    Digits.resize(Last + 1);
    return (Negative ? "-" : "") + Digits + "e" + std::to_string(Exponent);
}

} // namespace

/// The grid's text of a value: the first line, cut at DisplayTextLimit characters.
static QString GridText(const std::string& Value) {
    QString Text = QString::fromStdString(Value);
    const qsizetype LineEnd = Text.indexOf(QRegularExpression("[\r\n]"));
    bool Cut = LineEnd >= 0;
    if (Cut)
        Text.truncate(LineEnd);
    if (Text.size() > TSqlResultModel::DisplayTextLimit) {
        Text.truncate(TSqlResultModel::DisplayTextLimit);
        Cut = true;
    }
    return Cut ? Text + "..." : Text;
}

std::string DateTimeDisplayText(const std::string& Value) {
    // A date and time read as "yyyy-mm-dd hh:nn:ss" with optional zero fractions.
    static const QRegularExpression Midnight(
        QStringLiteral("^(-?\\d{4,}-\\d{2}-\\d{2})[ T]00:00:00(\\.0+)?$"));
    const QRegularExpressionMatch Match = Midnight.match(QString::fromStdString(Value));
    return Match.hasMatch() ? Match.captured(1).toStdString() : Value;
}

QVariant TSqlResultModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= rowCount() || Index.column() >= columnCount())
        return QVariant();
    const TColumn& Column = FColumns[static_cast<size_t>(Index.column())];
    const TCell& Cell =
        FRows[static_cast<size_t>(Index.row())][static_cast<size_t>(Index.column())];
    switch (Role) {
    case Qt::DisplayRole:
        if (Cell.Null)
            return QVariant();
        if (Column.Type == TFieldType::ftVarBytes || Column.Type == TFieldType::ftBytes)
            return GridText(StrToHex(Cell.Value));
        if (Column.Binary)
            return QStringLiteral("(BLOB)");
        if (!Column.Format.empty()) {
            // A floating number's format trims its zeros but drops no digit it holds (a NUMBER
            // of no declared scale is read as one).
            // A value too small or too long for the plain digits (1e-300) shows as read: the
            // server's shortest text that reads back exactly.
            const std::string Formatted = FormatNumberText(Cell.Value, Column.Format);
            if (Column.Type != TFieldType::ftFloat)
                return QString::fromStdString(Formatted);
            const std::string Exact = ExactNumberKey(Cell.Value);
            // A floating zero keeps its sign: -0 is stored and read back as -0.
            if (Exact == "0" && Cell.Value.rfind('-', 0) == 0)
                return QString::fromStdString(Cell.Value);
            if (ExactNumberKey(Formatted) == Exact)
                return QString::fromStdString(Formatted);
            const std::string Whole = NumberKey(Cell.Value);
            return QString::fromStdString(ExactNumberKey(Whole) == Exact ? Whole : Cell.Value);
        }
        if (Column.Type == TFieldType::ftDateTime || Column.Type == TFieldType::ftTimeStamp ||
            Column.Type == TFieldType::ftOraTimeStamp)
            return QString::fromStdString(DateTimeDisplayText(Cell.Value));
        return GridText(Cell.Value);
    case Qt::EditRole:
        if (Column.Binary || Cell.Null)
            return QString();
        return QString::fromStdString(Cell.Value);
    case Qt::TextAlignmentRole:
        if (IsNumericFieldType(Column.Type))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case RawValueRole:
        if (Cell.Null)
            return QVariant();
        return QByteArray(Cell.Value.data(), static_cast<qsizetype>(Cell.Value.size()));
    default:
        return QVariant();
    }
}

QString TSqlResultModel::CopyText(const QModelIndex& Index) const {
    if (!Index.isValid() || Index.row() >= rowCount() || Index.column() >= columnCount())
        return QString();
    const TColumn& Column = FColumns[static_cast<size_t>(Index.column())];
    const TCell& Cell =
        FRows[static_cast<size_t>(Index.row())][static_cast<size_t>(Index.column())];
    if (Cell.Null)
        return QString();
    // Binary values as the byte viewer and the RAW cells show them: two hexadecimal digits a byte.
    if (Column.Binary || Column.Type == TFieldType::ftVarBytes)
        return QString::fromStdString(StrToHex(Cell.Value));
    return QString::fromStdString(Cell.Value);
}

QVariant TSqlResultModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Role != Qt::DisplayRole || Section < 0)
        return QVariant();
    if (Orientation == Qt::Horizontal)
        return Section < columnCount() ? QString::fromStdString(FColumns[Section].Name)
                                       : QVariant();
    return Section < rowCount() ? QVariant(Section + 1) : QVariant();
}

Qt::ItemFlags TSqlResultModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags Flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return IsColumnEditable(Index.column()) ? Flags | Qt::ItemIsEditable : Flags;
}

// --- Cached updates ------------------------------------------------------------------------------

bool TSqlResultModel::IsColumnEditable(int Column) const {
    return IsEditable() && Column >= 0 && Column < columnCount() &&
           !FColumns[static_cast<size_t>(Column)].Binary;
}

bool TSqlResultModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    if (Role != Qt::EditRole || !Index.isValid() || Index.row() >= rowCount() ||
        !IsColumnEditable(Index.column()))
        return false;
    std::vector<TCell>& Row = FRows[static_cast<size_t>(Index.row())];
    TCell& Cell = Row[static_cast<size_t>(Index.column())];
    const std::string Text = Value.toString().toStdString();
    // Oracle keeps no empty text: an empty value is NULL.
    if ((Text.empty() && Cell.Null) || (!Cell.Null && Cell.Value == Text))
        return false;
    const bool IsNewRow = Index.row() == FInsertedRow;
    if (!IsNewRow)
        FOriginals.try_emplace(Index.row(), Row);
    Cell.Null = Text.empty();
    Cell.Value = Text;
    emit dataChanged(Index, Index);
    // A new row is written as a whole when it is posted.
    if (!IsNewRow)
        emit RowEdited(Index.row());
    return true;
}

/// Binds each named parameter to its cell's value (NULL for a NULL cell).
template <class TValues> static void BindCells(db::Query& Statement, const TValues& Values) {
    for (const auto& [Param, Cell] : Values) {
        if (Cell->Null)
            Statement.ParamByName(Param).Clear();
        else
            Statement.ParamByName(Param).SetAsString(Cell->Value);
    }
}

/// A name as it stands in the database's catalogue, quoted.
static std::string QuotedName(const std::string& Name) {
    std::string Text = "\"";
    for (const char Ch : Name)
        Text += Ch == '"' ? std::string("\"\"") : std::string(1, Ch);
    return Text + "\"";
}

namespace {

/// The rows read around an edited row: enough to tell it among the rows that share the values of
/// its unchanged columns.
constexpr size_t ReadBackRowLimit = 1000;

/// A date and time's text in one form: the time of a date alone, no trailing zeros of the
/// fraction, a zone of whole hours with its minutes.
std::string DateTimeKey(const std::string& Value) {
    static const QRegularExpression Parts(QStringLiteral(
        "^(-?\\d{4,}-\\d{2}-\\d{2})(?:[ T](\\d{2}:\\d{2}:\\d{2})(?:\\.(\\d*?)0*)?)?\\s*"
        "([+-]\\d{2}(?::\\d{2})?)?$"));
    const QRegularExpressionMatch Match = Parts.match(QString::fromStdString(Value).trimmed());
    if (!Match.hasMatch())
        return Value;
    QString Key = Match.captured(1) + " " +
                  (Match.captured(2).isEmpty() ? QStringLiteral("00:00:00") : Match.captured(2));
    if (!Match.captured(3).isEmpty())
        Key += "." + Match.captured(3);
    QString Zone = Match.captured(4);
    if (Zone.size() == 3)
        Zone += ":00";
    return (Key + Zone).toStdString();
}

} // namespace

bool TSqlResultModel::IsStoredAsTyped(const TColumn& Column, const TCell& Stored,
                                      const TCell& Typed) const {
    if (Stored.Null || Typed.Null)
        return Stored.Null == Typed.Null;
    if (Stored.Value == Typed.Value)
        return true;
    if (IsNumericFieldType(Column.Type))
        return ExactNumberKey(Stored.Value) == ExactNumberKey(Typed.Value);
    if (IsDateTimeOrTimeStampFieldType(Column.Type) || Column.Type == TFieldType::ftOraTimeStamp ||
        Column.Type == TFieldType::ftTimeStampOffset)
        return DateTimeKey(Stored.Value) == DateTimeKey(Typed.Value);
    return false;
}

std::vector<std::vector<TSqlResultModel::TCell>>
TSqlResultModel::ReadRows(db::Connection& Connection, const std::string& Where,
                          const std::vector<std::pair<std::string, const TCell*>>& Values,
                          size_t Limit) const {
    std::string Columns;
    for (const TColumn& Column : FColumns)
        Columns += (Columns.empty() ? "" : ", ") + QuotedName(Column.Name);
    db::Query Read(&Connection);
    Read.SetSQL("SELECT " + Columns + " FROM " + FUpdateTable + Where);
    BindCells(Read, Values);
    Read.Open();
    std::vector<std::vector<TCell>> Rows;
    while (!Read.Eof() && Rows.size() <= Limit) {
        Rows.push_back(ReadCells(Read));
        Read.Next();
    }
    Read.Close();
    return Rows;
}

namespace {

bool SameCell(const TSqlResultModel::TCell& Left, const TSqlResultModel::TCell& Right) {
    return Left.Null == Right.Null && Left.Value == Right.Value;
}

bool SameCells(const std::vector<TSqlResultModel::TCell>& Left,
               const std::vector<TSqlResultModel::TCell>& Right) {
    return std::equal(Left.begin(), Left.end(), Right.begin(), Right.end(), SameCell);
}

/// A value in a message about what was stored.
std::string ShownCell(const TSqlResultModel::TCell& Cell) {
    return Cell.Null ? std::string("NULL") : Cell.Value;
}

} // namespace

std::vector<std::string> TSqlResultModel::ApplyUpdates(db::Connection& Connection) {
    std::vector<std::string> Failures;
    FStoredDifferences.clear();
    FRowChangedSinceRead = false;
    if (FOriginals.empty())
        return Failures;
    // Each written row as the database holds it; a row missing here could not be told apart.
    std::map<int, std::vector<TCell>> Stored;
    const bool OwnTransaction = !Connection.InTransaction();
    Connection.StartTransaction();
    for (const auto& [Row, Original] : FOriginals) {
        const std::vector<TCell>& Current = FRows[static_cast<size_t>(Row)];
        std::string Set;
        std::vector<std::pair<std::string, const TCell*>> Values;
        std::vector<bool> Changed(FColumns.size(), false);
        for (size_t Column = 0; Column < FColumns.size(); ++Column) {
            if (!SameCell(Current[Column], Original[Column])) {
                const std::string Param = "n" + std::to_string(Column);
                Set += (Set.empty() ? "" : ", ") + QuotedName(FColumns[Column].Name) + " = " +
                       BindOf(Column, Param, Current[Column]);
                Values.emplace_back(Param, &Current[Column]);
                Changed[Column] = true;
            }
        }
        const std::string Where = WhereOf(Original, Values);
        const std::string RowText = "Row " + std::to_string(Row + 1) + ": ";
        if (Set.empty())
            continue;
        try {
            // The server may store a value otherwise than typed (a number rounded to its scale):
            // the row is found again among the rows that share its unchanged values, as the one
            // the update brought in.
            std::vector<std::pair<std::string, const TCell*>> Unchanged;
            const std::string Around = WhereOf(Original, Unchanged, Changed);
            const auto Before = ReadRows(Connection, Around, Unchanged, ReadBackRowLimit);
            db::Query Update(&Connection);
            Update.SetSQL("UPDATE " + FUpdateTable + " SET " + Set + Where);
            BindCells(Update, Values);
            Update.Execute();
            if (Update.RowsAffected() != 1) {
                FRowChangedSinceRead = FRowChangedSinceRead || Update.RowsAffected() == 0;
                Failures.push_back(RowText +
                                   (Update.RowsAffected() == 0
                                        ? "the row was changed or deleted in the "
                                          "database since it was read."
                                        : "its values are not unique in " + FUpdateTable + "; " +
                                              std::to_string(Update.RowsAffected()) +
                                              " rows would change."));
                continue;
            }
            auto After = ReadRows(Connection, Around, Unchanged, ReadBackRowLimit);
            if (Before.size() > ReadBackRowLimit || After.size() > ReadBackRowLimit)
                continue;
            for (const std::vector<TCell>& Old : Before) {
                const auto Same = std::find_if(After.begin(), After.end(), [&](const auto& New) {
                    return SameCells(New, Old);
                });
                if (Same != After.end())
                    After.erase(Same);
            }
            if (After.size() == 1)
                Stored[Row] = std::move(After.front());
            else if (After.empty())
                // Stored as it was read: the typed value comes to the same.
                Stored[Row] = Original;
        } catch (const db::EDatabaseError& Error) {
            Failures.push_back(RowText + Error.what());
        }
    }
    if (!Failures.empty()) {
        if (OwnTransaction)
            Connection.Rollback();
        return Failures;
    }
    if (OwnTransaction)
        Connection.Commit();
    for (const auto& [Row, Original] : FOriginals) {
        std::vector<TCell>& Current = FRows[static_cast<size_t>(Row)];
        const auto Found = Stored.find(Row);
        if (Found == Stored.end()) {
            if (!SameCells(Current, Original))
                FStoredDifferences.push_back(
                    "Row " + std::to_string(Row + 1) +
                    ": what the database stored could not be read back; run the query again to "
                    "see it.");
            continue;
        }
        for (size_t Column = 0; Column < FColumns.size(); ++Column) {
            if (SameCell(Current[Column], Original[Column]) ||
                IsStoredAsTyped(FColumns[Column], Found->second[Column], Current[Column]))
                continue;
            FStoredDifferences.push_back(
                "Row " + std::to_string(Row + 1) + ", " + FColumns[Column].Name + ": stored " +
                ShownCell(Found->second[Column]) + ", typed " + ShownCell(Current[Column]));
        }
        Current = Found->second;
        emit dataChanged(index(Row, 0), index(Row, columnCount() - 1));
    }
    FOriginals.clear();
    return Failures;
}

std::string TSqlResultModel::BindOf(size_t Column, const std::string& Param,
                                    const TCell& Cell) const {
    if (!FColumns[Column].Interval || Cell.Null)
        return ":" + Param;
    // Years and months are "[+|-]y-m" or an ISO text of years and months alone.
    const std::string Text = TrimControls(Cell.Value);
    size_t At = Text.starts_with("+") || Text.starts_with("-") ? 1 : 0;
    bool YearMonth = false;
    if (At < Text.size() && Text[At] == 'P')
        YearMonth = Text.find_first_of("DT", At) == std::string::npos;
    else
        YearMonth = Text.find_first_of(" :", At) == std::string::npos &&
                    Text.find('-', At) != std::string::npos;
    return (YearMonth ? "to_yminterval(:" : "to_dsinterval(:") + Param + ")";
}

std::string TSqlResultModel::WhereOf(const std::vector<TCell>& Original,
                                     std::vector<std::pair<std::string, const TCell*>>& Values,
                                     const std::vector<bool>& Skip) const {
    std::string Where;
    for (size_t Column = 0; Column < FColumns.size(); ++Column) {
        const TColumn& Item = FColumns[Column];
        // Long texts and binary values cannot be compared by the server.
        if (Item.Binary || IsTextLobFieldType(Item.Type))
            continue;
        if (Column < Skip.size() && Skip[Column])
            continue;
        const std::string Name = QuotedName(Item.Name);
        Where += Where.empty() ? " WHERE " : " AND ";
        if (Original[Column].Null) {
            Where += Name + " IS NULL";
        } else {
            const std::string Param = "o" + std::to_string(Column);
            Where += Name + " = " + BindOf(Column, Param, Original[Column]);
            Values.emplace_back(Param, &Original[Column]);
        }
    }
    return Where;
}

namespace {

/// Runs Work inside a transaction of its own unless the caller's is open: committed when Work
/// gives no reason, rolled back when it gives one or raises. The reason, or empty.
std::string InTransaction(db::Connection& Connection, const std::function<std::string()>& Work) {
    const bool Own = !Connection.InTransaction();
    Connection.StartTransaction();
    std::string Reason;
    try {
        Reason = Work();
    } catch (const db::EDatabaseError& Error) {
        Reason = Error.what();
    }
    if (Own) {
        if (Reason.empty())
            Connection.Commit();
        else
            Connection.Rollback();
    }
    return Reason;
}

} // namespace

void TSqlResultModel::ShiftOriginals(int Row, int Shift) {
    std::map<int, std::vector<TCell>> Moved;
    for (auto& [Index, Cells] : FOriginals)
        Moved.emplace(Index >= Row ? Index + Shift : Index, std::move(Cells));
    FOriginals = std::move(Moved);
}

int TSqlResultModel::InsertRow(int Row) {
    if (!IsEditable() || FInsertedRow >= 0 || Row < 0 || Row > rowCount())
        return -1;
    FResetting = true;
    beginInsertRows(QModelIndex(), Row, Row);
    FRows.insert(FRows.begin() + Row, std::vector<TCell>(FColumns.size()));
    ShiftOriginals(Row, 1);
    FInsertedRow = Row;
    endInsertRows();
    FResetting = false;
    return Row;
}

void TSqlResultModel::CancelInsert() {
    if (FInsertedRow < 0)
        return;
    const int Row = FInsertedRow;
    FInsertedRow = -1;
    FResetting = true;
    beginRemoveRows(QModelIndex(), Row, Row);
    FRows.erase(FRows.begin() + Row);
    ShiftOriginals(Row + 1, -1);
    endRemoveRows();
    FResetting = false;
}

std::string TSqlResultModel::PostInsert(db::Connection& Connection) {
    if (FInsertedRow < 0)
        return "";
    const std::vector<TCell>& Cells = FRows[static_cast<size_t>(FInsertedRow)];
    std::string Names;
    std::string Params;
    std::vector<size_t> Bound;
    for (size_t Column = 0; Column < FColumns.size(); ++Column)
        if (!Cells[Column].Null)
            Bound.push_back(Column);
    // Nothing entered: the row is written with every column it can take as NULL.
    const bool AllNull = Bound.empty();
    if (AllNull)
        for (size_t Column = 0; Column < FColumns.size(); ++Column)
            if (!FColumns[Column].Binary)
                Bound.push_back(Column);
    for (const size_t Column : Bound) {
        Names += (Names.empty() ? "" : ", ") + QuotedName(FColumns[Column].Name);
        Params += (Params.empty() ? "" : ", ") +
                  BindOf(Column, "v" + std::to_string(Column), Cells[Column]);
    }
    // The row is read back as the database stored it (a number rounded to its scale, a default
    // filled in), found as the one row the insert added among the rows that match what was typed:
    // all typed values first, then the typed texts only, then every row of a small table.
    std::vector<std::vector<bool>> Skips(3, std::vector<bool>(FColumns.size(), true));
    for (size_t Column = 0; Column < FColumns.size(); ++Column) {
        if (Cells[Column].Null)
            continue;
        Skips[0][Column] = false;
        Skips[1][Column] = !IsStringFieldType(FColumns[Column].Type);
    }
    struct TSearch {
        std::string Where;
        std::vector<std::pair<std::string, const TCell*>> Values;
        std::vector<std::vector<TCell>> Before;
    };
    std::vector<TSearch> Searches(Skips.size());
    std::optional<std::vector<TCell>> Stored;
    const std::string Reason = InTransaction(Connection, [&]() -> std::string {
        for (size_t Index = 0; Index < Searches.size(); ++Index) {
            TSearch& Search = Searches[Index];
            Search.Where = WhereOf(Cells, Search.Values, Skips[Index]);
            Search.Before = ReadRows(Connection, Search.Where, Search.Values, ReadBackRowLimit);
        }
        db::Query Insert(&Connection);
        Insert.SetSQL("INSERT INTO " + FUpdateTable + " (" + Names + ") VALUES (" + Params + ")");
        for (const size_t Column : Bound) {
            db::Param& Value = Insert.ParamByName("v" + std::to_string(Column));
            if (Cells[Column].Null)
                Value.Clear();
            else
                Value.SetAsString(Cells[Column].Value);
        }
        Insert.Execute();
        for (TSearch& Search : Searches) {
            if (Search.Before.size() > ReadBackRowLimit)
                continue;
            auto After = ReadRows(Connection, Search.Where, Search.Values, ReadBackRowLimit);
            if (After.size() > ReadBackRowLimit)
                continue;
            for (const std::vector<TCell>& Old : Search.Before) {
                const auto Same = std::find_if(After.begin(), After.end(), [&](const auto& New) {
                    return SameCells(New, Old);
                });
                if (Same != After.end())
                    After.erase(Same);
            }
            if (After.size() == 1) {
                Stored = std::move(After.front());
                break;
            }
        }
        return "";
    });
    if (!Reason.empty())
        return Reason;
    const int Row = FInsertedRow;
    FInsertedRow = -1;
    FStoredDifferences.clear();
    if (!Stored) {
        FStoredDifferences.push_back(
            "Row " + std::to_string(Row + 1) +
            ": what the database stored could not be read back; run the query again to see it.");
        return "";
    }
    std::vector<TCell>& Current = FRows[static_cast<size_t>(Row)];
    for (size_t Column = 0; Column < FColumns.size(); ++Column) {
        // A value left empty takes the column's default; only typed values are compared.
        if (Current[Column].Null ||
            IsStoredAsTyped(FColumns[Column], (*Stored)[Column], Current[Column]))
            continue;
        FStoredDifferences.push_back(
            "Row " + std::to_string(Row + 1) + ", " + FColumns[Column].Name + ": stored " +
            ShownCell((*Stored)[Column]) + ", typed " + ShownCell(Current[Column]));
    }
    Current = std::move(*Stored);
    emit dataChanged(index(Row, 0), index(Row, columnCount() - 1));
    return "";
}

std::string TSqlResultModel::DeleteRow(db::Connection& Connection, int Row) {
    if (Row < 0 || Row >= rowCount())
        return "";
    if (Row == FInsertedRow) {
        CancelInsert();
        return "";
    }
    if (!IsEditable())
        return "the rows of this result cannot be deleted.";
    // The row as it was read, not as an edit that was not written left it.
    const auto Edited = FOriginals.find(Row);
    const std::vector<TCell>& Original =
        Edited != FOriginals.end() ? Edited->second : FRows[static_cast<size_t>(Row)];
    const std::string Reason = InTransaction(Connection, [&]() -> std::string {
        std::vector<std::pair<std::string, const TCell*>> Values;
        db::Query Delete(&Connection);
        Delete.SetSQL("DELETE FROM " + FUpdateTable + WhereOf(Original, Values));
        BindCells(Delete, Values);
        Delete.Execute();
        if (Delete.RowsAffected() == 1)
            return "";
        return Delete.RowsAffected() == 0
                   ? "the row was changed or deleted in the database since it was read."
                   : "its values are not unique in " + FUpdateTable + "; " +
                         std::to_string(Delete.RowsAffected()) + " rows would be deleted.";
    });
    if (!Reason.empty())
        return Reason;
    FResetting = true;
    beginRemoveRows(QModelIndex(), Row, Row);
    FRows.erase(FRows.begin() + Row);
    FOriginals.erase(Row);
    ShiftOriginals(Row + 1, -1);
    if (FInsertedRow > Row)
        --FInsertedRow;
    endRemoveRows();
    FResetting = false;
    return "";
}

void TSqlResultModel::SetNumericDisplayFormats() {
    for (TColumn& Column : FColumns)
        Column.Format = NumericDisplayFormat(Column.Type, Column.Decimals).value_or("");
    if (FRows.empty() || FColumns.empty())
        return;
    // Only the texts change: no page is read while that is reported.
    FResetting = true;
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    FResetting = false;
}

const std::string& TSqlResultModel::DisplayFormat(int Column) const {
    return FColumns.at(static_cast<size_t>(Column)).Format;
}

void TSqlResultModel::CancelUpdates() {
    for (auto& [Row, Original] : FOriginals) {
        FRows[static_cast<size_t>(Row)] = Original;
        emit dataChanged(index(Row, 0), index(Row, columnCount() - 1));
    }
    FOriginals.clear();
}

bool TSqlResultModel::canFetchMore(const QModelIndex& Parent) const {
    return !Parent.isValid() && FSource != nullptr && !FAtEnd && !FResetting;
}

void TSqlResultModel::fetchMore(const QModelIndex& Parent) {
    if (!canFetchMore(Parent))
        return;
    std::vector<std::vector<TCell>> Rows;
    try {
        ReadPage(Rows);
    } catch (const EKestrova& Error) {
        // The view asked; nobody above it could take the exception. Keep what was read.
        FFetchError = Error.what();
        FAtEnd = true;
    }
    AppendRows(std::move(Rows));
    if (!FFetchError.empty())
        emit FetchFailed(QString::fromStdString(FFetchError));
}

void TSqlResultModel::FetchUpTo(int64_t Rows) {
    while (rowCount() < Rows && canFetchMore(QModelIndex())) {
        std::vector<std::vector<TCell>> Page;
        ReadPage(Page);
        AppendRows(std::move(Page));
    }
}

int TSqlResultModel::FindColumn(const std::string& Name) const {
    for (size_t Column = 0; Column < FColumns.size(); ++Column)
        if (SameAsciiText(FColumns[Column].Name, Name))
            return static_cast<int>(Column);
    return -1;
}

bool TSqlResultModel::IsNull(int Row, int Column) const {
    return FRows.at(static_cast<size_t>(Row)).at(static_cast<size_t>(Column)).Null;
}

const std::string& TSqlResultModel::Value(int Row, int Column) const {
    return FRows.at(static_cast<size_t>(Row)).at(static_cast<size_t>(Column)).Value;
}

// Column map grids of the destination pages: one row per source column with an include tick, the
// source name, the destination name, a date format and (on some pages) a numeric tick. The grid's
// headings are its title row and its row headings the fixed first column, so data row r (from 1)
// is table row r - 1 and data column c (from 0) is table column c.
#pragma once

#include <string>
#include <vector>

class QTableWidget;
class TConvertSession;
class TDestOptions;
class TSourceOptions;

/// Which grid columns play which role; Numeric below 0 when the grid has none.
struct TMapGridColumns {
    int Include = 0;
    int Source = 1;
    int Dest = 2;
    int Date = 3;
    int Numeric = -1;
};

/// Marks a column as a check-box column ("1" ticked, "0" not).
void SetCheckColumn(QTableWidget& Grid, int Column);
bool IsCheckColumn(const QTableWidget& Grid, int Column);
/// The pick list of a column (a combo box edits its cells); empty for none.
void SetPickList(QTableWidget& Grid, int Column, const std::vector<std::string>& Items);
std::vector<std::string> GetPickList(const QTableWidget& Grid, int Column);
/// A cell's text; "1" / "0" for a check column.
std::string GetCell(const QTableWidget& Grid, int Row, int Column);
/// Sets a cell; a check column ticks exactly for "1".
void SetCell(QTableWidget& Grid, int Row, int Column, const std::string& Text);
/// Makes the cell read-only (its text stays).
void SetCellReadOnly(QTableWidget& Grid, int Row, int Column);

/// The destination's date formats become the date column's pick list; without any the column is
/// hidden.
void SetMapGridDateFormats(QTableWidget& Grid, TDestOptions& Dest, int DateCol);
/// A new map: every source column ticked and mapped to a field of its own name, with the date
/// format detected from the sample and (when the grid has one) the numeric tick.
void FillMapGridBySource(QTableWidget& Grid, TConvertSession& Session, const TMapGridColumns& Cols);
/// The map as the options hold it.
void FillMapGridByOptions(QTableWidget& Grid, TConvertSession& Session,
                          const TMapGridColumns& Cols);
/// Whether the column is the "FileName" column that a file source adds.
bool IsFileNameColumn(const TSourceOptions& Source, const std::string& Name);
/// The map into the options: the source's MapColumns flag set, its selected columns replaced by
/// the ticked rows and, in the same order, the destination's fields by their names, date formats
/// and null texts (the NullIfCol column; none below 0); the destination then applies the list.
void StoreMapGrid(const QTableWidget& Grid, TSourceOptions& Source, TDestOptions& Dest,
                  const TMapGridColumns& Cols, int NullIfCol);
void CheckAllGridRows(QTableWidget& Grid, int Column);
void UncheckAllGridRows(QTableWidget& Grid, int Column);
/// The Next check of a map: every ticked row named, at least one ticked, no name twice (letter
/// case counts). Shows its message, focuses the grid and selects the row; true when usable.
bool CheckColumnMapGrid(QTableWidget& Grid, int IncludeCol, int DestCol);

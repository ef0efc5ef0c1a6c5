// The column map of a source whose columns the user changes apart from its map (a query's text):
// made again when it no longer fits the columns the source gives.
#pragma once

#include <string>
#include <vector>

class TDestOptions;
class TSourceOptions;

/// What RebuildStaleColumnMap did.
struct TColumnMapRebuild {
    /// Whether the map was made again.
    bool Rebuilt = false;
    /// Per column of the source, whether it kept the settings of the map's column of its name.
    std::vector<bool> Kept;
    /// What was done, in the user's words, for the log; empty when the map fits.
    std::string Message;
};

/// When the source makes its selection again for columns it no longer has
/// (TSourceOptions::RebuildsStaleSelection) and the stored map does not fit the columns it now
/// gives (a stored number past them; a stored name that is not the column its number picks, or
/// that none is; a field list of another count when no column is selected), selects every column
/// in order and gives each the destination field of its own name: a column named as a column of
/// the old map keeps that field's name, date format, null text and numeric mark, any other has
/// none. Source.ColumnNames must be read (AfterLoad). Nothing when the map fits.
TColumnMapRebuild RebuildStaleColumnMap(TSourceOptions& Source, TDestOptions& Dest);

// Redshift's notation of the date-format language: the same as PostgreSQL's.
#pragma once

#include "tables/UPostgresDateFormatParser.h"

/// The parser of the "Redshift" kind; Redshift reads PostgreSQL's format models.
class TRedshiftDateFormatParser : public TPostgresDateFormatParser {
protected:
    TRedshiftDateFormatParser() = default;
    template <class T> friend std::unique_ptr<T> MakeDateFormatParser();
};

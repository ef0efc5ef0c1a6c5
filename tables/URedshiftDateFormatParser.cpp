// Redshift's notation of the date-format language: everything comes from the PostgreSQL parser.
#include "tables/URedshiftDateFormatParser.h"

// The Redshift SQL dialect: PostgreSQL's texts, with backslashes kept out of text literals.
#pragma once

#include "database/dialects/UPostgresDBHelper.h"

/// The dialect of Redshift; scripts only. Stateless. Its texts are PostgreSQL's.
class TRedshiftDBHelper : public TPostgresDBHelper {
public:
    std::string ClassName() const override;
    /// "'" doubled, and every backslash written as the closed literal joined with chr(92) and a
    /// new literal: Redshift may read a backslash in a literal as an escape, PostgreSQL never
    /// does, and the joined form means the same to both.
    std::string EscapeString(const std::string& Text) const override;
};

// Base of the detectors that guess a source's reading settings from its file.
#pragma once

/// Empty base of the source-settings detectors.
class TReadParser {
public:
    virtual ~TReadParser() = default;
};

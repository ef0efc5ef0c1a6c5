// The error of the zip layer: a damaged, unsupported or oversized archive or entry.
#pragma once

#include "platform/base/Error.h"

/// An archive or one of its entries cannot be read; what() names the archive and the entry.
class EZipError : public EKestrova {
public:
    using EKestrova::EKestrova;
};

// The error of one item's setting that its source cannot work with.
#pragma once

#include "platform/base/Error.h"

/// A setting of one item that its source cannot work with (an encoding name it does not know):
/// that item fails when it runs; the session is read and its other items run.
class EItemSettingError : public EKestrova {
public:
    using EKestrova::EKestrova;
};

/// A setting that names a part of its source the source does not hold (a data item the file
/// lacks): a run of one item refuses it before anything is changed, naming the key.
class EDataItemNotFound : public EKestrova {
public:
    using EKestrova::EKestrova;
};

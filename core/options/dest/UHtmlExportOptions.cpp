// The format settings of an HTML table destination: none beyond the file writer's.
#include "core/options/dest/UHtmlExportOptions.h"

#include "core/records/UDataWriter.h"
#include "core/ports/UFileWriterMakers.h"
#include "tables/UTableStruct.h"

bool THtmlExportOptions::SameAs(const TDataConvertModel& Other) const {
    return IsSameClass(Other);
}

void THtmlExportOptions::Assign(const TFileExportOptions& Other) {
    CheckAssignable(Other);
}

void THtmlExportOptions::CreateWriter() {
    auto Made = NewHtmlFileWriter();
    KeepWriter(std::move(Made.Writer), Made.Settings);
}

void THtmlExportOptions::SetupWriter() {
    WriterSettings().SetDestOptions(FTableStruct.get());
}

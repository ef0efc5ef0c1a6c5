// Start-up wiring of the file layer into the hooks that the core leaves open.
#pragma once

#include "core/options/sets/UFolderChoiceOptions.h"

#include <string>

/// Registers, once at start-up, what the file layer offers the core:
/// - the delimited-text destination (TTxtDestWriter) as the text file writer maker, and
///   TFileDateFormatMatcher as the date-format matcher of file destinations (the other writer
///   makers stay as they were registered);
/// - the JSON destination (TJsonWriter) as the JSON file writer maker, the XML destination
///   (TXmlWriter) as the XML one, the HTML destination (THtmlWriter) as the HTML one and the
///   spreadsheet destination (TExcelWriter) as the spreadsheet one;
/// - the delimited-text source (TTxtSourceReader) as the text reader maker, and the JSON source
///   (TJsonReader) as the JSON reader maker, the RDF source (TRdfReader) as the RDF reader maker,
///   the XML source (TXmlReader) as the XML reader maker and the spreadsheet source (TExcelReader)
///   as the spreadsheet reader maker, with the workbook formats of this build;
/// - the bad-row file (TBadFileCreator) as the engine's bad-row writer;
/// - TFileDownloader as the downloader of web sources;
/// - TFolderScanner as the folder scan of many-file sources.
/// Calling it again does no harm.
void RegisterFilesLayer();

/// The files of a folder that match the mask (and of its sub-folders when asked), over
/// TFolderScanner: the folder scan that RegisterFilesLayer registers.
TFolderScanResult ScanFolderFiles(const std::string& Folder, const std::string& Mask,
                                  bool IncludeSubFolders);

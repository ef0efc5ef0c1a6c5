// Start-up wiring of the file layer into the hooks that the core leaves open.
#pragma once

/// Registers, once at start-up, what the file layer offers the core:
/// - the delimited-text destination (TTxtDestWriter) as the text file writer maker, and
///   TFileDateFormatMatcher as the date-format matcher of file destinations (the other writer
///   makers stay as they were registered);
/// - the delimited-text source (TTxtSourceReader) as the text reader maker;
/// - the bad-row file (TBadFileCreator) as the engine's bad-row writer;
/// - TFileDownloader as the downloader of web sources.
/// Calling it again does no harm.
void RegisterFilesLayer();

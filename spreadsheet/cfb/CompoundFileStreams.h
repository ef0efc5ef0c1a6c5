// The compound-file front end of the XLS formats: copy one named stream out of a compound file,
// or build a compound file that holds exactly one stream.
#pragma once

#include <cstddef>
#include <string>

class ByteStream;
class MemoryStream;

/// Stateless: create, call one operation, free.
class TOLEStorage {
public:
    /// Builds a compound file holding Source as its only stream and saves it as FileName. Throws
    /// EStreamError "File "<name>" already exists." when the file exists and Overwrite is false
    /// (the file is left alone), and "Cannot create file ..." / "Cannot write file ..." with the
    /// system's reason when the file cannot be written. The file is built in memory first and
    /// written in one piece, so a failed build leaves an existing file as it was.
    void WriteCompoundFile(const std::string& FileName, ByteStream& Source, bool Overwrite,
                           const std::string& StreamName);
    /// Builds, from Destination's position 0, a compound file whose only stream is
    /// "/" + StreamName with the whole of Source as content.
    void WriteCompoundStream(ByteStream& Destination, ByteStream& Source,
                             const std::string& StreamName);
    /// Replaces Destination's content with the stream "/" + StreamName of the compound file in
    /// Source (ASCII letters of the name match in any case) and leaves it positioned at its end.
    /// Throws EStreamError "Unable to open /<name>" when there is no such stream (also when
    /// Source is not a compound file), and EKestrova "Damaged stream" when the file's chains
    /// cannot hold the stream.
    /// The stream is copied PieceBytes at a time (tests choose tiny pieces).
    void ReadCompoundStream(ByteStream& Source, MemoryStream& Destination,
                            const std::string& StreamName, size_t PieceBytes = DefaultPieceBytes);
    static constexpr size_t DefaultPieceBytes = 128 * 1024;
};

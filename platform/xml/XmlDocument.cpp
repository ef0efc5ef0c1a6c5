// XML files read into pugixml documents: the encoding found from the byte-order mark or the
// declaration, other encodings than UTF-8 and UTF-16 converted by the charset layer first.
#include "platform/xml/XmlDocument.h"

#include "platform/base/Error.h"
#include "platform/text/Charset.h"
#include "platform/xml/XmlPushParser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

bool IsSpace(char C) {
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

std::string AsciiUpper(std::string Text) {
    for (char& C : Text)
        if (C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 'a' + 'A');
    return Text;
}

/// Offset of the first byte that is not valid UTF-8; npos when all are. Runs of ASCII are skipped
/// eight bytes at a time: documents are mostly ASCII markup.
size_t FirstInvalidUtf8(std::string_view Text) {
    size_t Pos = 0;
    const size_t Size = Text.size();
    const auto* Bytes = reinterpret_cast<const unsigned char*>(Text.data());
    while (Pos < Size) {
        while (Pos + 8 <= Size) {
            uint64_t Word;
            std::memcpy(&Word, Bytes + Pos, 8);
            if (Word & 0x8080808080808080ULL)
                break;
            Pos += 8;
        }
        if (Pos >= Size)
            break;
        if (Bytes[Pos] < 0x80) {
            ++Pos;
            continue;
        }
        // One multi-byte character (or a few ASCII bytes before it) through the shared check.
        const size_t Stop = std::min(Size, Pos + 4);
        size_t Length = 0;
        const unsigned char Lead = Bytes[Pos];
        if (Lead >= 0xC2 && Lead <= 0xDF)
            Length = 2;
        else if (Lead >= 0xE0 && Lead <= 0xEF)
            Length = 3;
        else if (Lead >= 0xF0 && Lead <= 0xF4)
            Length = 4;
        if (Length == 0 || Pos + Length > Stop ||
            FindInvalidUtf8(Text.substr(Pos, Length)) != std::string_view::npos)
            return Pos;
        Pos += Length;
    }
    return std::string_view::npos;
}

} // namespace

std::string DeclaredXmlEncoding(std::string_view Bytes) {
    if (Bytes.substr(0, 3) == "\xEF\xBB\xBF")
        Bytes.remove_prefix(3);
    if (Bytes.substr(0, 6) != "<?xml " && Bytes.substr(0, 6) != "<?xml\t" &&
        Bytes.substr(0, 6) != "<?xml\r" && Bytes.substr(0, 6) != "<?xml\n")
        return {};
    const std::string_view Declaration = Bytes.substr(0, Bytes.find("?>"));
    size_t At = Declaration.find("encoding");
    if (At == std::string_view::npos)
        return {};
    At += 8;
    while (At < Declaration.size() && IsSpace(Declaration[At]))
        ++At;
    if (At >= Declaration.size() || Declaration[At] != '=')
        return {};
    ++At;
    while (At < Declaration.size() && IsSpace(Declaration[At]))
        ++At;
    if (At >= Declaration.size() || (Declaration[At] != '"' && Declaration[At] != '\''))
        return {};
    const char Quote = Declaration[At];
    const size_t End = Declaration.find(Quote, At + 1);
    if (End == std::string_view::npos)
        return {};
    return std::string(Declaration.substr(At + 1, End - At - 1));
}

bool XmlDocument::LoadFile(const std::string& FileName, std::string& Error) {
    // One read into a buffer of the file's size: the parser works in that buffer in place.
    const int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) {
        Error = "Cannot open file \"" + FileName + "\". " + std::strerror(errno);
        return false;
    }
    struct stat Info {};
    std::string Bytes;
    bool Ok = ::fstat(Fd, &Info) == 0;
    if (Ok) {
        Bytes.resize(static_cast<size_t>(Info.st_size));
        size_t Done = 0;
        while (Ok && Done < Bytes.size()) {
            const ssize_t Got = ::read(Fd, Bytes.data() + Done, Bytes.size() - Done);
            if (Got < 0 && errno == EINTR)
                continue;
            Ok = Got > 0;
            Done += Ok ? static_cast<size_t>(Got) : 0;
        }
        // A file that shrank while it was read ends where the reading ended.
        Ok = Ok || Done > 0;
        Bytes.resize(Done);
    }
    const int ReadError = errno;
    ::close(Fd);
    if (!Ok) {
        Error = "Cannot read file \"" + FileName + "\". " + std::strerror(ReadError);
        return false;
    }
    return LoadBytes(std::move(Bytes), Error);
}

bool XmlDocument::LoadBytes(std::string Bytes, std::string& Error) {
    Doc_.reset();
    std::string Text;
    const std::string_view Head(Bytes.data(), std::min<size_t>(Bytes.size(), 4));
    std::string Charset;
    size_t Skip = 0;
    if (Head.substr(0, 2) == "\xFF\xFE") {
        Charset = "UTF-16LE";
        Skip = 2;
    } else if (Head.substr(0, 2) == "\xFE\xFF") {
        Charset = "UTF-16BE";
        Skip = 2;
    } else if (Head == std::string_view("<\0?\0", 4)) {
        Charset = "UTF-16LE";
    } else if (Head == std::string_view("\0<\0?", 4)) {
        Charset = "UTF-16BE";
    } else {
        if (Head.substr(0, 3) == "\xEF\xBB\xBF")
            Skip = 3;
        const std::string Declared = AsciiUpper(DeclaredXmlEncoding(Bytes));
        // Documents that name UTF-16 but carry no mark of it are read as the bytes show them.
        if (!Declared.empty() && Declared != "UTF-8" && Declared != "UTF8" &&
            Declared != "US-ASCII" && Declared != "ASCII" && Declared != "UTF-16") {
            if (!IsKnownCharset(Declared)) {
                Error = "Unknown encoding \"" + DeclaredXmlEncoding(Bytes) +
                        "\" in the XML declaration";
                return false;
            }
            Charset = Declared;
        }
    }
    try {
        if (Charset.empty()) {
            Text = std::move(Bytes);
            // The mark is blanked rather than cut out: no copy of a large text.
            Text.replace(0, Skip, Skip, ' ');
            if (const size_t Bad = FirstInvalidUtf8(Text); Bad != std::string::npos) {
                Error = "Invalid UTF-8 byte sequence at offset " + std::to_string(Bad);
                Text.clear();
                return false;
            }
        } else {
            Text = ToUtf8(std::string_view(Bytes).substr(Skip), Charset);
        }
    } catch (const EKestrova& Fault) {
        Error = Fault.what();
        Text.clear();
        return false;
    }
    // A zero character ends the parser's reading early: no document holds one.
    if (const size_t Zero = Text.find('\0'); Zero != std::string::npos) {
        Error = "Zero character at offset " + std::to_string(Zero);
        Text.clear();
        return false;
    }
    XmlPushParser Parser;
    Parser.StartDocument(Doc_, /*IgnoreDeclaredEncoding=*/true);
    // Pieces of a mebibyte: the parser copies what it is given before it reads it.
    constexpr size_t Piece = size_t{1} << 20;
    const size_t Start = Charset.empty() ? Skip : 0;
    bool Ok = true;
    for (size_t At = Start; Ok;) {
        const size_t Size = std::min(Piece, Text.size() - At);
        Ok = Parser.Feed(Text.data() + At, Size, At + Size == Text.size());
        At += Size;
        if (At == Text.size())
            break;
    }
    Text.clear();
    Text.shrink_to_fit();
    if (!Ok) {
        Error = Parser.Error();
        Doc_.reset();
        return false;
    }
    // One root element and nothing but comments beside it.
    int Elements = 0;
    for (pugi::xml_node Node = Doc_.first_child(); Node; Node = Node.next_sibling()) {
        if (Node.type() == pugi::node_element) {
            ++Elements;
        } else if (Node.type() != pugi::node_comment) {
            Error = "Text outside the root element";
            Doc_.reset();
            Text.clear();
            return false;
        }
    }
    if (Elements != 1) {
        Error = Elements == 0 ? "No root element" : "More than one root element";
        Doc_.reset();
        Text.clear();
        return false;
    }
    return true;
}

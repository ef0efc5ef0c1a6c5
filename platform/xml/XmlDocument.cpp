// XML files read into pugixml documents: the encoding found from the byte-order mark or the
// declaration, the text decoded a piece at a time on its way to the parser.
#include "platform/xml/XmlDocument.h"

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

bool XmlDocument::LoadBytes(std::string Bytes, std::string& Error, size_t PieceBytes) {
    Doc_.reset();
    XmlPushParser Parser;
    Parser.StartDocument(Doc_, /*IgnoreDeclaredEncoding=*/true);
    if (Watching_)
        Parser.Watch(Watch_);
    // Pieces of a mebibyte: the parser copies what it is given before it reads it, and a file in
    // another encoding is decoded a piece at a time.
    const size_t Piece = std::max<size_t>(PieceBytes, 1);
    bool Ok = true;
    size_t At = 0;
    do {
        const size_t Size = std::min(Piece, Bytes.size() - At);
        Ok = Parser.FeedFile(Bytes.data() + At, Size, At + Size == Bytes.size());
        At += Size;
    } while (Ok && At < Bytes.size());
    Bytes.clear();
    Bytes.shrink_to_fit();
    WidthPassed_ = Parser.WidthPassed();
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
            return false;
        }
    }
    if (Elements != 1) {
        Error = Elements == 0 ? "No root element" : "More than one root element";
        Doc_.reset();
        return false;
    }
    return true;
}

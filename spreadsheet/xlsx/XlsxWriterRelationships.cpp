// The parts that hang off a sheet in the XLSX writer: comments, the VML drawing that shows them,
// and the sheet's relationships (comments, VML drawing, hyperlink targets).
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/xlsx/XmlParts.h"
#include "spreadsheet/xlsx/XlsxWriter.h"
#include "spreadsheet/xlsx/XlsxWriterInternal.h"
#include "spreadsheet/model/Workbook.h"

#include <cctype>
#include <cstring>

using namespace xlsxwriter::detail;

namespace {

// Renders what a sheet needs beside its own part: the comments, the VML shapes that show them and
// the relationships that tie both, and the external link targets, to the sheet. Each writer fills
// a string of the FSheets entry at CurSheetIndex, so WriteWorksheetPart must have added that entry
// first. GetSheetRelIds hands out the ids, and the sheet part asks it for the same ones, so ids
// written here match those used there. HyperlinkTargetForRels turns absolute file names into URIs
// on the way.
bool IsAbsoluteFileName(const std::string& A) {
    // A drive letter counts only with a slash after the colon: "C:\a.xlsx" is absolute, "C:a.xlsx"
    // is not.
    if (A.size() >= 3 && std::isalpha(static_cast<unsigned char>(A[0])) && A[1] == ':' &&
        (A[2] == '/' || A[2] == '\\'))
        return true;
    // Two leading slashes of either kind mark a network name; a single one does not make the name
    // absolute.
    return A.size() >= 2 && (A[0] == '/' || A[0] == '\\') && (A[1] == '/' || A[1] == '\\');
}

bool IsUriSafe(unsigned char C) {
    return std::isalnum(C) || std::strchr("!$&'()*+,-./:;=@_~", C) != nullptr;
}

} // namespace

namespace xlsxwriter {

std::string HyperlinkTargetForRels(const std::string& AAddress) {
    // Web addresses, relative names and ready file URIs go back unchanged, without percent
    // escapes.
    if (AAddress.find("file:") != std::string::npos || !IsAbsoluteFileName(AAddress))
        return AAddress;
    std::string Out = AAddress[0] == '\\' || AAddress[0] == '/' ? "file:" : "file:///";
    static const char Hex[] = "0123456789abcdef";
    for (const char Ch : AAddress) {
        const auto C = static_cast<unsigned char>(Ch == '\\' ? '/' : Ch);
        if (IsUriSafe(C)) {
            Out.push_back(static_cast<char>(C));
        } else {
            // Escapes work byte by byte, so a UTF-8 character of two bytes gives two escapes: "é"
            // becomes "%c3%a9". A "%" is escaped as well, to "%25".
            Out.push_back('%');
            Out.push_back(Hex[C >> 4]);
            Out.push_back(Hex[C & 0xF]);
        }
    }
    return Out;
}

} // namespace xlsxwriter

void TsSpreadOOXMLWriter::GetSheetRelIds(TsWorksheet* ASheet, int32_t& ACommentsId,
                                         int32_t& AFirstHyperlinkId) const {
    int32_t N = 1;
    ACommentsId = -1;
    AFirstHyperlinkId = -1;
    // With comments, rId1 is the VML drawing, rId2 the comments part, and links start at rId3;
    // without them links start at rId1. ACommentsId holds the drawing's id, the one the sheet's
    // legacyDrawing element needs.
    if (!ASheet->Comments().IsEmpty()) {
        ACommentsId = 1;
        N = 3;
    }
    if (!ASheet->Hyperlinks().IsEmpty() || !ASheet->HyperlinkRanges().empty())
        AFirstHyperlinkId = N;
}

void TsSpreadOOXMLWriter::WriteCommentsPart(TsWorksheet* ASheet) {
    const TsComments& Comments = ASheet->Comments();
    if (Comments.IsEmpty())
        return;
    std::string& Out = FSheets.at(static_cast<size_t>(CurSheetIndex)).Comments;
    Out = XmlHeader;
    Out += std::string("<comments xmlns=\"") + NsSpreadsheetML + "\">";
    Out += "<authors><author /></authors><commentList>";
    for (auto E = Comments.GetEnumerator(); E.MoveNext();) {
        const TsComment* C = E.GetCurrent();
        // Work goes on in a copy, so the model's comment keeps its text.
        std::string Text = C->Text;
        CheckValidXMLText(Text, false);
        Out += "<comment ref=\"";
        AppendCellAddress(Out, C->Row, C->Col);
        Out += "\" authorId=\"0\"><text><r><rPr><sz val=\"9\"/><color rgb=\"FF000000\" />"
               "<rFont val=\"Arial\" /><charset val=\"1\" /></rPr><t xml:space=\"preserve\">";
        AppendEscaped(Out, Text);
        Out += "</t></r></text></comment>";
    }
    Out += "</commentList></comments>";
}

void TsSpreadOOXMLWriter::WriteCommentsVmlPart(TsWorksheet* ASheet) {
    const TsComments& Comments = ASheet->Comments();
    if (Comments.IsEmpty())
        return;
    TSheetParts& Parts = FSheets.at(static_cast<size_t>(CurSheetIndex));
    // Counts just the sheets with comments, as VmlDrawingCounter does in WriteSheetRelsPart. The
    // two must advance in the same sheet order, or a sheet would point to another's drawing.
    Parts.CommentsVmlNumber = ++FVmlDrawingCount;
    std::string& Out = Parts.CommentsVml;
    const auto Line = [&](const std::string& AText) { Out += AText + CRLF; };
    Line("<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" "
         "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
         "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">");
    Line("  <o:shapelayout v:ext=\"edit\">");
    Line("    <o:idmap v:ext=\"edit\" data=\"1\" />");
    Line("  </o:shapelayout>");
    Line("  <v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
         "path=\"m,l,21600r21600,l21600,xe\">");
    Line("    <v:stroke joinstyle=\"miter\"/>");
    Line("    <v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/>");
    Line("  </v:shapetype>");
    int32_t K = 0;
    for (auto E = Comments.GetEnumerator(); E.MoveNext();) {
        const TsComment* C = E.GetCurrent();
        ++K;
        Line("");
        // Each sheet's ids start after a multiple of 1024: the first sheet's notes are s1025,
        // s1026 and so on, the second's start at s2049.
        Line("  <v:shape id=\"_x0000_s" + std::to_string(1024 * (CurSheetIndex + 1) + K) +
             "\" type=\"#_x0000_t202\" ");
        Line("       style=\"position:absolute; width:108pt; height:52.5pt; z-index:" +
             std::to_string(K) + "; visibility:hidden\" ");
        Line("       fillcolor=\"#ffffe1\" o:insetmode=\"auto\"> ");
        Line("    <v:fill color2=\"#ffffe1\" />");
        Line("    <v:shadow on=\"t\" color=\"black\" obscured=\"t\" />");
        Line("    <v:path o:connecttype=\"none\" />");
        Line("    <v:textbox style=\"mso-direction-alt:auto\">");
        Line("      <div style=\"text-align:left\"></div>");
        Line("    </v:textbox>");
        Line("    <x:ClientData ObjectType=\"Note\">");
        Line("      <x:MoveWithCells />");
        Line("      <x:SizeWithCells />");
        Line("      <x:Anchor> 1, 15, 0, 2, 2, 79, 4, 4</x:Anchor>");
        Line("      <x:AutoFill>False</x:AutoFill>");
        // Row and column are 0-based here, unlike the address in the comments part: a note on B3
        // has row 2 and column 1. They tie the shape to its cell; the anchor above is the same for
        // each note.
        Line("      <x:Row>" + std::to_string(C->Row) + "</x:Row>");
        Line("      <x:Column>" + std::to_string(C->Col) + "</x:Column>");
        Line("    </x:ClientData>");
        Line("  </v:shape>");
    }
    Out += "</xml>";
}

void TsSpreadOOXMLWriter::WriteSheetRelsPart(TsWorksheet* ASheet) {
    const bool HasComments = !ASheet->Comments().IsEmpty();
    const bool HasLinks = !ASheet->Hyperlinks().IsEmpty() || !ASheet->HyperlinkRanges().empty();
    if (!HasComments && !HasLinks)
        return;
    int32_t CommentsId = -1;
    int32_t K = -1;
    GetSheetRelIds(ASheet, CommentsId, K);
    // The comments part is numbered by sheet position, the drawing by its own counter: if sheets 1
    // and 3 have comments, they use comments1 and comments3 but vmlDrawing1 and vmlDrawing2.
    const std::string Number = std::to_string(CurSheetIndex + 1);
    std::string& Out = FSheets.at(static_cast<size_t>(CurSheetIndex)).Rels;
    Out = std::string(XmlHeader) + CRLF;
    Out += std::string("<Relationships xmlns=\"") + NsPackageRelationships + "\">" + CRLF;
    if (HasComments) {
        Out += "  <Relationship Id=\"rId" + std::to_string(CommentsId + 1) +
               "\" Target=\"../comments" + Number + ".xml\" Type=\"" + RelTypeComments + "\" />" +
               CRLF;
        Out += "  <Relationship Id=\"rId" + std::to_string(CommentsId) +
               "\" Target=\"../drawings/vmlDrawing" + std::to_string(VmlDrawingCounter) +
               ".vml\" Type=\"" + RelTypeVmlDrawing + "\" />" + CRLF;
        ++VmlDrawingCounter;
    }
    // The ids follow the order of the sheet's hyperlinks element: the cells', then the ranges'.
    auto AddLink = [&](const std::string& ATarget) {
        std::string Address, Bookmark;
        SplitHyperlink(ATarget, Address, Bookmark);
        // A link with just a bookmark stays inside the workbook and needs no relationship. It must
        // not use up an id either, because HyperlinksElement skips it in the same way.
        if (Address.empty())
            return;
        // The XML escaping is needed on top of the URI one, which lets "&" through.
        Out += "  <Relationship Id=\"rId" + std::to_string(K++) + "\" Target=\"" +
               Escaped(xlsxwriter::HyperlinkTargetForRels(Address)) +
               "\" TargetMode=\"External\" Type=\"" + RelTypeHyperlink + "\" />" + CRLF;
    };
    for (auto E = ASheet->Hyperlinks().GetEnumerator(); E.MoveNext();)
        AddLink(E.GetCurrent()->Target);
    for (const TsHyperlinkRange& Link : ASheet->HyperlinkRanges())
        AddLink(Link.Target);
    Out += "</Relationships>";
}

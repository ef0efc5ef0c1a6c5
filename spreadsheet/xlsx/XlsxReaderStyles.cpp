// Reading the style part of an XLSX package: palette, fonts, fills, borders, number formats and
// the cell formats that cells, rows and columns refer to by index.
#include "platform/text/TextBasics.h"
#include "spreadsheet/model/NumberFormats.h"
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/xlsx/XlsxReader.h"
#include "spreadsheet/xlsx/XlsxReaderInternal.h"
#include "spreadsheet/model/Workbook.h"

#include <array>
#include <cstring>
#include <optional>

using namespace xlsxread;

namespace {

/// Position = TsFillStyle; the standard's pattern names, as the writer writes them (the diagonal
/// crosshatch is "darkGrid", the thick one "darkTrellis").
constexpr std::array<std::string_view, 19> PatternNames = {
    "none",     "solid",           "darkGray",       "mediumGray",   "lightGray",
    "gray125",  "gray0625",        "darkHorizontal", "darkVertical", "darkUp",
    "darkDown", "lightHorizontal", "lightVertical",  "lightUp",      "lightDown",
    "darkGrid", "lightTrellis",    "darkTrellis",    "lightGrid"};

/// The fill style of a pattern name; files of earlier versions of this program wrote the thick
/// crosshatch as "darkTellis".
std::optional<TsFillStyle> FillStyleOfPattern(std::string_view Name) {
    // The position of the match is cast straight to the enum, so the table and TsFillStyle have to
    // keep the same order: "gray125" matches at P = 5 and returns the style whose value is 5.
    for (size_t P = 0; P < PatternNames.size(); ++P)
        if (SameAsciiText(Name, PatternNames[P]))
            return static_cast<TsFillStyle>(P);
    if (SameAsciiText(Name, "darkTellis"))
        return fsThickHatchDiag;
    // Having no style is a normal answer, not an error: ReadCellXfs then leaves uffBackground out
    // of the format.
    return std::nullopt;
}

// Name and style are kept together here, so the order of the entries carries no meaning, unlike in
// PatternNames.
struct TLineStyleName {
    std::string_view Name;
    TsLineStyle Style;
};
// ReadBorderStyle compares these names exactly, case included. A style name without an entry is
// drawn as a thin line, so a new line style needs its entry here to be told apart.
constexpr std::array<TLineStyleName, 13> ReadLineStyleNames = {{
    {"thin", lsThin},
    {"medium", lsMedium},
    {"dashed", lsDashed},
    {"dotted", lsDotted},
    {"thick", lsThick},
    {"double", lsDouble},
    {"hair", lsHair},
    {"mediumDashed", lsMediumDash},
    {"dashDot", lsDashDot},
    {"mediumDashDot", lsMediumDashDot},
    {"dashDotDot", lsDashDotDot},
    {"mediumDashDotDot", lsMediumDashDotDot},
    {"slantDashDot", lsSlantDashDot},
}};

/// An "apply" attribute that is present and says false.
bool SaysFalse(TXMLNode ANode, const char* AName) {
    return StrIsFalse(AttrView(ANode, AName));
}

} // namespace

// Resolves a colour node to a plain colour value at once; no palette or theme index is kept.
// FPalette and FThemeColors therefore have to be filled before fonts, fills and borders are read.
// When a node carries several attributes, the order of the tests decides: auto, then rgb, then
// indexed, then theme. A null node, or one with none of them, is black.
TsColor TsSpreadOOXMLReader::ReadColor(TXMLNode ANode) {
    if (!ANode)
        return scBlack;
    // The element's own name decides what automatic means: black for a fill's fgColor, transparent
    // for other nodes, such as bgColor or a font's color.
    if (StrIsTrue(AttrView(ANode, "auto")))
        return IsNamed(ANode, "fgColor") ? scBlack : scTransparent;
    const std::string_view Rgb = AttrView(ANode, "rgb");
    // The value is passed on with a leading "#", added only where the file left it out: "FF8000"
    // becomes "#FF8000", while "#FF8000" stays as it is.
    if (!Rgb.empty())
        return HTMLColorStrToColor(Rgb.front() == '#' ? std::string(Rgb) : "#" + std::string(Rgb));
    if (AttrOrNull(ANode, "indexed")) {
        const int32_t Index = StrictInt(ANode, "indexed");
        // Both limits matter: an index up to 63 may still lie past the end of a shorter palette,
        // and a longer palette is not consulted beyond 63. An index that fails either one falls
        // through to the fixed values below, so 64 ends as black.
        if (Index <= 63 && Index < FPalette.Count())
            return Index < 0 ? scNotDefined : FPalette.GetColor(Index);
        if (Index == 65)
            return 0xFFFFFF;
        if (Index == 67 || Index == 78)
            return 0x808080;
        return scBlack;
    }
    if (AttrOrNull(ANode, "theme")) {
        int32_t Index = StrictInt(ANode, "theme");
        if (Index < 0 || Index >= static_cast<int32_t>(FThemeColors.size()))
            return scBlack;
        // The first four theme slots are dark/light pairs that the index names the other way.
        if (Index < 4)
            Index ^= 1;
        // The swap can step past the end of a short list, so the range is tested again: with three
        // theme colours, index 2 passes the first test, becomes 3 and has no entry.
        if (Index >= static_cast<int32_t>(FThemeColors.size()))
            return scBlack;
        TsColor Color = FThemeColors[static_cast<size_t>(Index)];
        // The tint is applied to the theme colour already looked up, so it has to come after the
        // swap of the index.
        if (AttrOrNull(ANode, "tint"))
            Color = TintedColor(Color, StrictFloat(ANode, "tint"));
        return Color;
    }
    return scBlack;
}

// Rebuilds the palette from the defaults, then lays the file's indexed colours over it from
// position 0. It has to run before anything that calls ReadColor with an "indexed" attribute.
void TsSpreadOOXMLReader::ReadPalette(TXMLNode ANode) {
    FPalette.Clear();
    FPalette.AddBuiltinColors(false);
    FPalette.AddExcelColors();
    // Taken after the defaults are in and before the file's colours, so it marks where replacing
    // ends and adding begins.
    const int32_t Initial = FPalette.Count();
    int32_t Counter = 0;
    // The return comes after the defaults are set, so a file without a colour section still has a
    // palette for indexed colours.
    if (!ANode)
        return;
    for (TXMLNode List = ANode.first_child(); List; List = List.next_sibling()) {
        if (!IsNamed(List, "indexedColors"))
            continue;
        for (TXMLNode C = List.first_child(); C; C = C.next_sibling()) {
            if (!IsNamed(C, "rgbColor"))
                continue;
            // Counter holds the colours taken so far, so the one in hand is counted by adding 1,
            // before it is stored.
            CheckListEntries(StyleListBound, "palette colours", static_cast<size_t>(Counter) + 1);
            const std::string_view Rgb = AttrView(C, "rgb");
            if (Rgb.empty())
                continue;
            const TsColor Color = HTMLColorStrToColor("#" + std::string(Rgb));
            // With 64 default colours, for example, the file's entries 0 to 63 would replace them
            // one by one and entry 64 would be the first to be added.
            if (Counter < Initial)
                FPalette.SetColor(Counter, Color);
            else
                FPalette.AddColor(Color);
            ++Counter;
        }
    }
}

// Each child element yields one font in file order, because a cell format's fontId is a position
// in FFontList.
void TsSpreadOOXMLReader::ReadFonts(TXMLNode ANode) {
    if (!ANode)
        return;
    size_t Entries = 0;
    for (TXMLNode N = ANode.first_child(); N; N = N.next_sibling())
        if (N.type() == pugi::node_element) {
            CheckListEntries(StyleListBound, "fonts", ++Entries);
            ReadFont(N);
        }
}

// Builds one font by starting from the workbook's default font and letting the child elements
// override it, then returns its index in FFontList. It takes entries of the font list as well as
// the font of a text run; an rFont child is what marks a run.
int32_t TsSpreadOOXMLReader::ReadFont(TXMLNode ANode) {
    // Has to be noted before the font is added below, when the list is no longer empty.
    const bool WasEmpty = FFontList.empty();
    std::string Name = "Arial";
    float Size = 10;
    TsFontStyles Style;
    TsColor Color = scBlack;
    TsFontPosition Position = fpNormal;
    // Without a default font the values set above stand: Arial, size 10, black, no style.
    if (const TsFont* F = Workbook->GetDefaultFont()) {
        Name = F->FontName;
        Size = F->Size;
        Style = F->Style;
        Color = F->Color;
        Position = F->Position;
    }
    bool RunFont = false;
    for (TXMLNode C = ANode.first_child(); C; C = C.next_sibling()) {
        if (C.type() != pugi::node_element)
            continue;
        // A missing "val" and an empty one are treated alike from here on. For name and size that
        // means keeping the default; for a bare "b" or "i" element it means switched on.
        const char* ValC = AttrOrNull(C, "val");
        const std::string_view Val = ValC ? ValC : "";
        if (IsNamed(C, "name") || IsNamed(C, "rFont")) {
            if (!Val.empty())
                Name = std::string(Val);
            if (IsNamed(C, "rFont"))
                RunFont = true;
        } else if (IsNamed(C, "sz")) {
            if (!Val.empty())
                Size = static_cast<float>(StrictFloat(C, "val"));
        } else if (IsNamed(C, "b")) {
            if (Val.empty() || StrIsTrue(Val))
                Style.Include(fssBold);
        } else if (IsNamed(C, "i")) {
            if (Val.empty() || StrIsTrue(Val))
                Style.Include(fssItalic);
        } else if (IsNamed(C, "u")) {
            if (!StrIsFalse(Val))
                Style.Include(fssUnderline);
        } else if (IsNamed(C, "strike")) {
            if (!StrIsFalse(Val))
                Style.Include(fssStrikeOut);
        } else if (IsNamed(C, "vertAlign")) {
            // A value other than these two sets the normal position, which also overrides a raised
            // or lowered position taken from the default font.
            Position = Val == "superscript" ? fpSuperscript
                       : Val == "subscript" ? fpSubscript
                                            : fpNormal;
        } else if (IsNamed(C, "color")) {
            Color = ReadColor(C);
        }
    }
    // A run's font is one of the list when it holds the same; the sizes compared exactly.
    long long SizeBits = 0;
    // A float fills only part of the wider integer, so SizeBits has to start at zero; otherwise
    // leftover bytes would make the keys of equal fonts differ.
    std::memcpy(&SizeBits, &Size, sizeof(Size));
    const std::string Key = FontKey(Name, SizeBits, Style, Color, Position);
    // Only run fonts are looked up. A font of the list is added even when it equals an earlier
    // one, since skipping it would shift every later fontId by one.
    if (RunFont)
        if (const auto Found = FFontIndex.find(Key); Found != FFontIndex.end())
            return Found->second;
    // The index is the list's size before the font is added, so this has to precede push_back. For
    // a repeated key emplace changes nothing: if fonts 0 and 3 are equal, a matching run gets 0.
    FFontIndex.emplace(Key, static_cast<int32_t>(FFontList.size()));
    FFontList.push_back(std::make_unique<TsFont>(Name, Size, Style, Color, Position));
    // The first font read becomes the workbook's default by name and size; its style, colour and
    // position are not passed on.
    if (WasEmpty)
        Workbook->SetDefaultFont(Name, Size);
    return static_cast<int32_t>(FFontList.size() - 1);
}

// Gathers pattern and colours into FFillList, where a cell format's fillId finds them by position.
// Pattern names are kept as text here and turned into a fill style only in ReadCellXfs.
void TsSpreadOOXMLReader::ReadFills(TXMLNode ANode) {
    if (!ANode)
        return;
    size_t Entries = 0;
    for (TXMLNode Fill = ANode.first_child(); Fill; Fill = Fill.next_sibling()) {
        if (Fill.type() != pugi::node_element)
            continue;
        CheckListEntries(StyleListBound, "fills", ++Entries);
        for (TXMLNode C = Fill.first_child(); C; C = C.next_sibling()) {
            if (C.type() != pugi::node_element)
                continue;
            TFillListData Data;
            if (IsNamed(C, "patternFill")) {
                Data.PatternType = GetNodeAttributeValue(C, "patternType");
                // These colours stand when the pattern has no fgColor or bgColor child.
                Data.PatternColor = 0xFFFFFF;
                Data.BgColor = scBlack;
                for (TXMLNode K = C.first_child(); K; K = K.next_sibling()) {
                    if (IsNamed(K, "fgColor"))
                        Data.PatternColor = ReadColor(K);
                    else if (IsNamed(K, "bgColor"))
                        Data.BgColor = ReadColor(K);
                }
            } else if (IsNamed(C, "gradientFill")) {
                // A gradient is reduced to the colour of one stop, used as both pattern and
                // background colour. Without a stop, or with a stop that has no colour, it is
                // black.
                const TXMLNode Stop = FindChild(C, "stop");
                const TsColor Color = Stop ? ReadColor(FindChild(Stop, "color")) : scBlack;
                Data.PatternType = "GradientFill " + std::to_string(FFillList.size());
                Data.PatternColor = Color;
                Data.BgColor = Color;
            } else {
                // An unsupported node is reported but still gets its entry below, so the fills
                // after it keep their positions.
                Data.PatternType = "non";
                Workbook->AddErrorMsg(std::string("ReadFills: Unsupported pattern node ") +
                                      C.name());
            }
            FFillList.push_back(Data);
        }
    }
}

// Reads the line of one side into AStyle and tells whether there is a line at all. AStyle is reset
// to thin and black first, so it is overwritten even when the answer is false.
bool TsSpreadOOXMLReader::ReadBorderStyle(TXMLNode ANode, TsCellBorderStyle& AStyle) {
    AStyle.LineStyle = lsThin;
    AStyle.Color = scBlack;
    const char* Style = AttrOrNull(ANode, "style");
    if (!Style || std::string_view(Style) == "none")
        return false;
    // A name that matches no entry leaves the thin style set above, and the side still counts as
    // having a line.
    for (const TLineStyleName& L : ReadLineStyleNames)
        if (L.Name == Style)
            AStyle.LineStyle = L.Style;
    const TXMLNode Color = FindChild(ANode, "color");
    AStyle.Color = Color ? ReadColor(Color) : scBlack;
    return true;
}

void TsSpreadOOXMLReader::ReadBorders(TXMLNode ANode) {
    if (!ANode)
        return;
    size_t Entries = 0;
    // The styles live across all borders of the list while Borders starts empty for each. A side
    // that a border does not mention keeps the style of an earlier one, so Borders, not the style,
    // tells whether a side is drawn.
    TsCellBorderStyles Styles{};
    for (TXMLNode B = ANode.first_child(); B; B = B.next_sibling()) {
        if (B.type() != pugi::node_element || !IsNamed(B, "border"))
            continue;
        CheckListEntries(StyleListBound, "borders", ++Entries);
        TsCellBorders Borders;
        // The directions of the diagonals are attributes of the border, while their line is a
        // single child element that both share.
        if (StrIsTrue(AttrView(B, "diagonalUp")))
            Borders.Include(cbDiagUp);
        if (StrIsTrue(AttrView(B, "diagonalDown")))
            Borders.Include(cbDiagDown);
        for (TXMLNode S = B.first_child(); S; S = S.next_sibling()) {
            if (S.type() != pugi::node_element)
                continue;
            TsCellBorder Side;
            if (IsNamed(S, "left"))
                Side = cbWest;
            else if (IsNamed(S, "right"))
                Side = cbEast;
            else if (IsNamed(S, "top"))
                Side = cbNorth;
            else if (IsNamed(S, "bottom"))
                Side = cbSouth;
            else if (IsNamed(S, "diagonal")) {
                // No side is included here, since the attributes above have already chosen the
                // directions; one style is copied to both.
                if (ReadBorderStyle(S, Styles[cbDiagUp]))
                    Styles[cbDiagDown] = Styles[cbDiagUp];
                continue;
            } else
                continue;
            // An empty element such as a bare "left" has no style, so its side stays out of
            // Borders.
            if (ReadBorderStyle(S, Styles[Side]))
                Borders.Include(Side);
        }
        // A border without any side is stored too, because borderId counts positions in this list.
        FBorderList.push_back({Borders, Styles});
    }
}

// Stores each format code at the position of its id, so ReadCellXfs can look it up directly. It
// has to run before ReadCellXfs.
void TsSpreadOOXMLReader::ReadNumFormats(TXMLNode ANode) {
    if (!ANode)
        return;
    size_t Entries = 0;
    for (TXMLNode N = ANode.first_child(); N; N = N.next_sibling()) {
        if (N.type() != pugi::node_element || !IsNamed(N, "numFmt"))
            continue;
        CheckListEntries(StyleListBound, "number formats", ++Entries);
        const std::string Code = GetNodeAttributeValue(N, "formatCode");
        const int32_t Id = StrictInt(N, "numFmtId");
        // Ids are 16-bit in the format; a larger or negative one would only grow the list.
        if (Id < 0 || Id > 0xFFFF) {
            Workbook->AddErrorMsg("Number format id " + std::to_string(Id) + " in " + FPartName +
                                  " is out of range; the format \"" + Code + "\" is ignored.");
            continue;
        }
        // Ids may skip numbers and come in any order. If the list holds 50 entries and id 164
        // arrives, it grows to 165, and the slots 50 to 163 stay empty strings.
        if (FileNumFormats.size() <= static_cast<size_t>(Id))
            FileNumFormats.resize(static_cast<size_t>(Id) + 1);
        // A code replaces whatever the slot held, so the later of two entries with one id wins.
        FileNumFormats[static_cast<size_t>(Id)] = Code;
    }
}

// Turns each xf, which mostly holds indexes, into a complete cell format. Number formats, fonts,
// fills and borders have to be read first, or their ids would be reported as missing. A reference
// out of range is logged and leaves that part of the format at its initial value, so one bad id
// does not stop the reading.
void TsSpreadOOXMLReader::ReadCellXfs(TXMLNode ANode) {
    if (!ANode)
        return;
    for (TXMLNode Xf = ANode.first_child(); Xf; Xf = Xf.next_sibling()) {
        if (Xf.type() != pugi::node_element || !IsNamed(Xf, "xf"))
            continue;
        CheckListEntries(StyleListBound, "cell formats",
                         static_cast<size_t>(FCellFormatList.Count()) + 1);
        TsCellFormat Fmt;
        InitFormatRecord(Fmt);
        // The count before adding is the position this format is going to take, and messages name
        // the style by it.
        Fmt.ID = FCellFormatList.Count();
        const std::string Where = "Cell style " + std::to_string(Fmt.ID) + " in " + FPartName;

        // A reference without its apply attribute is followed; only an explicit false drops it.
        // The font, fill and border references below work the same way.
        if (AttrOrNull(Xf, "numFmtId") && !SaysFalse(Xf, "applyNumberFormat")) {
            const int32_t Id = StrictInt(Xf, "numFmtId");
            if (Id < 0 || static_cast<size_t>(Id) >= FileNumFormats.size()) {
                Workbook->AddErrorMsg(Where + ": number format " + std::to_string(Id) +
                                      " does not exist; the general format is used.");
            } else {
                const std::string& Text = FileNumFormats[static_cast<size_t>(Id)];
                if (!SameAsciiText(Text, "General")) {
                    Fmt.NumberFormatIndex = Workbook->AddNumberFormat(Text);
                    // The format is marked as used only when the workbook returns parameters for
                    // the index it has just given out.
                    if (const TsNumFormatParams* P =
                            Workbook->GetNumberFormat(Fmt.NumberFormatIndex)) {
                        Fmt.NumberFormat = P->GetNumFormat();
                        Fmt.NumberFormatStr = Text;
                        Fmt.UsedFormattingFields.Include(uffNumberFormat);
                    }
                }
            }
        }
        if (AttrOrNull(Xf, "fontId") && !SaysFalse(Xf, "applyFont")) {
            // The id is a position in the reader's own FFontList; WorkbookFontOf turns it into the
            // index that the cell format stores.
            const int32_t Id = StrictInt(Xf, "fontId");
            if (Id < 0 || static_cast<size_t>(Id) >= FFontList.size())
                Workbook->AddErrorMsg(Where + ": font " + std::to_string(Id) +
                                      " does not exist; the default font is used.");
            else
                Fmt.FontIndex = WorkbookFontOf(Id);
        }
        if (AttrOrNull(Xf, "fillId") && !SaysFalse(Xf, "applyFill")) {
            const int32_t Id = StrictInt(Xf, "fillId");
            if (Id < 0 || static_cast<size_t>(Id) >= FFillList.size()) {
                Workbook->AddErrorMsg(Where + ": fill " + std::to_string(Id) +
                                      " does not exist; no background is used.");
            } else {
                const TFillListData& Fill = FFillList[static_cast<size_t>(Id)];
                if (Fill.PatternType != "none") {
                    Fmt.Background.FgColor = Fill.PatternColor;
                    Fmt.Background.BgColor = Fill.BgColor;
                    // The colours are copied before this test, but the background counts as used
                    // only when the pattern name has a fill style.
                    if (const std::optional<TsFillStyle> Style =
                            FillStyleOfPattern(Fill.PatternType)) {
                        Fmt.Background.Style = *Style;
                        Fmt.UsedFormattingFields.Include(uffBackground);
                    }
                }
            }
        }
        if (AttrOrNull(Xf, "borderId") && !SaysFalse(Xf, "applyBorder")) {
            const int32_t Id = StrictInt(Xf, "borderId");
            if (Id < 0 || static_cast<size_t>(Id) >= FBorderList.size()) {
                Workbook->AddErrorMsg(Where + ": border " + std::to_string(Id) +
                                      " does not exist; no borders are used.");
            } else {
                Fmt.Border = FBorderList[static_cast<size_t>(Id)].Borders;
                Fmt.BorderStyles = FBorderList[static_cast<size_t>(Id)].BorderStyles;
            }
        }
        // Unlike the references above, alignment and protection are read only when their apply
        // attribute is present and true.
        if (StrIsTrue(AttrView(Xf, "applyAlignment"))) {
            for (TXMLNode A = Xf.first_child(); A; A = A.next_sibling()) {
                if (!IsNamed(A, "alignment"))
                    continue;
                // Other values, such as "justify", leave the alignment as InitFormatRecord set it.
                const std::string_view H = AttrView(A, "horizontal");
                if (H == "left")
                    Fmt.HorAlignment = haLeft;
                else if (H == "center")
                    Fmt.HorAlignment = haCenter;
                else if (H == "right")
                    Fmt.HorAlignment = haRight;
                const std::string_view V = AttrView(A, "vertical");
                if (V == "top")
                    Fmt.VertAlignment = vaTop;
                else if (V == "center")
                    Fmt.VertAlignment = vaCenter;
                else if (V == "bottom")
                    Fmt.VertAlignment = vaBottom;
                const std::string_view R = AttrView(A, "readingOrder");
                if (R == "1")
                    Fmt.BiDiMode = bdLTR;
                else if (R == "2")
                    Fmt.BiDiMode = bdRTL;
                // Wrapping has no value of its own in the format, so its flag is set right here
                // and not among the tests at the end.
                if (StrIsTrue(AttrView(A, "wrapText")))
                    Fmt.UsedFormattingFields.Include(uffWordWrap);
                const std::string_view T = AttrView(A, "textRotation");
                // The file's numbers are not plain angles: 90 turns the text counter-clockwise,
                // 180 turns it a quarter clockwise and 255 stacks the letters. Other angles, 45
                // for instance, become horizontal.
                Fmt.TextRotation = T == "90"    ? rt90DegreeCounterClockwiseRotation
                                   : T == "180" ? rt90DegreeClockwiseRotation
                                   : T == "255" ? rtStacked
                                                : trHorizontal;
            }
        }
        if (StrIsTrue(AttrView(Xf, "applyProtection"))) {
            // Starts from locked, the state of a cell with nothing said. With locked="0" and
            // hidden="1" the set ends up holding cpHideFormulas alone.
            TsCellProtections P{cpLockCell};
            for (TXMLNode A = Xf.first_child(); A; A = A.next_sibling()) {
                if (!IsNamed(A, "protection"))
                    continue;
                if (StrIsFalse(AttrView(A, "locked")))
                    P.Exclude(cpLockCell);
                if (StrIsTrue(AttrView(A, "hidden")))
                    P.Include(cpHideFormulas);
            }
            Fmt.Protection = P;
        }
        // The flags are derived once all values are settled, and only for values that differ from
        // the default. Font index 0 counts as the default font and sets no flag.
        if (Fmt.FontIndex > 0)
            Fmt.UsedFormattingFields.Include(uffFont);
        if (!Fmt.Border.Empty())
            Fmt.UsedFormattingFields.Include(uffBorder);
        if (Fmt.HorAlignment != haDefault)
            Fmt.UsedFormattingFields.Include(uffHorAlign);
        if (Fmt.VertAlignment != vaDefault)
            Fmt.UsedFormattingFields.Include(uffVertAlign);
        if (Fmt.TextRotation != trHorizontal)
            Fmt.UsedFormattingFields.Include(uffTextRotation);
        if (Fmt.BiDiMode != bdDefault)
            Fmt.UsedFormattingFields.Include(uffBiDi);
        // Locked alone is the default, so a format that asks for protection without changing it is
        // not flagged.
        if (!(Fmt.Protection == TsCellProtections{cpLockCell}))
            Fmt.UsedFormattingFields.Include(uffProtection);
        // A format is added for every xf, even one that keeps all defaults, because cells, rows
        // and columns refer to formats by position.
        FCellFormatList.Add(Fmt);
    }
}

#include "zoRtfReader.h"

#include <QByteArray>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace {

// windows-1251, bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order. 0x98 is unassigned.
const char16_t Cp1251From80[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

// Destinations whose content is not document text.
const char* const SkippedDestinations[] = {
    "fonttbl",   "colortbl",  "stylesheet",   "info",
    "pict",      "object",    "header",       "headerl",
    "headerr",   "headerf",   "footer",       "footerl",
    "footerr",   "footerf",   "listtable",    "listoverridetable",
    "rsidtbl",   "xmlnstbl",  "filetbl",      "revtbl",
    "themedata", "datastore", "latentstyles", "generator",
    "fldinst",   "footnote",  "annotation",
};

struct TSymbolWord
{
    const char* Word;
    char16_t Char;
};

const TSymbolWord SymbolWords[] = {
    {"line", 0x2028},    {"tab", u'\t'},        {"emdash", 0x2014},    {"endash", 0x2013},
    {"emspace", 0x2003}, {"enspace", 0x2002},   {"bullet", 0x2022},    {"lquote", 0x2018},
    {"rquote", 0x2019},  {"ldblquote", 0x201C}, {"rdblquote", 0x201D},
};

// 1440 twips to the inch, 96 pixels to the inch.
constexpr double TwipsPerPixel = 15.0;

bool IsLetter(char C)
{
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

bool IsDigit(char C)
{
    return C >= '0' && C <= '9';
}

int HexValue(char C)
{
    if (IsDigit(C))
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

// What a group inherits from its parent and restores at its closing brace.
struct TGroupState
{
    bool Bold = false;
    bool Italic = false;
    bool Skip = false;   // inside a destination that is not text
    int UnicodeSkip = 1; // \ucN: characters of fallback after each \uN
    int SpaceBefore = 0; // \sbN and \saN of the paragraph, in twips
    int SpaceAfter = 0;
};

class TRtfReader
{
public:
    TRtfReader(const QByteArray& Rtf, QTextDocument& Document)
        : FRtf(Rtf), FDocument(Document), FCursor(&Document)
    {}

    void Read()
    {
        FDocument.clear();
        FCursor = QTextCursor(&FDocument);
        FCursor.beginEditBlock();
        while (FPos < FRtf.size()) {
            const char C = FRtf.at(FPos++);
            switch (C) {
            case '{':
                FFallbackLeft = 0;
                FStack.push_back(FState);
                break;
            case '}':
                FFallbackLeft = 0;
                if (!FStack.empty()) {
                    FState = FStack.back();
                    FStack.pop_back();
                }
                break;
            case '\\':
                ReadControl();
                break;
            case '\r':
            case '\n':
                break;
            default:
                if (!ConsumeFallback())
                    PutChar(ByteChar(static_cast<unsigned char>(C)));
            }
        }
        FlushRun();
        SetBlockFormat();
        FCursor.endEditBlock();
    }

private:
    void ReadControl()
    {
        if (FPos >= FRtf.size())
            return;
        const char C = FRtf.at(FPos);
        if (IsLetter(C)) {
            ReadControlWord();
            return;
        }
        ++FPos;
        if (C == '\'') {
            int Byte = -1;
            if (FPos + 1 < FRtf.size()) {
                const int High = HexValue(FRtf.at(FPos));
                const int Low = HexValue(FRtf.at(FPos + 1));
                if (High >= 0 && Low >= 0) {
                    Byte = High * 16 + Low;
                    FPos += 2;
                }
            }
            if (Byte >= 0 && !ConsumeFallback())
                PutChar(ByteChar(static_cast<unsigned char>(Byte)));
            return;
        }
        if (C == '*') {
            // Marks a destination this reader may ignore; it opens its group.
            FState.Skip = true;
            return;
        }
        if (ConsumeFallback())
            return;
        switch (C) {
        case '\\':
        case '{':
        case '}':
            PutChar(static_cast<char16_t>(C));
            break;
        case '~':
            PutChar(0x00A0);
            break;
        case '_':
            PutChar(0x2011);
            break;
        case '\r':
        case '\n':
            Paragraph();
            break;
        default: // \- (optional hyphen), \| and the rest show nothing
            break;
        }
    }

    void ReadControlWord()
    {
        const int Start = FPos;
        while (FPos < FRtf.size() && IsLetter(FRtf.at(FPos)))
            ++FPos;
        const QByteArray Word = FRtf.mid(Start, FPos - Start);

        bool HasParam = false;
        bool Negative = false;
        long long Param = 0;
        if (FPos < FRtf.size() && FRtf.at(FPos) == '-' && FPos + 1 < FRtf.size() &&
            IsDigit(FRtf.at(FPos + 1))) {
            Negative = true;
            ++FPos;
        }
        while (FPos < FRtf.size() && IsDigit(FRtf.at(FPos))) {
            HasParam = true;
            if (Param < 1000000000)
                Param = Param * 10 + (FRtf.at(FPos) - '0');
            ++FPos;
        }
        if (Negative)
            Param = -Param;
        if (FPos < FRtf.size() && FRtf.at(FPos) == ' ')
            ++FPos; // the delimiter belongs to the control word

        if (Word == "bin") {
            // Binary data follows the word directly and may contain braces.
            FPos += static_cast<int>(qBound(0LL, Param, static_cast<long long>(FRtf.size())));
            return;
        }
        if (ConsumeFallback())
            return;
        ControlWord(Word, HasParam, static_cast<int>(Param));
    }

    void ControlWord(const QByteArray& Word, bool HasParam, int Param)
    {
        for (const char* Destination : SkippedDestinations) {
            if (Word == Destination) {
                FState.Skip = true;
                return;
            }
        }
        for (const TSymbolWord& Symbol : SymbolWords) {
            if (Word == Symbol.Word) {
                PutChar(Symbol.Char);
                return;
            }
        }
        if (Word == "par") {
            Paragraph();
        } else if (Word == "b") {
            FState.Bold = !HasParam || Param != 0;
        } else if (Word == "i") {
            FState.Italic = !HasParam || Param != 0;
        } else if (Word == "pard") {
            FState.SpaceBefore = 0;
            FState.SpaceAfter = 0;
        } else if (Word == "sb" && HasParam) {
            FState.SpaceBefore = ParagraphSpacing(Param);
        } else if (Word == "sa" && HasParam) {
            FState.SpaceAfter = ParagraphSpacing(Param);
        } else if (Word == "plain") {
            FState.Bold = false;
            FState.Italic = false;
        } else if (Word == "u" && HasParam) {
            // A signed 16-bit value; characters beyond the BMP come as two surrogates.
            PutChar(static_cast<char16_t>(Param < 0 ? Param + 65536 : Param));
            FFallbackLeft = FState.UnicodeSkip;
        } else if (Word == "uc" && HasParam) {
            FState.UnicodeSkip = qMax(0, Param);
        } else if (Word == "ansicpg" && HasParam) {
            FCodePage = Param;
        }
    }

    // Word allows at most 1584 pt (31680 twips) before or after a paragraph; a larger
    // margin only makes the text document lay out millions of empty pixels.
    static int ParagraphSpacing(int Twips) { return qBound(0, Twips, 31680); }

    // True when the next character belongs to the fallback of a \uN and is dropped.
    bool ConsumeFallback()
    {
        if (FFallbackLeft <= 0)
            return false;
        --FFallbackLeft;
        return true;
    }

    char16_t ByteChar(unsigned char Byte) const
    {
        if (Byte < 0x80 || FCodePage != 1251)
            return Byte;
        if (Byte >= 0xC0)
            return static_cast<char16_t>(0x0410 + (Byte - 0xC0));
        return Cp1251From80[Byte - 0x80];
    }

    void PutChar(char16_t Char)
    {
        if (FState.Skip)
            return;
        // Paragraph breaks are written when text follows them, so a document that ends
        // with \par gets no empty last paragraph.
        if (FPendingBlocks > 0) {
            FlushRun();
            for (; FPendingBlocks > 0; --FPendingBlocks)
                FCursor.insertBlock();
        }
        if (!FRun.isEmpty() && (FRunBold != FState.Bold || FRunItalic != FState.Italic))
            FlushRun();
        FRunBold = FState.Bold;
        FRunItalic = FState.Italic;
        FRun.append(QChar(Char));
    }

    void Paragraph()
    {
        if (FState.Skip)
            return;
        FlushRun();
        // The properties in force at \par are those of the paragraph it ends.
        SetBlockFormat();
        ++FPendingBlocks;
    }

    void SetBlockFormat()
    {
        if (FPendingBlocks > 0)
            return; // an empty paragraph that is not written
        QTextBlockFormat Format = FCursor.blockFormat();
        Format.setTopMargin(FState.SpaceBefore / TwipsPerPixel);
        Format.setBottomMargin(FState.SpaceAfter / TwipsPerPixel);
        FCursor.setBlockFormat(Format);
    }

    void FlushRun()
    {
        if (FRun.isEmpty())
            return;
        QTextCharFormat Format;
        Format.setFontWeight(FRunBold ? QFont::Bold : QFont::Normal);
        Format.setFontItalic(FRunItalic);
        FCursor.insertText(FRun, Format);
        FRun.clear();
    }

    const QByteArray& FRtf;
    QTextDocument& FDocument;
    QTextCursor FCursor;
    int FPos = 0;
    TGroupState FState;
    std::vector<TGroupState> FStack;
    int FFallbackLeft = 0;
    int FCodePage = 1252;
    int FPendingBlocks = 0;
    QString FRun;
    bool FRunBold = false;
    bool FRunItalic = false;
};

} // namespace

void zoRtfToDocument(const QByteArray& Rtf, QTextDocument& Document)
{
    TRtfReader(Rtf, Document).Read();
}

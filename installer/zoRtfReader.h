#pragma once

class QByteArray;
class QTextDocument;

// Replaces the content of Document with the text of the RTF document Rtf, keeping its
// paragraphs, line breaks, bold and italic. Fonts, colours, sizes, tables and pictures are
// left out: the reader serves documents such as the licence agreement, not arbitrary RTF.
// Text in the ANSI code page is decoded as windows-1251 when the document declares
// \ansicpg1251 and as Latin-1 otherwise. Malformed input never fails; what can be read is
// shown.
void zoRtfToDocument(const QByteArray& Rtf, QTextDocument& Document);

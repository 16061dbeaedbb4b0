#pragma once

// The page's clipboard commands: copy, cut, paste and duplicate of the selected fields.
// The clipboard carries the fields as a project file of their own (the project's records
// and trailer: pictures byte for byte, fonts, styles, fits) under zoFieldsMimeType, so that
// another window or another running editor pastes the same fields; and a PNG of them as
// the export draws them, for other programs.

#include <QPoint>
#include <QString>

#include <optional>

class QImage;
class QMimeData;
class TzoCoverPanel;

extern const QString zoFieldsMimeType;

// The selected fields as the clipboard carries them; nullptr when none is selected.
QMimeData* zoSelectionMimeData(const TzoCoverPanel& Page);

void zoCopySelection(const TzoCoverPanel& Page);
// Copies, then deletes the selected fields as one step.
void zoCutSelection(TzoCoverPanel& Page);
// Fields from the clipboard at Pointer (a page point) when given, else 10 page pixels
// lower right of where they were; a picture, or picture files, as image fields as a drop
// would add them. The new fields are selected; all of them are one step.
void zoPaste(TzoCoverPanel& Page, std::optional<QPoint> Pointer);
// Copies of the selected fields 10 page pixels lower right, selected; the clipboard stays.
void zoDuplicateSelection(TzoCoverPanel& Page);

// The picture another program put on the clipboard in one of the picture formats, read as
// a picture file is; a null image when there is none. Throws for a damaged one.
QImage zoPastedPicture(const QMimeData& Data);

#pragma once

// Shared fixture of the designer tests: a fake dialog seam, a shown designer view with
// an event log, and helpers that send real mouse events to the page.

#include "zoDialogs.h"
#include "zoField.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

// Answers the designer's dialogs without showing a window and records what was asked.
class TFakeDialogs : public TzoDialogs
{
public:
    QString ExecuteFileDialog(const TzoFileDialogRequest& Request) override;
    bool ExecuteFontDialog(QFont& Font, TColor& Color) override;
    void ShowError(const QString& Message) override;
    void OpenUrl(const QUrl& Url) override;

    void Reset();

    QString FileAnswer; // empty: the user cancels
    QList<TzoFileDialogRequest> FileRequests;
    bool FontAccepted = false;
    QFont FontAnswer;
    QFont FontOffered; // what the last font dialog was opened with
    TColor ColorAnswer = clBlack;
    int FontDialogs = 0;
    QStringList Errors;
};

extern TFakeDialogs FakeDialogs;

// A designer view on a shown top-level window, with the page's two events logged as
// "selection true" and "position L,T,W,H".
class TDesignerHost
{
public:
    explicit TDesignerHost(int Width = 700, int Height = 500);

    QWidget Window;
    TzoDesigner* Designer = nullptr;
    TzoCoverPanel* Page = nullptr;
    QStringList Events;

    // Adds an image field (or a text field) and puts it at Bounds; it stays selected.
    TzoImageField* AddImage(const QRect& Bounds, const QImage& Picture = QImage());
    TzoTextField* AddText(const QRect& Bounds, const QString& Text = QString());
    // The four ruler marks: horizontal low, high, vertical low, high.
    QList<int> Marks() const;
};

QString PositionText(int Left, int Top, int Width, int Height);
QString PositionText(const TzoBaseField* Field);
QRect FieldRect(const TzoBaseField* Field);
// The ruler marks that show Rect: its edges, each below -1 raised to -1.
QList<int> MarksOf(const QRect& Rect);
TStretchHandle* HandleAt(const TzoBaseField* Field, TStretchModes Position);
// The page widget's point at Local of a field's content (from the corner where the page
// shows it) or of one of its handles.
QPoint OnContent(const TzoBaseField* Field, QPoint Local);
QPoint OnHandle(const TzoBaseField* Field, TStretchModes Position, QPoint Local = QPoint(3, 3));

// Target's local coordinates of a page point; Target is the page or one of its descendants.
QPoint LocalOf(const QWidget* Target, const TzoCoverPanel* Page, QPoint PagePoint);
// The same at the page's zoom, where a page point may fall between screen pixels.
QPointF ShownLocalOf(const QWidget* Target, const TzoCoverPanel* Page, QPointF PagePoint);
// A mouse move with Buttons held, delivered straight to Target as the grabbing widget.
void SendMove(QWidget* Target, QPoint Local, Qt::MouseButtons Buttons,
              Qt::KeyboardModifiers Modifiers = Qt::NoModifier);
void SendMoveTo(QWidget* Target, const TzoCoverPanel* Page, QPoint PagePoint,
                Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers = Qt::NoModifier);
// Points from From (excluded) to To (included), at most Step pixels apart; Step 0 jumps.
QList<QPoint> PathTo(QPoint From, QPoint To, int Step);

// The page rendered as the export does: a white RGB32 bitmap, white solid brush, black
// pen, white opaque background.
QImage ExportImage(TzoCoverPanel* Page);
QImage SolidImage(int Width, int Height, QColor Color);
bool IsWhite(QRgb Pixel);
bool IsNear(QRgb Pixel, QColor Expected, int Tolerance);
// Where the first pixel of Text lies when its top-left corner is put at Corner.
QPoint InkOrigin(const QFont& Font, const QString& Text, QPoint Corner);
// The test font: fixed family and pixel size, so that metrics are predictable.
QFont TestFont(int PixelSize);
// The folder of public test pictures, empty when the environment does not name one.
QString TestDataDir();

class TestDesigner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Unit routines, handles and selection.
    void clampValue_data();
    void clampValue();
    void mapPoint();
    void handleOrigins_data();
    void handleOrigins();
    void handlesExistOnlyOnAPage();
    void reparentingToTheSamePageKeepsHandles();
    void selectedShowsAndHidesAllHandles();

    // The page: placing, centring, deleting, events, grid.
    void insertField_data();
    void insertField();
    void newFieldsComeIntoView_data();
    void newFieldsComeIntoView();
    void getFieldOutOfRangeThrows_data();
    void getFieldOutOfRangeThrows();
    void centring_data();
    void centring();
    void centringTwoSelectedMovesThemAsOneBlock();
    void centringWithoutSelectionRaisesNothing();
    void deleteSelected_data();
    void deleteSelected();
    void grid_data();
    void grid();
    void gridInRepaintedArea_data();
    void gridInRepaintedArea();
    void showGridRepaintsOnlyOnChange();
    void pageWithoutDesignerWorks();

    // Mouse and keyboard editing.
    void stepLogic_data();
    void stepLogic();
    void dragAndStretch_data();
    void dragAndStretch();
    void jumpingDragFollowsThePointer_data();
    void jumpingDragFollowsThePointer();
    void gestureBackToTheStartKeepsRedo_data();
    void gestureBackToTheStartKeepsRedo();
    void dragOfAnotherFieldSelectsAtRelease();
    void otherButtonsSetOnlyTheAnchor_data();
    void otherButtonsSetOnlyTheAnchor();
    void doubleClickStartsNoDrag_data();
    void doubleClickStartsNoDrag();
    void barePageClickClearsSelection();
    void hoverCursor_data();
    void hoverCursor();
    void sizeMove_data();
    void sizeMove();
    void sizeMoveIgnoresNonFields();

    // Designer view and rulers.
    void designerLayout();
    void pageSizeResizesRulers();
    void rulerMarks_data();
    void rulerMarks();
    void markPositionsRepaintOnlyOnChange();
    void rulerSettersRepaintOnlyOnChange();
    void horizontalRulerScale_data();
    void horizontalRulerScale();
    void verticalRulerScaleOfATallPage();
    void rulerMarkLines_data();
    void rulerMarkLines();
    void scrollingMovesTheRulers();

    // Zoom and pan.
    void zoomScalesWidgetsNotTheModel_data();
    void zoomScalesWidgetsNotTheModel();
    void zoomedTextKeepsItsLineBreaks_data();
    void zoomedTextKeepsItsLineBreaks();
    void caretFollowsTheTextAtEveryZoom_data();
    void caretFollowsTheTextAtEveryZoom();
    void memoBreaksLongWordsAsTheExport_data();
    void memoBreaksLongWordsAsTheExport();
    void zoomedViewMatchesScaledExport_data();
    void zoomedViewMatchesScaledExport();
    void viewIsTheExportAtTheZoom_data();
    void viewIsTheExportAtTheZoom();
    void zoomedGrid_data();
    void zoomedGrid();
    void zoomAboutThePointer_data();
    void zoomAboutThePointer();
    void zoomAboutThePointerOnASmallPage_data();
    void zoomAboutThePointerOnASmallPage();
    void zoomToFit_data();
    void zoomToFit();
    void zoomSteps_data();
    void zoomSteps();
    void rulerLabelsNeverOverlap_data();
    void rulerLabelsNeverOverlap();
    void verticalLabelsAreNotClipped_data();
    void verticalLabelsAreNotClipped();
    void panWithWheelAndDrag();

    // Text field.
    void newTextField();
    void textLines_data();
    void textLines();
    void textLinesWrapAtTheMemoWidth();
    void caretStaysOnLinesPastTheBottom();
    void fontChangeRefitsHeight_data();
    void fontChangeRefitsHeight();
    void fontChangeStopsAtThePageBottom_data();
    void fontChangeStopsAtThePageBottom();
    void fontChangeNotifiesOnlyWhenSelected_data();
    void fontChangeNotifiesOnlyWhenSelected();
    void cancelledFontDialogChangesNothing();
    void fontPointsAtTheCoverResolution_data();
    void fontPointsAtTheCoverResolution();
    void textDrawsEachLine_data();
    void textDrawsEachLine();
    void textOverPictureShowsWhiteBands();
    void textBandFollowsTheBrush_data();
    void textBandFollowsTheBrush();
    void textOnScreenMatchesExport_data();
    void textOnScreenMatchesExport();

    // Image field.
    void newImageField();
    void imageDialogRequest();
    void imageLoad_data();
    void imageLoad();
    void imageLoadRejected_data();
    void imageLoadRejected();
    void imageDrawsIntoItsRectangle_data();
    void imageDrawsIntoItsRectangle();
    void transparentPictureComposites();
    void laterFieldCoversEarlier();
    void drawIgnoresGridAndSelection();
    void emptyPageAndEmptyFieldsDrawNothing();

    // Snapping and the aspect lock.
    void snapStep_data();
    void snapStep();
    void guidesShowWhileDraggingOnly();
    void snapReachIsInScreenPixels_data();
    void snapReachIsInScreenPixels();
    void aspectLockFollowsShiftAndTheOption_data();
    void aspectLockFollowsShiftAndTheOption();
    void dropPictureFiles_data();
    void dropPictureFiles();

    // Hostile values.
    void extremeValues_data();
    void extremeValues();
    void largestFontHeight();
    void hugePictureFieldShowsOnlyWhatIsSeen();
    void hugePictureTurnsSmoothInTheBackground();
    void exportIsTheSameEveryTime();

    // Views of the model.
    void viewsFollowTheModel();
    void typingEditsTheModel();
    void stackingOrderShowsOnThePage();
    void transparentTextShowsWhatLiesBelow();
    void pageShowsItsColourWhenAsked();
    void whitePageOnALightViewHasABorder_data();
    void whitePageOnALightViewHasABorder();

private:
    std::unique_ptr<QTemporaryDir> FTempDir;
    bool FErrorsExpected = false;
};

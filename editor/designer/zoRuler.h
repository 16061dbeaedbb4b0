#pragma once

#include <QWidget>

// A ruler beside the page, scaled in page pixels: at 100 % labels every 100 pixels, a plus
// sign every 50, minor ticks every 10, and two red marks at the selected field's edges. At
// other zooms the labels stand 1, 2 or 5 times a power of ten pixels apart, as close as
// they fit, with the plus signs and ticks in between. A page pixel p is drawn at ruler
// coordinate p * Zoom - StartPosition. The vertical ruler's labels read from bottom to top.
class TzoRuler : public QWidget
{
    Q_OBJECT

public:
    explicit TzoRuler(QWidget* Owner = nullptr);

    bool IsHorizontal() const { return FIsHorizontal; }
    void SetIsHorizontal(bool Value);
    int SizePixels() const { return FSizePixels; }
    // 0 is ignored: the ruler keeps its scale.
    void SetSizePixels(int Value);
    // The scroll offset: the page's screen pixel at the ruler's coordinate 0. At 100 % it is
    // the page coordinate there.
    int StartPosition() const { return FStartPosition; }
    void SetStartPosition(int Value);
    qreal Zoom() const { return FZoom; }
    void SetZoom(qreal Value);
    // Page pixels between two labels at the current zoom and font.
    int LabelStep() const;
    // Page pixels between two labels at Zoom, when the widest label is LabelExtent screen
    // pixels long: the smallest 1, 2 or 5 times a power of ten that leaves room for a label
    // and a plus sign between each two.
    static int LabelStep(qreal Zoom, int LabelExtent);
    // Where the label of page position Position is drawn, in ruler coordinates.
    QRect LabelRect(int Position) const;
    int LoMarkPosition() const { return FLoMarkPosition; }
    int HiMarkPosition() const { return FHiMarkPosition; }
    // Values below -1 become -1 (no mark); repaints only on a real change.
    void SetMarkPositions(int LoPosition, int HiPosition);

    // How many repaints the ruler has asked for; the rulers repaint only on real changes.
    int RepaintRequests() const { return FRepaintRequests; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void Repaint();
    int LabelExtent() const;

    bool FIsHorizontal = false;
    int FSizePixels = 400;
    int FLoMarkPosition = -1;
    int FHiMarkPosition = -1;
    int FStartPosition = 0;
    qreal FZoom = 1;
    int FRepaintRequests = 0;
};

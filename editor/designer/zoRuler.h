#pragma once

#include <QWidget>

// A ruler beside the page, scaled in page pixels: labels every 100 pixels, a plus sign
// every 50, minor ticks every 10, and two red marks at the selected field's edges.
// A page pixel p is drawn at ruler coordinate p - StartPosition.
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
    int StartPosition() const { return FStartPosition; }
    void SetStartPosition(int Value);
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

    bool FIsHorizontal = false;
    int FSizePixels = 400;
    int FLoMarkPosition = -1;
    int FHiMarkPosition = -1;
    int FStartPosition = 0;
    int FRepaintRequests = 0;
};

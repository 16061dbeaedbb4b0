#pragma once

#include "zoCover.h"

#include <QDialog>

#include <memory>

class TzoCoverPanel;

namespace Ui {
class TfmPosition;
}

// "Положение и размер": the selected field's rectangle (or the box of several selected
// fields) in page pixels, typed in exactly, and a lone field's angle. Enter applies, Esc
// cancels; with the lock the width and the height keep the proportions they had when the
// dialog opened.
class TfmPosition : public QDialog
{
    Q_OBJECT

public:
    explicit TfmPosition(const TzoBounds& Bounds, QWidget* Parent = nullptr);
    ~TfmPosition() override;

    TzoBounds Bounds() const;
    void SetBounds(const TzoBounds& Bounds);
    bool KeepAspect() const;
    void SetKeepAspect(bool Value);
    // Degrees clockwise, as typed: -360 to 360.
    qreal Angle() const;
    void SetAngle(qreal Value);
    // Several fields have no one angle: the box then offers none.
    void SetAngleShown(bool Value);

private:
    void WidthChanged(int Value);
    void HeightChanged(int Value);

    std::unique_ptr<Ui::TfmPosition> ui;
    TzoBounds FStart;
    bool FFollowing = false; // one side is being set to follow the other
};

// Shows the dialog for the selection of Page and, on OK, gives the selection the rectangle
// typed in as one step: a lone field takes it as it is, and the angle, several fields are
// moved and scaled with their box. Returns whether anything was applied.
bool zoEditSelectionPosition(TzoCoverPanel& Page, QWidget* Parent);

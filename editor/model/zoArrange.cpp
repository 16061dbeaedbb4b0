/*
 * Computes new positions for a set of rectangles: their common bounding box, alignment to a target
 * rectangle, and even spacing along one axis. The functions share no state; each takes the fields
 * by const reference and returns new values in the input order, with sizes untouched. Sums run in
 * 64 bits or double and pass through zoSaturated on the way back into bounds.
 */
#include "zoArrange.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

namespace {

// Under the default rounding mode ties go to the even number: 5 gives 2, 7 gives 4. Free is
// negative when the field is larger than the target, which then overhangs on both sides.
qint64 Half(qint64 Free)
{
    return qint64(std::nearbyint(double(Free) / 2.0));
}

} // namespace

TzoBounds zoBoundingBox(const QVector<TzoBounds>& Fields)
{
    if (Fields.isEmpty())
        return {};
    qint64 L = LLONG_MAX, T = LLONG_MAX, R = LLONG_MIN, B = LLONG_MIN;
    // Both edges enter each min and max because a size may be negative: Left 10 with Width -4
    // spans 6 to 10.
    for (const TzoBounds& F : Fields) {
        const qint64 Right = qint64(F.Left) + F.Width, Bottom = qint64(F.Top) + F.Height;
        L = std::min({L, qint64(F.Left), Right});
        R = std::max({R, qint64(F.Left), Right});
        T = std::min({T, qint64(F.Top), Bottom});
        B = std::max({B, qint64(F.Top), Bottom});
    }
    return {zoSaturated(L), zoSaturated(T), zoSaturated(R - L), zoSaturated(B - T)};
}

QVector<TzoBounds> zoArrange(const QVector<TzoBounds>& Fields, TzoArrange Kind,
                             const TzoBounds& Target)
{
    QVector<TzoBounds> Result = Fields;
    for (TzoBounds& F : Result) {
        switch (Kind) {
        case TzoArrange::Lefts:
            F.Left = Target.Left;
            break;
        case TzoArrange::Centres:
            F.Left = zoSaturated(Target.Left + Half(qint64(Target.Width) - F.Width));
            break;
        case TzoArrange::Rights:
            F.Left = zoSaturated(qint64(Target.Left) + Target.Width - F.Width);
            break;
        case TzoArrange::Tops:
            F.Top = Target.Top;
            break;
        case TzoArrange::Middles:
            F.Top = zoSaturated(Target.Top + Half(qint64(Target.Height) - F.Height));
            break;
        case TzoArrange::Bottoms:
            F.Top = zoSaturated(qint64(Target.Top) + Target.Height - F.Height);
            break;
        }
    }
    return Result;
}

QVector<TzoBounds> zoDistribute(const QVector<TzoBounds>& Fields, Qt::Orientation Orientation)
{
    QVector<TzoBounds> Result = Fields;
    const int Count = int(Fields.size());
    // The outer two stay put, so fewer than three leave nothing to move.
    if (Count < 3)
        return Result;
    const bool Across = Orientation == Qt::Horizontal;
    const auto Start = [Across](const TzoBounds& F) { return Across ? F.Left : F.Top; };
    const auto Size = [Across](const TzoBounds& F) {
        return qint64(std::max(0, Across ? F.Width : F.Height));
    };
    // By their leading edges; equal ones keep their order.
    QVector<int> Order(Count);
    std::iota(Order.begin(), Order.end(), 0);
    std::stable_sort(Order.begin(), Order.end(),
                     [&](int A, int B) { return Start(Fields[A]) < Start(Fields[B]); });
    const TzoBounds& First = Fields[Order.first()];
    const TzoBounds& Last = Fields[Order.last()];
    qint64 Sizes = 0;
    // The last field's size is left out, since the span ends at its leading edge.
    for (int Index = 0; Index < Count - 1; ++Index)
        Sizes += Size(Fields[Order[Index]]);
    // Starts 0, 50, 100 with sizes 10, 20, 30 give (100 - 0 - 30) / 2 = 35, so the middle field
    // moves to 45. Overlapping fields can make it negative.
    const double Gap = (double(Start(Last)) - Start(First) - Sizes) / (Count - 1);
    qint64 Before = 0; // the sizes of the fields before
    for (int Index = 1; Index < Count - 1; ++Index) {
        Before += Size(Fields[Order[Index - 1]]);
        // Rounded from the unrounded gap each time, so errors don't add up from field to field.
        const int At = zoSaturated(qint64(std::llround(Start(First) + Before + Gap * Index)));
        TzoBounds& F = Result[Order[Index]];
        (Across ? F.Left : F.Top) = At;
    }
    return Result;
}

#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tesk {

// The column rule of the poster grids of films, series and radio.
class VodLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    struct Grid {
        int columns = 7;
        double spacing = 14;
        double tileHeight = 0;
        friend bool operator==(const Grid &, const Grid &) = default;
    };

    using QObject::QObject;

    // 7 columns of `wideTileHeight` from 600 wide; below, 4 columns from 480 and 3 under
    // it, with tiles ((W − 32 − (columns − 1) × 14) ÷ columns) × aspect + 28 high.
    static Grid responsiveGrid(double screenWidth, double wideTileHeight, double aspect = 1.5);

    Q_INVOKABLE static int columnsFor(double screenWidth) { return responsiveGrid(screenWidth, 0).columns; }
    Q_INVOKABLE static double tileHeightFor(double screenWidth, double wideTileHeight, double aspect = 1.5)
    {
        return responsiveGrid(screenWidth, wideTileHeight, aspect).tileHeight;
    }
};

} // namespace tesk

import QtQuick
import Fixture.Base
import Fixture.Top // refuse: a view of the lowest library using the highest's
Item {}

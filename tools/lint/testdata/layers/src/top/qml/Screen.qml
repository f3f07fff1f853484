import QtQuick
import Fixture.Base
import Fixture.Middle
import "../../side" // refuse: a folder of a library top does not link
Item {}

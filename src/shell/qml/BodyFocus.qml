import QtQuick

// Gives the keys to a section body when its controller asks, unless a page or dialog
// drawn above the shell holds them: the shell's root (objectName "appShell") must be an
// ancestor of the item that has the focus, or nothing must have it. Nor while the
// shell shows its welcome view in place of the sections: a body hidden under it (one
// asking for the keys back as the page it opened closes) would leave no key a visible
// effect. A body shown outside the shell takes the focus as asked.
QtObject {
    property Item body

    function take() {
        if (!body)
            return
        let shellRoot = body.parent
        while (shellRoot && shellRoot.objectName !== "appShell")
            shellRoot = shellRoot.parent
        if (shellRoot && shellRoot.sectionsShown === false)
            return
        const focused = body.Window.activeFocusItem
        if (shellRoot && focused) {
            let item = focused
            while (item && item !== shellRoot)
                item = item.parent
            if (!item)
                return
        }
        body.forceActiveFocus()
    }
}

import QtQuick 2.12
import QtQml.Models 2.12

// Shows the items that filterAcceptsItem accepts, sorted so that an item for which
// lessThan(item, other) holds comes after the other. Sorting runs only in update(), so role changes
// alone never move an item.
DelegateModel {
    id: sortModel

    property var lessThan: function (low, high) { return true }
    property var filterAcceptsItem: function (item) { return true }
    // The group of the shown items, in the order shown.
    readonly property alias visibleGroup: visibleItems

    signal updated()

    function update() {
        if (items.count > 0) {
            items.setGroups(0, items.count, "items")
        }
        var accepted = []
        for (var i = 0; i < items.count; ++i) {
            var item = items.get(i)
            if (filterAcceptsItem(item.model)) {
                accepted.push(item)
            }
        }
        accepted.sort(function (a, b) { return lessThan(a.model, b.model) ? 1 : -1 })
        for (i = 0; i < accepted.length; ++i) {
            item = accepted[i]
            item.inVisible = true
            if (item.visibleIndex !== i) {
                visibleItems.move(item.visibleIndex, i, 1)
            }
        }
        updated()
    }

    groups: [
        DelegateModelGroup {
            id: visibleItems

            name: "visible"
            includeByDefault: false
        }
    ]
    filterOnGroup: "visible"

    items.onCountChanged: update()
    onLessThanChanged: update()
    onFilterAcceptsItemChanged: update()
}

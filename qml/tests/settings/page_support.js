.pragma library

// Every item below root, depth first, root included.
function items(root) {
    var found = [root]
    for (var i = 0; i < found.length; ++i) {
        var children = found[i].children
        for (var j = 0; j < children.length; ++j)
            found.push(children[j])
    }
    return found
}

// The first visible item below root (root itself left out) whose text is text; null when none.
function findText(root, text) {
    var all = items(root)
    for (var i = 1; i < all.length; ++i) {
        if (all[i].text === text && all[i].visible)
            return all[i]
    }
    return null
}

// The input (field, text area or check box) of the settings row captioned label; null when none.
function rowInput(root, label) {
    var caption = findText(root, label)
    if (caption === null)
        return null
    var row = caption.parent
    for (var i = 0; i < row.children.length; ++i) {
        var child = row.children[i]
        if (child !== caption && child.text !== undefined)
            return child
    }
    return null
}

// Replaces the field's text as one edit, the way a paste over a selection would.
function replaceText(field, text) {
    field.remove(0, field.length)
    field.insert(0, text)
}

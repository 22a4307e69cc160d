#pragma once

namespace BrvDesktop {
namespace Ui {

// Assigns value to field and emits the object's changed signal, only when the two differ.
template <typename Object, typename T>
void AssignAndNotify(Object* object, T& field, const T& value, void (Object::*changed)()) {
    if (field == value)
        return;
    field = value;
    (object->*changed)();
}

} // namespace Ui
} // namespace BrvDesktop

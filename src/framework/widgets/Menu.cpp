/*
 * Keeps a menu's children in the order they were added: AddMenu refuses a null item, and Child
 * returns the first direct child with that name.
 */
#include "framework/widgets/Menu.h"

#include "framework/Exceptions.h"

namespace framework {

void MenuItem::AddMenu(std::shared_ptr<MenuItem> item) {
    if (!item) throw NilObjectException("pozycja menu");
    items_.push_back(std::move(item));
}

std::shared_ptr<MenuItem> MenuItem::Child(std::string_view name) const {
    for (const auto& item : items_)
        if (item->Name == name) return item;
    return nullptr;
}

}  // namespace framework

#include "gui/parts.h"

#include "core/words.h"

namespace pola {

namespace {

// The property a part's value is (what reading or assigning its name gives).
constexpr std::string_view kValueProperty = "テキスト";

}  // namespace

int TObjList::add(std::unique_ptr<TObjNode> node) {
    items_.push_back(std::move(node));
    return static_cast<int>(items_.size()) - 1;
}

TObjNode* TObjList::findByName(std::string_view name) const {
    int i = indexOf(name);
    return i < 0 ? nullptr : items_[i].get();
}

int TObjList::indexOf(std::string_view name) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] && items_[i]->name == name) return static_cast<int>(i);
    return -1;
}

TObjNode* TObjList::get(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return nullptr;
    return items_[index].get();
}

void TObjList::put(int index, std::unique_ptr<TObjNode> node) {
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return;
    items_[index] = std::move(node);
}

int PartModel::add(std::string name, int kind, std::function<void(PartEvent&)> raise) {
    auto node = std::make_unique<TObjNode>();
    node->peer = backend_.parts().create(kind, name, nullptr, std::move(raise));
    node->name = std::move(name);
    node->kind = kind;
    return list_.add(std::move(node));
}

TObjNode* PartModel::recordOf(const THashNode* part) const {
    return part ? list_.get(part->number) : nullptr;
}

std::string PartModel::value(const THashNode* part) const {
    TObjNode* r = recordOf(part);
    return r && r->peer ? r->peer->get(Aspect::Text).text : std::string();
}

void PartModel::setValue(const THashNode* part, const std::string& value) {
    TObjNode* r = recordOf(part);
    if (r && r->peer) r->peer->set(Aspect::Text, PeerValue::ofText(value));
}

std::string PartModel::property(const THashNode* part, std::string_view name) const {
    if (name == kValueProperty) return value(part);
    TObjNode* r = recordOf(part);
    if (!r) return {};
    auto it = r->properties.find(name);
    return it == r->properties.end() ? std::string() : it->second;
}

void PartModel::setProperty(const THashNode* part, std::string_view name,
                            const std::string& value) {
    if (name == kValueProperty) return setValue(part, value);
    TObjNode* r = recordOf(part);
    if (r) r->properties[std::string(name)] = value;
}

}  // namespace pola

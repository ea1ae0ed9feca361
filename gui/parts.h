// The part model: the records of the parts a script creates (a part is a word
// of kind part whose number indexes the list; number 0 is the main window),
// each driving its peer in the backend (a control, or a record of one).
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.h"

namespace pola {

struct THashNode;

// A GUI part record.
struct TObjNode {
    std::string name;
    int kind = 0;
    std::unique_ptr<PartPeer> peer;
    // (until the property table exists: properties kept as set)
    std::map<std::string, std::string, std::less<>> properties;
};

// The parts by number; a destroyed part leaves an empty place (numbers are
// never reused and never shift).
class TObjList {
  public:
    int add(std::unique_ptr<TObjNode> node);
    TObjNode* findByName(std::string_view name) const;
    int indexOf(std::string_view name) const;
    TObjNode* get(int index) const;
    void put(int index, std::unique_ptr<TObjNode> node);
    void clear() { items_.clear(); }
    size_t size() const { return items_.size(); }

  private:
    std::vector<std::unique_ptr<TObjNode>> items_;
};

// The parts of one program and what reading and writing them means.
class PartModel {
  public:
    explicit PartModel(Backend& backend) : backend_(backend) {}
    TObjList& list() { return list_; }
    // A new part of a kind with its peer; returns its number. raise
    // reports the part's user events.
    int add(std::string name, int kind, std::function<void(PartEvent&)> raise);
    // The record of a part word (null when it has none).
    TObjNode* recordOf(const THashNode* part) const;
    std::string value(const THashNode* part) const;
    void setValue(const THashNode* part, const std::string& value);
    std::string property(const THashNode* part, std::string_view name) const;
    void setProperty(const THashNode* part, std::string_view name, const std::string& value);

  private:
    Backend& backend_;
    TObjList list_;
};

}  // namespace pola

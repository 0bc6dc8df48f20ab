#pragma once
// A small map from key to canvas item that keeps the order in which items were added, so that
// walking it visits them in creation order.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/canvas.h"

namespace toolkit {

class ItemMap {
public:
    using Entry = std::pair<std::string, ItemId>;

    void add(std::string key, ItemId id) { entries_.emplace_back(std::move(key), id); }
    // kNoItem for a key that was never added.
    ItemId operator[](std::string_view key) const {
        for (const auto& [name, id] : entries_) {
            if (name == key)
                return id;
        }
        return kNoItem;
    }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};

}  // namespace toolkit

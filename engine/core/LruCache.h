#pragma once

#include <cstddef>
#include <iterator>
#include <list>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

/// A least-recently-used cache of fixed capacity: the most recently used
/// entry first; putting more keys than the capacity drops the entry at the
/// back. Map textures and the slider's tick labels keep theirs in one.
template <typename Key, typename Value>
class LruCache {
public:
    explicit LruCache(std::size_t capacity) : capacity_(capacity) {}

    void put(const Key& key, Value value) {
        if (auto found = index_.find(key); found != index_.end()) {
            entries_.erase(found->second);
            index_.erase(found);
        }
        entries_.emplace_front(key, std::move(value));
        index_[key] = entries_.begin();
        if (index_.size() > capacity_) {
            index_.erase(entries_.back().first);
            entries_.pop_back();
        }
    }

    /// Moves the entry to the front and returns its value.
    Value& get(const Key& key) {
        auto found = index_.find(key);
        if (found == index_.end())
            throw std::range_error("There is no such key in cache");
        entries_.splice(entries_.begin(), entries_, found->second);
        return found->second->second;
    }

    bool contains(const Key& key) const { return index_.count(key) != 0; }
    /// Same as `contains`: a lookup that does not reorder.
    bool exists(const Key& key) const { return contains(key); }
    std::size_t size() const { return index_.size(); }
    std::size_t capacity() const { return capacity_; }
    bool full() const { return index_.size() >= capacity_; }
    /// The least recently used entry; the cache must not be empty.
    std::pair<Key, Value>& back() { return entries_.back(); }
    /// Removes the least recently used entry whose value `wanted` accepts;
    /// that value, or none.
    template <typename Wanted>
    std::optional<Value> takeOldest(Wanted wanted) {
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
            if (wanted(it->second)) {
                std::optional<Value> value(std::move(it->second));
                index_.erase(it->first);
                entries_.erase(std::next(it).base());
                return value;
            }
        }
        return std::nullopt;
    }
    void clear() {
        index_.clear();
        entries_.clear();
    }

private:
    std::size_t capacity_;
    std::list<std::pair<Key, Value>> entries_;
    std::unordered_map<Key, typename std::list<std::pair<Key, Value>>::iterator> index_;
};

#include "engine/core/store.h"

namespace eng {

bool Store::get_bool(const std::string& key) const {
    auto it = values_.find(key);
    return it != values_.end() && it->second.i != 0;
}

int Store::get_int(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second.i;
}

void Store::set_bool(const std::string& key, bool v) {
    values_[key] = Value{true, v ? 1 : 0};
    mark_set(key);
}
void Store::set_int(const std::string& key, int v) {
    values_[key] = Value{false, v};
    mark_set(key);
}

void Store::mark_set(const std::string& key) {
    changed_.insert(key);
    set_at_[key] = ++sets_;
}

bool Store::take_furthest(const std::vector<std::string>& keys, const Values& from, Values& into) {
    auto int_of = [](const Values& v, const std::string& k) {
        auto it = v.find(k);
        return it == v.end() ? 0 : it->second.i;
    };
    for (const std::string& k : keys) {
        const int a = int_of(from, k), b = int_of(into, k);
        if (a < b) return false;
        if (a == b) continue;
        for (const std::string& key : keys) {
            auto it = from.find(key);
            if (it != from.end()) into[key] = it->second;
            else into.erase(key);
        }
        return true;
    }
    return false;
}

void Store::set_furthest(const std::vector<std::string>& keys, const Values& a, const Values& b, Values& into) {
    for (const std::string& k : keys) {
        auto it = a.find(k);
        if (it != a.end()) into[k] = it->second;
        else into.erase(k);
    }
    take_furthest(keys, b, into);
}

std::map<std::string, std::string> Store::dump() const {
    std::map<std::string, std::string> out;
    for (auto& [k, v] : values_)
        out[k] = v.is_bool ? (v.i ? "true" : "false") : std::to_string(v.i);
    return out;
}

}  // namespace eng

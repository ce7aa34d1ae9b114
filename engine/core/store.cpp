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

std::map<std::string, std::string> Store::dump() const {
    std::map<std::string, std::string> out;
    for (auto& [k, v] : values_)
        out[k] = v.is_bool ? (v.i ? "true" : "false") : std::to_string(v.i);
    return out;
}

}  // namespace eng
